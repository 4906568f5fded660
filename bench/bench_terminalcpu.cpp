// SPDX-License-Identifier: GPL-3.0-or-later
//
// What the terminal costs in CPU per megabyte received, and what the console costs while
// nothing happens. The console runs offscreen (Qt draws in the process), connected in the
// Terminal Emulator on a pseudo-terminal of the bench's own, plain display with
// "RX CR = CRLF", local echo off, the log running. A source thread writes random printable
// lines of 1 to 120 characters, each ended by CR LF, every 2 ms at the given byte rate.
//
//   bench_terminalcpu [seconds]            each rate for that long (default 30 s): 11,520,
//                                          92,160 and 500,000 bytes/s; then the longest
//                                          event-loop stall at 500,000 bytes/s (10 s)
//   bench_terminalcpu --rate R [seconds]   one rate only
//   bench_terminalcpu --digital [seconds]  the Digital Monitor on a simulated board at 9600
//                                          baud: idle with the port closed, then RUN, then
//                                          the floor (below)
//
// The floor: the RUN's exchanges as recorded, replayed by one thread with nothing but
// poll, read and write on a simulated line of its own, each tick started when the RUN
// started it and each reply read as it arrives, with the RUN's time-out per byte. It is
// what any program pays on this machine for these bytes at this pace, measured under the
// same load as the RUN just before it, so the two figures compare on a busy host too.
//
// CPU is measured per thread from the kernel's run-time accounting (schedstat), not wall
// time, so a loaded machine changes the figures little. "All" is every thread of the
// console (the user-interface thread and Qt's threads, the line thread among them); the
// bench's own source thread and the board simulator's thread are left out. The CPU phases
// run a plain event loop: the 1 ms timer that measures stalls would cost more than an idle
// console and runs in its own phase.

#include "benchconsole.h"
#include "hoststeal.h"

#include "boardsim/boards.h"
#include "terminal/terminalpane.h"
#include "terminal/terminalworkspace.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QListWidget>
#include <QPushButton>

#include <atomic>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

std::string readLine(const std::string &path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Nanoseconds each thread of this process has run, by thread id, with its name.
struct ThreadTimes
{
    struct Thread
    {
        std::string name;
        double ns = 0;
    };
    std::map<long, Thread> threads;

    static ThreadTimes now()
    {
        ThreadTimes t;
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const std::string dir = "/proc/self/task/" + tid.toStdString();
            const std::string stat = readLine(dir + "/schedstat");
            if (stat.empty())
                continue;
            t.threads[tid.toLong()] = {readLine(dir + "/comm"), std::stod(stat.substr(0, stat.find(' ')))};
        }
        return t;
    }
};

// The CPU of one phase, split as the table splits it.
struct Cpu
{
    double uiMs = 0;
    double lineMs = 0;
    double allMs = 0;   // every thread of the console
    double wallS = 0;
};

// Threads that a std::thread started (the source, the simulator) keep the process's name;
// Qt names its own.
Cpu difference(const ThreadTimes &before, const ThreadTimes &after, double wallS)
{
    Cpu cpu;
    cpu.wallS = wallS;
    const std::string processName = readLine("/proc/self/comm");
    for (const auto &[tid, thread] : after.threads) {
        const auto was = before.threads.find(tid);
        const double ms = (thread.ns - (was == before.threads.end() ? 0 : was->second.ns)) / 1e6;
        const bool main = tid == long(getpid());
        if (main)
            cpu.uiMs += ms;
        else if (thread.name == "line")
            cpu.lineMs += ms;
        else if (thread.name == processName || thread.name == "source")
            continue;
        cpu.allMs += ms;
    }
    return cpu;
}

void runFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until done() holds, looking every 50 ms.
bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end)
        runFor(50ms);
    return done();
}

Cpu idleCost(std::chrono::milliseconds duration)
{
    const ThreadTimes before = ThreadTimes::now();
    const auto start = Clock::now();
    runFor(duration);
    return difference(before, ThreadTimes::now(), std::chrono::duration<double>(Clock::now() - start).count());
}

void printIdle(const char *what, const Cpu &cpu)
{
    std::printf("%s, %.0f s: %.3f %% of a core (user-interface thread %.3f %%, line thread %.3f %%)\n", what, cpu.wallS,
                cpu.allMs / 10 / cpu.wallS, cpu.uiMs / 10 / cpu.wallS, cpu.lineMs / 10 / cpu.wallS);
}

double loadAverage()
{
    double one = 0;
    std::ifstream("/proc/loadavg") >> one;
    return one;
}

// The far side of the terminal's line: a pseudo-terminal in raw mode, its device linked
// where the settings file's COM1 points.
class Pty
{
public:
    bool open(const QString &link)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return false;
        const char *name = ::ptsname(m_master);
        if (!name)
            return false;
        // Raw before the console opens it: a cooked pty would turn CR into LF.
        m_slave = ::open(name, O_RDWR | O_NOCTTY);
        termios t{};
        if (m_slave < 0 || ::tcgetattr(m_slave, &t) != 0)
            return false;
        ::cfmakeraw(&t);
        if (::tcsetattr(m_slave, TCSANOW, &t) != 0)
            return false;
        return ::symlink(name, QFile::encodeName(link).constData()) == 0;
    }
    ~Pty()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    bool write(const QByteArray &bytes) const
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const auto n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

private:
    int m_master = -1;
    int m_slave = -1;
};

// Lines of 1 to 120 printable characters, each ended by CR LF.
class Stream
{
public:
    QByteArray next(qsizetype size)
    {
        while (m_ahead.size() < size) {
            const int length = std::uniform_int_distribution<int>(1, 120)(m_random);
            for (int i = 0; i < length; ++i)
                m_ahead += char(std::uniform_int_distribution<int>(0x20, 0x7E)(m_random));
            m_ahead += "\r\n";
        }
        const QByteArray out = m_ahead.left(size);
        m_ahead.remove(0, size);
        return out;
    }

private:
    std::mt19937 m_random{21};
    QByteArray m_ahead;
};

// The log of plain display with CRLF: CR and LF each a line break, written CR LF.
QByteArray expectedLog(const QByteArray &sent)
{
    QByteArray log;
    log.reserve(sent.size() * 2);
    for (char c : sent) {
        if (c == '\r' || c == '\n')
            log += "\r\n";
        else
            log += c;
    }
    return log;
}

class TerminalBench
{
public:
    bool start()
    {
        const QString link = m_dir.filePath(QStringLiteral("COM1"));
        if (!m_pty.open(link)) {
            std::fprintf(stderr, "cannot open a pseudo-terminal\n");
            return false;
        }
        const QString ini = m_dir.filePath(QStringLiteral("bench.INI"));
        QFile file(ini);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("[Ports]\r\nCOM1=" + link.toLocal8Bit() +
                   "\r\n[Tester]\r\nNagScreen=1\r\nStartProg=Terminal Emulator\r\nCRLF=1\r\nLocalEchoCheck=0\r\n");
        file.close();
        m_window = startConsole(ini);
        m_pane = find<TerminalPane>(m_window.get(), QStringLiteral("RichEdit1"));
        m_log = m_dir.filePath(QStringLiteral("stream.log"));
        static_cast<ScriptedPrompt *>(&m_window->prompt())->saveFiles << m_log;
        runFor(1s);
        printIdle("terminal shown, port closed", idleCost(10s));
        find<QPushButton>(m_window.get(), QStringLiteral("LogStartStop"))->click();
        find<QPushButton>(m_window.get(), QStringLiteral("Connect"))->click();
        runUntil([&] { return m_window->mainPort().portIsOpen(); }, 5s);
        runFor(1s);
        return m_window->findChild<TerminalWorkspace *>()->logActive() && m_window->mainPort().portIsOpen();
    }

    // Streams at rate bytes/s for duration; returns false when anything went missing.
    bool stream(double rate, std::chrono::milliseconds duration, bool measureStall)
    {
        const qint64 shownBefore = m_pane->insertedCharacters();
        qint64 sent = 0;
        std::atomic<bool> done{false};
        const ThreadTimes before = ThreadTimes::now();
        const auto start = Clock::now();
        std::thread source([&] {
            pthread_setname_np(pthread_self(), "source");
            const auto begin = Clock::now();
            for (auto t = begin; t - begin < duration; t += 2ms) {
                std::this_thread::sleep_until(t);
                const auto due = qint64(rate * std::chrono::duration<double>(t - begin + 2ms).count());
                const QByteArray chunk = m_stream.next(due - sent);
                sent += chunk.size();
                m_pty.write(chunk);
                m_expectedLog.addData(expectedLog(chunk));
            }
            done = true;
        });
        bench::Gaps gaps;
        if (measureStall)
            gaps = bench::measureGaps([&] { return done.load(); }, duration + 5s);
        else
            runUntil([&] { return done.load(); }, duration + 5s);
        source.join();
        const bool caughtUp = runUntil([&] { return m_pane->insertedCharacters() - shownBefore >= sent; }, 30s);
        const Cpu cpu = difference(before, ThreadTimes::now(), std::chrono::duration<double>(Clock::now() - start).count());
        const qint64 shown = m_pane->insertedCharacters() - shownBefore;
        const double mb = double(sent) / 1e6;
        std::printf("%.0f bytes/s for %.0f s (load average %.2f): sent %lld, shown %lld (%s)\n", rate,
                    std::chrono::duration<double>(duration).count(), loadAverage(), qlonglong(sent), qlonglong(shown),
                    shown == sent && caughtUp ? "all" : "MISSING");
        if (measureStall) {
            bench::printGaps("  event loop", gaps);
        } else {
            std::printf("  CPU ms per MB: user-interface thread %.0f, line thread %.0f, all %.0f (%.1f %% of a core)\n",
                        cpu.uiMs / mb, cpu.lineMs / mb, cpu.allMs / mb, cpu.allMs / 10 / cpu.wallS);
        }
        return shown == sent;
    }

    bool checkLog()
    {
        find<QPushButton>(m_window.get(), QStringLiteral("LogStartStop"))->click();   // closes the file
        QFile file(m_log);
        file.open(QIODevice::ReadOnly);
        const QByteArray log = file.readAll();
        const bool exact = QCryptographicHash::hash(log, QCryptographicHash::Sha256) == m_expectedLog.result();
        std::printf("log: %lld bytes, %s\n", qlonglong(log.size()),
                    exact ? "exactly the received stream as shown" : "DIFFERS from the received stream");
        return exact;
    }

private:
    QTemporaryDir m_dir;
    Pty m_pty;
    std::unique_ptr<TForm1> m_window;
    TerminalPane *m_pane = nullptr;
    QString m_log;
    Stream m_stream;
    QCryptographicHash m_expectedLog{QCryptographicHash::Sha256};
};

// One request and the reply that followed it, at its time in the recording.
struct Exchange
{
    std::chrono::nanoseconds at{0};
    QByteArray request;
    QByteArray reply;
};

std::vector<Exchange> exchangesOf(const QList<boardsim::RecordedByte> &record)
{
    std::vector<Exchange> exchanges;
    for (const boardsim::RecordedByte &b : record) {
        if (b.direction == boardsim::Direction::ToBoard) {
            if (exchanges.empty() || !exchanges.back().reply.isEmpty())
                exchanges.push_back({b.at, {}, {}});
            exchanges.back().request += b.byte;
        } else if (!exchanges.empty()) {
            exchanges.back().reply += b.byte;
        }
    }
    return exchanges;
}

// Replays the exchanges on a new simulated line by plain system calls; returns the CPU
// the replaying thread used, in ms, and how many replies came whole.
std::pair<double, qsizetype> replayFloor(const std::vector<Exchange> &exchanges,
                                         const std::shared_ptr<boardsim::Responder> &bus, std::chrono::milliseconds perByte)
{
    boardsim::SimLine line;
    line.setBaud(9600);
    line.setResponder(bus);
    if (exchanges.empty() || !line.open())
        return {0, 0};
    const int fd = ::open(QFile::encodeName(line.devicePath()).constData(), O_RDWR | O_NOCTTY);
    termios t{};
    if (fd < 0 || ::tcgetattr(fd, &t) != 0)
        return {0, 0};
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B9600);
    ::tcsetattr(fd, TCSANOW, &t);
    double ms = 0;
    qsizetype whole = 0;
    std::thread floor([&] {
        pthread_setname_np(pthread_self(), "floor");
        const auto ranNs = [] { return std::stod(readLine("/proc/thread-self/schedstat")); };
        const double before = ranNs();
        const auto start = Clock::now() - exchanges.front().at;
        char buffer[256];
        for (const Exchange &e : exchanges) {
            // A tick's first request waits for its time; the others follow their replies at
            // once, as the RUN sent them (a wait of a few microseconds would be a wake more).
            if (start + e.at - Clock::now() > 2ms)
                std::this_thread::sleep_until(start + e.at);
            if (::write(fd, e.request.constData(), size_t(e.request.size())) != e.request.size())
                break;
            qsizetype got = 0;
            while (got < e.reply.size()) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, int(perByte.count())) <= 0)
                    break;
                const auto n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                got += n;
            }
            whole += got == e.reply.size() ? 1 : 0;
        }
        ms = (ranNs() - before) / 1e6;
    });
    floor.join();
    ::close(fd);
    return {ms, whole};
}

int digital(std::chrono::milliseconds duration)
{
    boardsim::SimLine line;
    line.setBaud(9600);
    auto bus = std::make_shared<boardsim::ResponderChain>();
    bus->add(0x01, std::make_shared<boardsim::DigitalBoard>(0x01, boardsim::Board::DefaultLatency));
    line.setResponder(bus);
    bench::Console console;
    if (!console.start(line, "Digital Monitor", "FirstAddr=01\r\nLastAddr=01\r\n"))
        return 1;
    runFor(1s);
    printIdle("Digital Monitor shown, port closed, nothing running", idleCost(duration));

    console.find<QPushButton>("Button1")->click();
    auto *timer = console.find<QTimer>("VantorTimer");
    if (!runUntil([&] { return console.find<QListWidget>("Boards")->count() == 1 && !timer->isActive(); }, 10s)) {
        std::fprintf(stderr, "the scan found no board\n");
        return 1;
    }
    console.find<QPushButton>("Button2")->click();
    runFor(2s);
    line.clearRecord();
    const bench::HostSteal steal;
    const Cpu cpu = idleCost(duration);
    const double stolen = steal.percent();
    const QByteArray sent = line.received();
    const QList<boardsim::RecordedByte> record = line.recorded();
    console.find<QPushButton>("Button2")->click();
    runUntil([&] { return console.window->mainPort().line().idle() && !timer->isActive(); }, 5s);
    const auto ticks = sent.count('L');
    std::printf("Digital Monitor RUN, %.0f s (load average %.2f): %lld ticks, %lld bytes sent: %.3f %% of a core "
                "(user-interface thread %.3f %%, line thread %.3f %%); the host took %.1f %% of the processors (steal)\n",
                cpu.wallS, loadAverage(), qlonglong(ticks), qlonglong(sent.size()), cpu.allMs / 10 / cpu.wallS,
                cpu.uiMs / 10 / cpu.wallS, cpu.lineMs / 10 / cpu.wallS, stolen);

    const std::vector<Exchange> exchanges = exchangesOf(record);
    const bench::HostSteal floorSteal;
    const auto floorStart = Clock::now();
    const auto [floorMs, whole] = replayFloor(exchanges, bus, 105ms);
    const double floorS = std::chrono::duration<double>(Clock::now() - floorStart).count();
    std::printf("the floor, the same %zu exchanges by plain system calls, %.0f s: %.3f %% of a core "
                "(%lld replies whole); the host took %.1f %% (steal)\n",
                exchanges.size(), floorS, floorMs / 10 / floorS, qlonglong(whole), floorSteal.percent());
    return ticks > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    bench::useOffscreenByDefault();
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"--digital")
        return digital(std::chrono::milliseconds(qint64(1000 * (args.size() > 1 ? args[1].toDouble() : 30))));
    QList<double> rates{11520, 92160, 500000};
    if (args.value(0) == u"--rate") {
        rates = {args.value(1).toDouble()};
        args = args.mid(2);
    }
    const auto duration = std::chrono::milliseconds(qint64(1000 * (args.isEmpty() ? 30 : args[0].toDouble())));
    TerminalBench bench;
    if (!bench.start()) {
        std::fprintf(stderr, "the terminal did not connect\n");
        return 1;
    }
    printIdle("terminal connected, line silent", idleCost(20s));
    bool all = true;
    for (double rate : rates)
        all = bench.stream(rate, duration, false) && all;
    if (rates.contains(500000))
        all = bench.stream(500000, 10s, true) && all;
    all = bench.checkLog() && all;
    return all ? 0 : 1;
}
