// SPDX-License-Identifier: GPL-3.0-or-later
// The console on a bus reached over the network: a real ser2net on the loopback serves the
// simulated bus's pseudo-terminal, and [Ports] names it as rfc2217:// or tcp://. The same
// workspaces, texts and reopen rules as on a local device; the rate the boards see is the
// one the console asked for. Skips where ser2net is not installed.

#include "app/mainwindow.h"
#include "boardsim/boards.h"
#include "boardsim/simline.h"
#include "monitors/monitorstate.h"
#include "ser2netserver.h"
#include "serial/mainport.h"
#include "serial/networkline.h"
#include "startconsole.h"
#include "terminal/terminalpane.h"
#include "testfiles.h"
#include "widgetfind.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr int Generous = 15000;   // ms: only a broken console waits this out

} // namespace

class TestNetworkEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<boardsim::SimLine> m_line;
    std::unique_ptr<Ser2NetServer> m_server;
    std::unique_ptr<TForm1> m_window;

    template<typename T>
    T *find(const char *name) const
    {
        return ::find<T>(m_window.get(), QString::fromLatin1(name));
    }
    QString connected() const { return find<QLabel>("Connected")->text(); }
    QString connectedTip() const { return find<QLabel>("Connected")->toolTip(); }
    QString activity() const { return find<QLabel>("SB5")->text(); }
    MonitorState &flags() const { return *m_window->findChild<MonitorState *>(); }
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_server->port()); }

    // The boards on a fresh line, served by ser2net behind accepter.
    void serveBus(const QStringList &boards, Ser2NetServer::Accepter accepter)
    {
        m_line = std::make_unique<boardsim::SimLine>();
        auto bus = std::make_shared<boardsim::ResponderChain>();
        for (const QString &description : boards) {
            std::shared_ptr<boardsim::Board> board = boardsim::makeBoard(description, boardsim::Board::DefaultLatency);
            QVERIFY2(board, qPrintable(description));
            const int address = board->address();
            bus->add(address, std::move(board));
        }
        m_line->setResponder(bus);
        m_line->setBaud(0);
        QVERIFY2(m_line->open(m_dir.filePath(QStringLiteral("ttyBUS"))), qPrintable(m_line->errorString()));
        m_server = std::make_unique<Ser2NetServer>();
        QVERIFY2(m_server->start(m_line->linkPath(), accepter), qPrintable(m_server->errorString()));
    }

    void startConsoleOn(const QString &location, const QByteArray &settings)
    {
        const QString ini = m_dir.filePath(QStringLiteral("network.INI"));
        writeFile(ini, "[Ports]\r\nCOM5=" + location.toLocal8Bit() + "\r\n[Tester]\r\nNagScreen=1\r\nPORT=COM5\r\nHideDM=0\r\n"
                       + settings);
        m_window = startConsole(ini);
    }

    void waitForStopPhase() const
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->currentWorkspace()->findChild<QTimer *>()->isActive(), Generous);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->mainPort().line().idle(), Generous);
    }

    // The Digital Monitor on board 01 behind ser2net: scanned, then RUN.
    void runDigital(const QByteArray &rate)
    {
        startConsoleOn(m_server->url(),
                       "StartProg=Digital Monitor\r\nFirstAddr=01\r\nLastAddr=01\r\nBAUD=" + rate + "\r\n");
        waitForStopPhase();
        find<QPushButton>("Button1")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!flags().ScanRequested, Generous);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->mainPort().line().idle() && activity() == u"READY", Generous);
        waitForStopPhase();
        QVERIFY2(m_line->received().startsWith("L01U"), m_line->received().constData());
        m_line->clearRecord();
        find<QPushButton>("Button2")->click();
        QVERIFY(QTest::qWaitFor([&] { return m_line->received().contains("R5AR5CR5D"); }, Generous));
    }

private Q_SLOTS:
    void init()
    {
        if (!Ser2NetServer::available())
            QSKIP(Ser2NetServer::missingText());
    }

    void cleanup()
    {
        m_window.reset();
        m_server.reset();
        m_line.reset();
    }

    // Scan and RUN over RFC 2217: the boards see the rate the status bar names, and the
    // connection's tool tip names the far end and what it did not confirm.
    void scanAndRunOverRfc2217()
    {
        serveBus({QStringLiteral("01:digital")}, Ser2NetServer::Accepter::Rfc2217);
        runDigital("19200");
        QCOMPARE(m_line->deviceBaud(), 19200);
        QCOMPARE(activity(), QStringLiteral("RUNNING"));

        // Stopped, and opened as ApplyLineSettings opens: the field's text is a device's;
        // the tool tip names the far end and the control lines ser2net never confirms.
        find<QPushButton>("Button2")->click();
        waitForStopPhase();
        m_window->applyLineSettings(true);
        QVERIFY(m_window->mainPort().line().waitIdle(Generous));
        QCOMPARE(connected(), QStringLiteral("Port Open - COM5,19200,N-8-1,NO FLOW"));
        const QString tip = connectedTip();
        QVERIFY2(tip.startsWith(QStringLiteral("COM5 is the network line to %1 (RFC 2217).").arg(hostPort())), qPrintable(tip));
        QVERIFY2(tip.contains(QStringLiteral("The far end did not confirm: ")) && tip.contains(u"DTR"), qPrintable(tip));
    }

    // ser2net goes away mid-RUN: the monitor says the port would not open and tries every
    // tick, naming the far end; once ser2net is back, RUN goes on by itself.
    void aServerThatGoesAwayAndComesBack()
    {
        serveBus({QStringLiteral("01:digital")}, Ser2NetServer::Accepter::Rfc2217);
        runDigital("9600");
        m_server->stop();
        QTRY_COMPARE_WITH_TIMEOUT(connected(), QStringLiteral("Port Open Failed"), Generous);
        QVERIFY(!m_window->mainPort().portIsOpen());
        QCOMPARE(find<QPushButton>("Button2")->text(), QStringLiteral("STOP"));
        QVERIFY2(connectedTip().contains(hostPort()), qPrintable(connectedTip()));

        m_line->clearRecord();
        QVERIFY2(m_server->restart(), qPrintable(m_server->errorString()));
        QVERIFY(QTest::qWaitFor([&] { return m_line->received().contains("R5AR5CR5D"); }, Generous));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->mainPort().portIsOpen(), Generous);
    }

    // A host that refuses the connection is a port that would not open, in the same words,
    // and the tool tip says who refused.
    void aRefusedConnectionIsAPortThatWouldNotOpen()
    {
        const QString nobody = QStringLiteral("rfc2217://127.0.0.1:%1").arg(Ser2NetServer::freePort());
        startConsoleOn(nobody, "StartProg=Relay Control\r\nHideRC=0\r\n");
        m_window->applyLineSettings(true);
        QVERIFY(m_window->mainPort().line().waitIdle(Generous));
        QCOMPARE(connected(), QStringLiteral("Port Closed"));
        QVERIFY(!m_window->mainPort().portIsOpen());
        QVERIFY2(connectedTip().contains(QStringLiteral("connection refused by 127.0.0.1:")), qPrintable(connectedTip()));
    }

    // The Sequencer's {BR=...} and {CP=...} over RFC 2217, as on devices: the rate change
    // reaches the device behind ser2net, and {CP=COM6} moves the sequence to the second
    // line, where the rate the status bar names holds, and later changes reach it too. The
    // first line is let go: ser2net takes a new client on it.
    void theSequencersRateAndPortOverRfc2217()
    {
        serveBus({}, Ser2NetServer::Accepter::Rfc2217);
        boardsim::SimLine second;
        second.setBaud(0);
        QVERIFY2(second.open(m_dir.filePath(QStringLiteral("ttyBUS2"))), qPrintable(second.errorString()));
        Ser2NetServer secondServer;
        QVERIFY2(secondServer.start(second.linkPath(), Ser2NetServer::Accepter::Rfc2217),
                 qPrintable(secondServer.errorString()));

        // Each step waits long enough for the rate to be read while the line is held.
        const QString sequence = m_dir.filePath(QStringLiteral("network.seq"));
        writeFile(sequence, "\"1\" \"1500\" \"{BR=19200}L01\" \"2\" \r\n"
                            "\"2\" \"1500\" \"{CP=COM6}L02\" \"3\" \r\n"
                            "\"3\" \"60000\" \"{BR=38400}L03\" \"1\" \r\n");
        const QString ini = m_dir.filePath(QStringLiteral("sequence.INI"));
        writeFile(ini, "[Ports]\r\nCOM5=" + m_server->url().toLocal8Bit() + "\r\nCOM6=" + secondServer.url().toLocal8Bit()
                           + "\r\n[Tester]\r\nNagScreen=1\r\nPORT=COM5\r\nBAUD=9600\r\nStartProg=Sequencer\r\n"
                             "SFUNCTENAB=1\r\nLoadLastSeqFile=1\r\nAutoStart=1\r\nLastFile="
                           + sequence.toLocal8Bit() + "\r\n");
        m_window = startConsole(ini);

        QVERIFY(QTest::qWaitFor([&] { return m_line->received() == "L01"; }, Generous));
        QCOMPARE(m_line->deviceBaud(), 19200);
        QVERIFY(QTest::qWaitFor([&] { return second.received() == "L02"; }, Generous));
        QCOMPARE(second.deviceBaud(), 19200);
        QCOMPARE(find<QLabel>("SB1")->text(), QStringLiteral("COM6"));
        QVERIFY(QTest::qWaitFor([&] { return second.received() == "L02L03"; }, Generous));
        QCOMPARE(second.deviceBaud(), 38400);
        QCOMPARE(find<QLabel>("SB2")->text(), QStringLiteral("38400"));
        QTRY_COMPARE_WITH_TIMEOUT(connected(), QStringLiteral("Port Open - COM6,38400,N-8-1,NO FLOW"), Generous);
        QCOMPARE(m_line->received(), QByteArray("L01"));

        // COM5 was closed when the sequence moved: its line takes another client.
        QString why;
        const NetworkAddress first = parseNetworkAddress(m_server->url());
        QVERIFY2(NetworkLine::open(first, 3s, why), qPrintable(why));
    }

    // The line is held as a device is, with ser2net set up as the README says: while
    // another client has it the console is turned away in ser2net's words; once the console
    // has it, the next client is turned away and the console's line goes on working.
    void theLineIsHeldLikeADevice()
    {
        serveBus({}, Ser2NetServer::Accepter::Rfc2217);
        QVERIFY2(m_server->holdSession(), qPrintable(m_server->errorString()));
        startConsoleOn(m_server->url(), "StartProg=Terminal Emulator\r\n");
        auto *connectButton = find<QPushButton>("Connect");
        const QStringList turnedAway = Ser2NetServer::turnedAwayTexts(hostPort());
        const auto saysTurnedAway = [&] {
            return std::any_of(turnedAway.begin(), turnedAway.end(),
                               [&](const QString &text) { return connectedTip().contains(u'(' + text + u')'); });
        };
        connectButton->click();
        QTRY_VERIFY2_WITH_TIMEOUT(saysTurnedAway(), qPrintable(connectedTip()), Generous);
        QVERIFY(!m_window->mainPort().portIsOpen());
        QCOMPARE(connectButton->text(), QStringLiteral("Connect"));

        // Once ser2net has seen the other client go (it takes a moment of its own), the
        // console takes the line: Connect is tried again until it has.
        m_server->releaseSession();
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (connectButton->text() == u"Disconnect")
                    return true;
                if (m_window->mainPort().line().idle())
                    connectButton->click();
                return false;
            },
            Generous));

        const NetworkAddress address = parseNetworkAddress(m_server->url());
        QString why;
        OpenError kind = OpenError::None;
        QVERIFY(!NetworkLine::open(address, 3s, why, &kind));
        QCOMPARE(kind, OpenError::Busy);
        QVERIFY2(turnedAway.contains(why), qPrintable(why));
        QTest::keyClicks(find<TerminalPane>("RichEdit1"), QStringLiteral("ab"));
        QVERIFY(QTest::qWaitFor([&] { return m_line->received() == "AB"; }, Generous));
    }

    // The terminal over raw TCP: typed keys reach the board's line, its bytes come back.
    void theTerminalOverTcp()
    {
        serveBus({}, Ser2NetServer::Accepter::Tcp);
        startConsoleOn(m_server->url(), "StartProg=Terminal Emulator\r\n");
        find<QPushButton>("Connect")->click();
        QTRY_COMPARE_WITH_TIMEOUT(find<QPushButton>("Connect")->text(), QStringLiteral("Disconnect"), Generous);
        QVERIFY2(connected().startsWith(u"Port Open - COM5"), qPrintable(connected()));
        QVERIFY2(connectedTip().contains(QStringLiteral("(raw TCP)")), qPrintable(connectedTip()));
        QTest::keyClicks(find<TerminalPane>("RichEdit1"), QStringLiteral("ab"));
        QVERIFY(QTest::qWaitFor([&] { return m_line->received() == "AB"; }, Generous));
        m_line->send("hello");
        QTRY_VERIFY_WITH_TIMEOUT(find<TerminalPane>("RichEdit1")->toPlainText().contains(u"hello"), Generous);
    }
};

QTEST_MAIN(TestNetworkEndToEnd)
#include "tst_network_e2e.moc"
