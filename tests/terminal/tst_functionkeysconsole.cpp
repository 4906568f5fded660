// SPDX-License-Identifier: GPL-3.0-or-later
// The Function Keys page inside the console: start-up fills it from the settings file, and
// the closing write takes an edit still open in the grid.

#include "startconsole.h"
#include "testfiles.h"
#include "widgetfind.h"

#include "serial/fakeserialdriver.h"
#include "settings/settingsfile.h"
#include "terminal/keygridview.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

// Each slot builds a whole console with startConsole on its own settings file in a temporary
// folder, so the tests share no state.
class TestFunctionKeysConsole : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startUpAndClosingWrite()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("iovantor.INI"));
        // KeySetSel=1 makes set 2 current (CFGSETSEL2 is checked below). F65 and F66 are keys 1
        // and 2 of that set (64 + 1 and 64 + 2). With KEYSDRIVE empty, the key file path is
        // KEYSDIR followed by KEYSFILE, giving /srv/keys/bench.txt.
        writeFile(ini, "[Tester]\r\n"
                       "KeySetSel=1\r\n"
                       "CFGSETSEL2=BENCH\r\n"
                       "F65TEXT=RESET\r\nF65MACRO=L01~013\r\n"
                       "F66TEXT=KEEP\r\nF66MACRO=R5E\r\n"
                       "KEYSDRIVE=\r\nKEYSDIR=/srv/keys/\r\nKEYSFILE=bench.txt\r\n");
        // The fake driver gets one port, so start-up has a serial port to find without real
        // hardware.
        auto driver = std::make_unique<FakeSerialDriver>();
        driver->addPort(1);
        std::unique_ptr<TForm1> window = startConsole(ini, std::move(driver));

        auto *set2 = find<QPushButton>(window.get(), QStringLiteral("CFGSETSEL2"));
        QVERIFY(set2->isChecked());
        QCOMPARE(set2->text(), QStringLiteral("BENCH"));
        QCOMPARE(find<QPushButton>(window.get(), QStringLiteral("F1S"))->text(), QStringLiteral("RESET"));
        // Key 3 of set 2 has no F67TEXT, so its button falls back to the key's own name.
        QCOMPARE(find<QPushButton>(window.get(), QStringLiteral("F3S"))->text(), QStringLiteral("F3"));
        QCOMPARE(find<QLabel>(window.get(), QStringLiteral("CurrentKeyFile"))->text(), QStringLiteral("/srv/keys/bench.txt"));
        auto *grid = find<KeyGridView>(window.get(), QStringLiteral("FKeyGrid"));
        // Row 0 is key 65. Column 2 holds its macro, and column 1 its text (written to F67TEXT
        // below).
        QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("L01~013"));

        // A row move can be undone until another page or workspace is shown.
        auto *undo = find<QPushButton>(window.get(), QStringLiteral("UndoMoveButton"));
        auto *pages = find<QTabBar>(window.get(), QStringLiteral("TabControl2"));
        auto *strip = find<QTabBar>(window.get(), QStringLiteral("TabControl1"));
        // Selects by caption rather than by index, so the test does not depend on the tab order.
        // The loop has no break, so with a duplicated caption the last match wins.
        const auto showTab = [](QTabBar *tabs, const QString &caption) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->tabText(i) == caption)
                    tabs->setCurrentIndex(i);
            }
        };
        // The grid is only on screen under Configuration Menu, and the mouse events below need its
        // real cell geometry.
        showTab(strip, QStringLiteral("Configuration Menu"));
        QVERIFY(grid->isVisible());
        // from and to are 1-based rows and are turned into model rows here. The press and release
        // on different rows make one row move.
        const auto dragRow = [&](int from, int to) {
            QWidget *viewport = grid->viewport();
            QTest::mousePress(viewport, Qt::LeftButton, {}, grid->visualRect(grid->model()->index(from - 1, 0)).center());
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, grid->visualRect(grid->model()->index(to - 1, 0)).center());
        };
        dragRow(5, 6);
        QVERIFY(undo->isEnabled());
        // Showing another page of TabControl2 drops the undo, and coming back to page 0 does not
        // bring it back.
        pages->setCurrentIndex(1);
        QVERIFY(!undo->isEnabled());
        pages->setCurrentIndex(0);
        // The move back is a new move with its own undo, since the first one can no longer be
        // undone.
        dragRow(6, 5);
        QVERIFY(undo->isEnabled());
        // Switching the workspace strip also drops the undo, and returning to Configuration Menu
        // keeps it dropped.
        showTab(strip, QStringLiteral("Terminal Emulator"));
        QVERIFY(!undo->isEnabled());
        showTab(strip, QStringLiteral("Configuration Menu"));
        QVERIFY(!undo->isEnabled());

        // An edit the grid has not committed yet, then the window closes.
        QVERIFY(grid->model()->setData(grid->model()->index(2, 1), QStringLiteral("NEW")));
        window->close();
        const SettingsFile file(ini);
        // The "<absent>" default proves F67TEXT was written, not just defaulted.
        QCOMPARE(file.readString(QStringLiteral("F67TEXT"), QStringLiteral("<absent>")), QStringLiteral("NEW"));
        // F67MACRO comes back empty rather than "<absent>", so the close writes both entries of an
        // edited key.
        QCOMPARE(file.readString(QStringLiteral("F67MACRO"), QStringLiteral("<absent>")), QString());
        QCOMPARE(file.readString(QStringLiteral("F66TEXT"), {}), QStringLiteral("KEEP"));
        // Key 68 was never edited, so the close does not add an entry for it.
        QVERIFY(!file.contains(QStringLiteral("F68TEXT")));
        // The current set and its caption pass through the closing write unchanged.
        QCOMPARE(file.readInteger(QStringLiteral("KeySetSel"), -1), 1);
        QCOMPARE(file.readString(QStringLiteral("CFGSETSEL2"), {}), QStringLiteral("BENCH"));
    }

    // A label beyond Latin-1 loaded from a key file was written at exit as question marks,
    // and the next key-file save carried them. It survives the closing write, the next
    // start and a save.
    void aLabelBeyondLatin1SurvivesARestartAndASave()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("iovantor.INI"));
        writeFile(ini, "[Tester]\r\nNagScreen=1\r\n");
        // The Greek letter, euro sign and arrow lie beyond Latin-1; the degree sign lies within
        // it, so both kinds are covered.
        const QString label = QStringLiteral("Motor \u03A9 \u20AC \u2192 \u00B0C");
        const QString keys = dir.filePath(QStringLiteral("keys.txt"));
        // The key file is the magic line, then key 1's label and data, all UTF-8 with CRLF
        // endings.
        writeFile(keys, "KELDAN_KEYS\r\n" + label.toUtf8() + "\r\nM1~013\r\n");

        ScriptedPrompt *prompt = nullptr;
        std::unique_ptr<TForm1> window = startConsole(ini, std::make_unique<FakeSerialDriver>(), &prompt);
        // The scripted open chooser answers with this file. Button15 is the load-all-keys command.
        prompt->openFiles = {keys};
        find<QPushButton>(window.get(), QStringLiteral("Button15"))->click();
        auto *grid = find<KeyGridView>(window.get(), QStringLiteral("FKeyGrid"));
        QCOMPARE(grid->model()->index(0, 1).data().toString(), label);
        window->close();
        // Destroying the window ensures the closing write is done before the file is read and
        // before the second start.
        window.reset();
        // The ini holds the label as UTF-8 bytes, not as question marks.
        QVERIFY(readAll(ini).contains("\r\nF1TEXT=" + label.toUtf8() + "\r\nF1MACRO=M1~013\r\n"));

        // The second start has its own ScriptedPrompt, so prompt is pointed at the new one before
        // it is scripted.
        window = startConsole(ini, std::make_unique<FakeSerialDriver>(), &prompt);
        QCOMPARE(find<QPushButton>(window.get(), QStringLiteral("F1S"))->text(), label);
        const QString saved = dir.filePath(QStringLiteral("saved.txt"));
        prompt->saveFiles = {saved};
        // Button14 saves all keys to the chosen file, so the label read back from the ini reaches
        // the key file.
        find<QPushButton>(window.get(), QStringLiteral("Button14"))->click();
        QVERIFY(readAll(saved).startsWith("KELDAN_KEYS\r\n" + label.toUtf8() + "\r\nM1~013\r\n"));
    }
};

// QTEST_MAIN creates the application object and runs every private slot in order.
QTEST_MAIN(TestFunctionKeysConsole)
#include "tst_functionkeysconsole.moc"
