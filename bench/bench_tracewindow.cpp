// SPDX-License-Identifier: GPL-3.0-or-later
// The trace under load, without a line:
//   memory: an hour of a busy line (a 921600-baud terminal stream, 92160 bytes/s in 1 ms
//           chunks, beside a Digital RUN's exchanges) through the recorder and the store as
//           fast as they take it; the store's memory and the process's RSS against the cap.
//   stall:  the trace window open and following the tail while a thread records 10,000
//           packets a second (alternating directions, so each chunk is a packet); the
//           longest gap of the user-interface event loop.
//
//   bench_tracewindow [memory|stall|both] [stall seconds]   default both, 20 s

#include "eventloopgaps.h"
#include "scriptedprompt.h"

#include "trace/linerecorder.h"
#include "trace/linetracewindow.h"
#include "trace/tracemodel.h"
#include "trace/tracestore.h"

#include <QApplication>

#include <atomic>
#include <fstream>
#include <thread>

#include <sys/resource.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Finds the line of /proc/self/status that begins with "VmRSS:" and parses what follows it:
// std::stol skips the leading blanks and stops at " kB", so "VmRSS:   51234 kB" gives 51234. An
// unreadable file or a missing line gives 0.
long rssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// Records the simulated hour without sleeping, so its length is only the time the recorder and the
// store take. The store pulls from the recorder along the way and once at the end, and RSS is
// sampled before, midway and after.
void memory()
{
    auto recorder = std::make_shared<LineRecorder>();
    TraceStore store(recorder);
    const long rssBefore = rssKb();
    const QString com1 = QStringLiteral("COM1"), com2 = QStringLiteral("COM2");
    const QString dev1 = QStringLiteral("/dev/ttyUSB0"), dev2 = QStringLiteral("/dev/ttyUSB1");
    recorder->event(com1, dev1, LineEvent::Opened, QStringLiteral("921600 8N1, no flow control"), 921600);
    recorder->event(com2, dev2, LineEvent::Opened, QStringLiteral("9600 8N1, no flow control"), 9600);
    // Each chunk is 92 bytes with '\n' at indexes 0, 40 and 80. One chunk a simulated millisecond
    // gives 3,600,000 chunks, or 331,200,000 bytes, over the hour.
    QByteArray chunk(92, 'x');
    for (int i = 0; i < chunk.size(); i += 40)
        chunk[i] = '\n';
    constexpr qint64 HourMs = 3600 * 1000;
    const auto begin = Clock::now();
    qint64 bytes = 0;
    long rssMid = 0;
    for (qint64 ms = 0; ms < HourMs; ++ms) {
        recorder->bytes(com1, dev1, LineDirection::Received, chunk.constData(), chunk.size());
        bytes += chunk.size();
        // A RUN tick every 100 ms on the other line.
        if (ms % 100 == 0) {
            // Eight exchanges on every tick: those that begin with L, R or M are sent as 3 bytes,
            // and the rest are received as 4. For example, "R5E" is 3 bytes sent and "8012" is 4
            // bytes received.
            for (const char *exchange : {"L01", "01D0", "R5E", "8012", "M80", "8000", "R5A", "3C00"}) {
                const bool sent = exchange[0] == 'L' || exchange[0] == 'R' || exchange[0] == 'M';
                recorder->bytes(com2, dev2, sent ? LineDirection::Sent : LineDirection::Received, exchange, 3 + (sent ? 0 : 1));
            }
        }
        // Pulls after every 25 chunks, at ms 24, 49, 74 and so on. The pull after the loop picks
        // up whatever came after the last of these.
        if (ms % 25 == 24)
            store.pull();
        // Taken at ms 1,800,000, half-way through the loop.
        if (ms == HourMs / 2)
            rssMid = rssKb();
    }
    store.pull();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    std::printf("memory: an hour of traffic (%lld bytes on COM1, a RUN tick every 100 ms on COM2) in %.1f s\n",
                qlonglong(bytes), seconds);
    std::printf("  store: %.1f MB of a %.0f MB cap, %llu rows kept, %llu dropped (recorder dropped %llu)\n",
                double(store.memoryUsed()) / 1048576.0, double(store.capacity()) / 1048576.0,
                static_cast<unsigned long long>(store.endSeq() - store.firstSeq()), static_cast<unsigned long long>(store.dropped()),
                static_cast<unsigned long long>(recorder->dropped()));
    std::printf("  RSS: %ld kB before, %ld kB at half an hour, %ld kB at the hour\n", rssBefore, rssMid, rssKb());
}

// After a 500 ms settle, first measures 10 s of the idle window as a baseline. Then the event loop
// is measured only while the source thread records, with duration + 5 s as the limit.
void stall(std::chrono::seconds duration)
{
    auto recorder = std::make_shared<LineRecorder>();
    TraceStore store(recorder);
    store.start();
    ScriptedPrompt prompt;
    LineTraceWindow window(store, prompt);
    window.resize(900, 600);
    window.show();
    bench::measureGaps(500ms);
    bench::printGaps("stall: window open, no traffic, 10 s (the machine's own stalls)", bench::measureGaps(10s));

    std::atomic<bool> done{false};
    std::atomic<qint64> packets{0};
    std::thread source([&] {
        const QString port = QStringLiteral("COM1"), where = QStringLiteral("/dev/ttyUSB0");
        recorder->event(port, where, LineEvent::Opened, QStringLiteral("115200 8N1, no flow control"), 115200);
        const auto begin = Clock::now();
        for (auto t = begin; t - begin < duration; t += 1ms) {
            std::this_thread::sleep_until(t);
            // The packets due up to the end of the current millisecond at 10,000 a second: at
            // begin + 4 ms, due is 50. If the thread wakes late, the while loop below catches up
            // in one burst.
            const auto due = qint64(10000 * std::chrono::duration<double>(t - begin + 1ms).count());
            while (packets < due) {
                // Even-numbered packets are sent "R5E" (3 bytes) and odd ones are received "8012"
                // (4 bytes). Each call therefore switches direction.
                const bool sent = packets % 2 == 0;
                recorder->bytes(port, where, sent ? LineDirection::Sent : LineDirection::Received, sent ? "R5E" : "8012", sent ? 3 : 4);
                ++packets;
            }
        }
        done = true;
    });
    const bench::Gaps gaps = bench::measureGaps([&] { return done.load(); }, duration + 5s);
    source.join();
    // A short extra run of the event loop before the window's model is read, after the source has
    // stopped.
    bench::measureGaps(200ms);
    std::printf("stall: trace window following the tail, 10000 packets/s for %lld s: %lld packets, %d rows shown, %llu dropped\n",
                static_cast<long long>(duration.count()), qlonglong(packets.load()), window.model().rowCount(),
                static_cast<unsigned long long>(store.dropped()));
    bench::printGaps("  event loop", gaps);
    std::printf("  gaps over 20 ms: %td\n", std::count_if(gaps.ms.begin(), gaps.ms.end(), [](double g) { return g > 20; }));
}

} // namespace

// The first argument picks memory, stall or both, with both as the default; any other word runs
// neither. The stall length comes from the second argument, and a non-number there gives 0
// seconds.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString what = args.value(0, QStringLiteral("both"));
    if (what == u"memory" || what == u"both")
        memory();
    if (what == u"stall" || what == u"both")
        stall(std::chrono::seconds(args.size() > 1 ? args[1].toInt() : 20));
    // Prints the load only when getloadavg returns all three averages.
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.2f %.2f %.2f on %u cores\n", load[0], load[1], load[2], std::thread::hardware_concurrency());
    return 0;
}
