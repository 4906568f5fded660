// SPDX-License-Identifier: GPL-3.0-or-later
// The longest stall of the user-interface event loop while a port connects to a network
// line whose host never answers: a loopback listener whose one-place backlog is already
// full, so the kernel drops every further connection attempt and the connect waits out the
// line's time limit. A 1 ms timer on this thread measures its own gaps meanwhile.
//   main     the main port: the open runs as a job on the line thread, as every open of
//            the main port does;
//   updater  the Flash Updater's programming port, opened by its engine as the hidden
//            OpenClose button opens it: the device opens on a pool thread and the threaded
//            port takes it up here.
//
//   bench_connectstall [runs] [main|updater|both]      (default 3 both)

#include "eventloopgaps.h"
#include "serial/deviceopener.h"
#include "serial/mainport.h"
#include "serial/portmap.h"
#include "serial/qtserialdriver.h"
#include "serial/tsiodevice.h"
#include "silenthost.h"
#include "updater/flashupdater.h"
#include "updater/threadedprogramminglink.h"
#include "workspace/operatorprompt.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The updater asks nothing of the operator while it opens its port.
class SilentPrompt : public OperatorPrompt
{
public:
    void showMessage(const QString &, const QString &) override {}
    Answer ask(const QString &, const QString &, bool) override { return Answer::No; }
};

void benchMainPort(const std::shared_ptr<PortMap> &map, int runs)
{
    MainPort port(std::make_unique<QtSerialDriver>(std::make_shared<const DeviceOpener>(map)));
    QString toolTip;
    QObject::connect(&port, &MainPort::connectionChanged, [&](const QString &, const QString &tip) { toolTip = tip; });
    LineOpenRequest request;
    request.portText = QStringLiteral("COM1");
    request.baudText = QStringLiteral("9600");
    request.specText = QStringLiteral("N-8-1");
    for (int run = 1; run <= runs; ++run) {
        bool done = false;
        QElapsedTimer clock;
        clock.start();
        port.open(request, [&](bool) { done = true; });
        const bench::Gaps gaps = bench::measureGaps([&] { return done; }, std::chrono::milliseconds(20000));
        std::printf("main port, run %d: the open gave up after %.0f ms (opened: %s)\n", run, double(clock.elapsed()),
                    port.portIsOpen() ? "yes" : "no");
        bench::printGaps("  while connecting", gaps);
    }
    std::printf("main port's tool tip: %s\n", qPrintable(toolTip));
}

void benchUpdater(const std::shared_ptr<PortMap> &map, int runs)
{
    SilentPrompt prompt;
    const TSIODeviceOpener devices = qtTSIODevices(std::make_shared<const DeviceOpener>(map));
    FlashUpdater updater([devices] { return std::make_unique<ThreadedProgrammingLink>(devices, [](const QString &) {}); },
                         prompt);
    updater.portText = QStringLiteral("COM1");
    QString connected;
    QObject::connect(&updater, &FlashUpdater::connectedText, [&](const QString &text) { connected = text; });
    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        // The click itself is part of what the window waits for.
        bench::Gaps gaps;
        const qint64 before = clock.nsecsElapsed();
        updater.OpenCloseClick();
        gaps.ms.push_back(double(clock.nsecsElapsed() - before) / 1e6);
        gaps.merge(bench::measureGaps([&] { return !updater.programmingPortOpening(); }, std::chrono::milliseconds(20000)));
        std::printf("updater, run %d: the open gave up after %.0f ms (open: %s); Connected: \"%s\"\n", run,
                    double(clock.elapsed()), updater.ProgrammingPortOpen ? "yes" : "no", qPrintable(connected));
        bench::printGaps("  while connecting", gaps);
        updater.CloseProgrammingPort();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const char *mode = argc > 2 ? argv[2] : "both";
    const bool wantMain = std::strcmp(mode, "main") == 0 || std::strcmp(mode, "both") == 0;
    const bool wantUpdater = std::strcmp(mode, "updater") == 0 || std::strcmp(mode, "both") == 0;
    if (!wantMain && !wantUpdater) {
        std::fprintf(stderr, "bench_connectstall [runs] [main|updater|both]\n");
        return 2;
    }
    SilentHost host;
    if (!host.open()) {
        std::fprintf(stderr, "bench_connectstall: no silent loopback listener\n");
        return 1;
    }
    auto map = std::make_shared<PortMap>();
    map->setEntries({{1, QStringLiteral("rfc2217://127.0.0.1:%1").arg(host.port())}});

    std::printf("bench_connectstall: COM1 is rfc2217://127.0.0.1:%u, which never answers\n", unsigned(host.port()));
    bench::printGaps("console idle", bench::measureGaps(std::chrono::milliseconds(1000)));
    if (wantMain)
        benchMainPort(map, runs);
    if (wantUpdater)
        benchUpdater(map, runs);
    return 0;
}
