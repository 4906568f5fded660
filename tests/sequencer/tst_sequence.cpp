// SPDX-License-Identifier: GPL-3.0-or-later
// The step lists under the editor's commands, lenient numbers and the step window.

#include "sequencer/sequence.h"

#include <QTest>

namespace {

// Steps 1..n, each linking to the one below (the last past the end).
Sequence chain(int n)
{
    // Step i (counting from 1) gets time i*10, command Ci and link i+1. So chain(5) gives times
    // 10..50, commands C1..C5 and links 2..6, and the last link points one past the end.
    Sequence s;
    for (int i = 0; i < n; ++i)
        s.append(QString::number((i + 1) * 10), QStringLiteral("C%1").arg(i + 1), QString::number(i + 2));
    return s;
}

} // namespace

// Drives Sequence's editing commands, lenientNumber and StepWindow through data rows; none of it
// needs a display or a port.
class TestSequence : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editingRenumbersTheLinksAfterTheChange_data()
    {
        // The number after the colon is a 0-based row, while the row names count steps from 1, so
        // "before:2" inserts before step 3.
        QTest::addColumn<QString>("command");   // before:i, after:i, delete:i, append
        QTest::addColumn<QStringList>("firstLinks");   // links of steps 1.. before the command, empty: the chain
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<QStringList>("commands");
        // result is the row index each command hands back: the new row for an insert, the row left
        // selected after a delete, and the last row after append.
        QTest::addColumn<int>("result");

        const QStringList chainLinks{"2", "3", "4", "5", "6"};
        // Before step 3 the new row lands at index 2 with an empty command and time 50. Old steps
        // 3..5 move down and their links 4..6 become 5..7. Step 2's link 3 stays and now names the
        // new step, and the new step links to 4, the old step 3.
        QTest::newRow("insert before step 3") << "before:2" << QStringList() << QStringList{"2", "3", "4", "5", "6", "7"}
                                              << QStringList{"10", "20", "50", "30", "40", "50"}
                                              << QStringList{"C1", "C2", "", "C3", "C4", "C5"} << 2;
        // After step 3 the new row copies the time 30 of the step it follows and sits at index 3,
        // so 3 comes back.
        QTest::newRow("insert after step 3") << "after:2" << QStringList() << QStringList{"2", "3", "4", "5", "6", "7"}
                                             << QStringList{"10", "20", "30", "30", "40", "50"}
                                             << QStringList{"C1", "C2", "C3", "", "C4", "C5"} << 3;
        // Deleting index 2 drops C3, and the later links 5 and 6 fall to 4 and 5. Index 2, now
        // holding C4, comes back.
        QTest::newRow("delete step 3") << "delete:2" << QStringList() << QStringList{"2", "3", "4", "5"}
                                       << QStringList{"10", "20", "40", "50"} << QStringList{"C1", "C2", "C4", "C5"} << 2;
        // Deleting the last row leaves the earlier links alone and returns 3, the new last row.
        QTest::newRow("delete the last step") << "delete:4" << QStringList() << QStringList{"2", "3", "4", "5"}
                                              << QStringList{"10", "20", "30", "40"}
                                              << QStringList{"C1", "C2", "C3", "C4"} << 3;
        // Step 1's link 5 sits in a row before the insertion and stays 5, even though old step 5
        // is now step 6.
        QTest::newRow("a forward link before the insertion keeps its number")
            << "before:2" << QStringList{"5", "3", "4", "5", "6"} << QStringList{"5", "3", "4", "5", "6", "7"}
            << QStringList{"10", "20", "50", "30", "40", "50"} << QStringList{"C1", "C2", "", "C3", "C4", "C5"} << 2;
        // Old step 4's link 1 points back before the insertion and stays 1, while the forward
        // links 4 and 6 of old steps 3 and 5 become 5 and 7.
        QTest::newRow("a backward link after the insertion keeps its number")
            << "before:2" << QStringList{"2", "3", "4", "1", "6"} << QStringList{"2", "3", "4", "5", "1", "7"}
            << QStringList{"10", "20", "50", "30", "40", "50"} << QStringList{"C1", "C2", "", "C3", "C4", "C5"} << 2;
        // The appended step takes the time handed to appendNewStep and links to 7, one past
        // itself.
        QTest::newRow("append") << "append" << QStringList() << QStringList{"2", "3", "4", "5", "6", "7"}
                                << QStringList{"10", "20", "30", "40", "50", "100"}
                                << QStringList{"C1", "C2", "C3", "C4", "C5", ""} << 5;
        // With -1 as the row nothing changes and 0 comes back.
        QTest::newRow("delete nothing selected") << "delete:-1" << QStringList() << chainLinks
                                                 << QStringList{"10", "20", "30", "40", "50"}
                                                 << QStringList{"C1", "C2", "C3", "C4", "C5"} << 0;
    }

    void editingRenumbersTheLinksAfterTheChange()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, firstLinks);
        Sequence s = chain(5);
        // An empty firstLinks keeps the chain's own links 2..6.
        if (!firstLinks.isEmpty())
            s.EvNextSeq = firstLinks;
        int result = -1;
        // "append" has no colon, so at is 0 there and goes unused.
        const int at = command.section(u':', 1).toInt();
        if (command.startsWith(QLatin1String("before")))
            result = s.insertBefore(at);
        else if (command.startsWith(QLatin1String("after")))
            result = s.insertAfter(at);
        else if (command.startsWith(QLatin1String("delete")))
            result = s.removeStep(at);
        else {
            s.appendNewStep(QStringLiteral("100"));
            // appendNewStep hands back no index, so the new row is taken to be the last one.
            result = s.size() - 1;
        }
        QTEST(s.EvNextSeq, "links");
        QTEST(s.EvTime, "times");
        QTEST(s.EvCommand, "commands");
        QTEST(result, "result");
        // After every command the step numbers are rebuilt as 1..n, and the responses list grows
        // or shrinks with the steps.
        QStringList numbers;
        for (int i = 1; i <= s.size(); ++i)
            numbers << QString::number(i);
        QCOMPARE(s.EvIndex, numbers);
        QCOMPARE(s.ResponseLB.size(), s.size());
    }

    void insertAfterMovesTheResponseToTheNewRow()
    {
        Sequence s = chain(3);
        s.ResponseLB = QStringList{"r1 ", "r2 ", "r3 "};
        s.insertAfter(1);
        // The new row takes "r2 " from the step it follows, and that step is left with a single
        // blank.
        QCOMPARE(s.ResponseLB, QStringList({"r1 ", " ", "r2 ", "r3 "}));
    }

    // Each edit on an empty sequence makes step 1, which links to 2. Appended, it takes the given
    // time and an empty response rather than a blank; inserted either way, it takes time 0 and
    // comes back as index 0.
    void editingAnEmptySequence()
    {
        Sequence appended;
        appended.appendNewStep(QStringLiteral("100"));
        QCOMPARE(appended.EvTime, QStringList{"100"});
        QCOMPARE(appended.EvNextSeq, QStringList{"2"});
        QCOMPARE(appended.ResponseLB, QStringList{QString()});

        Sequence before;
        QCOMPARE(before.insertBefore(-1), 0);
        QCOMPARE(before.EvTime, QStringList{"0"});
        QCOMPARE(before.EvNextSeq, QStringList{"2"});

        Sequence after;
        QCOMPARE(after.insertAfter(-1), 0);
        QCOMPARE(after.EvTime, QStringList{"0"});
        QCOMPARE(after.EvNextSeq, QStringList{"2"});

        // Removing the only step returns 0 and leaves nothing.
        Sequence one = chain(1);
        QCOMPARE(one.removeStep(0), 0);
        QVERIFY(one.isEmpty());
    }

    void lenientNumbers_data()
    {
        // Leading blanks and one sign are skipped, then digits are read up to the first other
        // character. No digits gives 0, and values beyond int saturate at its limits.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("digits") << "250" << 250;
        QTest::newRow("blanks, sign, rest ignored") << "  -12ms" << -12;
        QTest::newRow("plus") << "+7" << 7;
        QTest::newRow("no digits") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("sign only") << "-" << 0;
        // The blank between the sign and the digit ends the number before any digit is read.
        QTest::newRow("blank after sign stops") << "- 5" << 0;
        QTest::newRow("too large saturates") << "99999999999" << 2147483647;
        // Written as -2147483647 - 1 because the literal 2147483648 does not fit in int, so
        // -2147483648 would not have type int.
        QTest::newRow("too small saturates") << "-99999999999" << int(-2147483647 - 1);
    }

    void lenientNumbers()
    {
        QFETCH(QString, text);
        QTEST(lenientNumber(text), "value");
    }

    void theStepWindow_data()
    {
        // bottom is the index of the last visible step, rows the window height, and filled the
        // number of rows that hold a step.
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<int>("filled");
        // Five rows from top 0 over 12 steps: bottom is 0 + 5 - 1 = 4 and all five rows are
        // filled.
        QTest::newRow("full window") << 5 << 0 << 12 << 4 << 5;
        // From top 10 only steps 10 and 11 remain, so two rows fill, and bottom is set to 12, the
        // step count, not 11.
        QTest::newRow("window not full: bottom is the step count") << 5 << 10 << 12 << 12 << 2;
        // Top 7 + 5 rows - 1 = 11 is the last step, so the window is exactly full.
        QTest::newRow("exactly full at the end") << 5 << 7 << 12 << 11 << 5;
    }

    void theStepWindow()
    {
        QFETCH(int, rows);
        QFETCH(int, top);
        QFETCH(int, steps);
        StepWindow w;
        w.rows = rows;
        w.top = top;
        w.refill(steps);
        QTEST(w.bottom, "bottom");
        QTEST(w.filledRows(steps), "filled");
    }

    // A 3-row window over 5 steps starts with top 0 and bottom 2. Scrolling down stops once bottom
    // reaches step 4, and scrolling up stops at top 0.
    void scrollingByOneRow()
    {
        StepWindow w;
        w.rows = 3;
        w.refill(5);
        QCOMPARE(w.bottom, 2);
        QVERIFY(!w.scrollUp(5));
        QVERIFY(w.scrollDown(5));
        QVERIFY(w.scrollDown(5));
        QCOMPARE(w.top, 2);
        QCOMPARE(w.bottom, 4);
        QVERIFY(!w.scrollDown(5));
        // Step 3 with top 2 sits in row 1; step 1 lies above the window and gives -1.
        QCOMPARE(w.rowOf(3, 5), 1);
        QCOMPARE(w.rowOf(1, 5), -1);
        QVERIFY(w.scrollUp(5));
        QCOMPARE(w.top, 1);

        // An empty sequence leaves the bottom where it was.
        w.refill(0);
        // Bottom 3 was set by the scroll up to top 1 (1 + 3 - 1), and refill(0) keeps it.
        QCOMPARE(w.bottom, 3);
    }

    void windowRowsForAFont_data()
    {
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("columnsTop");
        QTest::addColumn<int>("limitTop");
        QTest::addColumn<int>("rows");
        // (rows + 1) * 20 + 4 + 40 <= 300 while rows + 1 <= 12
        QTest::newRow("twelve rows fit") << 20 << 40 << 300 << 12;
        // At 304 the thirteenth row fits exactly.
        QTest::newRow("just one more pixel") << 20 << 40 << 304 << 13;
        // Even one row needs 1*200 + 44 = 244, more than 100, yet one row is still returned.
        QTest::newRow("always at least one") << 200 << 40 << 100 << 1;
    }

    void windowRowsForAFont()
    {
        QFETCH(int, rowHeight);
        QFETCH(int, columnsTop);
        QFETCH(int, limitTop);
        QTEST(StepWindow::rowsFor(rowHeight, columnsTop, limitTop), "rows");
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSequence)
#include "tst_sequence.moc"
