// SPDX-License-Identifier: GPL-3.0-or-later
// The trends against their goals:
//  1. memory: a simulated day of 11 channels at 10 readings a second in the analog store
//     (its fixed cap, what it holds, and the process's resident memory before and after);
//     the digital store's cap;
//  2. redraw: the Analog Trend and the Digital Timeline drawn and painted with a 24-hour
//     and a 10-minute window over that day, 11 channels shown (goal: under 10 ms a frame,
//     so 20 frames a second leave the event loop free half the time);
//  3. stall: the longest gap of the event loop while the Analog Monitor polls a simulated
//     board and its trend window follows the present (goal: under 20 ms).
//
//   bench_trends [poll seconds]      (default 20)

#include "benchconsole.h"
#include "boardsim/boards.h"
#include "monitors/analogmonitor.h"
#include "scriptedprompt.h"
#include "trends/analogtrend.h"
#include "trends/digitalstore.h"
#include "trends/digitaltimeline.h"
#include "trends/trendcontrols.h"
#include "trends/trendstore.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cmath>
#include <ctime>
#include <cstdlib>
#include <cstring>

using namespace std::chrono_literals;

namespace {

constexpr qint64 Day = 24 * 3600 * 1000;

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

const QStringList Units{QStringLiteral("raw"), QStringLiteral("°C"), QStringLiteral("°F"), QStringLiteral("V 0..5"),
                        QStringLiteral("V 0..10")};

// A day of readings: every channel a slow wave of its own with noise and a one-reading
// spike now and then; channels 1-4 in °C, 5-8 in V 0..10, 9-11 raw.
void fillDay(TrendStore &store, qint64 start)
{
    TrendStore::Readings r;
    quint32 noise = 12345;
    for (qint64 i = 0; i < Day / 100; ++i) {
        const qint64 t = start + i * 100;
        const double hours = double(i) / 36'000.0;
        for (int c = 0; c < 11; ++c) {
            noise = noise * 1103515245u + 12345u;
            const double wave = std::sin(hours * (0.5 + 0.3 * c) + c);
            const double jitter = double((noise >> 16) % 1000) / 1000.0 - 0.5;
            const quint8 unit = c < 4 ? 1 : c < 8 ? 4 : 0;
            double value = unit == 1 ? 20 + 5 * wave + 0.2 * jitter : unit == 4 ? 5 + 3 * wave + 0.05 * jitter
                                                                                : 512 + 200 * wave + 4 * jitter;
            if ((i + 977 * c) % 54'321 == 0)
                value *= 1.5;
            r[size_t(c)] = {float(value), unit};
        }
        store.append(t, r);
    }
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wall-clock time a frame, and the processor time the user-interface thread spent in it:
// on a loaded machine the first also counts the time the thread waited for a core.
struct Frames
{
    std::vector<double> ms;
    std::vector<double> cpuMs;
    double mean() const
    {
        double sum = 0;
        for (double m : ms)
            sum += m;
        return ms.empty() ? 0 : sum / double(ms.size());
    }
    static double meanOf(const std::vector<double> &values)
    {
        double sum = 0;
        for (double v : values)
            sum += v;
        return values.empty() ? 0 : sum / double(values.size());
    }
    double quantile(double q) const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size())))];
    }
};

// Redraws at 20 frames a second for a second and a half, the present moving on by 50 ms
// a frame (the window follows it), and times each frame's drawing and painting.
template<typename Window>
Frames frames(Window &window, qint64 &now)
{
    Frames f;
    for (int frame = 0; frame < 30; ++frame) {
        now += 50;
        QElapsedTimer clock;
        clock.start();
        const double cpu = threadCpuMs();
        window.redraw();
        f.ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        f.cpuMs.push_back(threadCpuMs() - cpu);
        bench::measureGaps(std::chrono::milliseconds(std::max<qint64>(1, 50 - clock.elapsed())));
    }
    return f;
}

void printFrames(const char *what, const Frames &f)
{
    std::printf("%s: mean %.2f ms, 95th percentile %.2f ms, worst %.2f ms a frame (%zu frames); "
                "processor time %.2f ms a frame\n",
                what, f.mean(), f.quantile(0.95), f.quantile(1.0), f.ms.size(), Frames::meanOf(f.cpuMs));
}

bool pollWithTrend(std::chrono::seconds duration)
{
    boardsim::SimLine line;
    auto bus = std::make_shared<boardsim::ResponderChain>();
    auto board = std::make_shared<boardsim::AnalogBoard>(2);
    board->setSchedule(1, *boardsim::ChannelSchedule::parse(QStringLiteral("0100@0,0200@1500/3000")));
    bus->add(2, board);
    line.setResponder(bus);
    bench::Console console;
    if (!console.start(line, "Analog Monitor", QByteArray()))
        return false;
    console.find<QRadioButton>("CH1C")->click();
    console.find<QRadioButton>("CH2V1")->click();
    console.find<QLineEdit>("SCANSTART")->setText(QStringLiteral("02"));
    console.find<QPushButton>("ANARUN")->click();
    bench::printGaps("analog poll, no trend window", bench::measureGaps(duration / 2));
    console.find<QPushButton>("ANATREND")->click();
    auto *trend = console.find<AnalogTrend>("AnalogTrend");
    trend->bar()->setSpanMs(60'000);
    const bench::Gaps gaps = bench::measureGaps(duration);
    bench::printGaps("analog poll, trend window following (1 min window)", gaps);
    const TrendStore &store = console.window->findChild<AnalogMonitor *>()->trend();
    std::printf("readings recorded: %llu\n", static_cast<unsigned long long>(store.revision()));
    console.find<QPushButton>("ANARUN")->click();
    bench::measureGaps([&] { return console.window->mainPort().line().idle(); }, 5s);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    bench::useOffscreenByDefault();
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    std::printf("bench_trends\n");

    // 1. Memory.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - Day;
    const long before = residentKb();
    TrendStore store(11, Units);
    QElapsedTimer fillClock;
    fillClock.start();
    fillDay(store, start);
    const double fillMs = double(fillClock.nsecsElapsed()) / 1e6;
    const long after = residentKb();
    std::printf("analog store, 24 h of 11 channels at 10 Hz (864,000 readings): cap %.1f MB, held %.1f MB, "
                "resident memory +%.1f MB; filled in %.0f ms (%.2f us a reading)\n",
                double(store.capacityBytes()) / 1048576.0, double(store.usedBytes()) / 1048576.0,
                double(after - before) / 1024.0, fillMs, fillMs * 1000.0 / 864'000.0);
    std::printf("  reaches back to %.1f h before its last reading\n",
                double(store.lastTime() - store.firstTime()) / 3'600'000.0);
    DigitalStore digital;
    std::printf("digital store: cap %.1f MB (48 bits, %lld changes each)\n",
                double(digital.capacityBytes()) / 1048576.0, static_cast<long long>(DigitalStore::MaxChangesPerBit));

    // 2. Redraw.
    ScriptedPrompt prompt;
    qint64 now = store.lastTime();
    QStringList names;
    for (int c = 1; c <= 11; ++c)
        names << QStringLiteral("AIN%1").arg(c);
    AnalogTrend trend(store, names, prompt);
    trend.setClock([&] { return now; });
    trend.resize(1000, 600);
    trend.show();
    if (!QTest::qWaitForWindowExposed(&trend))
        return 1;
    for (qint64 span : {Day, qint64(600'000)}) {
        trend.bar()->setSpanMs(span);
        trend.redraw();
        const QByteArray what = "Analog Trend redraw, " + TrendBar::spanText(span).toUtf8() + " window, 11 channels";
        printFrames(what.constData(), frames(trend, now));
    }

    // The timeline with every input flickering every 2 s to 20 min (the last 32,768 changes kept).
    for (qint64 i = 0; i < Day / 100; i += 5) {
        const qint64 t = start + i * 100;
        for (int port = 0; port < 3; ++port)
            digital.setPort(DigitalStore::Group::Inputs, port, quint8((i / (20 + 37 * port)) * 0x9D), t);
        digital.setPort(DigitalStore::Group::Outputs, 0, quint8(i / 600), t);
    }
    DigitalTimeline timeline(digital, prompt);
    now = digital.lastTime();
    timeline.setClock([&] { return now; });
    timeline.show();
    if (!QTest::qWaitForWindowExposed(&timeline))
        return 1;
    for (qint64 span : {Day, qint64(600'000)}) {
        timeline.bar()->setSpanMs(span);
        timeline.redraw();
        const QByteArray what = "Digital Timeline redraw, " + TrendBar::spanText(span).toUtf8() + " window, 48 rows";
        printFrames(what.constData(), frames(timeline, now));
    }

    // 3. The event loop while the trend follows a live poll.
    return pollWithTrend(std::chrono::seconds(seconds)) ? 0 : 1;
}
