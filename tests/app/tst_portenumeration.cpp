// SPDX-License-Identifier: GPL-3.0-or-later
// The port enumeration of the main window with the threaded port: which ports the menu
// offers after a start-up and after a rescan, on simulated lines mapped in [Ports], and
// that the window keeps answering while a rescan runs.

#include "app/mainwindow.h"
#include "boardsim/simline.h"
#include "serial/faketsiodevice.h"
#include "serial/fakeserialdriver.h"
#include "serial/mainport.h"
#include "serial/qtserialdriver.h"
#include "serial/tsiocommport.h"
#include "startconsole.h"
#include "testfiles.h"
#include "widgetfind.h"

#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <mutex>

namespace {

// Timeout in milliseconds for every QTRY wait and waitIdle call here; the waits return as soon as
// their condition holds, so this only bounds how long a failing run hangs.
constexpr int Generous = 20000;   // ms: only a broken enumeration waits this out

// Captions as the operator sees them, a disabled item marked with "-".
QStringList captions(const QMenu *menu)
{
    QStringList list;
    // A disabled action gets a trailing "-", so an unavailable port reads "COM2 NA-" while one
    // that opened reads just "COM2".
    for (const QAction *action : menu->actions())
        list.append(action->text() + (action->isEnabled() ? "" : "-"));
    return list;
}

// Holds the probe of one port until the test lets it go.
struct Gate
{
    // Guards armed and open; the tests also lock it directly to set armed.
    std::mutex mutex;
    std::condition_variable changed;
    // While armed is false, pass() returns at once, so probes made before a test arms the gate
    // (such as those of the start-up enumeration) are never held.
    bool armed = false;
    bool open = false;

    // Called on the probing thread; it blocks until the gate is disarmed or released. The
    // predicate form also copes with a release() that comes before the wait starts.
    void pass()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !armed || open; });
    }
    // Once open is set it stays set, so every later pass() returns at once and repeated calls are
    // harmless. Notifying after the lock is dropped lets the waiter take the mutex straight away.
    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

} // namespace

class TestPortEnumeration : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Keyed by COM number (1, 3, 12); the map owns the simulated lines, so clearing it in cleanup
    // closes each test's pseudo-terminals.
    std::map<int, std::unique_ptr<boardsim::SimLine>> m_lines;

    // Simulated lines at COM1, COM3 and COM12 behind links, and a settings file that maps them.
    QString mapLines(const QByteArray &tester = "PORT=COM3\r\n")
    {
        QByteArray ports = "[Ports]\r\n";
        for (int n : {1, 3, 12}) {
            auto line = std::make_unique<boardsim::SimLine>();
            // Each link lives in the temporary directory and is named after its number, e.g. COM12
            // gets "<dir>/ttyS12".
            const QString link = m_dir.filePath(QStringLiteral("ttyS%1").arg(n));
            // qFatal ends the whole test run, not just this test, because no later step can work
            // without the line.
            if (!line->open(link))
                qFatal("no pseudo-terminal: %s", qPrintable(line->errorString()));
            // Adds, for example, "COM12=<dir>/ttyS12\r\n" under [Ports].
            ports += "COM" + QByteArray::number(n) + "=" + link.toLocal8Bit() + "\r\n";
            m_lines[n] = std::move(line);
        }
        const QString ini = m_dir.filePath(QStringLiteral("enumerate.INI"));
        // The [Tester] section follows [Ports]; the default tester text makes COM3 the configured
        // port.
        writeFile(ini, ports + "[Tester]\r\nNagScreen=1\r\n" + tester);
        return ini;
    }

private Q_SLOTS:
    // Runs after every test function, so the next test maps fresh lines.
    void cleanup() { m_lines.clear(); }

    void offersThePortsThatOpen()
    {
        const QString ini = mapLines();
        auto window = startConsole(ini, {}, nullptr, false);
        QSignalSpy enumerated(window.get(), &TForm1::portsEnumerated);
        // The timer handler is driven twice by hand; the test then waits for exactly one
        // portsEnumerated signal.
        window->Timer1Timer();
        window->Timer1Timer();
        QTRY_COMPARE_WITH_TIMEOUT(enumerated.count(), 1, Generous);
        const QMenu *menu = find<QMenu>(window.get(), QStringLiteral("PM"));
        // Start-up tries COM1 to COM7 only.
        QCOMPARE(captions(menu),
                 (QStringList{"COM1", "COM2 NA-", "COM3", "COM4 NA-", "COM5 NA-", "COM6 NA-", "COM7 NA-", "Rescan"}));
        // takeFirst empties the spy, so the next QTRY for a count of 1 waits for the rescan's
        // signal rather than seeing the start-up one again.
        QCOMPARE(enumerated.takeFirst().at(0).toStringList(), (QStringList{"COM1", "COM3"}));

        window->EnumeratePorts(127);
        QTRY_COMPARE_WITH_TIMEOUT(enumerated.count(), 1, Generous);
        // After the rescan, COM1 to COM9 are all listed (the ones that failed disabled), but past
        // COM9 only COM12, the port that opened, appears.
        QCOMPARE(captions(menu), (QStringList{"COM1", "COM2 NA-", "COM3", "COM4 NA-", "COM5 NA-", "COM6 NA-",
                                              "COM7 NA-", "COM8 NA-", "COM9 NA-", "COM12", "Rescan"}));
        QCOMPARE(enumerated.takeFirst().at(0).toStringList(), (QStringList{"COM1", "COM3", "COM12"}));
        // The probes let every device go again.
        for (int n : {1, 3, 12}) {
            OpenError error = OpenError::None;
            QString detail;
            // Opening each device again shows the enumeration closed every port it probed.
            QVERIFY2(QtSerialDriver::openPath(m_lines[n]->devicePath(), error, detail), qPrintable(detail));
        }
        // What the console lends the workspaces finds the same devices.
        TSIOCommPort port(window->threadedDevices());
        // The devices lent by the window resolve COM12 to its mapped link, while COM2, which has
        // no mapping, fails to open.
        QVERIFY(port.OpenPort(12, 115200));
        QCOMPARE(port.location(), m_dir.filePath(QStringLiteral("ttyS12")));
        QVERIFY(!port.OpenPort(2, 115200));
    }

    void aHeldPortIsNotAvailable()
    {
        const QString ini = mapLines("PORT=COM1\r\nBAUD=9600\r\n");
        auto window = startConsole(ini);
        // The spy is made only after the start-up work has settled, so only the rescan's signal is
        // counted.
        QVERIFY(window->mainPort().line().waitIdle(Generous));
        QSignalSpy enumerated(window.get(), &TForm1::portsEnumerated);

        // COM1 held by the main port, COM12 by another program.
        bool opened = false;
        // The callback gets whether the main port opened; the test reads it after the line goes
        // idle.
        window->applyLineSettings(true, [&](bool open) { opened = open; });
        QVERIFY(window->mainPort().line().waitIdle(Generous));
        QVERIFY(opened);
        OpenError error = OpenError::None;
        QString detail;
        // other keeps COM12 open until the test ends, so the rescan sees it as busy.
        auto other = QtSerialDriver::openPath(m_lines[12]->devicePath(), error, detail);
        QVERIFY2(other, qPrintable(detail));

        window->EnumeratePorts(127);
        QTRY_COMPARE_WITH_TIMEOUT(enumerated.count(), 1, Generous);
        QCOMPARE(enumerated.takeFirst().at(0).toStringList(), QStringList{"COM3"});
        const QStringList shown = captions(find<QMenu>(window.get(), QStringLiteral("PM")));
        // The port held by the main port is listed but disabled.
        QCOMPARE(shown.first(), QStringLiteral("COM1 NA-"));
        // No enabled COM12 entry appears; a port held by another program is not offered.
        QVERIFY(!shown.contains("COM12"));
        // Probing COM1 while it was held did not close the main port.
        QVERIFY(window->mainPort().portIsOpen());
    }

    void anEnumerationDroppedByAWorkspaceChangeStillRuns()
    {
        // This settings file has no [Ports] section and no PORT entry; the ports come from the
        // fake driver.
        writeFile(m_dir.filePath(QStringLiteral("dropped.INI")), "[Tester]\r\nNagScreen=1\r\n");
        auto driver = std::make_unique<FakeSerialDriver>();
        FakeTSIOPorts ports(driver.get());
        ports.addPort(3);
        auto gate = std::make_shared<Gate>();
        // Once armed, the probe of port 2 blocks in the gate and then goes on to the fake opener.
        TSIODeviceOpener gated = [inner = ports.opener(), gate](int n, OpenError &error, QString &detail) {
            if (n == 2)
                gate->pass();
            return inner(n, error, detail);
        };
        auto window = startConsole(m_dir.filePath(QStringLiteral("dropped.INI")), std::move(driver), nullptr, true,
                                   gated);
        QVERIFY(window->mainPort().line().waitIdle(Generous));
        QSignalSpy enumerated(window.get(), &TForm1::portsEnumerated);
        {
            // Arming happens only after start-up has gone idle, so the start-up enumeration is
            // never held.
            std::lock_guard lock(gate->mutex);
            gate->armed = true;
        }
        // The first enumeration holds the line; the second waits behind it when a
        // workspace change drops what is queued.
        int done = 0;
        window->EnumeratePorts(8, [&] { ++done; });
        window->EnumeratePorts(127, [&] { ++done; });
        // The close comes while the first enumeration is held at port 2, with the second still
        // queued behind it.
        window->mainPort().stopAndClose();
        gate->release();
        // Both completion callbacks must run, which shows that the queued enumeration was not
        // lost.
        QTRY_COMPARE_WITH_TIMEOUT(done, 2, Generous);
        QCOMPARE(enumerated.count(), 2);
        QCOMPARE(enumerated.at(0).at(0).toStringList(), QStringList{"COM3"});
        QCOMPARE(enumerated.at(1).at(0).toStringList(), QStringList{"COM3"});
        QCOMPARE(captions(find<QMenu>(window.get(), QStringLiteral("PM"))).last(), QStringLiteral("Rescan"));
        // Only COM3 exists; past COM9 nothing is listed, so the menu holds nine ports plus Rescan.
        QCOMPARE(captions(find<QMenu>(window.get(), QStringLiteral("PM"))).size(), 10);   // COM1..COM9, Rescan
    }

    void aRescanShowsScanningAndTheWindowKeepsAnswering()
    {
        writeFile(m_dir.filePath(QStringLiteral("rescan.INI")), "[Tester]\r\nNagScreen=1\r\nPORT=COM3\r\n");
        auto driver = std::make_unique<FakeSerialDriver>();
        FakeTSIOPorts ports(driver.get());
        for (int n : {1, 3})
            ports.addPort(n);
        // The rescan cannot finish before a timer of the window has fired during it.
        auto gate = std::make_shared<Gate>();
        TSIODeviceOpener gated = [inner = ports.opener(), gate](int n, OpenError &error, QString &detail) {
            if (n == 2)
                gate->pass();
            return inner(n, error, detail);
        };
        auto window = startConsole(m_dir.filePath(QStringLiteral("rescan.INI")), std::move(driver), nullptr, true,
                                   gated);
        QVERIFY(window->mainPort().line().waitIdle(Generous));
        QSignalSpy enumerated(window.get(), &TForm1::portsEnumerated);
        {
            std::lock_guard lock(gate->mutex);
            gate->armed = true;
        }

        QStringList seenDuring;
        // The timer fires every 1 ms. While no enumeration has been signalled, it records the SB1
        // label and then opens the gate. The probe of port 2 can therefore go on only after a
        // timer ran in the window's thread, which proves the event loop kept running during the
        // scan.
        QTimer tick;
        tick.setInterval(1);
        connect(&tick, &QTimer::timeout, this, [&] {
            if (enumerated.isEmpty())
                seenDuring << find<QLabel>(window.get(), QStringLiteral("SB1"))->text();
            gate->release();
        });
        tick.start();
        // Picking the Rescan menu item starts the scan.
        window->PortSel(QStringLiteral("Rescan"));
        QTRY_COMPARE_WITH_TIMEOUT(enumerated.count(), 1, Generous);
        tick.stop();

        QVERIFY(!seenDuring.isEmpty());
        QCOMPARE(seenDuring.first(), QStringLiteral("Scanning"));
        QCOMPARE(enumerated.first().at(0).toStringList(), (QStringList{"COM1", "COM3"}));
        // Once the scan is done, the status label goes back to the configured port.
        QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>(window.get(), QStringLiteral("SB1"))->text(), QStringLiteral("COM3"), Generous);
    }
};

QTEST_MAIN(TestPortEnumeration)
#include "tst_portenumeration.moc"
