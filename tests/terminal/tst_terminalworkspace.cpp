// SPDX-License-Identifier: GPL-3.0-or-later
// The Terminal Emulator workspace offscreen on the in-memory line: its controls, the bytes
// each typing path, function key and macro sends, what each display mode shows and logs,
// the log's file handling, the settings writes of font and colours, and a line that goes
// away while connected.

#include "fakeconsole.h"
#include "testfiles.h"
#include "widgetfind.h"
#include "serial/fakeserialdriver.h"
#include "serial/mainport.h"
#include "settings/settingsfile.h"
#include "terminal/terminalpane.h"
#include "terminal/terminalworkspace.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// The terminal alone on the fake console, entered as a workspace change enters it, with
// the two configuration pages it fills.
struct Terminal
{
    std::shared_ptr<FakeLine> line;
    std::unique_ptr<FakeConsole> console;
    // The fake port added as number 1; shared with the driver that the console owns, so the test
    // can feed bytes to it, read what was written, drop it or make its open fail.
    QWidget host;
    QWidget communications;
    QWidget virtualBoard;
    // Declared after the console it is built on, so it is destroyed first; the destructor also
    // resets it explicitly once the line has gone idle.
    std::unique_ptr<TerminalWorkspace> ws;

    // Builds the pieces in the order they depend on each other: the port is added before the
    // driver is moved into the console, the pages are installed before the workspace is entered,
    // and the panel is put inside the shown host so that isVisible checks on its panes reflect the
    // split and single views.
    explicit Terminal(const QString &ini)
    {
        auto driver = std::make_unique<FakeSerialDriver>();
        // Port number 1 is the one the status later names, as in "Port Open - COM1".
        line = driver->addPort(1);
        // After the move the local driver pointer is empty, which is why addPort has to come
        // first.
        console = std::make_unique<FakeConsole>(std::move(driver), ini);
        ws = std::make_unique<TerminalWorkspace>(*console);
        ws->installConfigurationPages(&communications, &virtualBoard);
        host.resize(1000, 700);
        ws->panel()->setParent(&host);
        ws->panel()->setGeometry(0, 0, 1000, 700);
        host.show();
        ws->enter();
    }

    // Leaves the workspace with the same two calls a workspace change makes, in the same order,
    // then stops the main port and waits up to 5000 ms for its line to go idle. Only after that is
    // the workspace destroyed, so it goes after the session's work on the line has ended or the
    // wait has run out.
    ~Terminal()
    {
        ws->workspaceChangeRequested();
        ws->workspaceChanging();
        console->mainPort().stopAndClose();
        console->mainPort().line().waitIdle(5000);
        ws.reset();
    }

    // Looks in the panel first. If the panel has no child of that type and name, it tries both
    // configuration pages and keeps the last page that has one. The shared helper then searches
    // whichever root was chosen, so "VirtualAddress" is found even though it does not sit on the
    // panel.
    template<typename T>
    T *find(const char *name) const
    {
        const QObject *root = ws->panel();
        if (!root->findChild<T *>(QString::fromLatin1(name))) {
            // The casts give the initializer list a single element type, const QObject *, so both
            // page members can be walked in one loop.
            for (const QObject *page : {static_cast<const QObject *>(&communications), static_cast<const QObject *>(&virtualBoard)}) {
                if (page->findChild<T *>(QString::fromLatin1(name)))
                    root = page;
            }
        }
        return ::find<T>(root, QString::fromLatin1(name));
    }
    TerminalPane *pane(const char *name) const { return find<TerminalPane>(name); }
    // The pane's whole text as plain text, with line breaks as "\n".
    QString shown(const char *name) const { return pane(name)->toPlainText(); }
    QPushButton *connect() const { return find<QPushButton>("Connect"); }

    // The open's answer and the session's start come through this thread's events.
    bool written(const QByteArray &bytes) const
    {
        (void)QTest::qWaitFor([&] { return line->written().size() >= bytes.size(); }, 5000);
        // The wait above only lasts until enough bytes have arrived, and its result is ignored.
        // This exact comparison is the actual check: extra bytes, wrong bytes or a short write
        // after the 5000 ms all fail it.
        return line->written() == bytes;
    }
    void connectLine()
    {
        // Clicks Connect and waits for the caption to change to "Disconnect". It then waits until
        // the session's reader is waiting on the line, so bytes fed after this point are read by
        // the session.
        connect()->click();
        QVERIFY(QTest::qWaitFor([this] { return connect()->text() == u"Disconnect"; }, 5000));
        // waitForReader is polled with 1 ms tries inside qWaitFor, so this thread's events keep
        // being processed between the tries.
        QVERIFY(QTest::qWaitFor([this] { return line->waitForReader(1ms); }, 5000));
    }
    // Every pane shows what has come so far.
    void settle() const
    {
        // The 60 ms wait lets queued events from the line arrive. Calling the tick handler
        // directly then flushes them into the panes even when the timer is not running.
        QTest::qWait(60);
        ws->TermTimerTimer();
    }
};

} // namespace

// Each test slot builds a fresh Terminal over the same ini path. init runs before every slot and
// every data row.
class TestTerminalWorkspace : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the settings file inside the temporary directory, which lives as long as the test
    // object.
    QString m_ini;

private Q_SLOTS:
    void init()
    {
        // The file is removed and then rewritten with a single empty section, so each test starts
        // from the same settings. Font, colour and LOGSDIR writes from an earlier test do not
        // carry over.
        m_ini = m_dir.filePath(QStringLiteral("term.INI"));
        QFile::remove(m_ini);
        writeFile(m_ini, "[Tester]\r\n");
    }

    void controlsCarryTheirCaptions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        // Captions are compared exactly, including the trailing space in "HEX " and the full stop
        // in "DEC.".
        QTest::newRow("Connect") << "Connect" << "Connect";
        QTest::newRow("Button4") << "Button4" << "Clear Buffer";
        QTest::newRow("SplitCom") << "SplitCom" << "Split View";
        QTest::newRow("UPCASE") << "UPCASE" << "Send Uppercase Only";
        QTest::newRow("HexIO") << "HexIO" << "HEX ";
        QTest::newRow("DecIO") << "DecIO" << "DEC.";
        QTest::newRow("CRLF") << "CRLF" << "RX CR = CRLF";
        QTest::newRow("LogStartStop") << "LogStartStop" << "START LOG";
        QTest::newRow("LocalEchoCheck") << "LocalEchoCheck" << "Local Echo";
    }
    void controlsCarryTheirCaptions()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        Terminal t(m_ini);
        // Looked up as QAbstractButton, so the check-box rows and the push-button rows share the
        // same lookup.
        auto *button = t.find<QAbstractButton>(name.toLatin1().constData());
        QCOMPARE(button->text(), caption);
    }

    void startsAsTheFormDoes()
    {
        Terminal t(m_ini);
        // Upper-casing starts on, CR expansion and the virtual board start off, and the board
        // address starts at "80".
        QVERIFY(t.find<QCheckBox>("UPCASE")->isChecked());
        QVERIFY(!t.find<QCheckBox>("CRLF")->isChecked());
        QVERIFY(!t.find<QCheckBox>("CheckBox1")->isChecked());
        QVERIFY(t.find<QCheckBox>("CheckBox1")->text().startsWith(u"VIRTUAL SIMULATION  MODE ENABLE"));
        QCOMPARE(t.find<QLineEdit>("VirtualAddress")->text(), QStringLiteral("80"));
        QCOMPARE(t.find<QToolButton>("BitBtn7")->toolTip(), QStringLiteral("Change Font Properties"));
        QVERIFY(t.pane("RichEdit1")->isVisible());
        QVERIFY(!t.pane("TXBUF")->isVisible());
        // The display tick is already running after enter, before any port is opened.
        QVERIFY(t.ws->timer()->isActive());
        // The two colour swatches start green and red; the green one is the colour the virtual
        // board's answers are later shown in.
        QCOMPARE(t.find<QFrame>("Shape1")->palette().color(QPalette::Window), QColor(0, 0x80, 0));
        QCOMPARE(t.find<QFrame>("Shape2")->palette().color(QPalette::Window), QColor(0xFF, 0, 0));
        // Entering the workspace does not open the port; the first key or Connect does.
        QVERIFY(!t.console->mainPort().portIsOpen());
    }

    void hexAndDecimalExcludeEachOther()
    {
        Terminal t(m_ini);
        auto *hex = t.find<QCheckBox>("HexIO");
        auto *dec = t.find<QCheckBox>("DecIO");
        hex->click();
        QVERIFY(hex->isChecked());
        dec->click();
        QVERIFY(dec->isChecked() && !hex->isChecked());
        hex->click();
        QVERIFY(hex->isChecked() && !dec->isChecked());
        // Clicking the checked hex box again leaves neither box checked, which gives plain
        // display.
        hex->click();
        QCOMPARE(t.ws->displayMode(), TerminalText::DisplayMode::Plain);
    }

    // The first key opens the line; it and the keys typed while the line opened go out in
    // order, upper-cased, each shown by the pane itself.
    void typingInSingleViewOpensAndSends()
    {
        Terminal t(m_ini);
        // keyClicks goes through the pane's own key handling. The first key triggers the open, and
        // all four keys come out upper-cased and in typed order.
        QTest::keyClicks(t.pane("RichEdit1"), QStringLiteral("l80x"));
        QCOMPARE(t.connect()->text(), QStringLiteral("Disconnect"));
        QVERIFY2(t.written("L80X"), t.line->written().constData());
        QTest::keyClick(t.pane("RichEdit1"), Qt::Key_Return);
        QVERIFY(t.written("L80X\r"));
        // Return goes out as "\r" but shows as a line break. QTRY is needed because the pane only
        // fills when the tick flushes.
        QTRY_COMPARE(t.shown("RichEdit1"), QStringLiteral("L80X\n"));
        QVERIFY(t.console->mainPort().portIsOpen());
        // The status text starts with the port that was opened.
        QVERIFY(t.console->connected.startsWith(u"Port Open - COM1"));
    }

    void typedEchoes_data()
    {
        QTest::addColumn<bool>("upcase");
        QTest::addColumn<bool>("echo");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<char>("key");
        QTest::addColumn<char>("sent");
        QTest::addColumn<QString>("single");
        QTest::addColumn<QString>("split");   // what TXBUF holds, seen once split view is on
        // With UPCASE off, 0xE9 goes out unchanged and shows as two hex digits and a space, both
        // in the single view and in TXBUF.
        QTest::newRow("0xE9 hex, UPCASE off") << false << true << "HexIO" << char(0xE9) << char(0xE9) << "E9 " << "E9 ";
        // 'a' is upper-cased to 'A', which is 65, shown as three decimal digits and a space.
        QTest::newRow("a dec, UPCASE on") << true << true << "DecIO" << 'a' << 'A' << "065 " << "065 ";
        // In plain mode the key shows in the single pane, while TXBUF, once split view is on,
        // shows nothing.
        QTest::newRow("a plain, UPCASE off") << false << true << "" << 'a' << 'a' << "a" << "";
        // A NUL byte goes out as 0 but shows as "_" in both views.
        QTest::newRow("NUL plain") << true << true << "" << char(0) << char(0) << "_" << "_";
        // With echo off nothing shows in either view, yet the upper-cased byte is still sent.
        QTest::newRow("echo off") << true << false << "HexIO" << 'a' << 'A' << "" << "";
    }
    void typedEchoes()
    {
        QFETCH(bool, upcase);
        QFETCH(bool, echo);
        QFETCH(QString, mode);
        QFETCH(char, key);
        QFETCH(char, sent);
        QFETCH(QString, single);
        QFETCH(QString, split);
        Terminal t(m_ini);
        t.find<QCheckBox>("UPCASE")->setChecked(upcase);
        t.find<QCheckBox>("LocalEchoCheck")->setChecked(echo);
        // An empty mode clicks neither box, so the row runs in plain display.
        if (!mode.isEmpty())
            t.find<QCheckBox>(mode.toLatin1().constData())->click();
        // The key handler is called directly with a raw char, so bytes such as 0 and 0xE9 reach it
        // unchanged.
        t.ws->RichEdit1KeyPress(key);
        QVERIFY(t.written(QByteArray(1, sent)));
        t.settle();
        QCOMPARE(t.shown("RichEdit1"), single);
        // Split view is turned on only after the key, so TXBUF shows what it had gathered while it
        // was hidden.
        t.find<QCheckBox>("SplitCom")->click();
        QVERIFY(t.pane("TXBUF")->isVisible() && t.pane("ReceiveEdit")->isVisible());
        QVERIFY(!t.pane("RichEdit1")->isVisible());
        QCOMPARE(t.shown("TXBUF"), split);
    }

    // Without local echo nothing shows until the device echoes the key.
    void withoutEchoTheDeviceEchoes()
    {
        Terminal t(m_ini);
        t.find<QCheckBox>("LocalEchoCheck")->setChecked(false);
        QTest::keyClicks(t.pane("RichEdit1"), QStringLiteral("q"));
        QVERIFY(t.written("Q"));
        t.settle();
        QCOMPARE(t.shown("RichEdit1"), QString());
        // The device's echo arrives as received data and is shown in the single pane.
        t.line->feed("Q");
        QTRY_COMPARE(t.shown("RichEdit1"), QStringLiteral("Q"));
    }

    // Connected and silent, nothing ticks; what arrives starts the tick, is shown, and the
    // tick stops again; a character for the virtual board starts it too.
    void theTickRunsOnlyWhileSomethingWaits()
    {
        Terminal t(m_ini);
        t.find<QCheckBox>("LocalEchoCheck")->setChecked(false);
        t.connectLine();
        // Once the line is open and nothing is waiting, the timer stops.
        QTRY_VERIFY(!t.ws->timer()->isActive());
        t.line->feed("AB\r\n");
        QTRY_COMPARE(t.shown("RichEdit1"), QStringLiteral("AB\n"));
        QTRY_VERIFY(!t.ws->timer()->isActive());
        t.line->feed("C");
        QTRY_COMPARE(t.shown("RichEdit1"), QStringLiteral("AB\nC"));
        QTRY_VERIFY(!t.ws->timer()->isActive());
        t.find<QCheckBox>("CheckBox1")->setChecked(true);
        t.ws->RichEdit1KeyPress('L');
        // A key for the virtual board starts the timer at once, so this is a plain check rather
        // than a QTRY.
        QVERIFY(t.ws->timer()->isActive());
        t.ws->workspaceChangeRequested();
        t.ws->workspaceChanging();
        // After the workspace is left, bytes fed to the line do not restart the timer within the
        // 100 ms that follow.
        t.line->feed("D");
        QTest::qWait(100);
        QVERIFY(!t.ws->timer()->isActive());
    }

    void typingInSplitView()
    {
        Terminal t(m_ini);
        t.find<QCheckBox>("SplitCom")->click();
        t.find<QCheckBox>("HexIO")->click();
        // UPCASE starts on, so "ab" goes out as "AB".
        QTest::keyClicks(t.pane("TXBUF"), QStringLiteral("ab"));
        QTest::keyClick(t.pane("TXBUF"), Qt::Key_Return);
        QVERIFY(t.written("AB\r"));
        t.line->feed("OK\r");
        // The typed keys in plain form whatever the mode; the reply on a line of its own.
        QTRY_COMPARE(t.shown("ReceiveEdit"), QStringLiteral("\n4F 4B 0D "));
        QCOMPARE(t.shown("TXBUF"), QStringLiteral("AB\n"));
        QCOMPARE(t.shown("RichEdit1"), QString());
    }

    void receivedBytesInEachMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("crlf");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain, CRLF off") << "" << false << QByteArray("AB\r\n") << "AB\n";
        // "AB\r\n" with CRLF on: the CR becomes a line break of its own and the LF adds another,
        // giving two. With CRLF off, the pair gives only one.
        QTest::newRow("plain, CRLF on") << "" << true << QByteArray("AB\r\n") << "AB\n\n";
        // In hex mode each byte becomes two digits and a space, and CR is not a line break: 0x80
        // shows as "80 ".
        QTest::newRow("hex") << "HexIO" << false << QByteArray("\x41\x0D\x80") << "41 0D 80 ";
        // 0x80 is shown in decimal as "128 ", and each value is padded to three digits.
        QTest::newRow("dec") << "DecIO" << false << QByteArray("\x41\x0D\x80") << "065 013 128 ";
    }
    void receivedBytesInEachMode()
    {
        QFETCH(QString, mode);
        QFETCH(bool, crlf);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        Terminal t(m_ini);
        if (!mode.isEmpty())
            t.find<QCheckBox>(mode.toLatin1().constData())->click();
        t.find<QCheckBox>("CRLF")->setChecked(crlf);
        // The line is connected only after the modes are set, so the bytes are read and shown
        // under those settings.
        t.connectLine();
        t.line->feed(bytes);
        QTRY_COMPARE(t.shown("RichEdit1"), shown);
    }

    // AB~013~65x[2]C: A, B, CR, then 65x; two reply bytes collected; then C.
    void macroWaitsForItsReply()
    {
        Terminal t(m_ini);
        t.find<QCheckBox>("HexIO")->click();
        t.ws->SendMacro(QStringLiteral("AB~013~65x[2]C"));
        // "~013" is the byte with decimal value 13, a CR. Everything before "[2]" goes out at
        // once.
        QVERIFY(t.written("AB\r65x"));
        QVERIFY(QTest::qWaitFor([&] { return t.line->waitForReader(1ms); }, 5000));
        QTest::qWait(50);
        // Once the macro's reader waits and 50 ms pass with no reply, the trailing C has still not
        // been sent.
        QCOMPARE(t.line->written(), QByteArray("AB\r65x"));   // C waits for the reply
        t.line->feed("OK");
        QVERIFY2(t.written("AB\r65xC"), t.line->written().constData());
        // Trace: A, B, CR, '6', '5' and 'x' show as 41 42 0D 36 35 78. The two reply bytes "OK"
        // that the macro collected show as they are, not in hex. Then C shows as 43.
        QTRY_COMPARE(t.shown("RichEdit1"), QStringLiteral("41 42 0D 36 35 78 OK43 "));
    }

    // A silent line: each awaited byte gives up after one read time-out; the rest goes on.
    void macroWaitOnASilentLineGoesOn()
    {
        Terminal t(m_ini);
        t.ws->SendMacro(QStringLiteral("A[2]B"));
        QVERIFY(t.written("AB"));
        const auto timeouts = t.line->readTimeouts();
        QVERIFY(!timeouts.isEmpty());
        // The wait for the reply reads with a 105 ms time-out, and that is the last one recorded.
        QCOMPARE(timeouts.last(), 105ms);
        t.settle();
        // No reply arrived, so only the two sent bytes are shown.
        QCOMPARE(t.shown("RichEdit1"), QStringLiteral("AB"));
    }

    // The keyboard's function keys send keys 1 to 12, with Alt keys 13 to 16 from F9 on.
    void functionKeys()
    {
        Terminal t(m_ini);
        // The provider returns "<k>", so each chunk written to the line names the key number it
        // came from.
        t.ws->setKeyDataProvider([](int k) { return QStringLiteral("<%1>").arg(k); });
        QTest::keyClick(t.pane("RichEdit1"), Qt::Key_F1);
        QTest::keyClick(t.pane("RichEdit1"), Qt::Key_F12);
        QTest::keyClick(t.pane("RichEdit1"), Qt::Key_F9, Qt::AltModifier);
        QTest::keyClick(t.pane("RichEdit1"), Qt::Key_F1, Qt::AltModifier);
        QTest::keyClick(t.pane("RichEdit1"), Qt::Key_F12, Qt::AltModifier);
        // Trace: F1 gives 1, F12 gives 12, Alt+F9 gives 13 and Alt+F12 gives 16, while Alt+F1 adds
        // nothing to the line.
        QVERIFY2(t.written("<1><12><13><16>"), t.line->written().constData());
    }

    void functionKeysDefaultToTheKeyTable()
    {
        Terminal t(m_ini);
        t.ws->keys().setCurrentKeySet(1);
        // With key set 1 current, F3 reads entry 64 + 3. The "~013" in that entry goes out as a
        // CR.
        t.ws->keys().setData(64 + 3, QStringLiteral("K3~013"));
        QTest::keyClick(t.pane("RichEdit1"), Qt::Key_F3);
        QVERIFY(t.written("K3\r"));
    }

    void virtualBoardAnswersInGreen()
    {
        Terminal t(m_ini);
        t.find<QCheckBox>("CheckBox1")->setChecked(true);
        t.find<QCheckBox>("LocalEchoCheck")->setChecked(false);
        for (char c : QByteArray("l80r5em12r5er5f")) {
            t.ws->RichEdit1KeyPress(c);
            // The tick is run after every char, so the board's answer to each key is handled
            // before the next key.
            t.ws->TermTimerTimer();
        }
        t.settle();
        // Local echo is off, so the pane holds only the board's answers.
        QCOMPARE(t.shown("RichEdit1"), QStringLiteral("80808000801280128000"));
        // The answers are drawn in the green of the first swatch.
        QCOMPARE(t.pane("RichEdit1")->colourAt(0), QColor(0, 0x80, 0));
        // The typed keys still go out on the line, upper-cased.
        QVERIFY(t.written("L80R5EM12R5ER5F"));
    }

    void clearBufferEmptiesAllPanes()
    {
        Terminal t(m_ini);
        t.find<QCheckBox>("HexIO")->click();
        t.ws->RichEdit1KeyPress('a');
        t.settle();
        // In hex mode a typed key also fills TXBUF while the single view is on.
        QVERIFY(!t.shown("TXBUF").isEmpty());
        // Button4 is "Clear Buffer"; it empties both the visible pane and the hidden TXBUF.
        t.find<QPushButton>("Button4")->click();
        t.settle();
        QCOMPARE(t.shown("RichEdit1"), QString());
        QCOMPARE(t.shown("TXBUF"), QString());
    }

    // A port that does not open: "Disconnect" stays and nothing goes out.
    void aPortThatDoesNotOpenSendsNothing()
    {
        Terminal t(m_ini);
        // The next open of the port fails as busy.
        t.line->setOpenError(OpenError::Busy);
        t.ws->RichEdit1KeyPress('a');
        // Wait until the failed open has finished on the line before checking the result.
        QVERIFY(QTest::qWaitFor([&] { return t.console->mainPort().line().idle(); }, 5000));
        QCOMPARE(t.connect()->text(), QStringLiteral("Disconnect"));
        QCOMPARE(t.console->connected, QStringLiteral("Port Closed"));
        QCOMPARE(t.line->written(), QByteArray());
        // One click here turns the caption back to "Connect" without opening anything.
        t.connect()->click();
        QCOMPARE(t.connect()->text(), QStringLiteral("Connect"));
        t.line->setOpenError(OpenError::None);
        // With the error cleared, the next key opens the port and goes out.
        t.ws->RichEdit1KeyPress('b');
        QVERIFY(t.written("B"));
    }

    void disconnectClosesTheLine()
    {
        Terminal t(m_ini);
        t.connectLine();
        t.connect()->click();
        QCOMPARE(t.connect()->text(), QStringLiteral("Connect"));
        QVERIFY(QTest::qWaitFor([&] { return !t.line->isOpen(); }, 5000));
        QCOMPARE(t.console->connected, QStringLiteral("Port Closed"));
        // Bytes that arrive after the close are not shown.
        t.line->feed("late");
        t.settle();
        QCOMPARE(t.shown("RichEdit1"), QString());
    }

    // The line goes while connected: Connect reads "Connect" again, the status says why,
    // and the next key opens the line again and goes out.
    void aLostLineOpensAgainOnTheNextKey()
    {
        Terminal t(m_ini);
        t.connectLine();
        // The line goes away underneath the open session.
        t.line->drop();
        QTRY_COMPARE(t.connect()->text(), QStringLiteral("Connect"));
        QCOMPARE(t.console->connected, QStringLiteral("Port Closed"));
        // The status tooltip gives the reason the port closed.
        QVERIFY(t.console->connectedToolTip.contains(u"went away"));
        QVERIFY(!t.console->mainPort().portIsOpen());
        t.ws->RichEdit1KeyPress('z');
        QVERIFY(t.written("Z"));
        // The caption is back to "Disconnect" as soon as the key has been written.
        QCOMPARE(t.connect()->text(), QStringLiteral("Disconnect"));
        t.line->feed("back");
        QTRY_VERIFY(t.shown("RichEdit1").endsWith(u"back"));
    }

    void leavingStopsTheSession()
    {
        Terminal t(m_ini);
        t.connectLine();
        // Only the leaving step is called here, without workspaceChangeRequested. Afterwards no
        // tick runs, and once the port is stopped the line is closed.
        t.ws->workspaceChanging();
        t.console->mainPort().stopAndClose();
        QVERIFY(t.console->mainPort().line().waitIdle(5000));
        QVERIFY(!t.line->isOpen());
        QVERIFY(!t.ws->timer()->isActive());
    }

    // What each path writes, in order, in the form it is shown or typed.
    void theLogHoldsTheTraffic()
    {
        Terminal t(m_ini);
        const QString log = m_dir.filePath(QStringLiteral("traffic.log"));
        QFile::remove(log);
        // Queues the file name the save dialog will return.
        t.console->boxes.saveFiles << log;
        t.find<QPushButton>("LogStartStop")->click();
        QCOMPARE(t.find<QPushButton>("LogStartStop")->text(), QStringLiteral("STOP LOG"));
        // The dialog's title and suggested name are recorded as the dialog is shown.
        QCOMPARE(t.console->boxes.choosers.at(0).title, QStringLiteral("Keldan Log file"));
        QCOMPARE(t.console->boxes.choosers.at(0).fileName, QStringLiteral("vantor.log"));
        t.find<QCheckBox>("HexIO")->click();
        t.connectLine();
        t.line->feed("AB\r");
        QTRY_COMPARE(t.shown("RichEdit1"), QStringLiteral("41 42 0D "));
        // The key is logged as typed, "x", even though the line gets "X".
        t.ws->RichEdit1KeyPress('x');
        QVERIFY(t.written("X"));
        // "~065" sends 'A' (decimal 65) and "[3]" collects three reply bytes. Those bytes, "r\rs",
        // are logged raw, while the pane shows the CR as a line break.
        t.ws->SendMacro(QStringLiteral("~065[3]"));
        QVERIFY(t.written("XA"));
        t.line->feed("r\rs");
        QTRY_VERIFY(t.shown("RichEdit1").endsWith(u"r\ns"));
        t.find<QCheckBox>("HexIO")->click();
        t.find<QCheckBox>("CRLF")->setChecked(true);
        // With hex off and CRLF on, "OK\r\n" is shown with two breaks and logged as "OK\r\n\r\n".
        t.line->feed("OK\r\n");
        QTRY_VERIFY(t.shown("RichEdit1").endsWith(u"OK\n\n"));
        t.find<QPushButton>("LogStartStop")->click();
        QCOMPARE(t.find<QPushButton>("LogStartStop")->text(), QStringLiteral("START LOG"));
        // In order, the log holds: the hex received text, the typed x, the macro's A, the
        // collected reply, and the expanded plain text.
        QCOMPARE(readAll(log), QByteArray("41 42 0D xAr\rsOK\r\n\r\n"));
        SettingsFile settings(m_ini);
        // The folder the log was chosen in is stored with a trailing slash.
        QCOMPARE(settings.readString(QStringLiteral("LOGSDIR"), QString()), m_dir.path() + QLatin1Char('/'));
    }

    void anExistingLogIsAskedAbout_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }
    void anExistingLogIsAskedAbout()
    {
        QFETCH(bool, yes);
        Terminal t(m_ini);
        const QString log = m_dir.filePath(QStringLiteral("vantor.log"));
        const QString backup = m_dir.filePath(QStringLiteral("vantor.BAK"));
        writeFile(log, "the last session");
        // A backup already exists, so the test can show whether it gets replaced.
        writeFile(backup, "an older backup");
        t.console->boxes.saveFiles << log;
        t.console->boxes.answers << (yes ? OperatorPrompt::Answer::Yes : OperatorPrompt::Answer::No);
        t.find<QPushButton>("LogStartStop")->click();
        // Exactly one question is asked about the existing file.
        QCOMPARE(t.console->boxes.questions.size(), 1);
        QCOMPARE(t.console->boxes.questions.at(0).title, QStringLiteral("File Exists"));
        QVERIFY(t.console->boxes.questions.at(0).text.startsWith(u"Are you sure you want to overwrite the file? \n("));
        if (!yes) {
            QCOMPARE(t.find<QPushButton>("LogStartStop")->text(), QStringLiteral("START LOG"));
            // On No the log is not started, and both files keep their old content.
            QCOMPARE(readAll(log), QByteArray("the last session"));
            QCOMPARE(readAll(backup), QByteArray("an older backup"));
            return;
        }
        QCOMPARE(t.find<QPushButton>("LogStartStop")->text(), QStringLiteral("STOP LOG"));
        // On Yes the old log replaces the older backup.
        QCOMPARE(readAll(backup), QByteArray("the last session"));
        t.ws->RichEdit1KeyPress('k');
        t.ws->workspaceChangeRequested();   // a workspace change stops the log
        QCOMPARE(t.find<QPushButton>("LogStartStop")->text(), QStringLiteral("START LOG"));
        // Only the typed key is left in the file, so the log was started over rather than appended
        // to.
        QCOMPARE(readAll(log), QByteArray("k"));
    }

    void aLogThatCannotBeCreatedIsReported_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing folder") << "no/such/folder/x.log" << "The log file could not be created";
        // Neither its backup nor the log may open a pipe: that would wait for a reader.
        QTest::newRow("named pipe") << "pipe.log" << "could not be read to keep a backup of it";
    }
    void aLogThatCannotBeCreatedIsReported()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        Terminal t(m_ini);
        const QString path = m_dir.filePath(name);
        if (name == u"pipe.log")
            QVERIFY(QFile::exists(path) || makeNamedPipe(path));
        t.console->boxes.saveFiles << path;
        // Yes is queued in case an overwrite question is asked.
        t.console->boxes.answers << OperatorPrompt::Answer::Yes;
        t.find<QPushButton>("LogStartStop")->click();
        QCOMPARE(t.find<QPushButton>("LogStartStop")->text(), QStringLiteral("START LOG"));
        QVERIFY(!t.ws->logActive());
        QCOMPARE(t.console->boxes.messages.size(), 1);
        QVERIFY2(t.console->boxes.messages.at(0).text.contains(message), qPrintable(t.console->boxes.messages.at(0).text));
        // Neither case leaves a regular file at the chosen path.
        QVERIFY(!QFileInfo(path).isFile());
    }

    // "3c" typed into the address shows "3C", and the board answers at 3C.
    void theVirtualBoardTakesTheAddressItShows()
    {
        Terminal t(m_ini);
        auto *address = t.find<QLineEdit>("VirtualAddress");
        address->selectAll();
        QTest::keyClicks(address, QStringLiteral("3c"));
        // The field upper-cases what is typed into it.
        QCOMPARE(address->text(), QStringLiteral("3C"));
        t.find<QCheckBox>("CheckBox1")->setChecked(true);
        t.find<QCheckBox>("LocalEchoCheck")->setChecked(false);
        for (char c : QByteArray("L3CR5E")) {
            t.ws->RichEdit1KeyPress(c);
            t.ws->TermTimerTimer();
        }
        t.settle();
        // The board's answers show the new address it was given.
        QCOMPARE(t.shown("RichEdit1"), QStringLiteral("3C3C3C00"));
    }

    // The log reaches the file within a second of being written, not only at its end.
    void theLogIsFlushedWhileItRuns()
    {
        Terminal t(m_ini);
        const QString log = m_dir.filePath(QStringLiteral("flushed.log"));
        QFile::remove(log);
        t.console->boxes.saveFiles << log;
        t.find<QPushButton>("LogStartStop")->click();
        t.ws->RichEdit1KeyPress('f');
        // The file is polled while the log is still running, up to 5000 ms.
        QTRY_COMPARE_WITH_TIMEOUT(readAll(log), QByteArray("f"), 5000);
        // The log is still active, so the byte reached the file while it ran, not when it stopped.
        QVERIFY(t.ws->logActive());
    }

    void fontAndColoursAreKept()
    {
        Terminal t(m_ini);
        QFont chosen(QStringLiteral("DejaVu Sans Mono"), 14);
        chosen.setBold(false);
        t.console->boxes.fonts << OperatorPrompt::FontChoice{chosen, QColor(0x10, 0x20, 0x30)};
        // BitBtn7 opens the font dialog, which returns the queued choice.
        t.find<QToolButton>("BitBtn7")->click();
        t.console->boxes.colours << QColor(0, 0, 0xFF);
        QTest::mouseClick(t.find<QFrame>("Shape1"), Qt::LeftButton);
        t.console->boxes.colours << std::nullopt;   // cancelled: the colour is written all the same
        QTest::mouseClick(t.find<QFrame>("Shape2"), Qt::LeftButton);
        // The timer is still running after the dialogs.
        QVERIFY(t.ws->timer()->isActive());
        SettingsFile settings(m_ini);
        QCOMPARE(settings.readString(QStringLiteral("TermFont"), QString()), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(settings.readInteger(QStringLiteral("TermSize"), 0), 14);
        // The colour is stored as 0xBBGGRR: (0x10, 0x20, 0x30) is written as 0x302010.
        QCOMPARE(settings.readInteger(QStringLiteral("TermColor"), 0), 0x302010);
        // The default of 1 makes sure the 0 read back was actually written.
        QCOMPARE(settings.readInteger(QStringLiteral("FontBold"), 1), 0);
        // The first swatch's blue (0, 0, 0xFF) is stored as 0xFF0000, and the second swatch's red
        // (0xFF, 0, 0) as 0x0000FF.
        QCOMPARE(settings.readInteger(QStringLiteral("TxColor"), 0), 0xFF0000);   // the RX swatch
        QCOMPARE(settings.readInteger(QStringLiteral("RxColor"), 0), 0x0000FF);   // the TX swatch
        QCOMPARE(t.pane("RichEdit1")->font().pointSize(), 14);
    }

    // A failed write shows its box; the chosen font and colour stay in effect.
    void aFailedSettingsWriteKeepsTheChoice()
    {
        Terminal t(m_ini);
        // The settings file is made read-only, so both writes that follow fail.
        QFile::setPermissions(m_ini, QFile::ReadOwner);
        QFont chosen(QStringLiteral("DejaVu Sans Mono"), 9);
        t.console->boxes.fonts << OperatorPrompt::FontChoice{chosen, QColor(Qt::black)};
        t.find<QToolButton>("BitBtn7")->click();
        t.console->boxes.colours << QColor(0x12, 0x34, 0x56);
        QTest::mouseClick(t.find<QFrame>("Shape1"), Qt::LeftButton);
        // Write access is restored before any check, so a failing check does not leave the file
        // read-only for later tests.
        QFile::setPermissions(m_ini, QFile::ReadOwner | QFile::WriteOwner);
        // One box per failed write, one for the font and one for the colour; only the first one's
        // text is checked.
        QCOMPARE(t.console->boxes.messages.size(), 2);
        QCOMPARE(t.console->boxes.messages.at(0).text, QStringLiteral("Error Saving, The drive may be write protected"));
        QCOMPARE(t.pane("RichEdit1")->font().pointSize(), 9);
        QCOMPARE(t.find<QFrame>("Shape1")->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
        QVERIFY(t.ws->timer()->isActive());
        t.connectLine();
        t.line->feed("c");
        QTRY_COMPARE(t.shown("RichEdit1"), QStringLiteral("c"));
        // Received text is drawn in the first swatch's new colour.
        QCOMPARE(t.pane("RichEdit1")->colourAt(0), QColor(0x12, 0x34, 0x56));
    }

    // Hex columns line up only in a fixed-pitch face.
    void aMissingFontFallsBackToFixedPitch()
    {
        Terminal t(m_ini);
        // Names a face that is not installed, straight into the settings.
        t.ws->settings().font = QStringLiteral("No Such Face Anywhere");
        // QFontInfo reports the face actually used, not the one asked for.
        QVERIFY(QFontInfo(t.ws->terminalFont()).fixedPitch());
    }

    // The history is capped however long the terminal runs.
    void thePaneKeepsABoundedHistory()
    {
        // A pane on its own, without a workspace or a line.
        TerminalPane pane(QStringLiteral("p"));
        for (int i = 0; i < TerminalPane::MaxLines + 100; ++i)
            pane.add(QStringLiteral("line %1\n").arg(i), Qt::red);
        pane.flush();
        QVERIFY(pane.lineCount() <= TerminalPane::MaxLines);
        // The newest line is kept, so the oldest lines are the ones dropped.
        QVERIFY(pane.toPlainText().endsWith(QStringLiteral("line %1\n").arg(TerminalPane::MaxLines + 99)));
        // 300000 characters per add, five times over, with no line breaks in them.
        const QString hex = QStringLiteral("41 ").repeated(100000);
        for (int i = 0; i < 5; ++i) {
            pane.add(hex, Qt::red);
            pane.flush();
        }
        QVERIFY(pane.characterCount() <= TerminalPane::MaxCharacters);
    }

    // A stream without line breaks goes on in new lines, so no line grows without end; the
    // text itself is all there.
    void anEndlessLineIsBroken()
    {
        TerminalPane pane(QStringLiteral("p"));
        // 9000 characters, with no line break.
        const QString hex = QStringLiteral("0D ").repeated(3000);
        pane.add(QStringLiteral("ab\n"), Qt::red);
        pane.add(hex, Qt::red);
        pane.flush();
        pane.add(hex, Qt::blue);
        pane.flush();
        const QStringList lines = pane.toPlainText().split(QLatin1Char('\n'));
        for (const QString &line : lines)
            QVERIFY(line.size() <= TerminalPane::MaxLineLength);
        // One line for "ab", then the 18000 characters of the two chunks in lines of at most
        // MaxLineLength each, a ceiling division.
        QCOMPARE(lines.size(), 1 + (2 * hex.size() + TerminalPane::MaxLineLength - 1) / TerminalPane::MaxLineLength);
        // The breaks the pane adds are the only change: the text on both sides of the colour
        // change is all there, in order.
        QCOMPARE(lines.mid(1).join(QString()), hex + hex);
        // Counts "ab\n" and both chunks, so the breaks the pane adds are not counted.
        QCOMPARE(pane.insertedCharacters(), 3 + 2 * hex.size());
    }
};

// Builds the application object the widgets need and runs each private slot as a test.
QTEST_MAIN(TestTerminalWorkspace)
#include "tst_terminalworkspace.moc"
