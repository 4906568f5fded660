// SPDX-License-Identifier: GPL-3.0-or-later
// The trend windows offscreen, on stores filled by the test: what they draw of the range
// shown, following and scrolling back, zoom and pan limits, hiding a channel, the value
// axes per unit, the cursor, and the CSV export through the operator's boxes.

#include "scriptedprompt.h"
#include "widgetfind.h"
#include "trends/analogtrend.h"
#include "trends/digitalstore.h"
#include "trends/digitaltimeline.h"
#include "trends/timelineview.h"
#include "trends/trendcontrols.h"
#include "trends/trendstore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

namespace {

void wheel(QWidget *widget, QPoint at, int notches)
{
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

constexpr qint64 T0 = 1'796'000'040'000;
const QStringList Units{QStringLiteral("raw"), QStringLiteral("°C"), QStringLiteral("°F"), QStringLiteral("V 0..5"),
                        QStringLiteral("V 0..10")};
const QStringList Names{QStringLiteral("AIN1"), QStringLiteral("AIN2"), QStringLiteral("AIN3")};

// 3 channels, 10 readings a second for 20 minutes: AIN1 in °C (20 + a slow ramp), AIN2 in
// V 0..5 (constant 2.5), AIN3 in raw until minute 10 and in °F after; a stop of 30 s at
// minute 15.
void fill(TrendStore &store)
{
    for (qint64 t = T0; t < T0 + 20 * 60'000; t += 100) {
        if (t >= T0 + 15 * 60'000 && t < T0 + 15 * 60'000 + 30'000) {
            store.markGap(t);
            continue;
        }
        TrendStore::Readings r;
        r[0] = {20.f + float(t - T0) / 60'000.f, 1};
        r[1] = {2.5f, 3};
        r[2] = t < T0 + 10 * 60'000 ? TrendStore::Sample{512.f, 0} : TrendStore::Sample{70.f, 2};
        store.append(t, r);
    }
}

} // namespace

class TestTrendWindows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void analogTrendDrawsTheVisibleRange()
    {
        TrendStore store(3, Units);
        fill(store);
        ScriptedPrompt prompt;
        QWidget owner;
        auto *trend = new AnalogTrend(store, Names, prompt, &owner);
        trend->setClock([] { return T0 + 20 * 60'000; });
        trend->show();
        QVERIFY(QTest::qWaitForWindowExposed(trend));
        QCOMPARE(find<AnalogTrend>(&owner, QStringLiteral("AnalogTrend")), trend);
        QCOMPARE(trend->windowTitle(), QStringLiteral("Analog Trend"));
        QVERIFY(trend->isWindow());
        trend->redraw();

        // The last 10 minutes: AIN3 in °F only, AIN1 and AIN2 on their own axes.
        QCOMPARE(trend->bar()->spanMs(), 600'000);
        const int columns = find<QWidget>(trend, QStringLiteral("TrendPlot"))->width();
        QVERIFY(trend->pointsDrawn(0, 1) > columns / 2);
        QVERIFY(trend->pointsDrawn(0, 1) <= 2 * columns + 4);   // never more than a pair a column
        QCOMPARE(trend->pointsDrawn(2, 0), 0);
        QVERIFY(trend->pointsDrawn(2, 2) > 0);
        QVERIFY(trend->axisShown(1).visible && trend->axisShown(2).visible && trend->axisShown(3).visible);
        QVERIFY(!trend->axisShown(0).visible);
        // Autoscaled: AIN1 climbs from 30 to 40 °C in these ten minutes.
        QVERIFY(trend->axisShown(1).lower < 30.1 && trend->axisShown(1).lower > 29);
        QVERIFY(trend->axisShown(1).upper > 39.9 && trend->axisShown(1).upper < 41);

        // 24 h: both units of AIN3, each on its axis.
        auto *span = find<QComboBox>(trend, QStringLiteral("TrendSpan"));
        span->setCurrentIndex(span->count() - 1);
        Q_EMIT span->activated(span->count() - 1);
        QCOMPARE(trend->bar()->spanMs(), 24 * 3600'000);
        trend->redraw();
        QVERIFY(trend->pointsDrawn(2, 0) > 0 && trend->pointsDrawn(2, 2) > 0);

        // Hidden, a channel draws nothing and its axis goes when no other needs it.
        find<QCheckBox>(trend, QStringLiteral("TrendChannel2"))->setChecked(false);
        trend->redraw();
        QCOMPARE(trend->pointsDrawn(1, 3), 0);
        QVERIFY(!trend->axisShown(3).visible);

        // A fixed range for °C.
        auto *unit = find<QComboBox>(trend, QStringLiteral("TrendScaleUnit"));
        unit->setCurrentIndex(1);
        find<QCheckBox>(trend, QStringLiteral("TrendAutoscale"))->setChecked(false);
        find<QDoubleSpinBox>(trend, QStringLiteral("TrendMin"))->setValue(-10);
        find<QDoubleSpinBox>(trend, QStringLiteral("TrendMax"))->setValue(100);
        trend->redraw();
        QCOMPARE(trend->axisShown(1).lower, -10.0);
        QCOMPARE(trend->axisShown(1).upper, 100.0);
    }

    void analogTrendFollowsOrScrollsBack()
    {
        TrendStore store(3, Units);
        fill(store);
        ScriptedPrompt prompt;
        AnalogTrend trend(store, Names, prompt);
        qint64 now = T0 + 20 * 60'000;
        trend.setClock([&] { return now; });
        trend.show();
        trend.redraw();
        TrendBar *bar = trend.bar();
        QVERIFY(bar->following());
        QCOMPARE(bar->range(now).second, now);

        // Scrolled back to the first ten minutes: no longer following, the range stays as
        // time goes on.
        auto *scroll = find<QScrollBar>(&trend, QStringLiteral("TrendScroll"));
        QCOMPARE(scroll->maximum(), 20 * 60);
        scroll->setValue(10 * 60);
        QVERIFY(!bar->following());
        now += 60'000;
        trend.redraw();
        QCOMPARE(bar->range(now), std::make_pair(T0, T0 + 10 * 60'000));
        QCOMPARE(trend.pointsDrawn(2, 2), 0);   // AIN3 was raw then
        QVERIFY(trend.pointsDrawn(2, 0) > 0);

        // The span stays within 10 s .. 24 h whatever zoom asks.
        bar->setSpanMs(1'000);
        QCOMPARE(bar->spanMs(), TrendBar::ShortestSpanMs);
        bar->setSpanMs(7 * 24 * 3600'000LL);
        QCOMPARE(bar->spanMs(), TrendBar::LongestSpanMs);

        // The wheel zooms the time axis around the mouse, and stops following.
        find<QCheckBox>(&trend, QStringLiteral("TrendFollow"))->setChecked(true);
        bar->setSpanMs(600'000);
        auto *plot = find<QWidget>(&trend, QStringLiteral("TrendPlot"));
        wheel(plot, QPoint(plot->width() / 2, plot->height() / 2), 2);
        QVERIFY(bar->spanMs() < 600'000 && bar->spanMs() >= TrendBar::ShortestSpanMs);
        QVERIFY(!bar->following());
        for (int i = 0; i < 40; ++i)
            wheel(plot, QPoint(plot->width() / 2, plot->height() / 2), 2);
        QCOMPARE(bar->spanMs(), TrendBar::ShortestSpanMs);

        // Following again.
        find<QCheckBox>(&trend, QStringLiteral("TrendFollow"))->setChecked(true);
        QCOMPARE(bar->range(now).second, now);
    }

    void analogCursorReadsEveryChannel()
    {
        TrendStore store(3, Units);
        fill(store);
        ScriptedPrompt prompt;
        AnalogTrend trend(store, Names, prompt);
        trend.setClock([] { return T0 + 20 * 60'000; });
        trend.show();
        trend.redraw();
        // A click in the plot sets the cursor at the time under it.
        auto *plot = find<QWidget>(&trend, QStringLiteral("TrendPlot"));
        QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(plot->width() / 2, plot->height() / 2));
        QVERIFY(trend.cursorTime());
        QVERIFY(*trend.cursorTime() > T0 + 10 * 60'000 && *trend.cursorTime() < T0 + 20 * 60'000);

        trend.setCursorTime(T0 + 12 * 60'000);
        QCOMPARE(find<QLabel>(&trend, QStringLiteral("TrendValue1"))->text(), QStringLiteral("32.000 °C"));
        QCOMPARE(find<QLabel>(&trend, QStringLiteral("TrendValue2"))->text(), QStringLiteral("2.500 V 0..5"));
        QCOMPARE(find<QLabel>(&trend, QStringLiteral("TrendValue3"))->text(), QStringLiteral("70.000 °F"));
        QVERIFY(find<QLabel>(&trend, QStringLiteral("TrendCursorTime"))->text().contains(
            QDateTime::fromMSecsSinceEpoch(T0 + 12 * 60'000).toString(QStringLiteral("hh:mm:ss.zzz"))));
        // In the stop: no value.
        trend.setCursorTime(T0 + 15 * 60'000 + 15'000);
        QCOMPARE(find<QLabel>(&trend, QStringLiteral("TrendValue1"))->text(), QStringLiteral("-"));
    }

    // The export: the chooser "Save Trend", the question before a file is replaced (its
    // backup kept), the visible range or everything.
    void exportWritesCsvThroughThePrompt()
    {
        TrendStore store(3, Units);
        fill(store);
        ScriptedPrompt prompt;
        AnalogTrend trend(store, Names, prompt);
        trend.setClock([] { return T0 + 20 * 60'000; });
        trend.show();
        trend.bar()->setSpanMs(10'000);
        const QString path = m_dir.filePath(QStringLiteral("trend.csv"));
        prompt.saveFiles << path;
        find<QPushButton>(&trend, QStringLiteral("TrendExport"))->click();
        QCOMPARE(prompt.choosers.size(), 1);
        QCOMPARE(prompt.choosers[0].title, QStringLiteral("Save Trend"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        QCOMPARE(lines[0], QByteArray("time,AIN1 (°C),AIN2 (V 0..5),AIN3 (°F),kept\r"));
        QCOMPARE(lines.size(), 1 + 100 + 1);   // ten seconds of readings

        // Everything kept, over the same file: asked first, and the old one kept.
        find<QComboBox>(&trend, QStringLiteral("TrendExportRange"))->setCurrentIndex(1);
        prompt.saveFiles << path;
        prompt.answers << OperatorPrompt::Answer::Yes;
        find<QPushButton>(&trend, QStringLiteral("TrendExport"))->click();
        QCOMPARE(prompt.questions.size(), 1);
        QCOMPARE(prompt.questions[0].title, QStringLiteral("File Exists"));
        QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("trend.BAK"))));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray all = file.readAll();
        QVERIFY(all.startsWith("time,AIN1 (°C),AIN2 (V 0..5),AIN3 (raw),AIN3 (°F),kept\r\n"));
        QVERIFY(all.contains(",gap\r\n"));
        file.close();

        // No: the file stays as it was.
        prompt.saveFiles << path;
        prompt.answers << OperatorPrompt::Answer::No;
        find<QComboBox>(&trend, QStringLiteral("TrendExportRange"))->setCurrentIndex(0);
        find<QPushButton>(&trend, QStringLiteral("TrendExport"))->click();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), all);
    }

    void digitalTimelineShowsRowsChangesAndCursor()
    {
        DigitalStore store;
        using G = DigitalStore::Group;
        // INL.0 pulses every 2 s for 20 s; OUTM written 55 then AA.
        for (int i = 0; i <= 200; ++i) {
            const qint64 t = T0 + i * 100;
            store.setPort(G::Inputs, 0, quint8(0x3C | ((i / 20) % 2)), t);
            store.setPort(G::Inputs, 1, quint8(0xA5), t);
            store.setPort(G::Inputs, 2, quint8(0x0F), t);
            store.setPort(G::Outputs, 1, quint8(i < 100 ? 0x55 : 0xAA), t);
        }
        store.markGap(T0 + 20'050);
        ScriptedPrompt prompt;
        QWidget owner;
        auto *timeline = new DigitalTimeline(store, prompt, &owner);
        timeline->setClock([] { return T0 + 25'000; });
        timeline->show();
        QVERIFY(QTest::qWaitForWindowExposed(timeline));
        QCOMPARE(find<DigitalTimeline>(&owner, QStringLiteral("DigitalTimeline")), timeline);
        QCOMPARE(timeline->windowTitle(), QStringLiteral("Digital Timeline"));
        timeline->bar()->setSpanMs(30'000);
        timeline->redraw();
        TimelineView *view = timeline->view();
        QCOMPARE(int(view->rows().size()), DigitalStore::Bits);
        const int inl0 = DigitalStore::bitIndex(G::Inputs, 0, 0);
        QCOMPARE(store.changeCount(inl0), 10);

        // Outputs hidden: the input rows only.
        find<QCheckBox>(timeline, QStringLiteral("TimelineOutputs"))->setChecked(false);
        QCOMPARE(int(view->rows().size()), DigitalStore::BitsPerGroup);

        // A click on INL.0's row: every port's value and that bit's last change.
        const int x = view->xAtTime(T0 + 2'500);
        const int y = 2 + inl0 * (view->height() - TimelineView::AxisHeight - 4) / DigitalStore::BitsPerGroup + 3;
        QCOMPARE(view->rowAtY(y), inl0);
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(x, y));
        const QString text = find<QLabel>(timeline, QStringLiteral("TimelineCursor"))->text();
        QVERIFY2(text.contains(QStringLiteral("INL 3D INM A5 INR 0F")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("OUTM 55")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("INL.0 high since %1, 10 changes")
                                   .arg(QDateTime::fromMSecsSinceEpoch(T0 + 2'000).toString(QStringLiteral("hh:mm:ss.zzz")))),
                 qPrintable(text));

        // The export of the changes.
        const QString path = m_dir.filePath(QStringLiteral("timeline.csv"));
        prompt.saveFiles << path;
        find<QPushButton>(timeline, QStringLiteral("TrendExport"))->click();
        QCOMPARE(prompt.choosers.value(0).title, QStringLiteral("Save Trend"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray csv = file.readAll();
        QVERIFY(csv.startsWith("time,bit,level,count\r\n"));
        QCOMPARE(csv.count(",INL.0,"), 1 + 10 + 1);   // known, ten changes, unknown at the stop

        // The wheel zooms, a drag pans back in time; both stop following.
        timeline->bar()->setFollowing(true);
        timeline->bar()->setSpanMs(30'000);
        wheel(view, QPoint(view->width() - 20, 40), -1);
        QCOMPARE(timeline->bar()->spanMs(), qint64(30'000 / 0.8));
        QVERIFY(!timeline->bar()->following());
        const qint64 before = timeline->bar()->range(T0 + 25'000).second;
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(300, 40));
        QTest::mouseMove(view, QPoint(500, 40));
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(500, 40));
        const qint64 after = timeline->bar()->range(T0 + 25'000).second;
        QVERIFY2(before - after > 5'000 && before - after < 12'000, qPrintable(QString::number(before - after)));

        // Zoomed in to 10 s, every change time of INL.0 is written beside its edge, but
        // for the last, which has no room before the stop.
        timeline->bar()->setSpanMs(10'000);
        timeline->bar()->showUntil(T0 + 20'500);
        timeline->redraw();
        QCOMPARE(view->timesWritten(inl0), 4);
    }
};

QTEST_MAIN(TestTrendWindows)
#include "tst_trendwindows.moc"
