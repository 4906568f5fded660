// SPDX-License-Identifier: GPL-3.0-or-later
// What the line trace costs the terminal under a stream, in one run: the console offscreen
// in the Terminal Emulator on a simulated line, a stream of random lines put on the line in
// 1 ms slices at a given rate, once with the console's own trace recording and once with a
// tap that drops everything (recording off), alternating so the machine's load falls on
// both alike.
//
//   bench_tracecost [seconds per run] [runs per side] [bytes/s ...]
//                       default 10 s, 3 runs, 92160 and 1000000 bytes/s
//
// Prints for each rate and side: the process's CPU per second of stream (mean of the runs),
// bytes sent, shown in the pane and, recording on, kept in the trace and dropped.

#include "eventloopgaps.h"
#include "scriptedprompt.h"

#include "app/mainwindow.h"
#include "boardsim/simline.h"
#include "serial/mainport.h"
#include "terminal/terminalpane.h"
#include "trace/tracestore.h"
#include "widgetfind.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <atomic>
#include <random>
#include <thread>

#include <sys/resource.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Recording off: the device layer still calls a tap, which keeps nothing.
class DiscardingTap : public LineTap
{
public:
    void bytes(const QString &, const QString &, LineDirection, const char *, qint64) override {}
    void event(const QString &, const QString &, LineEvent, const QString &, qint32) override {}
};

QByteArray randomLines(std::mt19937 &random, qsizetype size)
{
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        const int length = std::uniform_int_distribution<int>(1, 160)(random);
        for (int i = 0; i < length && out.size() < size; ++i)
            out += char('!' + std::uniform_int_distribution<int>(0, 93)(random));
        out += "\r\n";
    }
    out.truncate(size);
    return out;
}

struct Result
{
    double cpuPerSecond = 0;
    qint64 sent = 0;
    qint64 shown = 0;
    qint64 traced = 0;
    quint64 dropped = 0;
};

Result run(bool recording, double rate, std::chrono::milliseconds duration)
{
    QTemporaryDir dir;
    boardsim::SimLine line;
    line.setBaud(0);
    const QString link = dir.filePath(QStringLiteral("COM1"));
    if (!line.open(link)) {
        std::fprintf(stderr, "cannot open the simulated line\n");
        std::exit(1);
    }
    const QString ini = dir.filePath(QStringLiteral("bench.INI"));
    QFile file(ini);
    file.open(QIODevice::WriteOnly);
    file.write("[Ports]\r\nCOM1=" + link.toLocal8Bit() + "\r\n[Tester]\r\nNagScreen=1\r\nStartProg=Terminal Emulator\r\n"
               "CRLF=1\r\nLocalEchoCheck=0\r\n");
    file.close();

    ConsoleSetup setup;
    setup.settingsPath = ini;
    setup.prompt = std::make_unique<ScriptedPrompt>();
    setup.discoverDevices = [] { return QStringList(); };
    if (!recording)
        setup.lineTap = std::make_shared<DiscardingTap>();
    TForm1 window(std::move(setup));
    window.show();
    window.Timer1Timer();
    window.Timer1Timer();
    auto *pane = find<TerminalPane>(&window, QStringLiteral("RichEdit1"));
    find<QPushButton>(&window, QStringLiteral("Connect"))->click();
    bench::measureGaps([&] { return window.mainPort().portIsOpen(); }, 5000ms);
    bench::measureGaps(300ms);
    if (window.traceStore())
        window.traceStore()->clear();

    const qint64 shownBefore = pane->insertedCharacters();
    std::atomic<bool> done{false};
    std::atomic<qint64> sent{0};
    const double cpu0 = processCpuSeconds();
    const auto begin = Clock::now();
    std::thread source([&] {
        std::mt19937 random(7);
        for (auto t = begin; t - begin < duration; t += 1ms) {
            std::this_thread::sleep_until(t);
            const auto due = qint64(rate * std::chrono::duration<double>(t - begin + 1ms).count());
            const QByteArray chunk = randomLines(random, due - sent);
            sent += chunk.size();
            line.send(chunk);
        }
        done = true;
    });
    bench::measureGaps([&] { return done.load(); }, duration + 5s);
    source.join();
    // Plain display with CRLF shows CR and LF each as a line break of two characters.
    bench::measureGaps([&] { return pane->insertedCharacters() - shownBefore >= sent; }, 30s);
    bench::measureGaps(100ms);
    Result r;
    r.cpuPerSecond = (processCpuSeconds() - cpu0) / std::chrono::duration<double>(Clock::now() - begin).count();
    r.sent = sent;
    r.shown = pane->insertedCharacters() - shownBefore;
    if (TraceStore *store = window.traceStore()) {
        store->pull();
        for (quint64 seq = store->firstSeq(); seq < store->endSeq(); ++seq) {
            if (store->row(seq).kind == TraceStore::RowKind::Received)
                r.traced += store->row(seq).length;
        }
        r.dropped = store->dropped();
    }
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const auto duration = std::chrono::milliseconds(qint64(1000 * (args.size() > 0 ? args[0].toDouble() : 10)));
    const int runs = args.size() > 1 ? args[1].toInt() : 3;
    QList<double> rates;
    for (qsizetype i = 2; i < args.size(); ++i)
        rates += args[i].toDouble();
    if (rates.isEmpty())
        rates = {92160, 1000000};

    for (const double rate : rates) {
        Result sum[2];
        bool whole[2] = {true, true};
        for (int i = 0; i < runs; ++i) {
            for (const bool recording : {false, true}) {
                const Result r = run(recording, rate, duration);
                Result &s = sum[recording];
                s.cpuPerSecond += r.cpuPerSecond / runs;
                s.sent += r.sent;
                s.shown += r.shown;
                s.traced += r.traced;
                s.dropped += r.dropped;
                whole[recording] = whole[recording] && r.shown >= r.sent && (!recording || (r.traced == r.sent && r.dropped == 0));
            }
        }
        std::printf("%.0f bytes/s, %d runs of %.0f s each side:\n", rate, runs, std::chrono::duration<double>(duration).count());
        std::printf("  recording off: CPU %.1f %% of a core; sent %lld, shown %lld%s\n", 100 * sum[0].cpuPerSecond,
                    qlonglong(sum[0].sent), qlonglong(sum[0].shown), whole[0] ? " (all)" : " (MISSING)");
        std::printf("  recording on:  CPU %.1f %% of a core; sent %lld, shown %lld, in the trace %lld, dropped %llu%s\n",
                    100 * sum[1].cpuPerSecond, qlonglong(sum[1].sent), qlonglong(sum[1].shown), qlonglong(sum[1].traced),
                    static_cast<unsigned long long>(sum[1].dropped), whole[1] ? " (all)" : " (MISSING)");
        std::printf("  recording costs %+.1f %% CPU\n", 100 * (sum[1].cpuPerSecond / sum[0].cpuPerSecond - 1));
    }
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.2f %.2f %.2f on %u cores\n", load[0], load[1], load[2], std::thread::hardware_concurrency());
    return 0;
}
