// SPDX-License-Identifier: GPL-3.0-or-later
//
// The terminal pane repaints only what a flush changed and moves the rest as pixels: what
// is on the screen must be what a full paint of the pane shows, however the text came.

#include "terminal/terminalpane.h"

#include <QApplication>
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
};

QTEST_MAIN(TestTerminalPane)
#include "tst_terminalpane.moc"
