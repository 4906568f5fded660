// SPDX-License-Identifier: GPL-3.0-or-later
// iovantor-cli as a bench script starts it, against simulated lines:
//   1. the time from starting "iovantor-cli scan" to its first byte on the line (the
//      simulator's record), over a number of starts;
//   2. a 2,000-line firmware download at 115200 baud (the simulator pacing every byte) to a
//      loader that acknowledges each line as soon as its CR has come, alone and then four at
//      once on four lines, each by its own process: the time from the first byte of the first
//      line to the last acknowledgement, from the record of each line.
//
//   bench_cli [starts] [lines]      (default 20 starts, 2000 lines)

#include "boardsim/loaders.h"
#include "boardsim/simline.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Baud = 115200;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// count lines of Intel HEX: count - 1 data records of 16 bytes, then the end record.
QByteArray firmware(int count)
{
    QByteArray out;
    for (int i = 0; i < count - 1; ++i) {
        const int address = (i * 16) & 0xFFFF;
        QByteArray data;
        int sum = 16 + (address >> 8) + (address & 0xFF);
        for (int b = 0; b < 16; ++b) {
            const int value = (i + b * 31) & 0xFF;
            data += QByteArray::number(value, 16).rightJustified(2, '0');
            sum += value;
        }
        out += ":10" + QByteArray::number(address, 16).rightJustified(4, '0').toUpper() + "00" + data.toUpper()
            + QByteArray::number((0x100 - (sum & 0xFF)) & 0xFF, 16).rightJustified(2, '0').toUpper() + "\r\n";
    }
    return out + ":00000001FF\r\n";
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QProcess *start(const QString &program, const QStringList &args)
{
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(args);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    return process;
}

int finish(QProcess *process)
{
    const bool ended = process->waitForFinished(600000);
    const int status = ended && process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    delete process;
    return status;
}

// From the first byte of the first firmware line (":") to the last acknowledgement.
double downloadMs(const QList<boardsim::RecordedByte> &record)
{
    std::chrono::nanoseconds first{-1};
    std::chrono::nanoseconds last{0};
    for (const boardsim::RecordedByte &b : record) {
        if (first.count() < 0 && b.direction == boardsim::Direction::ToBoard && b.byte == ':')
            first = b.at;
        if (b.direction == boardsim::Direction::FromBoard && b.byte == 0x06)
            last = b.at;
    }
    return first.count() < 0 ? -1 : ms(last - first);
}

double loadAverage()
{
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int lineCount = argc > 2 ? std::max(2, std::atoi(argv[2])) : 2000;
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/iovantor-cli");
    QTemporaryDir dir;
    std::printf("load average at start: %.2f\n", loadAverage());

    // 1. Start to first byte.
    {
        boardsim::SimLine line;
        line.setBaud(0);
        const auto beforeOpen = Clock::now();
        if (!line.open(dir.filePath(QStringLiteral("SCAN")))) {
            std::printf("cannot open a simulated line: %s\n", qPrintable(line.errorString()));
            return 1;
        }
        const auto afterOpen = Clock::now();
        std::vector<double> latencies;
        writeFile(dir.filePath(QStringLiteral("none.INI")), "[Tester]\r\n");
        for (int i = 0; i < starts; ++i) {
            line.clearRecord();
            const auto launched = Clock::now();
            const int status = finish(start(cli, {QStringLiteral("scan"), QStringLiteral("--settings"),
                                                  dir.filePath(QStringLiteral("none.INI")), QStringLiteral("--port"),
                                                  line.linkPath(), QStringLiteral("--range"), QStringLiteral("00")}));
            const QList<boardsim::RecordedByte> record = line.recorded();
            if (status != 0 || record.isEmpty()) {
                std::printf("scan %d: exit status %d, %lld bytes\n", i + 1, status, static_cast<long long>(record.size()));
                return 1;
            }
            // The record counts from the line's open, which lies between beforeOpen and afterOpen.
            latencies.push_back(ms(beforeOpen + record.first().at - launched));
        }
        std::sort(latencies.begin(), latencies.end());
        std::printf("scan, start to first byte over %d starts: min %.1f ms, median %.1f ms, max %.1f ms "
                    "(each within %.2f ms, the time the line took to open); goal under 100 ms\n",
                    starts, latencies.front(), latencies.at(latencies.size() / 2), latencies.back(), ms(afterOpen - beforeOpen));
    }

    // 2. Downloads alone and four at once.
    const QString hex = dir.filePath(QStringLiteral("bench.hex"));
    writeFile(hex, firmware(lineCount));
    const double wire = [&] {
        const QByteArray bytes = firmware(lineCount);
        // Every line with its CR (the LF stays behind) and one 0x06 back for each.
        return double(bytes.size() - lineCount + lineCount) * 10.0 * 1000.0 / Baud;
    }();
    auto downloads = [&](int count) {
        std::vector<std::unique_ptr<boardsim::SimLine>> lines;
        std::vector<std::shared_ptr<boardsim::LoaderBoard>> loaders;
        QByteArray ports = "[Ports]\r\n";
        for (int i = 0; i < count; ++i) {
            lines.push_back(std::make_unique<boardsim::SimLine>());
            loaders.push_back(boardsim::makeLoader(QStringLiteral("11:loader")));
            lines.back()->setResponder(loaders.back());
            lines.back()->setBaud(Baud);
            if (!lines.back()->open(dir.filePath(QStringLiteral("BENCH%1").arg(i + 1))))
                std::exit(1);
            ports += QStringLiteral("COM%1=%2\r\n").arg(i + 1).arg(lines.back()->linkPath()).toLocal8Bit();
        }
        const QString ini = dir.filePath(QStringLiteral("benches.INI"));
        writeFile(ini, ports);
        const auto begun = Clock::now();
        std::vector<QProcess *> running;
        for (int i = 0; i < count; ++i)
            running.push_back(start(cli, {QStringLiteral("flash"), QStringLiteral("--settings"), ini, QStringLiteral("--port"),
                                          QStringLiteral("COM%1").arg(i + 1), QStringLiteral("--file"), hex}));
        std::vector<double> times;
        for (int i = 0; i < count; ++i) {
            const int status = finish(running.at(std::size_t(i)));
            if (status != 0 || loaders.at(std::size_t(i))->lines().size() != lineCount)
                std::printf("  download %d: exit status %d, %lld lines received\n", i + 1, status,
                            static_cast<long long>(loaders.at(std::size_t(i))->lines().size()));
            times.push_back(downloadMs(lines.at(std::size_t(i))->recorded()));
        }
        const double wall = ms(Clock::now() - begun);
        std::printf("%d at once: on the line", count);
        for (double t : times)
            std::printf(" %.1f ms", t);
        std::printf(" (wire %.1f ms); all %d processes ended after %.1f ms; load average %.2f\n", wire, count, wall,
                    loadAverage());
        return *std::max_element(times.begin(), times.end());
    };
    const double alone = downloads(1);
    const double together = downloads(4);
    std::printf("four at once against one alone: slowest %.1f ms / %.1f ms = %.3f; goal at most 1.10\n", together,
                alone, together / alone);
    return 0;
}
