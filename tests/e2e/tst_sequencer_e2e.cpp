// SPDX-License-Identifier: GPL-3.0-or-later
// The Sequencer inside the console, on the simulated line: a start that loads the last
// sequence and runs it with no operator action, the settings it reads at start-up and writes
// at close, and its help button.

#include "app/configurationmenu.h"
#include "app/helpwindow.h"
#include "app/mainwindow.h"
#include "settings/settingsfile.h"
#include "settings/settingskeys.h"
#include "boardsim/responder.h"
#include "boardsim/simline.h"
#include "startconsole.h"
#include "testfiles.h"
#include "widgetfind.h"
#include "sequencer/sequencerunner.h"
#include "sequencer/sequencersettingspanel.h"
#include "sequencer/sequencerworkspace.h"
#include "serial/mainport.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// When each byte the console sent started on the line, in order.
QList<std::chrono::nanoseconds> sendTimes(const boardsim::SimLine &line)
{
    QList<std::chrono::nanoseconds> times;
    // Only bytes going to the board are kept, so the index of a step's first byte can be counted
    // from the sequence text alone.
    for (const boardsim::RecordedByte &b : line.recorded()) {
        if (b.direction == boardsim::Direction::ToBoard)
            times.append(b.at);
    }
    return times;
}

double milliseconds(std::chrono::nanoseconds d)
{
    // Differences come back as fractional milliseconds, so the bounds below can be checked without
    // rounding.
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

// Each private slot runs as one test against the simulated line. All tests share the one m_dir, so
// each test opens its own link name and settings file inside it.
class TestSequencerEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Builds the start of the settings text: a Ports section mapping COM1 to the simulated line's
    // link path, then a Tester section. Callers append more Tester keys after it, so Tester must
    // stay the last section.
    QByteArray settingsFor(const boardsim::SimLine &line) const
    {
        return "[Ports]\r\nCOM1=" + line.linkPath().toLocal8Bit() + "\r\n[Tester]\r\nNagScreen=1\r\n";
    }

    static void selectTab(TForm1 &window, const QString &caption)
    {
        auto *tabs = window.findChild<QTabBar *>(QStringLiteral("TabControl1"));
        // There is no break, so if two tabs share a caption the last one is chosen; if none match,
        // the current tab stays as it is.
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == caption)
                tabs->setCurrentIndex(i);
        }
    }

private Q_SLOTS:
    // Start-up enters the Sequencer, loads LastFile on the first tick and runs it: every
    // step's bytes reach the line, each step starting no sooner than the delay of the step
    // before it after that step's start.
    void theLastSequenceRunsByItselfAtStartUp()
    {
        boardsim::SimLine line;
        QVERIFY2(line.open(m_dir.filePath(QStringLiteral("COM1"))), qPrintable(line.errorString()));
        // The responder answers "L01" with "8080". Step 1's "[4]" waits for these four bytes, and
        // COL5 shows them.
        line.setResponder(std::make_shared<boardsim::ScriptedResponder>(
            QList<boardsim::ScriptStep>{{"L01", "8080"}}, true));

        const QString sequence = m_dir.filePath(QStringLiteral("last.txt"));
        // Each row is step number, delay in ms, data, and the step to go to next. Step 3 points
        // back to step 1, so the run loops. The ";...;" part of step 2 is not sent, and "~065"
        // goes out as the single byte "A". That gives the 7-byte cycle below.
        writeFile(sequence, "\"1\" \"100\" \"L01[4]\" \"2\" \r\n"
                            "\"2\" \"250\" \";poll the register;R5E\" \"3\" \r\n"
                            "\"3\" \"0\" \"~065\" \"1\" \r\n");
        const QString ini = m_dir.filePath(QStringLiteral("autostart.INI"));
        // StartProg, LoadLastSeqFile, AutoStart and LastFile together make start-up enter, load
        // and run the sequence without a click.
        writeFile(ini, settingsFor(line) + "StartProg=Sequencer\r\nLoadLastSeqFile=1\r\nAutoStart=1\r\nLastFile="
                           + sequence.toLocal8Bit() + "\r\n");

        auto window = startConsole(ini);
        SequencerWorkspace &seq = *window->findChild<SequencerWorkspace *>();
        QCOMPARE(window->currentWorkspace(), &seq);
        const QByteArray cycle = "L01R5EA";
        // The run lives on the event loop: wait with it turning.
        QVERIFY2(QTest::qWaitFor([&] { return line.received().size() >= cycle.size() * 2; }, 5000),
                 line.received().constData());
        // Two whole cycles in a row show that step 3 really led back to step 1.
        QVERIFY(line.received().startsWith(cycle + cycle));

        QVERIFY(seq.runner().isRunning());
        QVERIFY(find<QToolButton>(seq.panel(), "PauseBtn")->isEnabled());
        QVERIFY(!find<QToolButton>(seq.panel(), "RunBtn")->isEnabled());
        QCOMPARE(window->activityText().isEmpty(), false);
        // The status names the console's port COM1, not the link path behind it.
        QCOMPARE(window->findChild<QLabel *>(QStringLiteral("Connected"))->text(),
                 QStringLiteral("Port Open - COM1,9600,N-8-1,NO FLOW"));
        QCOMPARE(find<QListWidget>(seq.panel(), "COL3")->item(1)->text(), QStringLiteral(";poll the register;R5E"));
        // The reply arrives asynchronously, so this waits. The text shown carries a trailing
        // space.
        QTRY_COMPARE(find<QListWidget>(seq.panel(), "COL5")->item(0)->text(), QStringLiteral("8080 "));

        // Steps start on the line at the pace of their delays: 101 ms after the first step
        // (100 x 1.00 + 1), 251 ms after the second; a few milliseconds of scheduling may
        // fall on either side of a start, so the bounds allow for them.
        const QList<std::chrono::nanoseconds> sent = sendTimes(line);
        // 14 bytes is two cycles of 7: L01 at offsets 0–2, R5E at 3–5, A at 6.
        QVERIFY(sent.size() >= 14);
        for (int c = 0; c < 2; ++c) {
            const int base = c * int(cycle.size());
            const double first = milliseconds(sent[base + 3] - sent[base]);
            const double second = milliseconds(sent[base + 6] - sent[base + 3]);
            // With 15 ms of slack, the bounds are 86 ms for step 1 and 236 ms for step 2.
            QVERIFY2(first >= 101 - 15, qPrintable(QString::number(first)));
            QVERIFY2(second >= 251 - 15, qPrintable(QString::number(second)));
        }

        // Leaving stops the run; coming back neither loads nor starts it again.
        selectTab(*window, QStringLiteral("Configuration Menu"));
        QVERIFY(!seq.runner().isRunning());
        // Waiting for the port to drain puts any byte still in flight into `before`. Otherwise the
        // count at the later comparison could grow without a new run.
        QVERIFY(window->mainPort().line().waitIdle(5000));
        const qsizetype before = line.received().size();
        selectTab(*window, QStringLiteral("Sequencer"));
        // 300 ms is longer than step 2's 250 ms delay, so a run started by coming back would have
        // sent bytes by now.
        QTest::qWait(300);
        QVERIFY(!seq.runner().isRunning());
        QCOMPARE(line.received().size(), before);
        QVERIFY(find<QToolButton>(seq.panel(), "RunBtn")->isEnabled());
        QVERIFY(find<QToolButton>(seq.panel(), "BitBtn5")->isEnabled());
    }

    void startUpFillsTheSequencerAndTheCloseWritesIt()
    {
        boardsim::SimLine line;
        QVERIFY(line.open(m_dir.filePath(QStringLiteral("COM1s"))));
        const QString ini = m_dir.filePath(QStringLiteral("settings.INI"));
        // There is no StartProg and no LoadLastSeqFile, so the Sequencer is not entered at
        // start-up and the last-file box starts unchecked.
        writeFile(ini, settingsFor(line)
                           + "SeqFont=DejaVu Sans Mono\r\nSeqSize=14\r\nSeqColor=255\r\nNETime=250\r\n"
                             "SFUNCTSTART=<\r\nSFUNCTEND=>\r\nSFUNCTENAB=1\r\nBitNumbering=0\r\nPrintOFF=-\r\n"
                             "PrintON=+\r\nCommentChar=!\r\nEscapeChar=^\r\nSeqFilePath=/srv/scripts\r\n"
                             "AutoStart=1\r\n");
        auto window = startConsole(ini);
        SequencerWorkspace &seq = *window->findChild<SequencerWorkspace *>();
        SequencerSettingsPanel *panel = window->findChild<SequencerSettingsPanel *>();
        QVERIFY(panel);
        // The settings panel lives on page 2 of the configuration menu.
        QVERIFY(window->configuration().page(2)->isAncestorOf(panel));

        QCOMPARE(panel->CommentChar->text(), QStringLiteral("!"));
        QCOMPARE(panel->EscapeChar->text(), QStringLiteral("^"));
        QCOMPARE(panel->PrintCtrlOn->text(), QStringLiteral("+"));
        QCOMPARE(panel->PrintCtrlOff->text(), QStringLiteral("-"));
        QVERIFY(panel->SpecFunctEnable->isChecked());
        QCOMPARE(panel->SpecFunctStart->text(), QStringLiteral("<"));
        QCOMPARE(panel->SpecFunctEnd->text(), QStringLiteral(">"));
        QCOMPARE(panel->NewEntry->text(), QStringLiteral("250"));
        QVERIFY(!panel->BitNumbering->isChecked());
        QCOMPARE(panel->SeqPath->text(), QStringLiteral("/srv/scripts"));
        QVERIFY(panel->AutoStart->isChecked());
        QVERIFY(!panel->LoadLastSeqFile->isChecked());
        QCOMPARE(seq.runner().language().escapeChar, QStringLiteral("^"));
        QVERIFY(seq.runner().language().specialEnabled);
        QCOMPARE(seq.runner().newEntryTime(), QStringLiteral("250"));
        QCOMPARE(find<QListWidget>(seq.panel(), "COL3")->font().family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(find<QListWidget>(seq.panel(), "COL3")->font().pointSize(), 14);
        // SeqColor 255 is 0x0000FF and becomes red, so the low byte holds red.
        QCOMPARE(find<QListWidget>(seq.panel(), "COL3")->palette().color(QPalette::Text), QColor(0xFF, 0, 0));
        // Start-up's own filling wrote nothing back.
        QFile written(ini);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The key is absent after start-up, which shows that start-up did not save the settings
        // back while filling the panel.
        QVERIFY(!written.readAll().contains("LoadLastSeqFile"));

        // The closing write takes what the panel shows now.
        panel->PrintCtrlOn->setText(QStringLiteral("%"));
        panel->SpecFunctEnable->setChecked(false);
        panel->SeqPath->setText(QStringLiteral("/home/op/seq"));
        panel->AutoStart->setChecked(false);
        // Closing the window triggers the settings write read back below.
        window->close();
        const SettingsFile file(ini);
        QCOMPARE(read(file, key::PrintON), QStringLiteral("%"));
        // PrintOFF and CommentChar were not edited, so they must keep their start-up values.
        QCOMPARE(read(file, key::PrintOFF), QStringLiteral("-"));
        QCOMPARE(read(file, key::CommentChar), QStringLiteral("!"));
        QVERIFY(!read(file, key::SFUNCTENAB));
        QCOMPARE(read(file, key::SeqFilePath), QStringLiteral("/home/op/seq"));
        QVERIFY(!read(file, key::AutoStart));
        // LoadLastSeqFile reads as false, matching the box that stayed unchecked throughout.
        QVERIFY(!read(file, key::LoadLastSeqFile));
    }

    void theHelpButtonOpensTheHelpAtItsContents()
    {
        boardsim::SimLine line;
        QVERIFY(line.open(m_dir.filePath(QStringLiteral("COM1h"))));
        const QString ini = m_dir.filePath(QStringLiteral("help.INI"));
        // StartProg=Sequencer shows the Sequencer panel, so its help button can be clicked.
        writeFile(ini, settingsFor(line) + "StartProg=Sequencer\r\n");
        auto window = startConsole(ini);
        QTest::mouseClick(find<QToolButton>(window->findChild<SequencerWorkspace *>()->panel(), "SeqHelpBtn"), Qt::LeftButton);
        auto *help = window->findChild<HelpWindow *>(QStringLiteral("HelpWindow"));
        QVERIFY(help);
        QVERIFY(help->isVisible());
        const QString text = help->browser()->toPlainText();
        // Each section title must appear in the help text. The failure message names the missing
        // one.
        for (const char *section : {"Contents", "The Sequencer", "The step language", "Function-key macros",
                                    "Sequence file", "Key-set file", "Settings file"})
            QVERIFY2(text.contains(QLatin1String(section)), section);
    }
};

// QTEST_MAIN builds the application and runs each private slot in turn. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestSequencerEndToEnd)
#include "tst_sequencer_e2e.moc"
