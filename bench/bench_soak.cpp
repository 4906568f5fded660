// SPDX-License-Identifier: GPL-3.0-or-later
// A long day of the console compressed: offscreen on a simulated bus (a digital board at
// 01, an eleven-channel analog board at 02, bytes at the pseudo-terminal's own pace), the
// workspaces take turns for a phase each: the Digital Monitor's RUN, the Analog Monitor's
// poll, a looping sequence in the Sequencer, a stream of received lines and typed keys in
// the Terminal Emulator. Every few minutes the adapter is pulled and plugged back in the
// middle of a phase. Each minute the process's resident memory, open descriptors and
// threads are sampled; the end prints the slope of each after the warm-up (least squares
// over the samples from the tenth minute on), per hour.
//
//   bench_soak [--minutes N] [--phase SECONDS] [--pull MINUTES] [--sample SECONDS]
//              [--trace-mb N] [--full-trends]
//
// Defaults: 120 minutes, 30 s a phase, a pull every 4 minutes (away for 5 s), a sample a
// minute. The warm-up is ten minutes, or half the run when that is shorter.
//
// The line trace (64 MB) and the trends (a day and more) fill up to their caps over hours
// of this traffic, so a run of two hours measures them filling and not what comes after.
// --trace-mb gives the trace a smaller cap, which this traffic fills within the warm-up;
// --full-trends writes a day of made-up readings and the most changes each digital bit
// keeps into the trends before the run, so the run's own go in as the oldest fall off.
// With both, every store is at its cap from the warm-up on and nothing may grow.

#include "benchconsole.h"

#include "boardsim/boards.h"
#include "boardsim/responder.h"
#include "monitors/analogmonitor.h"
#include "monitors/digitalmonitor.h"
#include "sequencer/sequencerunner.h"
#include "sequencer/sequencerworkspace.h"
#include "terminal/terminalpane.h"
#include "trace/tracestore.h"
#include "trends/digitalstore.h"
#include "trends/trendstore.h"

#include <QDateTime>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include <malloc.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Options
{
    int minutes = 120;
    std::chrono::seconds phase = 30s;
    std::chrono::seconds pullEvery = 240s;
    std::chrono::seconds sampleEvery = 60s;
    qsizetype traceBytes = 0;   // 0: the trace's default cap
    bool fullTrends = false;
};

struct Sample
{
    double minute = 0;
    double rssKb = 0;
    double fds = 0;
    double threads = 0;
    // What the resident memory is made of: the allocator's bytes handed out and not freed
    // (the trend rings count whole, reserved or not), the freed bytes it keeps, and what
    // the stores of fixed cap hold now: the line trace's ring, the analog and digital
    // trends' rows written so far. These fill up to their caps over hours by design; what
    // is resident besides them must not grow.
    double heapKb = 0;
    double heapFreeKb = 0;
    double traceKb = 0;
    double trendsKb = 0;
    double outsideKb = 0;
};

double residentKb()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1024.0;
}

double entries(const char *folder)
{
    return double(QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// Least-squares slope of value over the samples from fromMinute on, per hour.
double slopePerHour(const std::vector<Sample> &samples, double fromMinute, double Sample::*value)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample &s : samples) {
        if (s.minute < fromMinute)
            continue;
        n += 1;
        sx += s.minute;
        sy += s.*value;
        sxx += s.minute * s.minute;
        sxy += s.minute * (s.*value);
    }
    const double d = n * sxx - sx * sx;
    return n < 2 || d == 0 ? 0 : 60 * (n * sxy - sx * sy) / d;
}

class Soak
{
public:
    explicit Soak(Options options)
        : m_options(options)
    {
    }

    bool run()
    {
        auto bus = std::make_shared<boardsim::ResponderChain>();
        bus->add(1, boardsim::makeBoard(QStringLiteral("01:digital"), boardsim::Board::DefaultLatency));
        bus->add(2, boardsim::makeBoard(QStringLiteral("02:analog"), boardsim::Board::DefaultLatency));
        m_line.setResponder(bus);
        m_line.setBaud(0);
        // The simulator's record of the traffic would be the bench's memory, not the console's.
        m_line.setRecording(false);
        m_console.traceCapacity = m_options.traceBytes;
        if (!m_console.start(m_line, "Digital Monitor", "FirstAddr=01\r\nLastAddr=02\r\n"))
            return false;
        m_sequence = m_dir.filePath(QStringLiteral("loop.txt"));
        QFile file(m_sequence);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("\"1\" \"20\" \"L01[4]\" \"2\" \r\n"
                   "\"2\" \"20\" \";inputs;R5A[4]\" \"3\" \r\n"
                   "\"3\" \"20\" \"R5E[4]M55[4]\" \"1\" \r\n");
        file.close();
        if (m_options.fullTrends)
            fillTrends();

        m_start = Clock::now();
        m_lastPull = m_start;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [this] { sample(); });
        sampler.start(m_options.sampleEvery);
        sample();
        std::printf("minute    RSS kB  fds  threads   heap kB  kept kB  trace kB  trends kB  rest kB  (phases, pulls so far)\n");

        const auto end = m_start + std::chrono::minutes(m_options.minutes);
        for (int turn = 0; Clock::now() < end; ++turn) {
            switch (turn % 4) {
            case 0: digitalRun(); break;
            case 1: analogPoll(); break;
            case 2: sequenceLoop(); break;
            case 3: terminalTraffic(); break;
            }
            ++m_phases;
        }
        sampler.stop();
        sample();
        report();
        return true;
    }

private:
    // A day and more of readings a second before now into the analog trend (every tier
    // full), and into the digital timeline the most changes a bit keeps, for all 48 bits
    // (each ring full), then a gap: as if the monitors had run since yesterday.
    void fillTrends()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        TrendStore &analog = m_console.window->findChild<AnalogMonitor *>()->trend();
        const qint64 day = 27 * 3600;   // seconds; the coarsest tier keeps 25 hours
        for (qint64 second = day; second > 0; --second) {
            TrendStore::Readings readings;
            for (int channel = 0; channel < TrendStore::MaxChannels; ++channel)
                readings[size_t(channel)].value = float((second * 7 + channel * 131) % 1000) / 100.0f;
            analog.append(now - second * 1000, readings);
        }
        analog.markGap(now - 500);

        DigitalStore &digital = m_console.window->findChild<DigitalMonitor *>()->timeline();
        const qint64 changes = DigitalStore::MaxChangesPerBit + 16;
        for (qint64 i = 0; i < changes; ++i) {
            const qint64 t = now - 1000 - (changes - i) * 100;
            const quint8 value = i % 2 ? 0xFF : 0x00;
            for (int port = 0; port < DigitalStore::Ports; ++port) {
                digital.setPort(DigitalStore::Group::Inputs, port, value, t);
                digital.setPort(DigitalStore::Group::Outputs, port, value, t);
            }
        }
        digital.markGap(now - 500);
        std::printf("the trends filled before the run: %.0f kB of rows (of %.0f kB at most)\n",
                    double(analog.usedBytes() + digital.usedBytes()) / 1024.0,
                    double(analog.capacityBytes() + digital.capacityBytes()) / 1024.0);
    }

    // Runs the event loop for the given time, pulling the adapter once on the way when a
    // pull is due.
    void spend(std::chrono::milliseconds duration)
    {
        const auto until = Clock::now() + duration;
        if (Clock::now() - m_lastPull >= m_options.pullEvery && duration > 10s) {
            turnLoop(duration / 2 - 2500ms);
            m_line.dropDevice();
            turnLoop(5s);
            if (!m_line.restoreDevice())
                std::fprintf(stderr, "cannot restore the device: %s\n", qPrintable(m_line.errorString()));
            m_lastPull = Clock::now();
            ++m_pulls;
        }
        turnLoop(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
    }

    static void turnLoop(std::chrono::milliseconds duration)
    {
        if (duration <= 0ms)
            return;
        QEventLoop loop;
        QTimer::singleShot(duration, &loop, &QEventLoop::quit);
        loop.exec();
    }

    static bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit)
    {
        const auto until = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() >= until)
                return false;
            turnLoop(10ms);
        }
        return true;
    }

    void select(const QString &caption)
    {
        auto *tabs = m_console.find<QTabBar>("TabControl1");
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == caption)
                tabs->setCurrentIndex(i);
        }
        // A monitor's first tick after entry is a stop phase; the line is idle after it.
        QTimer *timer = m_console.window->currentWorkspace()->findChild<QTimer *>();
        waitFor([&] { return (!timer || !timer->isActive()) && m_console.window->mainPort().line().idle(); }, 5s);
    }

    void click(const char *button) { m_console.find<QPushButton>(button)->click(); }

    void digitalRun()
    {
        select(QStringLiteral("Digital Monitor"));
        m_console.find<QLineEdit>("LOCXX")->setText(QStringLiteral("01"));
        click("Button2");   // RUN
        spend(m_options.phase);
        if (m_console.find<QPushButton>("Button2")->text() == QLatin1String("STOP"))
            click("Button2");
    }

    void analogPoll()
    {
        select(QStringLiteral("Analog Monitor"));
        auto *boards = m_console.find<QListWidget>("AnaBoards");
        if (boards->count() < 2) {
            click("ANASCAN");
            waitFor([&] { return m_console.find<QLabel>("SB5")->text() == QLatin1String("READY") && boards->count() >= 2
                                 && m_console.window->mainPort().line().idle(); },
                    10s);
        }
        if (boards->count() >= 2) {
            boards->setCurrentRow(1);
            m_console.window->findChild<AnalogMonitor *>()->AnaBoardsClick();
        }
        click("ANARUN");
        spend(m_options.phase);
        if (m_console.find<QPushButton>("ANARUN")->text() == QLatin1String("STOP"))
            click("ANARUN");
    }

    void sequenceLoop()
    {
        select(QStringLiteral("Sequencer"));
        auto *sequencer = m_console.window->findChild<SequencerWorkspace *>();
        if (!m_sequenceLoaded)
            m_sequenceLoaded = sequencer->LoadSequenceFile(m_sequence);
        if (!sequencer->runner().isRunning())
            sequencer->SeqRunClick();
        spend(m_options.phase);
        if (sequencer->runner().isRunning())
            sequencer->PauseBtnClick();
    }

    // Lines of random length arrive at about 20 kB/s; a key is typed every 50 ms.
    void terminalTraffic()
    {
        select(QStringLiteral("Terminal Emulator"));
        auto *connect = m_console.find<QPushButton>("Connect");
        if (connect->text() == QLatin1String("Connect"))
            connect->click();
        waitFor([&] { return m_console.window->mainPort().portIsOpen(); }, 5s);
        auto *pane = m_console.find<TerminalPane>("RichEdit1");
        std::atomic<bool> stop{false};
        std::thread source([&] {
            std::mt19937 random(static_cast<unsigned>(m_phases));
            while (!stop) {
                QByteArray chunk;
                const int length = std::uniform_int_distribution<int>(1, 160)(random);
                for (int i = 0; i < length; ++i)
                    chunk += char('!' + std::uniform_int_distribution<int>(0, 93)(random));
                m_line.send(chunk + "\r\n");
                std::this_thread::sleep_for(std::chrono::milliseconds(length / 20 + 1));
            }
        });
        QTimer keys;
        QObject::connect(&keys, &QTimer::timeout, [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
            QCoreApplication::sendEvent(pane, &press);
        });
        keys.start(50ms);
        spend(m_options.phase);
        keys.stop();
        stop = true;
        source.join();
        if (connect->text() == QLatin1String("Disconnect"))
            connect->click();
    }

    void sample()
    {
        Sample s;
        s.minute = std::chrono::duration<double>(Clock::now() - m_start).count() / 60.0;
        s.rssKb = residentKb();
        s.fds = entries("/proc/self/fd");
        s.threads = entries("/proc/self/task");
        const struct mallinfo2 heap = mallinfo2();
        s.heapKb = double(heap.uordblks + heap.hblkhd) / 1024.0;
        s.heapFreeKb = double(heap.fordblks) / 1024.0;
        if (const TraceStore *trace = m_console.window->traceStore())
            s.traceKb = double(trace->memoryUsed()) / 1024.0;
        if (const auto *analog = m_console.window->findChild<AnalogMonitor *>())
            s.trendsKb += double(analog->trend().usedBytes()) / 1024.0;
        if (const auto *digital = m_console.window->findChild<DigitalMonitor *>())
            s.trendsKb += double(digital->timeline().usedBytes()) / 1024.0;
        s.outsideKb = s.rssKb - s.traceKb - s.trendsKb;
        m_samples.push_back(s);
        std::printf("%6.1f  %8.0f  %3.0f  %7.0f  %8.0f  %7.0f  %8.0f  %9.0f  %8.0f  (%d, %d)\n", s.minute, s.rssKb, s.fds,
                    s.threads, s.heapKb, s.heapFreeKb, s.traceKb, s.trendsKb, s.outsideKb, m_phases, m_pulls);
        std::fflush(stdout);
    }

    void report() const
    {
        const double warmUp = std::min(10.0, m_options.minutes / 2.0);
        const auto range = [&](double Sample::*value) {
            double low = 0, high = 0;
            bool first = true;
            for (const Sample &s : m_samples) {
                if (s.minute < warmUp)
                    continue;
                low = first ? s.*value : std::min(low, s.*value);
                high = first ? s.*value : std::max(high, s.*value);
                first = false;
            }
            return std::make_pair(low, high);
        };
        std::printf("%d phases (each workspace %d times), %d pulls of the adapter, %zu samples\n", m_phases,
                    m_phases / 4, m_pulls, m_samples.size());
        std::printf("after minute %.0f:\n", warmUp);
        struct Column
        {
            const char *label;   // padded as the lines have always been printed
            double Sample::*value;
            bool kilobytes;
        };
        const Column columns[] = {
            {"RSS     ", &Sample::rssKb, true},
            {"fds     ", &Sample::fds, false},
            {"threads ", &Sample::threads, false},
            {"heap in use ", &Sample::heapKb, true},
            {"freed, kept by the allocator ", &Sample::heapFreeKb, true},
            {"the line trace's ring ", &Sample::traceKb, true},
            {"the trends' rows ", &Sample::trendsKb, true},
            {"RSS less the trace and the trends ", &Sample::outsideKb, true},
        };
        for (const Column &column : columns) {
            const auto [low, high] = range(column.value);
            std::printf("  %s %.0f .. %.0f%s, slope %+.*f %s/h\n", column.label, low, high, column.kilobytes ? " kB" : "",
                        column.kilobytes ? 1 : 2, slopePerHour(m_samples, warmUp, column.value), column.kilobytes ? "kB" : "");
        }
    }

    Options m_options;
    boardsim::SimLine m_line;
    bench::Console m_console;
    QTemporaryDir m_dir;
    QString m_sequence;
    bool m_sequenceLoaded = false;
    Clock::time_point m_start;
    Clock::time_point m_lastPull;
    std::vector<Sample> m_samples;
    int m_phases = 0;
    int m_pulls = 0;
};

} // namespace

int main(int argc, char **argv)
{
    bench::useOffscreenByDefault();
    QApplication app(argc, argv);
    Options options;
    const auto usage = [] {
        std::fprintf(stderr, "usage: bench_soak [--minutes N] [--phase SECONDS] [--pull MINUTES] [--sample SECONDS] "
                             "[--trace-mb N] [--full-trends]\n");
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--full-trends")) {
            options.fullTrends = true;
            continue;
        }
        if (i + 1 >= argc)
            return usage();
        const int value = std::max(1, std::atoi(argv[++i]));
        if (!std::strcmp(argv[i - 1], "--minutes"))
            options.minutes = value;
        else if (!std::strcmp(argv[i - 1], "--phase"))
            options.phase = std::chrono::seconds(value);
        else if (!std::strcmp(argv[i - 1], "--pull"))
            options.pullEvery = std::chrono::minutes(value);
        else if (!std::strcmp(argv[i - 1], "--sample"))
            options.sampleEvery = std::chrono::seconds(value);
        else if (!std::strcmp(argv[i - 1], "--trace-mb"))
            options.traceBytes = qsizetype(value) * 1024 * 1024;
        else
            return usage();
    }
    std::printf("bench_soak: %d minutes, %lld s a phase, a pull every %lld s, a sample every %lld s, the trace's cap %s, "
                "the trends %s\n",
                options.minutes, qlonglong(options.phase.count()), qlonglong(options.pullEvery.count()),
                qlonglong(options.sampleEvery.count()),
                options.traceBytes ? qPrintable(QStringLiteral("%1 MB").arg(options.traceBytes >> 20)) : "64 MB",
                options.fullTrends ? "full from the start" : "empty at the start");
    Soak soak(options);
    return soak.run() ? 0 : 1;
}
