// SPDX-License-Identifier: GPL-3.0-or-later
// The main window offscreen: start-up, the closing write, the workspace strip, the
// status-bar menus and the opening of the main port, on a fake serial driver.

#include "app/aboutbox.h"
#include "app/configurationmenu.h"
#include "app/mainwindow.h"
#include "settings/settingsfile.h"
#include "startconsole.h"
#include "testfiles.h"
#include "widgetfind.h"
#include "serial/fakeserialdriver.h"
#include "serial/faketsiodevice.h"
#include "serial/linesettingsmodel.h"
#include "serial/mainport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Collects the tab texts in strip order, so a test can compare the whole strip in one step; a
// hidden workspace has no tab and so no entry.
QStringList tabCaptions(const QTabBar *tabs)
{
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions.append(tabs->tabText(i));
    return captions;
}

// Key names of the [Tester] section in file order.
QStringList testerKeys(const QString &path)
{
    // Builds a fresh SettingsFile on each call, so it sees what the window last wrote rather than
    // a copy read earlier.
    return SettingsFile(path).keysIn(QStringLiteral("Tester"));
}

} // namespace

// Each test builds its own window on one settings file in a shared temporary folder. init()
// removes that file first, so a test starts from no settings unless it writes its own.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Bundles a window with the scripted prompt and fake driver it was built on. The two pointers
    // are only looked at: the driver moves into the window, and startConsole fills in the prompt.
    struct Console
    {
        std::unique_ptr<TForm1> window;
        ScriptedPrompt *prompt = nullptr;
        FakeSerialDriver *driver = nullptr;

        // Looks up a child of the window by object name, so tests reach controls the way the
        // window names them.
        template<typename T>
        T *find(const char *name) const { return ::find<T>(window.get(), QString::fromLatin1(name)); }
        QString text(const char *name) const { return find<QLabel>(name)->text(); }
        // Waits up to 5000 ms for the main port's line to go idle and returns false on timeout,
        // which is why callers wrap it in QVERIFY.
        bool waitLine() { return window->mainPort().line().waitIdle(5000); }
    };

    // A main window on the settings file ini and fake drivers with the given COM ports, for
    // the main port and for the threaded port that enumerates them, started (both ticks of
    // Timer1) unless told otherwise.
    Console open(const QString &ini, QList<int> ports = {1}, bool start = true)
    {
        // The raw pointer is taken before the driver moves into the window, so the test can still
        // reach the fake lines afterwards.
        auto driver = std::make_unique<FakeSerialDriver>();
        FakeTSIOPorts threaded(driver.get());
        // Each port is added to both the main driver and the enumerating one, so the two agree; an
        // empty list, as firstStart passes, means no port exists at all.
        for (int port : ports) {
            driver->addPort(port);
            threaded.addPort(port);
        }
        Console console;
        console.driver = driver.get();
        console.window = startConsole(ini, std::move(driver), &console.prompt, start, threaded.opener());
        // When started, the test waits until any open made on entry to the start workspace has
        // finished, so the checks that follow see its result.
        if (start)
            console.waitLine();
        return console;
    }

    // The folder lives as long as the test object, so every test writes into the same place; only
    // the file inside it is reset by init().
    QTemporaryDir m_dir;
    QString m_ini;

private Q_SLOTS:
    void init()
    {
        m_ini = m_dir.filePath(QStringLiteral("iovantor.INI"));
        // Gives write permission back before the removal, so a file that an earlier test left
        // read-only does not carry over into the next test.
        QFile::setPermissions(m_ini, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(m_ini);
    }

    void firstStartShowsDefaultsAndTheAboutBox()
    {
        // With no ports and no start, Timer1 is driven by hand, so each of its two ticks can be
        // checked on its own.
        Console c = open(m_ini, {}, false);
        QVERIFY(!c.find<QWidget>("StartUpPanel")->isHidden());
        QCOMPARE(c.find<QLabel>("StartUpText")->text(), QStringLiteral("Retrieving Settings Please Wait....."));
        QVERIFY(!c.find<QLabel>("Image33")->pixmap().isNull());
        QCOMPARE(c.window->windowTitle(), QStringLiteral("KELDAN - V4.7 (09-23-06) - I/O VANTOR"));
        QCOMPARE(c.find<QTimer>("Timer1")->interval(), 1000);

        c.window->Timer1Timer();   // the first tick only counts
        QVERIFY(!c.window->settingsLoaded());
        // Before the settings load, the workspace strip must not be visible.
        QVERIFY(c.find<QTabBar>("TabControl1")->isHidden() || !c.find<QTabBar>("TabControl1")->isVisible());
        c.window->Timer1Timer();
        // The second tick loads the settings, stops Timer1 and hides the start-up panel.
        QVERIFY(c.window->settingsLoaded());
        QVERIFY(!c.find<QTimer>("Timer1")->isActive());
        QVERIFY(c.find<QWidget>("StartUpPanel")->isHidden());

        const auto *tabs = c.find<QTabBar>("TabControl1");
        // With no settings file, the strip holds these four workspaces; Digital Monitor and Relay
        // Control appear only when their hide keys are set to 0 (see startWorkspace and
        // relayControlOpensThePortOnEntry).
        QCOMPARE(tabCaptions(tabs), (QStringList{"Terminal Emulator", "Sequencer", "Flash Updater", "Configuration Menu"}));
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(c.find<QWidget>("TermPanel")->isVisible());
        // The defaults are COM1 at 9600 and N-8-1, but no COM port exists here, so the line stays
        // "Port Closed".
        QCOMPARE(c.text("SB1"), QStringLiteral("COM1"));
        QCOMPARE(c.text("SB2"), QStringLiteral("9600"));
        QCOMPARE(c.text("SB3"), QStringLiteral("N-8-1"));
        QCOMPARE(c.text("Connected"), QStringLiteral("Port Closed"));
        QCOMPARE(c.find<QComboBox>("StartProgIdx")->currentText(), QStringLiteral("Terminal Emulator"));

        // The About box: shown at the first tick of its timer without OK, gone 3 s later.
        auto *aboutTimer = c.find<QTimer>("AboutTimer");
        // Start-up arms the About timer; its first tick shows the box without OK and sets a 3000
        // ms interval, and its second tick hides it again, brings OK back and stops the timer.
        QVERIFY(aboutTimer->isActive());
        auto *about = c.window->findChild<TAboutDlgOK *>();
        c.window->AboutTimerTimer();
        QVERIFY(about->isVisible());
        QVERIFY(about->OKBtn->isHidden());
        QCOMPARE(aboutTimer->interval(), 3000);
        c.window->AboutTimerTimer();
        QVERIFY(!about->isVisible());
        QVERIFY(!about->OKBtn->isHidden());
        QVERIFY(!aboutTimer->isActive());
        // The whole first start raises no message box.
        QVERIFY(c.prompt->messages.isEmpty());
    }

    void closingWritesTheGroupInOrderAndTheNextStartReadsIt()
    {
        {
            Console c = open(m_ini);
            c.window->AboutTimerTimer();
            // Ticking the About timer first creates the box; checking "Hide On Startup" then makes
            // the close write NagScreen=1.
            c.window->findChild<TAboutDlgOK *>()->HideOnStartup->setChecked(true);
            c.window->close();
        }
        // The close writes these keys in this fixed order, followed by CFGSETSEL1 to CFGSETSEL16.
        const QStringList expected{"A", "B", "C", "PrintON", "PrintOFF", "EscapeChar", "CommentChar",
                                   "LoadLastSeqFile", "AutoStart", "SeqFilePath", "BAUDX", "BAUDAX", "CRLF",
                                   "SFUNCTSTART", "SFUNCTEND", "SFUNCTENAB", "STARTIN", "NagScreen",
                                   "LocalEchoCheck", "KeySetSel"};
        QStringList keys = testerKeys(m_ini);
        QCOMPARE(keys.mid(0, expected.size()), expected);
        // With 20 fixed keys, n = 1 checks index 20 for "CFGSETSEL1" and n = 16 checks index 35
        // for "CFGSETSEL16".
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(keys.value(expected.size() + n - 1), QStringLiteral("CFGSETSEL%1").arg(n));
        const SettingsFile file(m_ini);
        QCOMPARE(file.readString("A", {}), QStringLiteral("34952"));
        QCOMPARE(file.readString("BAUDX", {}), QStringLiteral("3"));
        QCOMPARE(file.readString("CRLF", {}), QStringLiteral("0"));   // only a stored 1 checks the box
        QCOMPARE(file.readString("PrintON", {}), QStringLiteral("$"));
        // The checked "Hide On Startup" box is stored as NagScreen=1.
        QCOMPARE(file.readString("NagScreen", {}), QStringLiteral("1"));
        QCOMPARE(file.readString("CFGSETSEL16", {}), QStringLiteral("SET 16"));

        // "Hide On Startup" was saved: the next start shows no About box.
        Console again = open(m_ini);
        // With NagScreen=1, the first tick shows nothing and stops the timer, yet the box still
        // exists and reads its saved check.
        again.window->AboutTimerTimer();
        auto *about = again.window->findChild<TAboutDlgOK *>();
        QVERIFY(!about->isVisible());
        QVERIFY(about->HideOnStartup->isChecked());
        QVERIFY(!again.find<QTimer>("AboutTimer")->isActive());
        // The "About Keldan" button still shows it, with OK.
        again.find<QPushButton>("Button18")->click();
        QVERIFY(about->isVisible());
        QVERIFY(!about->OKBtn->isHidden());
    }

    // A settings file edited by hand: comments, other sections, unknown keys, quoted values and a
    // lower-case key must all come back unchanged after a start and a close.
    void handEditedLinesSurviveARun()
    {
        // The ';' line is a comment, while the '#' inside a value is only part of that value and
        // must stay.
        const QByteArray other = "; kept comment\r\n[Other]\r\nKey=1 # not a comment\r\n\r\n";
        writeFile(m_ini, other + "[Tester]\r\nUnknownKey=\"quoted\"\r\nBAUDAX=9\r\nbaud=19200\r\n");
        {
            Console c = open(m_ini);
            // SB2 shows 19200 rather than the 9600 default, so the lower-case "baud" line was read
            // as the rate.
            QCOMPARE(c.text("SB2"), QStringLiteral("19200"));
            c.window->close();
        }
        const QByteArray after = readAll(m_ini);
        // Only the start of the file is checked: the lines already present must come back byte for
        // byte, ahead of anything the close adds.
        QVERIFY(after.startsWith(other + "[Tester]\r\nUnknownKey=\"quoted\"\r\nBAUDAX=9\r\nbaud=19200\r\n"));
    }

    void closingBeforeStartUpWritesNothing()
    {
        writeFile(m_ini, "[Tester]\r\nNagScreen=1\r\n");
        // Without the two Timer1 ticks the settings were never read, so the close leaves the file
        // exactly as it was.
        Console c = open(m_ini, {}, false);
        c.window->close();
        QCOMPARE(readAll(m_ini), QByteArray("[Tester]\r\nNagScreen=1\r\n"));
    }

    void closingBeforeTheAboutTimerTicksKeepsHideOnStartup()
    {
        // A close that comes after start-up read the file but before the About timer's
        // first tick must not write the box's unchecked default over the saved choice.
        writeFile(m_ini, "[Tester]\r\nNagScreen=1\r\n");
        {
            Console c = open(m_ini, {}, false);
            // The two ticks read the file and arm the About timer; the close then comes before
            // that timer's first tick.
            c.window->Timer1Timer();
            c.window->Timer1Timer();
            QVERIFY(c.window->settingsLoaded());
            QVERIFY(c.find<QTimer>("AboutTimer")->isActive());
            c.window->close();
        }
        QCOMPARE(SettingsFile(m_ini).readString("NagScreen", {}), QStringLiteral("1"));
    }

    // The file is made read-only only after start-up, so reading works and the close is the first
    // write to fail.
    void readOnlyFileGivesOneMessageAtClose()
    {
        writeFile(m_ini, "[Tester]\r\nBAUD=9600\r\n");
        Console c = open(m_ini);
        QFile::setPermissions(m_ini, QFile::ReadOwner);
        c.window->close();
        // A failed write at close gives exactly one "Error Saving" message, still lets the window
        // close, and leaves the file bytes untouched.
        QCOMPARE(c.prompt->messages.size(), 1);
        QCOMPARE(c.prompt->messages[0].title, QStringLiteral("Error Saving"));
        QCOMPARE(c.prompt->messages[0].text, QStringLiteral("Error Saving, The drive may be write protected"));
        QVERIFY(!c.window->isVisible());
        QCOMPARE(readAll(m_ini), QByteArray("[Tester]\r\nBAUD=9600\r\n"));
    }

    // Each row gives the [Tester] lines, the expected strip, the selected tab index and the text
    // the start-tab combo then shows.
    void startWorkspace_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("startProgText");

        const QStringList defaults{"Terminal Emulator", "Sequencer", "Flash Updater", "Configuration Menu"};
        // The stored "Configure" selects index 3, the last of the four default tabs, even though
        // that tab's caption is "Configuration Menu".
        QTest::newRow("Configure") << QByteArray("StartProg=Configure\r\n") << defaults << 3 << "Configure";
        // Relay Control is chosen but hidden, so it has no tab; the strip falls back to index 0
        // and the combo shows Terminal Emulator.
        QTest::newRow("hidden start tab: first tab, choice unchanged")
            << QByteArray("StartProg=Relay Control\r\nHideRC=1\r\n") << defaults << 0 << "Terminal Emulator";
        // With the three hide keys set, Configuration Menu, which has no hide key in these rows,
        // is the only tab left.
        QTest::newRow("all hidden")
            << QByteArray("StartProg=Sequencer\r\nHideTE=1\r\nHideSE=1\r\nHidePrg=1\r\n")
            << QStringList{"Configuration Menu"} << 0 << "Terminal Emulator";
        // HideDM=0 puts Digital Monitor first in the strip, ahead of Terminal Emulator, and it is
        // then selected at index 0.
        QTest::newRow("digital shown and chosen")
            << QByteArray("StartProg=Digital Monitor\r\nHideDM=0\r\n")
            << QStringList{"Digital Monitor", "Terminal Emulator", "Sequencer", "Flash Updater", "Configuration Menu"}
            << 0 << "Digital Monitor";
        QTest::newRow("unknown start text") << QByteArray("StartProg=Nowhere\r\n") << defaults << 0
                                            << "Terminal Emulator";
    }

    void startWorkspace()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, tabs);
        QFETCH(int, selected);
        QFETCH(QString, startProgText);
        // Each row's lines are put under a "[Tester]" header before the window starts on them.
        writeFile(m_ini, "[Tester]\r\n" + settings);
        Console c = open(m_ini);
        const auto *strip = c.find<QTabBar>("TabControl1");
        QCOMPARE(tabCaptions(strip), tabs);
        QCOMPARE(strip->currentIndex(), selected);
        QCOMPARE(c.find<QComboBox>("StartProgIdx")->currentText(), startProgText);
        // The workspace in front must be the one at the selected tab, with its panel shown.
        QCOMPARE(c.window->currentWorkspace()->caption(), tabs[selected]);
        QVERIFY(c.window->currentWorkspace()->panel()->isVisible());
    }

    // A named pipe remembered as the last sequence file, and one named *.hex in the firmware
    // folder: opened the usual way, either held the window for good at every start. Start-up
    // and the Sequencer's one-time load pass them by, and the window answers.
    void namedPipesRememberedInTheSettingsHoldNothing()
    {
        // One temporary folder holds both the pipe remembered as the last file and the firmware
        // folder that STARTIN names.
        QTemporaryDir firmware;
        const QString pipe = firmware.filePath(QStringLiteral("last.txt"));
        QVERIFY(makeNamedPipe(pipe));
        QVERIFY(makeNamedPipe(firmware.filePath(QStringLiteral("pipe.hex"))));
        // A real hex file sits beside pipe.hex, so the firmware list has a normal entry to show.
        writeFile(firmware.filePath(QStringLiteral("board.hex")), ":00000001FF\r\n");
        writeFile(m_ini, "[Tester]\r\nNagScreen=1\r\nStartProg=Sequencer\r\nLoadLastSeqFile=1\r\nLastFile="
                             + QFile::encodeName(pipe) + "\r\nSTARTIN=" + QFile::encodeName(firmware.path()) + "\r\n");
        Console c = open(m_ini);
        QCOMPARE(c.window->currentWorkspace()->caption(), QStringLiteral("Sequencer"));
        auto *seqTimer = c.find<QTimer>("SeqTimer");
        // SeqTimer stopping means the Sequencer's one-time load has run.
        QVERIFY(QTest::qWaitFor([&] { return !seqTimer->isActive(); }, 5000));
        bool answered = false;
        // A single shot on the window's thread can only run if its event loop is free, so reaching
        // "answered" shows that nothing is blocked reading a pipe.
        QTimer::singleShot(10, c.window.get(), [&] { answered = true; });
        QVERIFY(QTest::qWaitFor([&] { return answered; }, 5000));
        // The pipe's path never reaches SB5, and COL1 stays empty, so nothing was loaded from it.
        QVERIFY(c.text("SB5") != pipe);
        QCOMPARE(c.find<QListWidget>("COL1")->count(), 0);

        const auto *grid = c.find<QTableWidget>("PrgFileList");
        // Both *.hex names are listed, the pipe's among them; it is listed by name only and never
        // opened.
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("board.hex"));
    }

    void hideBoxesRebuildTheStripAndKeepConfigurationInFront()
    {
        writeFile(m_ini, "[Tester]\r\nStartProg=Configure\r\n");
        Console c = open(m_ini);
        auto *strip = c.find<QTabBar>("TabControl1");
        // Clicking HideDigMon sets HideDM to 0, so Digital Monitor is inserted at index 0; the
        // index moves so that Configuration Menu, now last, stays in front.
        c.find<QCheckBox>("HideDigMon")->click();
        QCOMPARE(strip->tabText(0), QStringLiteral("Digital Monitor"));
        QCOMPARE(strip->currentIndex(), strip->count() - 1);
        QVERIFY(c.find<QWidget>("ConfigurePanel")->isVisible());
        // The change is written at once, not only at close.
        QCOMPARE(SettingsFile(m_ini).readString("HideDM", {}), QStringLiteral("0"));

        c.find<QCheckBox>("HideProg")->click();
        QVERIFY(!tabCaptions(strip).contains("Flash Updater"));
        QCOMPARE(SettingsFile(m_ini).readString("HidePrg", {}), QStringLiteral("1"));

        // A failed write leaves the strip as it was.
        QFile::setPermissions(m_ini, QFile::ReadOwner);
        const QStringList before = tabCaptions(strip);
        c.find<QCheckBox>("HideAnaMon")->click();
        QCOMPARE(tabCaptions(strip), before);
        QCOMPARE(c.prompt->messages.size(), 1);
    }

    void startTabChoiceIsSaved()
    {
        Console c = open(m_ini);
        auto *combo = c.find<QComboBox>("StartProgIdx");
        combo->setCurrentIndex(4);
        // QComboBox emits activated only on user interaction, so the test emits it by hand after
        // setting index 4, which is Sequencer.
        Q_EMIT combo->activated(4);
        // The choice is stored as the tab text, and written at once.
        QCOMPARE(SettingsFile(m_ini).readString("StartProg", {}), QStringLiteral("Sequencer"));
    }

    void configurationPagesAndNotes()
    {
        writeFile(m_ini, "[Tester]\r\nStartProg=Configure\r\n");
        Console c = open(m_ini);
        auto *pages = c.find<QTabBar>("TabControl2");
        // Page order does not follow the panel numbers: page 0 shows ConfigPanel2 and page 1 shows
        // ConfigPanel1.
        const char *panels[] = {"ConfigPanel2", "ConfigPanel1", "ConfigPanel3", "ConfigPanel4", "ConfigPanel5"};
        QCOMPARE(pages->currentIndex(), 0);
        // For each page index, exactly the matching panel is visible and the other four are not.
        for (int i = 0; i < 5; ++i) {
            pages->setCurrentIndex(i);
            for (int j = 0; j < 5; ++j)
                QCOMPARE(c.find<QWidget>(panels[j])->isVisible(), i == j);
        }
        // TabControl3 switches between the two memos, showing only one at a time.
        auto *notes = c.find<QTabBar>("TabControl3");
        notes->setCurrentIndex(1);
        QVERIFY(c.find<QWidget>("Memo2")->isHidden());
        QVERIFY(!c.find<QWidget>("Memo3")->isHidden());
        notes->setCurrentIndex(0);
        QVERIFY(!c.find<QWidget>("Memo2")->isHidden());
        QVERIFY(c.find<QWidget>("Memo3")->isHidden());
    }

    void communicationsPageSavesAndShowsItsChoices()
    {
        Console c = open(m_ini);
        auto *power = c.find<QCheckBox>("EnableCtlrPower");
        // The DTR and RTS boxes stay hidden until controller power is enabled.
        QVERIFY(c.find<QCheckBox>("DTRCtrl")->isHidden());
        power->click();
        QVERIFY(!c.find<QCheckBox>("DTRCtrl")->isHidden());
        QVERIFY(!c.find<QCheckBox>("RTSCtrl")->isHidden());
        // RTS is clicked on while DTR is left off, which is why DTRACTIVE reads 0 and RTSACTIVE
        // reads 1.
        c.find<QCheckBox>("RTSCtrl")->click();
        c.find<QCheckBox>("EnableFlowCtl")->click();
        // The flow-choice buttons appear only once flow control is enabled; FLOWCTL then stores
        // the chosen button's name, "FLOWCTS".
        QVERIFY(!c.find<QWidget>("FlowCTS")->isHidden());
        c.find<QAbstractButton>("FlowCTS")->click();
        // The file is read right after the clicks, so each click was saved the moment it was made.
        const SettingsFile file(m_ini);
        QCOMPARE(file.readString("POWERCTL", {}), QStringLiteral("1"));
        QCOMPARE(file.readString("DTRACTIVE", {}), QStringLiteral("0"));
        QCOMPARE(file.readString("RTSACTIVE", {}), QStringLiteral("1"));
        QCOMPARE(file.readString("FLOWEN", {}), QStringLiteral("1"));
        QCOMPARE(file.readString("FLOWCTL", {}), QStringLiteral("FLOWCTS"));
    }

    // The fields and the page are views of the line settings below the shell: what the
    // page and the menus change is what the next open takes, and a change made to the
    // settings shows in the fields and on the page.
    void theFieldsAndThePageShowAndEditTheLineSettings()
    {
        Console c = open(m_ini);
        // This is the model the window itself uses; a change made to it has to show in the fields
        // and on the page.
        LineSettingsModel &settings = c.window->mainPort().settings();
        c.find<QCheckBox>("EnableCtlrPower")->click();
        c.find<QCheckBox>("DTRCtrl")->click();
        c.find<QCheckBox>("EnableFlowCtl")->click();
        c.find<QAbstractButton>("FlowXON")->click();
        // BaudSel and ComSpecClick are the status-menu handlers, called here with an item's text.
        c.window->BaudSel(QStringLiteral("57600"));
        c.window->ComSpecClick(QStringLiteral("O-8-2"));
        // lineOpenRequest gives what the next open would use: the texts, the codes the test pins,
        // and the power, line and flow choices.
        const LineOpenRequest taken = c.window->lineOpenRequest();
        QCOMPARE(taken.baudText, QStringLiteral("57600"));
        QCOMPARE(taken.settings.baudCode, 9);
        QCOMPARE(taken.specText, QStringLiteral("O-8-2"));
        QCOMPARE(taken.settings.parityCode, 2);
        QCOMPARE(taken.settings.stopBitsCode, 1);
        // DTR was clicked on, RTS was not, and flow is enabled with XON/XOFF chosen.
        QVERIFY(taken.powerEnabled && taken.dtr && !taken.rts && taken.flowEnabled);
        QCOMPARE(taken.flow, FlowChoice::XonXoff);

        // A sequence's "BR=" writes the text only: the code follows at the next open.
        c.window->setBaudField(QStringLiteral("14400"));
        QCOMPARE(c.text("SB2"), QStringLiteral("14400"));
        // The baud code is still the one set for 57600, since setBaudField changes only the text.
        QCOMPARE(settings.codes().baudCode, 9);
        // A port text set on the model shows in SB1.
        settings.setPortText(QStringLiteral("COM7"));
        QCOMPARE(c.text("SB1"), QStringLiteral("COM7"));
        // Flow and RTS changes made on the model check the matching boxes on the page.
        settings.setFlow(FlowChoice::CtsRts);
        settings.setRts(true);
        QVERIFY(c.find<QAbstractButton>("FlowCTS")->isChecked());
        QVERIFY(c.find<QCheckBox>("RTSCtrl")->isChecked());
        // Shown as a click shows it: saved like one.
        QCOMPARE(SettingsFile(m_ini).readString("FLOWCTL", {}), QStringLiteral("FLOWCTS"));
    }

    // Rows for Relay Control chosen at start: the "Connected" text and the fake line's rate,
    // format, flow and DTR/RTS levels after the open on entry.
    void relayControlOpensThePortOnEntry_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("connected");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<int>("flow");
        QTest::addColumn<bool>("dtr");
        QTest::addColumn<bool>("rts");

        // Without power control the open leaves both lines low, whatever the port had.
        QTest::newRow("defaults") << QByteArray() << "Port Open - COM1,9600,N-8-1,NO FLOW" << 9600 << 8
                                  << int(Parity::None) << 1 << int(FlowMode::None) << false << false;
        // With power control on, the lines that are driven are named in braces after the format,
        // here {DTR,RTS}.
        QTest::newRow("E-7-2, 19200, power lines")
            << QByteArray("COMSPEC=E-7-2\r\nBAUD=19200\r\nPOWERCTL=1\r\nDTRACTIVE=1\r\nRTSACTIVE=1\r\n")
            << "Port Open - COM1,19200,E-7-2{DTR,RTS},NO FLOW" << 19200 << 7 << int(Parity::Even) << 2
            << int(FlowMode::None) << true << true;
        // A rate the driver has though the rate menu does not offer it.
        QTest::newRow("14400") << QByteArray("BAUD=14400\r\n") << "Port Open - COM1,14400,N-8-1,NO FLOW" << 14400 << 8
                               << int(Parity::None) << 1 << int(FlowMode::None) << false << false;
        // Only RTS is driven, so only it is named in the braces.
        QTest::newRow("power, RTS only")
            << QByteArray("POWERCTL=1\r\nRTSACTIVE=1\r\n") << "Port Open - COM1,9600,N-8-1{RTS},NO FLOW" << 9600
            << 8 << int(Parity::None) << 1 << int(FlowMode::None) << false << true;
        // Power control on with neither line chosen gives no braces and both lines low.
        QTest::newRow("power, neither line")
            << QByteArray("POWERCTL=1\r\n") << "Port Open - COM1,9600,N-8-1,NO FLOW" << 9600 << 8
            << int(Parity::None) << 1 << int(FlowMode::None) << false << false;
        // DTR/DSR flow shows "DTR" as the last field, and the line reports DTR high although no
        // DTRACTIVE is stored.
        QTest::newRow("DTR/DSR flow")
            << QByteArray("FLOWEN=1\r\nFLOWCTL=FLOWDTR\r\nCOMSPEC=O-8-1\r\n") << "Port Open - COM1,9600,O-8-1,DTR"
            << 9600 << 8 << int(Parity::Odd) << 1 << int(FlowMode::DtrDsr) << true << false;
        // With FLOWEN=0 the stored FLOWCTS is ignored and the port opens with no flow control.
        QTest::newRow("flow chosen but not enabled")
            << QByteArray("FLOWEN=0\r\nFLOWCTL=FLOWCTS\r\n") << "Port Open - COM1,9600,N-8-1,NO FLOW" << 9600 << 8
            << int(Parity::None) << 1 << int(FlowMode::None) << false << false;
    }

    void relayControlOpensThePortOnEntry()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, connected);
        // HideRC=0 gives Relay Control a tab, and StartProg puts it in front, so entering it opens
        // the port.
        writeFile(m_ini, "[Tester]\r\nStartProg=Relay Control\r\nHideRC=0\r\n" + settings);
        Console c = open(m_ini);
        QVERIFY(c.waitLine());
        QCOMPARE(c.text("Connected"), connected);
        QVERIFY(c.window->mainPort().portIsOpen());
        // The fake line for COM1; QTEST compares each value against the row's column of that name.
        const auto line = c.driver->line(1);
        QVERIFY(line->isOpen());
        const LineConfig config = line->config();
        QTEST(int(config.baudRate), "baud");
        QTEST(config.dataBits, "dataBits");
        QTEST(int(config.parity), "parity");
        QTEST(config.stopBits, "stopBits");
        QTEST(int(config.flow), "flow");
        QTEST(line->dtr(), "dtr");
        QTEST(line->rts(), "rts");
    }

    // Each row makes the open fail, either through the fake driver's error or through the
    // settings; the hint must appear in the "Connected" tooltip.
    void failedOpensSayWhy_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("openError");
        QTest::addColumn<QString>("hint");
        QTest::newRow("held by another program") << QByteArray() << int(OpenError::Busy) << "another program";
        QTest::newRow("permission") << QByteArray() << int(OpenError::PermissionDenied) << "dialout";
        // No port 5 exists, so the open fails and the tooltip names COM5.
        QTest::newRow("no such port") << QByteArray("PORT=COM5\r\n") << int(OpenError::None) << "COM5";
        QTest::newRow("rate without a code") << QByteArray("BAUD=600\r\n") << int(OpenError::None) << "600";
        QTest::newRow("a rate the driver does not have")
            << QByteArray("BAUD=12345\r\n") << int(OpenError::None) << "12345 baud is not a rate";
        // An empty hint is contained in every string, so this row checks only that the port stays
        // closed and the panel shows.
        QTest::newRow("port text without a number") << QByteArray("PORT=COMX\r\n") << int(OpenError::None) << "";
    }

    void failedOpensSayWhy()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, openError);
        QFETCH(QString, hint);
        writeFile(m_ini, "[Tester]\r\nStartProg=Relay Control\r\nHideRC=0\r\n" + settings);
        auto driver = std::make_unique<FakeSerialDriver>();
        // Opened with no ports and not started, so COM1 can be added with its open error before
        // the two ticks start Relay Control.
        Console c = open(m_ini, {}, false);
        c.driver->addPort(1)->setOpenError(OpenError(openError));
        c.window->Timer1Timer();
        c.window->Timer1Timer();
        QVERIFY(c.waitLine());
        QCOMPARE(c.text("Connected"), QStringLiteral("Port Closed"));
        QVERIFY(!c.window->mainPort().portIsOpen());
        QVERIFY(!c.driver->line(1)->isOpen());
        // On failure, the actual tooltip is printed.
        QVERIFY2(c.find<QLabel>("Connected")->toolTip().contains(hint), qPrintable(c.find<QLabel>("Connected")->toolTip()));
        // A failed open still leaves the workspace in front with its panel shown.
        QVERIFY(c.window->currentWorkspace()->panel()->isVisible());
    }

    void workspaceChangeClosesThePort()
    {
        writeFile(m_ini, "[Tester]\r\nStartProg=Relay Control\r\nHideRC=0\r\n");
        Console c = open(m_ini);
        QVERIFY(c.driver->line(1)->isOpen());
        auto *strip = c.find<QTabBar>("TabControl1");
        // indexOf returns a qsizetype, hence the cast; selecting the tab starts the workspace
        // change.
        strip->setCurrentIndex(int(tabCaptions(strip).indexOf("Sequencer")));
        QVERIFY(c.waitLine());
        QCOMPARE(c.text("Connected"), QStringLiteral("Port Closed"));
        QVERIFY(!c.driver->line(1)->isOpen());
        QVERIFY(!c.window->mainPort().portIsOpen());
        // Leaving Relay Control closes COM1 and stops TermTimer; the Sequencer panel then shows
        // and DrumPanel is hidden.
        QVERIFY(!c.find<QTimer>("TermTimer")->isActive());
        QVERIFY(c.find<QWidget>("SequencerP")->isVisible());
        QVERIFY(!c.find<QWidget>("DrumPanel")->isVisible());
    }

    void statusMenusChangeTheNextOpen()
    {
        writeFile(m_ini, "[Tester]\r\nStartProg=Relay Control\r\nHideRC=0\r\n");
        // COM1 and COM3 both exist, so the port can later move to COM3.
        Console c = open(m_ini, {1, 3});
        QCOMPARE(c.text("Connected"), QStringLiteral("Port Open - COM1,9600,N-8-1,NO FLOW"));

        // A format change closes the open port at once and shows the new format in SB3.
        c.window->ComSpecClick(QStringLiteral("E-7-2"));
        QCOMPARE(c.text("SB3"), QStringLiteral("E-7-2"));
        QCOMPARE(c.text("Connected"), QStringLiteral("Port Closed"));
        c.window->BaudSel(QStringLiteral("38400"));
        c.window->PortSel(QStringLiteral("COM3"));
        QVERIFY(c.waitLine());
        // After the three menu choices COM1 stays closed, and each choice is already in the file.
        QVERIFY(!c.driver->line(1)->isOpen());
        const SettingsFile file(m_ini);
        QCOMPARE(file.readString("COMSPEC", {}), QStringLiteral("E-7-2"));
        QCOMPARE(file.readString("BAUD", {}), QStringLiteral("38400"));
        QCOMPARE(file.readString("PORT", {}), QStringLiteral("COM3"));

        // applyLineSettings(true) opens the port with what the menus chose: COM3 at 38400, E-7-2.
        c.window->applyLineSettings(true);
        QVERIFY(c.waitLine());
        QCOMPARE(c.text("Connected"), QStringLiteral("Port Open - COM3,38400,E-7-2,NO FLOW"));
        const LineConfig config = c.driver->line(3)->config();
        QCOMPARE(config.baudRate, 38400);
        QCOMPARE(config.dataBits, 7);
        QCOMPARE(config.parity, Parity::Even);
        QCOMPARE(config.stopBits, 2);

        // A failed settings write keeps the new text but stops the handler: the port stays open.
        QFile::setPermissions(m_ini, QFile::ReadOwner);
        c.window->BaudSel(QStringLiteral("19200"));
        QVERIFY(c.waitLine());
        // The new rate text stays in SB2, one message is shown, and the port that was open is left
        // open.
        QCOMPARE(c.text("SB2"), QStringLiteral("19200"));
        QCOMPARE(c.prompt->messages.size(), 1);
        QVERIFY(c.window->mainPort().portIsOpen());
    }

    void menusOfferThePartsItems()
    {
        Console c = open(m_ini, {1, 3, 12});
        // Each item text gets a "-" when disabled, so both availability and enabled state show in
        // one list.
        auto captions = [](const QMenu *menu) {
            QStringList list;
            for (const QAction *action : menu->actions())
                list.append(action->text() + (action->isEnabled() ? "" : "-"));
            return list;
        };
        // Start-up probes COM1 to COM7.
        QCOMPARE(captions(c.find<QMenu>("PM")),
                 (QStringList{"COM1", "COM2 NA-", "COM3", "COM4 NA-", "COM5 NA-", "COM6 NA-", "COM7 NA-", "Rescan"}));
        // The rate menu has 13 items and the format menu starts with N-8-1.
        QCOMPARE(captions(c.find<QMenu>("PM2")).size(), 13);
        QCOMPARE(captions(c.find<QMenu>("PM3")).first(), QStringLiteral("N-8-1"));

        // The file is rewritten before Rescan; SB1 reads "Scanning" meanwhile and ends on COM3,
        // the port this rewritten file names.
        writeFile(m_ini, "[Tester]\r\nPORT=COM3\r\n");
        c.window->PortSel(QStringLiteral("Rescan"));
        QCOMPARE(c.text("SB1"), QStringLiteral("Scanning"));
        QVERIFY(c.waitLine());
        // After the rescan the list reaches COM12, with COM8 and COM9 unavailable and COM10 and
        // COM11 not listed.
        QCOMPARE(captions(c.find<QMenu>("PM")),
                 (QStringList{"COM1", "COM2 NA-", "COM3", "COM4 NA-", "COM5 NA-", "COM6 NA-", "COM7 NA-", "COM8 NA-",
                              "COM9 NA-", "COM12", "Rescan"}));
        QCOMPARE(c.text("SB1"), QStringLiteral("COM3"));
    }

    void windowSizeFollowsTheWorkspace()
    {
        writeFile(m_ini, "[Tester]\r\nStartProg=Configure\r\n");
        Console c = open(m_ini);
        // Configuration Menu is not resizable, so a resize to 700×500 leaves the window at
        // 905×636.
        c.window->resize(700, 500);
        QCOMPARE(c.window->size(), QSize(905, 636));

        auto *strip = c.find<QTabBar>("TabControl1");
        strip->setCurrentIndex(0);   // Terminal Emulator
        // Terminal Emulator allows free resizing: the window takes 1000×700, and the status panel
        // spans the full width with its bottom row at 698.
        c.window->resize(1000, 700);
        QCOMPARE(c.window->size(), QSize(1000, 700));
        const QWidget *status = c.find<QWidget>("StatusPanel");
        QCOMPARE(status->geometry().bottom(), 700 - 2);
        QCOMPARE(status->width(), 1000);
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test, calling init() before
// each one.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
