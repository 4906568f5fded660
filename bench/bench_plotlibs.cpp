// SPDX-License-Identifier: GPL-3.0-or-later
// The plotting library, chosen by measurement: 11 curves of 900 min/max pairs (what the
// trend window gives a 1000-pixel plot) replaced and painted 60 times, offscreen, with
// QCustomPlot and with Qt Charts; the time a frame and the resident memory each adds.
//
//   bench_plotlibs

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QFile>
#include <QLineSeries>
#include <QValueAxis>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Feeds the same synthetic curves to two plotting libraries in turn and times each frame, from
// replacing the data through a forced paint. Each library runs in its own block, so its widgets
// are destroyed before the next one starts. Resident memory is read before and after each block.
// The shared x and y vectors are refilled by curve for every series of every frame, and report
// turns the collected frame times into mean, median and worst.
constexpr int Columns = 900;
constexpr int Curves = 11;
constexpr int Frames = 60;

// Returns the VmRSS figure in kB, or 0 when the status file cannot be opened or has no such line.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// A frame's curve: a pair per column, moving on a little each frame.
void curve(int k, int frame, QVector<double> &x, QVector<double> &y)
{
    x.clear();
    y.clear();
    for (int i = 0; i < Columns; ++i) {
        // Each column yields two points at the same x, 3 below and 3 above the level, so a curve
        // has 1800 points. Curve k sits around k*50: for k=10 the values span 477 to 523, and for
        // k=0 they span -23 to 23, both inside the fixed y range of -30 to 560.
        const double t = i + frame * 0.01;
        const double level = k * 50 + 20 * std::sin(t / 37.0 + k);
        x << t << t;
        y << level - 3 << level + 3;
    }
}

void report(const char *name, std::vector<double> ms, long kb)
{
    // Sorting puts the median at ms[size/2] (the upper middle one for an even count, index 30 of
    // 60) and the worst at back(). ms is taken by value, so the caller's vector is left unsorted.
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double m : ms)
        sum += m;
    std::printf("%s: mean %.2f ms, median %.2f ms, worst %.2f ms a frame; resident memory +%ld kB\n", name,
                sum / double(ms.size()), ms[ms.size() / 2], ms.back(), kb);
}

} // namespace

int main(int argc, char **argv)
{
    // Defaults to the offscreen platform so the benchmark runs without a display; a
    // QT_QPA_PLATFORM that is already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QVector<double> x;
    QVector<double> y;
    {
        const long before = residentKb();
        QCustomPlot plot;
        plot.resize(1000, 600);
        plot.show();
        // Lets the first show and layout happen here, so their cost is not counted in frame 0.
        QCoreApplication::processEvents();
        for (int k = 0; k < Curves; ++k)
            plot.addGraph();
        std::vector<double> ms;
        for (int frame = 0; frame < Frames; ++frame) {
            QElapsedTimer clock;
            clock.start();
            for (int k = 0; k < Curves; ++k) {
                curve(k, frame, x, y);
                // true tells QCustomPlot the data is already sorted by key, which holds because x
                // never decreases.
                plot.graph(k)->setData(x, y, true);
            }
            // The range moves by the same 0.01 per frame as the curves' t, so every frame shows
            // the same 900 columns.
            plot.xAxis->setRange(frame * 0.01, Columns + frame * 0.01);
            plot.yAxis->setRange(-30, 560);
            // rpImmediateRefresh paints now instead of queuing the paint, so the measured time
            // includes it.
            plot.replot(QCustomPlot::rpImmediateRefresh);
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        report("QCustomPlot", ms, residentKb() - before);
    }
    {
        const long before = residentKb();
        auto *chart = new QChart;
        QChartView view(chart);
        view.resize(1000, 600);
        view.show();
        QList<QLineSeries *> series;
        for (int k = 0; k < Curves; ++k) {
            auto *s = new QLineSeries;
            chart->addSeries(s);
            series << s;
        }
        chart->createDefaultAxes();
        QCoreApplication::processEvents();
        std::vector<double> ms;
        for (int frame = 0; frame < Frames; ++frame) {
            QElapsedTimer clock;
            clock.start();
            for (int k = 0; k < Curves; ++k) {
                curve(k, frame, x, y);
                // Qt Charts takes a list of QPointF, so building that list is part of each frame's
                // time.
                QList<QPointF> points;
                points.reserve(x.size());
                for (qsizetype i = 0; i < x.size(); ++i)
                    points << QPointF(x[i], y[i]);
                series[k]->replace(points);
            }
            chart->axes(Qt::Horizontal).constFirst()->setRange(frame * 0.01, Columns + frame * 0.01);
            chart->axes(Qt::Vertical).constFirst()->setRange(-30, 560);
            // repaint paints synchronously, the counterpart of the immediate replot above.
            view.repaint();
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        report("Qt Charts", ms, residentKb() - before);
    }
    return 0;
}
