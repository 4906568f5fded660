// SPDX-License-Identifier: GPL-3.0-or-later
// The owner's side of a network line: opening it, and the calls of the thread that owns it.
// The pump thread's code is in networkpump.cpp.
#include "serial/networkline.h"

#include "serial/networklinestate.h"
#include "serial/networkpump.h"
#include "serial/telnetcodec.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using telnet::TelnetCodec;
using Clock = std::chrono::steady_clock;

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString secondsText(std::chrono::milliseconds d)
{
    return QStringLiteral("%1 s").arg(double(d.count()) / 1000.0);
}

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return int(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60 * 60 * 1000));
}

// A write to a descriptor whose far end has gone must fail, not end the program.
void ignoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGPIPE, SIG_IGN);
    });
}

struct Endpoint
{
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
};

// A name lookup on a thread of its own, so open() keeps its time limit even when the name
// server does not answer; a lookup that outlives the wait finishes in the background.
struct Lookup
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int result = 0;
    std::vector<Endpoint> endpoints;
};

std::vector<Endpoint> collect(const addrinfo *list)
{
    std::vector<Endpoint> endpoints;
    for (const addrinfo *ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        Endpoint e;
        std::memcpy(&e.address, ai->ai_addr, ai->ai_addrlen);
        e.length = ai->ai_addrlen;
        e.family = ai->ai_family;
        endpoints.push_back(e);
    }
    return endpoints;
}

bool resolve(const NetworkAddress &address, Clock::time_point deadline, std::vector<Endpoint> &endpoints, QString &error)
{
    const QByteArray host = address.host.toUtf8();
    const QByteArray service = QByteArray::number(address.port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    addrinfo *list = nullptr;
    if (::getaddrinfo(host.constData(), service.constData(), &hints, &list) == 0) {
        endpoints = collect(list);
        ::freeaddrinfo(list);
        return true;
    }

    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host, service] {
        addrinfo nameHints{};
        nameHints.ai_family = AF_UNSPEC;
        nameHints.ai_socktype = SOCK_STREAM;
        nameHints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
        addrinfo *found = nullptr;
        const int result = ::getaddrinfo(host.constData(), service.constData(), &nameHints, &found);
        std::vector<Endpoint> collected = result == 0 ? collect(found) : std::vector<Endpoint>();
        if (found)
            ::freeaddrinfo(found);
        std::lock_guard lock(lookup->mutex);
        lookup->result = result;
        lookup->endpoints = std::move(collected);
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();

    std::unique_lock lock(lookup->mutex);
    if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) {
        error = QStringLiteral("cannot find host %1: no answer from the name server").arg(address.host);
        return false;
    }
    if (lookup->result != 0 || lookup->endpoints.empty()) {
        error = QStringLiteral("cannot find host %1: %2").arg(address.host, QString::fromLocal8Bit(::gai_strerror(lookup->result)));
        return false;
    }
    endpoints = lookup->endpoints;
    return true;
}

// A non-blocking connect to each address in turn, all within the deadline. The connected
// socket, or -1 with error.
int connectWithin(const std::vector<Endpoint> &endpoints, const NetworkAddress &address, Clock::time_point deadline,
                  std::chrono::milliseconds timeout, QString &error)
{
    for (const Endpoint &e : endpoints) {
        const int fd = ::socket(e.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = QStringLiteral("cannot reach %1: %2").arg(address.hostPort(), systemText(errno));
            continue;
        }
        int result = ::connect(fd, reinterpret_cast<const sockaddr *>(&e.address), e.length);
        if (result < 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int ready = 0;
            do {
                ready = ::poll(&p, 1, remainingMs(deadline));
            } while (ready < 0 && errno == EINTR);
            if (ready == 0) {
                ::close(fd);
                error = QStringLiteral("no answer from %1 within %2").arg(address.hostPort(), secondsText(timeout));
                return -1;   // the time is used up: no other address can be tried
            }
            int soError = 0;
            socklen_t length = sizeof soError;
            if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) < 0)
                soError = errno;
            errno = soError;
            result = soError == 0 ? 0 : -1;
        }
        if (result == 0)
            return fd;
        const int failure = errno;
        ::close(fd);
        error = failure == ECONNREFUSED
                    ? QStringLiteral("connection refused by %1").arg(address.hostPort())
                    : QStringLiteral("cannot reach %1: %2").arg(address.hostPort(), systemText(failure));
        if (Clock::now() >= deadline)
            break;
    }
    if (error.isEmpty())
        error = QStringLiteral("cannot find host %1").arg(address.host);
    return -1;
}

} // namespace

std::unique_ptr<NetworkLine> NetworkLine::open(const NetworkAddress &address, std::chrono::milliseconds connectTimeout,
                                               QString &error, OpenError *kind)
{
    error.clear();
    const auto fail = [kind](OpenError why) -> std::unique_ptr<NetworkLine> {
        if (kind)
            *kind = why;
        return nullptr;
    };
    if (kind)
        *kind = OpenError::None;
    if (!address.isValid()) {
        error = address.error;
        return fail(OpenError::NoSuchDevice);
    }
    ignoreBrokenPipes();
    const auto deadline = Clock::now() + connectTimeout;
    std::vector<Endpoint> endpoints;
    if (!resolve(address, deadline, endpoints, error))
        return fail(OpenError::NoSuchDevice);
    const int connection = connectWithin(endpoints, address, deadline, connectTimeout, error);
    if (connection < 0)
        return fail(OpenError::NoSuchDevice);
    // Board commands are a few bytes each and wait for their answer: none may sit in
    // Nagle's buffer.
    const int on = 1;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A far end that vanishes without closing (a cable pulled at the cabinet, a laptop's
    // network gone) must become a lost line in seconds, as a pulled adapter does, not after
    // TCP's quarter of an hour: data unacknowledged for DeadPeerTime ends the connection,
    // and an idle one is probed.
    ::setsockopt(connection, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#ifdef TCP_USER_TIMEOUT
    const unsigned int userTimeout = unsigned(DeadPeerTime.count());
    ::setsockopt(connection, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
#endif
#ifdef TCP_KEEPIDLE
    const int idle = 5, interval = 2, probes = 3;
    ::setsockopt(connection, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(connection, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(connection, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
#endif

    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) < 0) {
        error = QStringLiteral("cannot open a line to %1: %2").arg(address.hostPort(), systemText(errno));
        ::close(connection);
        return fail(OpenError::Other);
    }
    std::unique_ptr<NetworkLine> line(new NetworkLine(address, connection, pair[0], pair[1]));
    NetworkLineState &state = *line->m_state;
    {
        std::unique_lock lock(state.mutex);
        if (state.telnet) {
            state.changed.wait_for(lock, NegotiationWait, [&] {
                return state.comPort != NetworkLineState::ComPort::Waiting || state.lost;
            });
        }
        state.changed.wait_for(lock, TurnAwayWait, [&] { return state.lost; });
    }
    if (line->lost()) {
        // What it said before it closed is its reason, not data of the line.
        // The pump hands it over before the hang-up: read up to the end of it.
        QByteArray said;
        char buffer[512];
        while (said.size() < 512) {
            pollfd p{line->m_outer, POLLIN, 0};
            if (::poll(&p, 1, int(TurnAwayWait.count())) <= 0)
                break;
            const ssize_t got = ::recv(line->m_outer, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0)
                break;
            said.append(buffer, qsizetype(got));
        }
        const QString text = QString::fromUtf8(said).simplified();
        error = text.isEmpty() ? QStringLiteral("%1 turned the connection away").arg(address.hostPort())
                               : QStringLiteral("%1 turned the connection away: %2").arg(address.hostPort(), text);
        // Its one session taken is the usual reason, said or not ("Port already in use");
        // any other text is about its device ("Device open failure: ...").
        const bool held = text.isEmpty() || text.contains(QLatin1String("in use"), Qt::CaseInsensitive);
        return fail(held ? OpenError::Busy : OpenError::NoSuchDevice);
    }
    if (state.telnet)
        line->purge();
    return line;
}

NetworkLine::NetworkLine(const NetworkAddress &address, int connection, int outer, int inner)
    : m_address(address), m_outer(outer), m_inner(inner),
      m_state(std::make_shared<NetworkLineState>(address.kind == NetworkAddress::Kind::Rfc2217, address.hostPort()))
{
    m_pump = std::thread([connection, inner, state = m_state] {
        NetworkPump pump(connection, inner, state);
        pump.run();
    });
}

NetworkLine::~NetworkLine()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.wake();
    m_pump.join();
    ::close(m_outer);
    ::close(m_inner);
}

int NetworkLine::descriptor() const
{
    return m_outer;
}

ssize_t NetworkLine::write(const char *data, size_t size)
{
    if (size > 0 && sendDirectly(data, size))
        return ssize_t(size);
    return ::write(m_outer, data, size);
}

bool NetworkLine::sendDirectly(const char *data, size_t size)
{
    NetworkLineState &state = *m_state;
    std::unique_lock lock(state.mutex);
    // Until Com Port Control is settled the pump decides what goes first.
    const bool negotiating = state.telnet && state.comPort == NetworkLineState::ComPort::Waiting;
    if (state.connection < 0 || state.stopping || state.suspended || negotiating || !state.outgoing.isEmpty()
        || !state.commands.empty())
        return false;
    int waiting = 0;
    if (::ioctl(m_inner, FIONREAD, &waiting) < 0 || waiting > 0)
        return false;   // written before: it goes first, through the pump
    const QByteArrayView raw(data, qsizetype(size));
    const QByteArray escaped = state.telnet ? TelnetCodec::escape(raw) : QByteArray();
    const QByteArrayView bytes = state.telnet ? QByteArrayView(escaped) : raw;
    const ssize_t sent = ::send(state.connection, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    // A full socket or a failing connection: the pair takes the bytes as before, and the
    // pump sends them or finds the failure itself.
    if (sent <= 0)
        return false;
    state.takenFromOwner += quint64(size);
    if (sent == bytes.size())
        return true;
    // What the socket did not take goes first in the pump's next turn.
    state.outgoing = bytes.sliced(qsizetype(sent)).toByteArray();
    lock.unlock();
    state.wake.wake();
    return true;
}

void NetworkLine::queueCommand(const QByteArray &command)
{
    // What waits in the pair now was written before this command: it goes out first. The
    // pump counts what it takes under the same lock, so the two counts agree.
    int waiting = 0;
    if (::ioctl(m_inner, FIONREAD, &waiting) < 0)
        waiting = 0;
    m_state->commands.push_back({m_state->takenFromOwner + quint64(std::max(waiting, 0)), command});
}

void NetworkLine::queueSetting(NetworkSetting setting, const QByteArray &command, quint32 expected)
{
    if (!m_state->telnet)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->lost)
            return;
        queueCommand(command);
        m_state->expect(setting, expected, Clock::now());
    }
    m_state->wake.wake();
}

void NetworkLine::setBaudRate(qint32 baud)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->requested.baudRate = baud;
    }
    queueSetting(NetworkSetting::BaudRate, TelnetCodec::setBaudRate(quint32(baud)), quint32(baud));
}

void NetworkLine::setDataBits(int bits)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->requested.dataBits = bits;
    }
    queueSetting(NetworkSetting::DataBits, TelnetCodec::setDataSize(bits), quint32(bits));
}

void NetworkLine::setParity(Parity parity)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->requested.parity = parity;
    }
    queueSetting(NetworkSetting::Parity, TelnetCodec::setParity(parity), TelnetCodec::parityValue(parity));
}

void NetworkLine::setStopBits(int bits)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->requested.stopBits = bits;
    }
    queueSetting(NetworkSetting::StopBits, TelnetCodec::setStopSize(bits), TelnetCodec::stopSizeValue(bits));
}

void NetworkLine::setFlow(FlowMode flow)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->requested.flow = flow;
    }
    queueSetting(NetworkSetting::Flow, TelnetCodec::setFlow(flow), TelnetCodec::flowValue(flow));
}

void NetworkLine::setDtr(bool on)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->dtr = on;
    }
    const quint8 value = on ? telnet::control::DtrOn : telnet::control::DtrOff;
    queueSetting(NetworkSetting::Dtr, TelnetCodec::setControl(value), value);
}

void NetworkLine::setRts(bool on)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->rts = on;
    }
    const quint8 value = on ? telnet::control::RtsOn : telnet::control::RtsOff;
    queueSetting(NetworkSetting::Rts, TelnetCodec::setControl(value), value);
}

void NetworkLine::purge()
{
    quint64 asked = 0;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->lost)
            return;
        if (m_state->telnet)
            queueCommand(TelnetCodec::purgeData(telnet::PurgeBoth));
        asked = ++m_state->purgesAsked;
    }
    m_state->wake.wake();
    {
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait_for(lock, PurgeWait, [&] { return m_state->purgesDone >= asked || m_state->lost; });
    }
    // The pump has dropped what it held for us; what it had already passed on waits here.
    char buffer[4096];
    while (::recv(m_outer, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

LineConfig NetworkLine::requestedConfig() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requested;
}

QStringList NetworkLine::unconfirmedSettings() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->unconfirmed(Clock::now(), ConfirmationWait);
}

bool NetworkLine::waitForConfirmations(std::chrono::milliseconds timeout) const
{
    const auto deadline = Clock::now() + timeout;
    std::unique_lock lock(m_state->mutex);
    for (;;) {
        const auto now = Clock::now();
        const auto last = m_state->lastExpiry(now, ConfirmationWait);
        if (last == Clock::time_point::min())
            return true;
        if (now >= deadline)
            return false;
        // Woken by every acknowledgement, and at the latest when the last wait runs out.
        m_state->changed.wait_until(lock, std::min(deadline, last));
    }
}

bool NetworkLine::lost() const
{
    return m_state->lostFlag.load();
}

QString NetworkLine::lossReason() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lossReason;
}

QString NetworkLine::location() const
{
    return m_address.url();
}

const NetworkAddress &NetworkLine::address() const
{
    return m_address;
}
