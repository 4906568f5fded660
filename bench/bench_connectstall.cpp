// SPDX-License-Identifier: GPL-3.0-or-later
// The longest stall of the user-interface event loop while the main port connects to a
// network line whose host never answers: a loopback listener whose one-place backlog is
// already full, so the kernel drops every further connection attempt and the connect waits
// out the line's time limit. The open runs as a job on the line thread, as every open of the
// main port does; a 1 ms timer on this thread measures its own gaps meanwhile.
//
//   bench_connectstall [runs]      (default 3)

#include "eventloopgaps.h"
#include "serial/deviceopener.h"
#include "serial/mainport.h"
#include "serial/portmap.h"
#include "serial/qtserialdriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listener that accepts nothing, its backlog filled by one connection of our own.
struct SilentHost
{
    int listener = -1;
    int filler = -1;
    quint16 port = 0;

    bool open()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(listener, 0) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        port = ntohs(address.sin_port);
        filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return filler >= 0 && ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~SilentHost()
    {
        if (filler >= 0)
            ::close(filler);
        if (listener >= 0)
            ::close(listener);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    SilentHost host;
    if (!host.open()) {
        std::fprintf(stderr, "bench_connectstall: no silent loopback listener\n");
        return 1;
    }
    auto map = std::make_shared<PortMap>();
    map->setEntries({{1, QStringLiteral("rfc2217://127.0.0.1:%1").arg(host.port)}});
    MainPort port(std::make_unique<QtSerialDriver>(std::make_shared<const DeviceOpener>(map)));
    QString toolTip;
    QObject::connect(&port, &MainPort::connectionChanged, [&](const QString &, const QString &tip) { toolTip = tip; });

    std::printf("bench_connectstall: the main port connects to 127.0.0.1:%u, which never answers\n", unsigned(host.port));
    bench::printGaps("console idle", bench::measureGaps(std::chrono::milliseconds(1000)));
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
        std::printf("run %d: the open gave up after %.0f ms (opened: %s)\n", run, double(clock.elapsed()),
                    port.portIsOpen() ? "yes" : "no");
        bench::printGaps("  while connecting", gaps);
    }
    std::printf("tool tip: %s\n", qPrintable(toolTip));
    return 0;
}
