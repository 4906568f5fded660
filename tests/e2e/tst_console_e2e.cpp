// SPDX-License-Identifier: GPL-3.0-or-later
// The console against the simulated line: the real Qt Serial Port driver on a
// pseudo-terminal, and the program itself started and ended as an operator would.

#include "app/mainwindow.h"
#include "settings/settingsfile.h"
#include "boardsim/responder.h"
#include "boardsim/simline.h"
#include "startconsole.h"
#include "testfiles.h"
#include "serial/mainport.h"
#include "serial/tcom.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The line's own settings, as the kernel holds them for the terminal device.
struct TerminalSettings
{
    speed_t speed = 0;
    bool twoStopBits = false;
};

TerminalSettings terminalSettings(const QString &device)
{
    TerminalSettings settings;
    // O_NOCTTY keeps the test from taking the terminal as its controlling terminal, and O_NONBLOCK
    // keeps open from waiting on the line, so this only reads what the kernel holds. If the open
    // fails, the zeroed settings come back and the speed check fails instead.
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return settings;
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        // cfgetospeed gives a termios constant such as B9600, not a number of bits per second, so
        // the data rows compare against those constants.
        settings.speed = ::cfgetospeed(&tio);
        // CSTOPB is set for two stop bits and clear for one, so N-8-2 must read back true.
        settings.twoStopBits = (tio.c_cflag & CSTOPB) != 0;
    }
    ::close(fd);
    return settings;
}

} // namespace

class TestConsoleEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Waits up to 5000 for the port's line to go idle, so the start-up's work on the line has run
    // before any check looks at it.
    static std::unique_ptr<TForm1> startOnLine(const QString &ini)
    {
        auto window = startConsole(ini);
        window->mainPort().line().waitIdle(5000);
        return window;
    }

    static QString connected(const TForm1 &window)
    {
        // Reads the status label named "Connected", which shows the port state as text.
        return window.findChild<QLabel *>(QStringLiteral("Connected"))->text();
    }

private Q_SLOTS:
    void relayControlOpensThePseudoTerminal_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("speed");
        QTest::addColumn<bool>("twoStopBits");
        // An empty row adds no BAUD or COMSPEC keys, so the console falls back to its defaults:
        // 9600 and one stop bit.
        QTest::newRow("stored defaults") << QByteArray() << "Port Open - COM1,9600,N-8-1,NO FLOW" << int(B9600)
                                         << false;
        QTest::newRow("19200, two stop bits")
            << QByteArray("BAUD=19200\r\nCOMSPEC=N-8-2\r\n") << "Port Open - COM1,19200,N-8-2,NO FLOW"
            << int(B19200) << true;
    }

    void relayControlOpensThePseudoTerminal()
    {
        QFETCH(QByteArray, settings);
        boardsim::SimLine line;
        // The line is opened at a path in the temporary directory, and the settings file names
        // that path as COM1. The kernel checks go to devicePath() instead, the terminal behind it.
        const QString link = m_dir.filePath(QStringLiteral("COM1"));
        QVERIFY2(line.open(link), qPrintable(line.errorString()));
        line.setResponder(std::make_shared<boardsim::EchoResponder>());
        const QString ini = m_dir.filePath(QStringLiteral("relay.INI"));
        // The row's keys are appended last, so they land in the [Tester] group.
        writeFile(ini, "[Ports]\r\nCOM1=" + link.toLocal8Bit() + "\r\n[Tester]\r\nStartProg=Relay Control\r\nHideRC=0\r\n"
                           + settings);

        auto window = startOnLine(ini);
        QTEST(connected(*window), "status");
        // Reads the device's settings back from the kernel, which shows the console set up the
        // real terminal and did not only change its label.
        const TerminalSettings tio = terminalSettings(line.devicePath());
        QTEST(int(tio.speed), "speed");
        QTEST(tio.twoStopBits, "twoStopBits");

        // The line is really ours: bytes sent through the port reach the far end.
        window->mainPort().line().post([](LineContext &ctx) { ctx.com.comSendString("L01"); });
        // Three bytes is the length of "L01". The test waits up to two seconds for them.
        QVERIFY(line.waitForReceived(3, 2s));
        QCOMPARE(line.received(), QByteArray("L01"));
    }

    void aPortHeldByAnotherProgramStaysClosed()
    {
        boardsim::SimLine line;
        const QString link = m_dir.filePath(QStringLiteral("held"));
        QVERIFY(line.open(link));
        // A second QSerialPort opens the same device first, so the console's own open at start-up
        // is expected to fail.
        QSerialPort other(line.devicePath());
        QVERIFY2(other.open(QIODevice::ReadWrite), qPrintable(other.errorString()));

        const QString ini = m_dir.filePath(QStringLiteral("held.INI"));
        writeFile(ini, "[Ports]\r\nCOM1=" + link.toLocal8Bit() + "\r\n[Tester]\r\nStartProg=Relay Control\r\nHideRC=0\r\n");
        auto window = startOnLine(ini);
        QCOMPARE(connected(*window), QStringLiteral("Port Closed"));
        QVERIFY(!window->mainPort().portIsOpen());
        // The label's tool tip carries the reason for the failure, not just the closed state.
        const QString why = window->findChild<QLabel *>(QStringLiteral("Connected"))->toolTip();
        QVERIFY2(why.contains(QLatin1String("another program")), qPrintable(why));
    }

    // The program copied out of the build tree starts on its own settings file next to it,
    // and SIGTERM closes it through the close path, which writes the closing group.
    void theProgramRunsAnywhereAndSigtermWritesTheClosingGroup()
    {
        const QString folder = m_dir.filePath(QStringLiteral("installed"));
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/iovantor");
        // The built program is copied into a fresh folder, so it has to find iovantor.INI beside
        // itself rather than in the build tree.
        QVERIFY(QFile::copy(QStringLiteral(IOVANTOR_PROGRAM), program));
        const QString ini = folder + QStringLiteral("/iovantor.INI");
        writeFile(ini, "; hand-written\r\n[Ports]\r\nCOM1=/nonexistent/device\r\n[Tester]\r\nNagScreen=1\r\n");

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the window-based program run without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(program, {});
        QVERIFY(process.waitForStarted());
        // Start-up reads the settings on the second tick of its one-second timer.
        QTest::qWait(3000);
        // A COM1 naming a device that does not exist must not end the program.
        QCOMPARE(process.state(), QProcess::Running);
        ::kill(pid_t(process.processId()), SIGTERM);
        // A process killed by a signal it does not handle reports CrashExit, so NormalExit with
        // code 0 shows SIGTERM went through the program's own close path.
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);

        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        // The machine's own serial devices may have joined [Ports]; the hand-written lines stay.
        QVERIFY(written.startsWith("; hand-written\r\n[Ports]\r\nCOM1=/nonexistent/device\r\n"));
        QVERIFY(written.contains("\r\n[Tester]\r\nNagScreen=1\r\n"));
        // Parses the rewritten file to check that keys added on close are present alongside the
        // hand-written ones.
        const SettingsFile settings(ini);
        QCOMPARE(settings.readString(QStringLiteral("A"), {}), QStringLiteral("34952"));
        QCOMPARE(settings.readString(QStringLiteral("CFGSETSEL16"), {}), QStringLiteral("SET 16"));
    }
};

// QTEST_MAIN supplies main, which runs every private slot; each _data slot feeds its rows to the
// test of the same name.
QTEST_MAIN(TestConsoleEndToEnd)
#include "tst_console_e2e.moc"
