// SPDX-License-Identifier: GPL-3.0-or-later
// How long a Digital Monitor RUN tick takes against a present board on the simulated line
// at 9600 baud, next to what its bytes need on the wire at that rate plus the simulated
// board's own reply latency. A tick with the board present makes ten exchanges; its 100 ms
// interval must hold it.
//
//   bench_runtick [ticks] [rfc2217]      (default 50 ticks)
//
// With "rfc2217" the same RUN is timed in one process on the simulated line itself and on
// another such line served by ser2net on the loopback over RFC 2217
// (COM1=rfc2217://127.0.0.1:<port>), in turns, and the second is set against the first.

#include "benchconsole.h"
#include "boardsim/boards.h"
#include "monitors/digitalmonitor.h"

#include "ser2netserver.h"

#include <QListWidget>
#include <QPushButton>

#include <cmath>
#include <cstdlib>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr int Baud = 9600;
constexpr double ByteMs = 10.0 * 1000.0 / Baud;   // 8N1: ten bit times a byte
constexpr std::chrono::microseconds BoardLatency = boardsim::Board::DefaultLatency;

struct Tick
{
    double startMs = 0;    // the first byte of its "L"
    double endMs = 0;      // the last byte of the last answer
    int bytes = 0;         // both ways
    int commands = 0;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The nearest-rank 99th percentile: 99 % of the values are at most this.
double p99(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(0.99 * double(values.size())));
    return values[std::max<std::size_t>(rank, 1) - 1];
}

// The ticks as the line saw them: each begins with the "L" of the board's address.
std::vector<Tick> ticksOnTheLine(const QList<boardsim::RecordedByte> &record)
{
    std::vector<Tick> ticks;
    const char *commandLetters = "LRMUV";
    for (const boardsim::RecordedByte &b : record) {
        const double at = double(b.at.count()) / 1e6;
        const bool sent = b.direction == boardsim::Direction::ToBoard;
        if (sent && b.byte == 'L')
            ticks.push_back({at, at, 0, 0});
        if (ticks.empty())
            continue;
        Tick &tick = ticks.back();
        ++tick.bytes;
        if (sent && std::strchr(commandLetters, b.byte))
            ++tick.commands;
        if (!sent)
            tick.endMs = at;
    }
    return ticks;
}

struct Figures
{
    std::vector<double> lineMs;    // each tick on the line, first byte sent to last answered
    std::vector<double> uiTicks;   // each tick on the user-interface thread
    std::vector<double> periods;   // from one tick's first byte to the next one's
    Tick sample;
};

// Scans the one board, runs the Digital Monitor for the wanted ticks and stops it. locate
// maps the line's link to COM1's entry (empty: the link itself).
std::optional<Figures> runTicks(int wanted, const std::function<QString(const QString &link)> &locate = {})
{
    boardsim::SimLine line;
    line.setBaud(Baud);
    auto bus = std::make_shared<boardsim::ResponderChain>();
    auto board = std::make_shared<boardsim::DigitalBoard>(0x01, BoardLatency);
    bus->add(0x01, board);
    line.setResponder(bus);
    bench::Console console;
    if (!console.start(line, "Digital Monitor", "FirstAddr=01\r\nLastAddr=01\r\n", locate))
        return std::nullopt;

    // Scan, then RUN the board found; the ticks are timed on the user-interface thread
    // from the timer's tick to the end of the tick's line work.
    console.find<QPushButton>("Button1")->click();
    auto *timer = console.find<QTimer>("VantorTimer");
    bench::measureGaps([&] { return console.find<QListWidget>("Boards")->count() == 1 && !timer->isActive(); }, 10s);
    if (console.find<QListWidget>("Boards")->count() != 1) {
        std::fprintf(stderr, "bench_runtick: the scan did not find the board\n");
        return std::nullopt;
    }
    DigitalMonitor &digital = *console.window->findChild<DigitalMonitor *>();
    QElapsedTimer clock;
    clock.start();
    Figures figures;
    qint64 tickStart = -1;
    // Connected after the monitor's own handler: a tick that started line work has a job now.
    QObject::connect(timer, &QTimer::timeout, [&] {
        if (digital.jobRunning() && tickStart < 0)
            tickStart = clock.nsecsElapsed();
    });
    QObject::connect(&digital, &BoardWorkspace::idle, [&] {
        if (tickStart >= 0)
            figures.uiTicks.push_back(double(clock.nsecsElapsed() - tickStart) / 1e6);
        tickStart = -1;
    });
    line.clearRecord();
    console.find<QPushButton>("Button2")->click();
    bench::measureGaps([&] { return int(figures.uiTicks.size()) > wanted; }, std::chrono::seconds(wanted));
    console.find<QPushButton>("Button2")->click();
    bench::measureGaps([&] { return console.window->mainPort().line().idle(); }, 5s);

    // The first tick also reads the board's identity: leave it out.
    std::vector<Tick> ticks = ticksOnTheLine(line.recorded());
    if (ticks.size() < 3 || figures.uiTicks.size() < 3) {
        std::fprintf(stderr, "bench_runtick: too few ticks (%zu on the line)\n", ticks.size());
        return std::nullopt;
    }
    ticks.erase(ticks.begin());
    ticks.pop_back();   // the one STOP may have cut short
    figures.uiTicks.erase(figures.uiTicks.begin());

    for (size_t i = 0; i < ticks.size(); ++i) {
        figures.lineMs.push_back(ticks[i].endMs - ticks[i].startMs);
        if (i > 0)
            figures.periods.push_back(ticks[i].startMs - ticks[i - 1].startMs);
    }
    figures.sample = ticks.front();
    return figures;
}

void printFigures(const char *what, const Figures &f)
{
    std::printf("%s: %zu ticks\n", what, f.lineMs.size());
    std::printf("  on the line (first byte sent to last byte answered): median %.1f ms, 99th percentile %.1f ms, longest %.1f ms\n",
                median(f.lineMs), p99(f.lineMs), *std::max_element(f.lineMs.begin(), f.lineMs.end()));
    std::printf("  on the UI thread (timer tick to the end of its line work): median %.1f ms, 99th percentile %.1f ms, longest %.1f ms\n",
                median(f.uiTicks), p99(f.uiTicks), *std::max_element(f.uiTicks.begin(), f.uiTicks.end()));
    std::printf("  tick period: median %.1f ms, 99th percentile %.1f ms, longest %.1f ms (interval 100 ms)\n",
                median(f.periods), p99(f.periods), *std::max_element(f.periods.begin(), f.periods.end()));
}

// Appends what a later run measured to the figures of the earlier ones.
void pool(std::optional<Figures> &into, const Figures &more)
{
    if (!into) {
        into = more;
        return;
    }
    into->lineMs.insert(into->lineMs.end(), more.lineMs.begin(), more.lineMs.end());
    into->uiTicks.insert(into->uiTicks.end(), more.uiTicks.begin(), more.uiTicks.end());
    into->periods.insert(into->periods.end(), more.periods.begin(), more.periods.end());
}

// The same RUN on the line itself and over ser2net, in turns (two of each, half the ticks
// each), so that a change of the machine's load falls on both alike.
int compareOverNetwork(int wanted)
{
    std::optional<Figures> direct;
    std::optional<Figures> network;
    for (int round = 0; round < 2; ++round) {
        const std::optional<Figures> onLine = runTicks(std::max(3, wanted / 2));
        if (!onLine)
            return 1;
        pool(direct, *onLine);
        Ser2NetServer server;
        const std::optional<Figures> served = runTicks(std::max(3, wanted / 2), [&](const QString &link) {
            if (!server.start(link, Ser2NetServer::Accepter::Rfc2217)) {
                std::fprintf(stderr, "bench_runtick: %s\n", qPrintable(server.errorString()));
                return QString();
            }
            return server.url();
        });
        if (!served)
            return 1;
        pool(network, *served);
    }
    std::printf("bench_runtick: the Digital Monitor's RUN against a digital board at %d baud (board latency %.1f ms), "
                "on the line itself and over ser2net (rfc2217, loopback)\n",
                Baud, double(BoardLatency.count()) / 1000.0);
    printFigures("on the line itself", *direct);
    printFigures("over ser2net", *network);
    const double lineRatio = median(network->lineMs) / median(direct->lineMs);
    const double uiRatio = median(network->uiTicks) / median(direct->uiTicks);
    std::printf("over ser2net against the line itself, medians: on the line %.3f, on the UI thread %.3f; "
                "99th percentiles: on the line %.3f, on the UI thread %.3f\n",
                lineRatio, uiRatio, p99(network->lineMs) / p99(direct->lineMs),
                p99(network->uiTicks) / p99(direct->uiTicks));
    std::printf("goal: within 10%% (medians): %s\n", lineRatio <= 1.10 && uiRatio <= 1.10 ? "met" : "missed");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    bench::useOffscreenByDefault();
    QApplication app(argc, argv);
    const int wanted = argc > 1 ? std::max(3, std::atoi(argv[1])) : 50;
    if (argc > 2 && QByteArray(argv[2]) == "rfc2217")
        return compareOverNetwork(wanted);

    const std::optional<Figures> figures = runTicks(wanted);
    if (!figures)
        return 1;
    const std::vector<double> &lineMs = figures->lineMs;
    const std::vector<double> &uiTicks = figures->uiTicks;
    const std::vector<double> &periods = figures->periods;
    const Tick &sample = figures->sample;
    const double wireMs = sample.bytes * ByteMs;
    const double latencyMs = sample.commands * double(BoardLatency.count()) / 1000.0;
    const double goalMs = (wireMs + latencyMs) * 1.15;
    std::printf("bench_runtick: %zu RUN ticks against a digital board at %d baud (board latency %.1f ms)\n",
                lineMs.size(), Baud, double(BoardLatency.count()) / 1000.0);
    std::printf("one tick: %d commands, %d bytes both ways: %.1f ms on the wire + %.1f ms board latency = %.1f ms\n",
                sample.commands, sample.bytes, wireMs, latencyMs, wireMs + latencyMs);
    std::printf("on the line (first byte sent to last byte answered): median %.1f ms, longest %.1f ms\n",
                median(lineMs), *std::max_element(lineMs.begin(), lineMs.end()));
    std::printf("on the UI thread (timer tick to the end of its line work): median %.1f ms, longest %.1f ms\n",
                median(uiTicks), *std::max_element(uiTicks.begin(), uiTicks.end()));
    int late = 0;
    for (double p : periods)
        late += p > 110;
    std::printf("ticks more than 10 ms late: %d of %zu\n", late, periods.size());
    std::printf("tick period: median %.1f ms, longest %.1f ms (interval 100 ms)\n", median(periods),
                *std::max_element(periods.begin(), periods.end()));
    std::printf("goal: within 15%% of wire + latency, %.1f ms: median %s\n", goalMs,
                median(uiTicks) <= goalMs ? "met" : "missed");
    return 0;
}
