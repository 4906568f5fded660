// SPDX-License-Identifier: GPL-3.0-or-later
//
// Odd operator input against the window: a firmware folder of 10,000 *.hex files of one
// time stamp (start-up with it remembered, and REFRESH), and a 5 MB key label (LOAD ALL
// KEYS of a file holding it, and repaints of the Function Keys grid showing it). Prints
// each operation's time and the event loop's longest stall around it. Goals: each under
// 0.5 s, the longest stall under 100 ms.

#include "app/mainwindow.h"
#include "eventloopgaps.h"
#include "startconsole.h"
#include "widgetfind.h"
#include "serial/fakeserialdriver.h"
#include "terminal/keygridview.h"
#include "updater/firmwarefolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// The action runs from the event loop 20 ms into a measured stretch of the given length;
// returns the action's own time, and the loop's gaps through the stretch in gaps.
double timedInLoop(const std::function<void()> &action, std::chrono::milliseconds length, bench::Gaps &gaps)
{
    double took = 0;
    QTimer::singleShot(20ms, [&] {
        QElapsedTimer clock;
        clock.start();
        action();
        took = msSince(clock);
    });
    gaps = bench::measureGaps(length);
    return took;
}

void report(const char *what, double ms, const bench::Gaps &gaps)
{
    std::printf("%-52s %8.1f ms   longest stall %7.1f ms\n", what, ms, gaps.longest());
}

std::unique_ptr<TForm1> start(const QString &ini, ScriptedPrompt **prompt, double *startup)
{
    std::unique_ptr<TForm1> window = startConsole(ini, std::make_unique<FakeSerialDriver>(), prompt, false);
    window->Timer1Timer();
    QElapsedTimer clock;
    clock.start();
    window->Timer1Timer();   // the second tick runs RetrieveSettings
    *startup = msSince(clock);
    return window;
}

void firmwareFolder(int files)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("firmware"));
    QDir().mkpath(folder);
    const QDateTime stamp(QDate(2006, 9, 23), QTime(22, 15));
    for (int i = 0; i < files; ++i) {
        QFile file(QDir(folder).filePath(QStringLiteral("board%1.hex").arg(i, 5, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(":00000001FF\r\n") < 0 || !file.flush()
            || !file.setFileTime(stamp, QFileDevice::FileModificationTime))
            qFatal("cannot write the firmware folder");
    }
    const QString ini = dir.filePath(QStringLiteral("iovantor.INI"));
    writeFile(ini, "[Tester]\r\nNagScreen=1\r\nStartProg=Flash Updater\r\nSTARTIN=" + QFile::encodeName(folder) + "\r\n");

    ScriptedPrompt *prompt = nullptr;
    double startup = 0;
    std::unique_ptr<TForm1> window = start(ini, &prompt, &startup);
    const auto *grid = find<QTableWidget>(window.get(), QStringLiteral("PrgFileList"));
    if (grid->rowCount() != files + 1 || grid->item(0, 0)->text() != QStringLiteral("board00000.hex")
        || grid->item(files - 1, 0)->text() != QStringLiteral("board%1.hex").arg(files - 1, 5, 10, QLatin1Char('0')))
        qFatal("the grid does not list the %d files in the folder's order: %d rows, first %s", files, grid->rowCount(), grid->item(0, 0) ? qPrintable(grid->item(0, 0)->text()) : "none");
    std::printf("firmware folder of %d *.hex files of one time stamp\n", files);
    std::printf("%-52s %8.1f ms\n", "start-up (RetrieveSettings, folder remembered)", startup);

    // Where REFRESH spends its time, step by step.
    QElapsedTimer clock;
    clock.start();
    const QStringList names = FirmwareFolder::hexFileNames(folder);
    const double listing = msSince(clock);
    clock.restart();
    const QList<FirmwareFolder::Row> rows = FirmwareFolder::stampedRows(folder, names);
    const double stamping = msSince(clock);
    clock.restart();
    const QList<FirmwareFolder::Row> sorted = FirmwareFolder::newestFirst(rows);
    const double sorting = msSince(clock);
    clock.restart();
    qsizetype characters = 0;
    for (const FirmwareFolder::Row &row : sorted)
        characters += FirmwareFolder::stampText(row.stamp).size();
    const double dating = msSince(clock);
    std::printf("  listing %.1f ms, opening and stamping %.1f ms, sorting %.1f ms, date texts %.1f ms (%lld characters)\n",
                listing, stamping, sorting, dating, static_cast<long long>(characters));

    auto *refresh = find<QPushButton>(window.get(), QStringLiteral("Button34"));
    for (int run = 1; run <= 3; ++run) {
        bench::Gaps gaps;
        const double took = timedInLoop([&] { refresh->click(); }, 400ms, gaps);
        report(qPrintable(QStringLiteral("REFRESH, run %1").arg(run)), took, gaps);
    }
    window->close();
}

void hugeLabel(qsizetype size)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("iovantor.INI"));
    writeFile(ini, "[Tester]\r\nNagScreen=1\r\nStartProg=Configure\r\n");
    const QByteArray label = "HUGE" + QByteArray(size - 4, 'x');
    const QString keys = dir.filePath(QStringLiteral("huge.txt"));
    writeFile(keys, "KELDAN_KEYS\r\n" + label + "\r\nL01~013\r\n" + label + "\r\n" + label + "\r\n");

    ScriptedPrompt *prompt = nullptr;
    double startup = 0;
    std::unique_ptr<TForm1> window = start(ini, &prompt, &startup);
    auto *grid = find<KeyGridView>(window.get(), QStringLiteral("FKeyGrid"));
    if (!grid->isVisible())
        qFatal("the Function Keys grid is not shown");
    bench::measureGaps(200ms);   // the window settles and paints once

    std::printf("\nkey file with a %.1f MB label (key 1), data (key 2) and label (key 2)\n", double(size) / 1048576.0);
    prompt->openFiles = {keys};
    bench::Gaps gaps;
    const double load = timedInLoop([&] { find<QPushButton>(window.get(), QStringLiteral("Button15"))->click(); }, 400ms, gaps);
    if (grid->model()->index(0, 1).data(Qt::EditRole).toString().size() != size)
        qFatal("the label was not loaded whole");
    report("LOAD ALL KEYS, then its paint", load, gaps);

    for (int run = 1; run <= 3; ++run) {
        const double took = timedInLoop([&] { grid->viewport()->repaint(); }, 200ms, gaps);
        report(qPrintable(QStringLiteral("repaint of the grid, run %1").arg(run)), took, gaps);
    }
    // The grid scrolled a row at a time and back: every step paints the rows again.
    const double scroll = timedInLoop(
        [&] {
            for (int r = 1; r <= 10; ++r) {
                grid->scrollRowToTop(r);
                grid->viewport()->repaint();
            }
            grid->scrollRowToTop(1);
            grid->viewport()->repaint();
        },
        300ms, gaps);
    report("scrolling down 10 rows and back, each painted", scroll, gaps);
    window->close();
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    firmwareFolder(files);
    hugeLabel(5 * 1024 * 1024);
    return 0;
}
