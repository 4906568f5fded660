// SPDX-License-Identifier: GPL-3.0-or-later
#include "boardsim/simline.h"
#include "serial/portenumerator.h"
#include "serial/portmap.h"
#include "serial/qtserialdriver.h"
#include "serial/tcom.h"
#include "serialprint.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// Tests QtSerialDriver over QSerialPort, and TCom driving it, against a pseudo-terminal from
// boardsim::SimLine. PtyFixture maps COM1 in a shared PortMap to the simulated device or to a link
// to it, so TCom reaches the device by number through the driver. openPath opens a path directly,
// bypassing the map, so the tests can see which opens are exclusive. The cases cover how
// QSerialPort errors are classified, busy devices under two names, byte exchange, the read
// timeout, formats a pty refuses, control lines a pty lacks, and a device vanishing at its link
// and coming back. Q_DECLARE_METATYPE lets OpenError be a QTest data column.
Q_DECLARE_METATYPE(OpenError)

namespace {

// The real driver on a pseudo-terminal: COM1 is the simulated line, nothing else exists.
struct PtyFixture
{
    boardsim::SimLine sim;
    // The driver holds this shared map, so entries set later by open() are seen when comOpen runs.
    std::shared_ptr<PortMap> map = std::make_shared<PortMap>();
    QtSerialDriver driver{map};
    // Members are built in declaration order, so the map exists before the driver, and the driver
    // before the TCom that uses it.
    TCom com{driver};

    // COM1 is the device itself, or the link when one is given.
    bool open(const QString &link = QString())
    {
        if (!sim.open(link))
            return false;
        sim.setBaud(0);
        // With a link, COM1 is mapped to the link name, so opens and loss reports go through that
        // name.
        map->setEntries({{1, link.isEmpty() ? sim.devicePath() : link}});
        com.setCOMport(1);
        // These ordinals select 9600 baud, no flow control, one stop bit, 8 data bits and no
        // parity.
        com.setBaud(4);
        com.setFlowCtl(3);
        com.setStopBits(0);
        com.setDataBits(1);
        com.setParity(0);
        return true;
    }
};

} // namespace

class QtSerialDriverTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classifyOpenError_data();
    void classifyOpenError();
    void opensWithARate();
    void exchangesBytes();
    void emptyReadWaitsAboutTheReadTimeout();
    void aHeldDeviceIsBusy();
    void absentDevices_data();
    void absentDevices();
    void formatsAPtyCannotTake_data();
    void formatsAPtyCannotTake();
    void missingControlLinesDoNotFailTheOpen();
    void lostLine();
};

void QtSerialDriverTest::classifyOpenError_data()
{
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("accessible");
    QTest::addColumn<OpenError>("expected");

    // PermissionError is split by whether the path still exists and is accessible. Exists and
    // accessible means another holder (Busy). Exists but not accessible means PermissionDenied.
    // Gone means NoSuchDevice.
    QTest::newRow("not found") << QSerialPort::DeviceNotFoundError << false << false << OpenError::NoSuchDevice;
    QTest::newRow("lock held") << QSerialPort::PermissionError << true << true << OpenError::Busy;
    QTest::newRow("node not ours") << QSerialPort::PermissionError << true << false << OpenError::PermissionDenied;
    QTest::newRow("vanished meanwhile") << QSerialPort::PermissionError << false << false << OpenError::NoSuchDevice;
    QTest::newRow("anything else") << QSerialPort::UnknownError << true << true << OpenError::Other;
}

void QtSerialDriverTest::classifyOpenError()
{
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(bool, exists);
    QFETCH(bool, accessible);
    QFETCH(OpenError, expected);
    QCOMPARE(QtSerialDriver::classifyOpenError(error, exists, accessible), expected);
}

void QtSerialDriverTest::opensWithARate()
{
    PtyFixture f;
    QVERIFY2(f.open(), qPrintable(f.sim.errorString()));
    // Ordinal 10 selects 115200 baud.
    f.com.setBaud(10);
    QCOMPARE(f.com.comOpen(), 0);

    OpenError error = OpenError::None;
    QString detail;
    auto device = QtSerialDriver::openPath(f.sim.devicePath(), error, detail);
    QVERIFY(!device);   // held by f.com
    f.com.comClose();
    // Once TCom has released the device, a direct open succeeds.
    device = QtSerialDriver::openPath(f.sim.devicePath(), error, detail);
    QVERIFY2(device, qPrintable(detail));
    LineConfig config;
    config.baudRate = 921600;
    config.stopBits = 2;
    // 921600 baud and two stop bits must read back exactly as set.
    QVERIFY(device->configure(config));
    QCOMPARE(device->config(), config);
}

void QtSerialDriverTest::exchangesBytes()
{
    PtyFixture f;
    QVERIFY2(f.open(), qPrintable(f.sim.errorString()));
    QCOMPARE(f.com.comOpen(), 0);

    // Each send returns 1 when every byte is written.
    QCOMPARE(f.com.comSendString("L0A"), 1);
    QCOMPARE(f.com.comTxChar('\xFF'), 1);
    QVERIFY(f.sim.waitForReceived(4, 5s));
    QCOMPARE(f.sim.received(), QByteArray("L0A\xFF"));

    // comRxCharWait gives the byte as a signed char value, so 0xFF comes back as -1. The bytes are
    // then taken in order.
    f.sim.send(QByteArray("\xFF" "A" "B", 3));
    QCOMPARE(f.com.comRxCharWait(), -1);
    QCOMPARE(f.com.comRxChar(), 'A');
    // The remaining byte may not be counted at once, so QTRY_COMPARE retries until it is.
    QTRY_COMPARE(f.com.getAvailableByteCount(), 1);
    char c = 0;
    QVERIFY(f.com.comRxChar2(&c));
    QCOMPARE(c, 'B');
    // With nothing left, comRxChar2 returns false without waiting.
    QVERIFY(!f.com.comRxChar2(&c));
}

void QtSerialDriverTest::emptyReadWaitsAboutTheReadTimeout()
{
    PtyFixture f;
    QVERIFY2(f.open(), qPrintable(f.sim.errorString()));
    QCOMPARE(f.com.comOpen(), 0);
    QElapsedTimer clock;
    clock.start();
    // With nothing sent, the read waits about the read timeout before giving up, so at least 90 ms
    // pass.
    QCOMPARE(f.com.comRxCharWait(), TCom::NoChar);
    QVERIFY2(clock.elapsed() >= 90, qPrintable(QString::number(clock.elapsed())));
}

void QtSerialDriverTest::aHeldDeviceIsBusy()
{
    QTemporaryDir dir;
    PtyFixture f;
    QVERIFY2(f.open(), qPrintable(f.sim.errorString()));
    QCOMPARE(f.com.comOpen(), 0);

    OpenError error = OpenError::None;
    QString detail;
    // A second open of a device TCom already holds fails as Busy, not as a permission error.
    QVERIFY(!QtSerialDriver::openPath(f.sim.devicePath(), error, detail));
    QVERIFY2(error == OpenError::Busy, qPrintable(detail));
    // Also under another name of the same device.
    const QString link = dir.filePath(QStringLiteral("ttySIM"));
    // The same device under a link is also Busy, so exclusivity follows the device rather than the
    // name.
    QVERIFY(QFile::link(f.sim.devicePath(), link));
    QVERIFY(!QtSerialDriver::openPath(link, error, detail));
    QVERIFY2(error == OpenError::Busy, qPrintable(detail));

    // The port probe sees the main port as unavailable, and leaves it alone.
    QCOMPARE(probePorts(f.driver, 2), QStringList{"xCOM1"});
    // The probe left the held port alone, so TCom can still send on it.
    QCOMPARE(f.com.comSendString("U"), 1);
    QVERIFY(f.sim.waitForReceived(1, 5s));

    f.com.comClose();
    // Once released, the same probe finds COM1 available.
    QCOMPARE(probePorts(f.driver, 2), QStringList{"COM1"});
}

void QtSerialDriverTest::absentDevices_data()
{
    QTest::addColumn<int>("port");
    // Port 2 is mapped to a path that does not exist and port 3 has no mapping at all. Both fail
    // with -1 and NoSuchDevice and leave TCom closed.
    QTest::newRow("mapped to a missing path") << 2;
    QTest::newRow("not mapped") << 3;
}

void QtSerialDriverTest::absentDevices()
{
    QFETCH(int, port);
    QTemporaryDir dir;
    auto map = std::make_shared<PortMap>();
    map->setEntries({{2, dir.filePath(QStringLiteral("ttyNONE"))}});
    QtSerialDriver driver(map);
    TCom com(driver);
    com.setCOMport(port);
    QCOMPARE(com.comOpen(), -1);
    QCOMPARE(com.lastOpenError(), OpenError::NoSuchDevice);
    QVERIFY(!com.comStatus());
}

void QtSerialDriverTest::formatsAPtyCannotTake_data()
{
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("code");

    // A pseudo-terminal keeps 8N1 whatever is asked; a real port takes these formats.
    QTest::newRow("N-8") << 1 << 0 << 0;
    // Data ordinal 0 is 7 bits and parity 1 is even. The pty cannot take either, so comOpen
    // returns -3 with SettingsRefused.
    QTest::newRow("N-7") << 0 << 0 << -3;
    QTest::newRow("E-8") << 1 << 1 << -3;
}

void QtSerialDriverTest::formatsAPtyCannotTake()
{
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(int, code);
    PtyFixture f;
    QVERIFY2(f.open(), qPrintable(f.sim.errorString()));
    f.com.setDataBits(dataBits);
    f.com.setParity(parity);
    QCOMPARE(f.com.comOpen(), code);
    QCOMPARE(f.com.lastOpenError(), code == 0 ? OpenError::None : OpenError::SettingsRefused);
}

void QtSerialDriverTest::missingControlLinesDoNotFailTheOpen()
{
    PtyFixture f;
    QVERIFY2(f.open(), qPrintable(f.sim.errorString()));
    // A pty has no modem control lines. Every flow mode must still open with 0, and raising DTR
    // (code 5) must leave the error code at 1, the value it has while the line is open.
    for (int flow : {0, 1, 2, 3}) {
        f.com.setFlowCtl(flow);
        QCOMPARE(f.com.comOpen(), 0);
        f.com.CtrlFlowLines(5);
        QCOMPARE(f.com.comGetErrorCode(), 1);
    }
}

// A device that vanishes at its link (a pulled adapter) closes TCom at the first read,
// which returns at once and names the device; the same link opens again once it is back.
void QtSerialDriverTest::lostLine()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyUSB0"));
    PtyFixture f;
    boardsim::SimLine &sim = f.sim;
    // The echo responder sends back what it receives, so after the device returns, the 'L' sent
    // can be read again.
    sim.setResponder(std::make_shared<boardsim::EchoResponder>());
    QVERIFY2(f.open(link), qPrintable(sim.errorString()));
    QList<LineLoss> losses;
    f.com.setLossHandler([&](const LineLoss &loss) { losses << loss; });
    QCOMPARE(f.com.comOpen(), 0);
    QVERIFY(!f.com.lineLost());

    // Removes the device behind the link while TCom still has it open.
    sim.dropDevice();
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(f.com.comRxCharWait(), TCom::NoChar);
    // The read ends at once instead of waiting the read timeout.
    QVERIFY2(clock.elapsed() < 50, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(f.com.lineLost());
    QVERIFY(!f.com.comStatus());
    QCOMPARE(f.com.comGetErrorCode(), 0);
    // TCom is closed now, so sends return 0 and write nothing.
    QCOMPARE(f.com.comSendString("L00"), 0);
    QCOMPARE(losses.size(), 1);
    QCOMPARE(losses.first().device, link);
    // While the device is gone, reopening through the link fails with NoSuchDevice.
    QCOMPARE(f.com.comOpen(), -1);   // nothing at the link while it is gone
    QCOMPARE(f.com.lastOpenError(), OpenError::NoSuchDevice);

    QVERIFY2(sim.restoreDevice(), qPrintable(sim.errorString()));
    // The same map entry opens again once the device is back. The loss handler is not called a
    // second time.
    QCOMPARE(f.com.comOpen(), 0);
    QCOMPARE(f.com.comSendString("L00"), 1);
    QCOMPARE(f.com.comRxCharWait(), int('L'));
    QCOMPARE(losses.size(), 1);
}

QTEST_GUILESS_MAIN(QtSerialDriverTest)
#include "tst_qtserialdriver.moc"
