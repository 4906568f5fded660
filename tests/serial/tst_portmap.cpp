// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settingsfile.h"
#include "serial/fakeserialdriver.h"
#include "serial/portenumerator.h"
#include "serial/portmap.h"
#include "serialprint.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Tests how COMn numbers are tied to device paths, and the probe and menu built on those numbers.
// PortMap is read from the Ports section of a settings file. It gives new devices the lowest free
// numbers and writes only those back. A device reached through a symbolic link counts as one
// already mapped. probePorts is run on a FakeSerialDriver, and its result list is what
// buildPortMenu turns into menu items and port names. toString is the overload QTest calls to
// print a PortMenuItem when QCOMPARE fails; it adds " (disabled)" for an item that is not enabled.
inline char *toString(const PortMenuItem &item)
{
    return qstrdup(qPrintable(item.caption + (item.enabled ? QString() : QStringLiteral(" (disabled)"))));
}

namespace {

// Returns true only when the file opened and every byte was written, so a short write counts as a
// failure.
bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

// The device layer's port numbers, and the port probe and menu built on them.
class PortMapTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadReadsThePortsSection();
    void newDevicesGetTheLowestFreeNumbers();
    void numbersStayFromRunToRun();
    void aLinkToAMappedDeviceIsTheSameDevice();
    void probeAndMenu();
    void startUpProbeStopsBeforeCount();
    void probeOpensEachPortAt9600AndClosesIt();
    void initialMenu();
};

void PortMapTest::loadReadsThePortsSection()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("iovantor.INI"));
    // Only COM3 and com12 must survive, so the key prefix is matched in any case. COM0 and COM256
    // are dropped, as are COMX (no number), an empty value and PRINTER. PORT=COM3 under [Tester]
    // is not a mapping.
    QVERIFY(writeFile(path, "[Tester]\nPORT=COM3\n"
                            "[Ports]\nCOM3=/dev/ttyUSB0\ncom12=/dev/ttyACM1\nCOM0=/dev/zero\nCOM256=/dev/null\n"
                            "COMX=/dev/x\nCOM4=\nPRINTER=/dev/lp0\n"));
    PortMap map;
    map.load(SettingsFile(path));
    QCOMPARE(map.entries(), (QMap<int, QString>{{3, "/dev/ttyUSB0"}, {12, "/dev/ttyACM1"}}));
    QCOMPARE(map.devicePath(12), QStringLiteral("/dev/ttyACM1"));
    // A number with no mapping gives an empty path.
    QCOMPARE(map.devicePath(4), QString());
}

void PortMapTest::newDevicesGetTheLowestFreeNumbers()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("iovantor.INI"));
    PortMap map;
    // Worked case: 1 and 3 are taken. ttyUSB0 is already at 3 and is skipped, ttyUSB1 fills the
    // gap at 2, and ttyACM0 and ttyACM1 go on to 4 and 5. The call returns true because something
    // new was assigned.
    map.setEntries({{1, "/dev/ttyS0"}, {3, "/dev/ttyUSB0"}});
    SettingsFile file(path);
    QVERIFY(map.assignDiscovered({"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyACM1"}, file));
    QCOMPARE(map.entries(), (QMap<int, QString>{{1, "/dev/ttyS0"},
                                                {2, "/dev/ttyUSB1"},
                                                {3, "/dev/ttyUSB0"},
                                                {4, "/dev/ttyACM0"},
                                                {5, "/dev/ttyACM1"}}));
    // New assignments are stored as COMn keys in the Ports section of the file passed in.
    QCOMPARE(file.readStringIn("Ports", "COM2", QString()), QStringLiteral("/dev/ttyUSB1"));
    QCOMPARE(file.readStringIn("Ports", "COM5", QString()), QStringLiteral("/dev/ttyACM1"));
    // Entries that were already there are not written again.
    QCOMPARE(file.keysIn("Ports"), (QStringList{"COM2", "COM4", "COM5"}));
}

void PortMapTest::numbersStayFromRunToRun()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("iovantor.INI"));
    {
        PortMap first;
        SettingsFile file(path);
        first.load(file);
        // First run on an empty file: ttyUSB0 gets 1 and ttyUSB1 gets 2, and both are committed to
        // disk.
        QVERIFY(first.assignDiscovered({"/dev/ttyUSB0", "/dev/ttyUSB1"}, file));
        QVERIFY(file.commit());
    }
    // The next run finds the first device gone and a new one: the survivor keeps its
    // number, the newcomer takes the free one, not the next after the end.
    PortMap second;
    SettingsFile file(path);
    second.load(file);
    // Only a device that is already mapped was found, so nothing is assigned and the call returns
    // false.
    QVERIFY(!second.assignDiscovered({"/dev/ttyUSB1"}, file));
    // The absent ttyUSB0 keeps number 1, so the lowest free number for ttyACM0 is 3.
    QVERIFY(second.assignDiscovered({"/dev/ttyACM0", "/dev/ttyUSB1"}, file));
    QVERIFY(file.commit());

    PortMap third;
    // A fresh map that loads the committed file sees all three entries.
    third.load(SettingsFile(path));
    QCOMPARE(third.entries(), (QMap<int, QString>{{1, "/dev/ttyUSB0"}, {2, "/dev/ttyUSB1"}, {3, "/dev/ttyACM0"}}));
}

void PortMapTest::aLinkToAMappedDeviceIsTheSameDevice()
{
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("device"));
    const QString link = dir.filePath(QStringLiteral("link"));
    QVERIFY(writeFile(device, QByteArray()));
    QVERIFY(QFile::link(device, link));
    PortMap map;
    map.setEntries({{7, link}});
    SettingsFile file(dir.filePath(QStringLiteral("iovantor.INI")));
    // The discovered path is the link's target and matches the entry made through the link, so
    // nothing is added and the entry keeps the link path.
    QVERIFY(!map.assignDiscovered({device}, file));
    QCOMPARE(map.entries(), (QMap<int, QString>{{7, link}}));
}

void PortMapTest::probeAndMenu()
{
    FakeSerialDriver driver;
    for (int n : {1, 3, 12})
        driver.addPort(n);
    // One result per number from 1 to 126, stopping before the count. A number with no usable port
    // is prefixed with "x".
    const QStringList probed = probePorts(driver, 127);
    QStringList all;
    for (int n = 1; n <= 126; ++n)
        all << QStringLiteral("%1COM%2").arg(n == 1 || n == 3 || n == 12 ? "" : "x").arg(n);
    QCOMPARE(probed, all);

    // COM1 to COM9 always appear, and the ones that are not available are shown as "COMn NA" and
    // disabled. Above 9 only available ports appear, and "Rescan" comes last. ports holds only the
    // available names.
    const PortMenuModel menu = buildPortMenu(probed);
    const QList<PortMenuItem> expected{
        {"COM1", true},     {"COM2 NA", false}, {"COM3", true},     {"COM4 NA", false}, {"COM5 NA", false},
        {"COM6 NA", false}, {"COM7 NA", false}, {"COM8 NA", false}, {"COM9 NA", false}, {"COM12", true},
        {"Rescan", true},
    };
    QCOMPARE(menu.items, expected);
    QCOMPARE(menu.ports, (QStringList{"COM1", "COM3", "COM12"}));
}

void PortMapTest::startUpProbeStopsBeforeCount()
{
    FakeSerialDriver driver;
    // A port that exists but reports Busy on open is still listed as unavailable ("xCOM2").
    driver.addPort(2)->setOpenError(OpenError::Busy);   // held by another program
    driver.addPort(7);
    driver.addPort(8);
    // A count of 8 probes 1 to 7, so COM8 is never opened even though it exists.
    const QStringList probed = probePorts(driver, 8);
    QCOMPARE(probed, (QStringList{"xCOM1", "xCOM2", "xCOM3", "xCOM4", "xCOM5", "xCOM6", "COM7"}));
    const PortMenuModel menu = buildPortMenu(probed);
    QCOMPARE(menu.ports, QStringList{"COM7"});
    QCOMPARE(menu.items.first(), (PortMenuItem{"COM1 NA", false}));
    QCOMPARE(menu.items.last(), (PortMenuItem{"Rescan", true}));
}

void PortMapTest::probeOpensEachPortAt9600AndClosesIt()
{
    FakeSerialDriver driver;
    auto line = driver.addPort(1);
    auto refusing = driver.addPort(2);
    refusing->setRefuseConfigure(true);
    // A port that opens but refuses configuration is reported as unavailable.
    QCOMPARE(probePorts(driver, 3), (QStringList{"COM1", "xCOM2"}));
    // The probe opens the port, configures it, lowers both control lines and closes it again. The
    // config it sets is the default LineConfig, which is 9600 baud.
    QCOMPARE(line->events(), (QStringList{"open", "configure", "DTR off", "RTS off", "close"}));
    QCOMPARE(line->config(), LineConfig{});
    // The refusing port is closed again as well.
    QVERIFY(!refusing->isOpen());
}

void PortMapTest::initialMenu()
{
    // Before any probe, the menu offers COM1 to COM8, all enabled, with no Rescan item and no port
    // names.
    const PortMenuModel menu = initialPortMenu();
    QList<PortMenuItem> expected;
    for (int n = 1; n <= 8; ++n)
        expected.append({QStringLiteral("COM%1").arg(n), true});
    QCOMPARE(menu.items, expected);
    QVERIFY(menu.ports.isEmpty());
}

QTEST_GUILESS_MAIN(PortMapTest)
#include "tst_portmap.moc"
