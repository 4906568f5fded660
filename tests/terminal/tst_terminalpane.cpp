// SPDX-License-Identifier: GPL-3.0-or-later
//
// The terminal pane repaints only what a flush changed and moves the rest as pixels: what
// is on the screen must be what a full paint of the pane shows, however the text came.
// Text is selected with the mouse and the keyboard and copied, in a typing pane and in the
// read-only one of the split view.

#include "terminal/terminalpane.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

namespace {
// What the screen holds of the pane (its window's backing store), next to a full paint.
bool screenMatchesFullPaint(TerminalPane &pane)
{
    pane.setCursorWidth(0);   // a blinking caret is not what is compared
    QApplication::processEvents();
    const QImage shown = pane.screen()->grabWindow(pane.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage painted = pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
    return shown.size() == painted.size() && shown == painted;
}

QString line(int n, int length)
{
    QString text = QString::number(n) + QLatin1Char(' ');
    while (text.size() < length)
        text += QLatin1Char(char('a' + (n + text.size()) % 26));
    return text;
}

} // namespace

class TestTerminalPane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Flushes of whole lines, lines cut between flushes, lines longer than the pane is
    // wide, other colours, past the line cap (the oldest lines go under the view).
    void theScreenShowsWhatAFullPaintShows_data()
    {
        QTest::addColumn<int>("before");   // lines flushed at once first
        QTest::addColumn<int>("linesPerFlush");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("flushes");
        QTest::newRow("a line a flush") << 0 << 1 << 20 << 40;
        QTest::newRow("several lines a flush, cut") << 0 << 3 << 33 << 40;
        QTest::newRow("wrapped lines") << 0 << 1 << 60 << 40;
        QTest::newRow("more than the view at once") << 0 << 40 << 20 << 5;
        QTest::newRow("at the line cap") << TerminalPane::MaxLines << 2 << 20 << 30;
    }
    void theScreenShowsWhatAFullPaintShows()
    {
        QFETCH(int, before);
        QFETCH(int, linesPerFlush);
        QFETCH(int, length);
        QFETCH(int, flushes);
        TerminalPane pane(QStringLiteral("RichEdit1"));
        pane.resize(320, 200);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        int n = 0;
        for (; n < before; ++n)
            pane.add(line(n, length) + QLatin1Char('\n'), Qt::black);
        pane.flush();
        for (int f = 0; f < flushes; ++f) {
            QString text;
            for (int i = 0; i < linesPerFlush; ++i)
                text += line(n++, length) + QLatin1Char('\n');
            // The last line of a flush goes on in the next one.
            const qsizetype cut = text.size() - length / 2;
            pane.add(text.left(cut), f % 3 ? Qt::darkGreen : Qt::red);
            pane.flush();
            QVERIFY2(screenMatchesFullPaint(pane), qPrintable(QStringLiteral("after flush %1").arg(f)));
            pane.add(text.mid(cut), Qt::blue);
        }
        QCOMPARE(pane.verticalScrollBar()->value(), pane.verticalScrollBar()->maximum());
        QVERIFY(pane.lineCount() <= TerminalPane::MaxLines);
    }

    // A view scrolled back stays where it is while text comes.
    void aViewScrolledBackStays()
    {
        TerminalPane pane(QStringLiteral("RichEdit1"));
        pane.resize(320, 200);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        for (int n = 0; n < 100; ++n)
            pane.add(line(n, 20) + QLatin1Char('\n'), Qt::black);
        pane.flush();
        pane.verticalScrollBar()->setValue(10);
        pane.add(line(100, 20) + QLatin1Char('\n'), Qt::black);
        pane.flush();
        QCOMPARE(pane.verticalScrollBar()->value(), 10);
        QVERIFY(screenMatchesFullPaint(pane));
    }

    void selectingAndCopying_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("typing pane") << false;
        QTest::newRow("read-only pane") << true;
    }
    void selectingAndCopying()
    {
        QFETCH(bool, readOnly);
        TerminalPane pane(QStringLiteral("ReceiveEdit"));
        pane.setReadOnly(readOnly);
        pane.resize(320, 200);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.add(QStringLiteral("alpha beta\ngamma delta\nlast"), Qt::red);
        pane.flush();
        QWidget *view = pane.viewport();
        const int row = QFontMetrics(pane.font()).height();
        const QPoint firstLine(5, 4 + row / 2);
        const QPoint secondLineEnd(view->width() - 2, 4 + row + row / 2);
        const QPoint secondLineStart(2, 4 + row + row / 2);

        QTest::mousePress(view, Qt::LeftButton, {}, firstLine - QPoint(4, 0));
        QTest::mouseMove(view, secondLineEnd);
        QTest::mouseRelease(view, Qt::LeftButton, {}, secondLineEnd);
        QCOMPARE(pane.selectedText(), QStringLiteral("alpha beta\ngamma delta"));

        // Shift-click moves the end and keeps the start.
        QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, secondLineStart);
        QCOMPARE(pane.selectedText(), QStringLiteral("alpha beta\n"));

        // A double-click takes the word.
        const QPoint onBeta(4 + QFontMetrics(pane.font()).horizontalAdvance(QStringLiteral("alpha b")), firstLine.y());
        QTest::mouseDClick(view, Qt::LeftButton, {}, onBeta);
        QCOMPARE(pane.selectedText(), QStringLiteral("beta"));

        // The copy key copies when the pane's key handler does not take it.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("beta"));

        pane.selectAll();
        pane.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("alpha beta\ngamma delta\nlast"));

        // What the terminal's handler takes (typed bytes) never reaches the selection.
        pane.keyPressed = [](QKeyEvent *) { return true; };
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());

        // A selection that reached into a line the history's cap dropped keeps what is left;
        // text added after it is not in it.
        for (int n = 0; n < TerminalPane::MaxLines - 2; ++n)
            pane.add(QStringLiteral("x\n"), Qt::black);
        pane.flush();
        QCOMPARE(pane.lineCount(), TerminalPane::MaxLines);
        QCOMPARE(pane.selectedText(), QStringLiteral("gamma delta\nlast"));
    }
};

QTEST_MAIN(TestTerminalPane)
#include "tst_terminalpane.moc"
