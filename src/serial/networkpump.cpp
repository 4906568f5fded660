// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/networkpump.h"

#include "serial/networkline.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using telnet::ComPortCommand;
using telnet::TelnetCodec;

namespace {

constexpr qsizetype ChunkSize = 16 * 1024;

bool retry(int error)
{
    return error == EINTR || error == EAGAIN || error == EWOULDBLOCK;
}

} // namespace

NetworkPump::NetworkPump(int connection, int inner, std::shared_ptr<NetworkLineState> state)
    : m_connection(connection), m_inner(inner), m_state(std::move(state))
{
    std::lock_guard lock(m_state->mutex);
    m_state->connection = m_connection;
    if (m_state->telnet)
        m_state->outgoing = m_codec.greeting(true);
}

NetworkPump::~NetworkPump()
{
    std::lock_guard lock(m_state->mutex);
    if (m_connection >= 0)
        ::close(m_connection);
    m_state->connection = -1;
}

void NetworkPump::run()
{
    for (;;) {
        if (!takeOwnerRequests()) {
            flushBeforeClosing();
            return;
        }
        hangUpWhenDelivered();

        // What the owner just wrote goes out in this turn, not after one more poll: the far
        // end's next answer waits on it. A full socket leaves the rest for POLLOUT.
        if (m_connection >= 0) {
            sendToNetwork();
            if (m_connection < 0)
                continue;   // lost: the owner's hang-up is given at the top
        }

        const bool connected = m_connection >= 0;
        const bool innerOpen = !m_hungUp && !m_innerClosed;
        qsizetype waitingToGo = 0;
        bool suspended = false;
        {
            std::lock_guard lock(m_state->mutex);
            waitingToGo = m_state->outgoing.size();
            suspended = m_state->suspended;
        }
        short networkEvents = 0;
        if (connected && m_toOwner.size() < BufferCap)
            networkEvents |= POLLIN;
        if (connected && waitingToGo > 0)
            networkEvents |= POLLOUT;
        short innerEvents = 0;
        // Once the connection is gone, what the owner writes is taken and dropped, so its
        // writer never waits on a full pair before it sees the hang-up.
        if (!connected || (!suspended && waitingToGo < BufferCap))
            innerEvents |= POLLIN;
        if (!m_toOwner.isEmpty())
            innerEvents |= POLLOUT;

        pollfd fds[3] = {{m_state->wake.fd(), POLLIN, 0},
                         {connected ? m_connection : -1, networkEvents, 0},
                         {innerOpen ? m_inner : -1, innerEvents, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            loseOnError(errno);
            continue;
        }
        if (fds[0].revents)
            m_state->wake.consume();
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            receive();
            // Likewise the far end's bytes go to the owner at once; the pair has room for
            // them unless the owner has stopped reading, and then POLLOUT takes over.
            if (!m_toOwner.isEmpty() && !m_hungUp && !m_innerClosed)
                giveToOwner();
        }
        if (m_connection >= 0 && (fds[1].revents & POLLOUT))
            sendToNetwork();
        // What the owner wrote is taken at the top of the loop.
        if ((fds[2].revents & POLLOUT) && !m_toOwner.isEmpty())
            giveToOwner();
    }
}

bool NetworkPump::takeOwnerRequests()
{
    bool purge = false;
    bool stop = false;
    {
        std::lock_guard lock(m_state->mutex);
        stop = m_state->stopping;
        purge = m_state->purgesAsked != m_state->purgesDone;
        // A far end that refused Com Port Control would not understand the commands.
        if (m_state->comPort == NetworkLineState::ComPort::Refused)
            m_state->commands.clear();
    }
    if (purge) {
        discardFromOwner();
        m_toOwner.clear();
        std::lock_guard lock(m_state->mutex);
        m_state->purgesDone = m_state->purgesAsked;
        m_state->changed.notify_all();
    }
    takeFromOwner(stop);
    return !stop;
}

void NetworkPump::receive()
{
    char buffer[ChunkSize];
    const ssize_t got = ::recv(m_connection, buffer, sizeof buffer, 0);
    if (got == 0) {
        lose(QStringLiteral("%1 closed the connection").arg(m_state->hostPort));
        return;
    }
    if (got < 0) {
        if (!retry(errno))
            loseOnError(errno);
        return;
    }
#ifdef TCP_QUICKACK
    // A board's answer often comes in a few small segments; a server that keeps Nagle's
    // algorithm on holds each next one until our acknowledgement, which the kernel would
    // delay by up to 40 ms. Acknowledge at once (the kernel clears the flag again by itself).
    const int on = 1;
    ::setsockopt(m_connection, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
    const QByteArrayView bytes(buffer, qsizetype(got));
    if (!m_state->telnet) {
        m_toOwner += bytes;
        return;
    }
    const telnet::Decoded decoded = m_codec.feed(bytes);
    m_toOwner += decoded.data;

    auto comPort = NetworkLineState::ComPort::Waiting;
    if (m_codec.comPortAccepted())
        comPort = NetworkLineState::ComPort::Accepted;
    else if (m_codec.comPortRefused())
        comPort = NetworkLineState::ComPort::Refused;
    if (decoded.reply.isEmpty() && comPort == m_comPort && decoded.messages.isEmpty())
        return;
    std::lock_guard lock(m_state->mutex);
    m_state->outgoing += decoded.reply;
    if (comPort == m_comPort && decoded.messages.isEmpty())
        return;
    m_comPort = comPort;
    m_state->comPort = comPort;
    for (const auto &message : decoded.messages) {
        if (message.command == ComPortCommand::FlowControlSuspend)
            m_state->suspended = true;
        else if (message.command == ComPortCommand::FlowControlResume)
            m_state->suspended = false;
        m_state->take(message);
    }
    m_state->changed.notify_all();
    // Commands that waited for the agreement go at the top of the next turn.
}

qsizetype NetworkPump::sendToNetwork()
{
    int error = 0;
    qsizetype left = 0;
    {
        // Sent under the lock: an owner sending directly sees the bytes either still waiting
        // or gone, never on their way.
        std::lock_guard lock(m_state->mutex);
        QByteArray &outgoing = m_state->outgoing;
        if (outgoing.isEmpty())
            return 0;
        const ssize_t sent = ::send(m_connection, outgoing.constData(), size_t(outgoing.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0)
            outgoing.remove(0, qsizetype(sent));
        else if (sent < 0 && !retry(errno))
            error = errno;
        left = outgoing.size();
    }
    if (error == 0)
        return left;
    loseOnError(error);
    return 0;
}

void NetworkPump::takeFromOwner(bool all)
{
    char buffer[ChunkSize];
    for (;;) {
        std::unique_lock lock(m_state->mutex);
        auto &commands = m_state->commands;
        // Until the far end has taken up Com Port Control, commands wait and data passes
        // them; from then on each goes in its place.
        const bool inOrder = m_state->comPort == NetworkLineState::ComPort::Accepted;
        while (inOrder && !commands.empty() && commands.front().position <= m_state->takenFromOwner) {
            if (m_connection >= 0)
                m_state->outgoing += commands.front().bytes;
            commands.pop_front();
        }
        const bool heldBack = m_state->suspended || m_state->outgoing.size() >= BufferCap;
        if (m_hungUp || m_innerClosed || (!all && m_connection >= 0 && heldBack))
            return;
        quint64 wanted = sizeof buffer;
        if (inOrder && !commands.empty())
            wanted = std::min<quint64>(wanted, commands.front().position - m_state->takenFromOwner);
        const ssize_t got = ::recv(m_inner, buffer, size_t(wanted), MSG_DONTWAIT);
        if (got == 0) {
            m_innerClosed = true;
            return;
        }
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return;   // nothing more waiting
        }
        // Counted and queued under the lock, where the owner measures what waits in the
        // pair and decides whether it may send directly.
        m_state->takenFromOwner += quint64(got);
        if (m_connection < 0)
            continue;   // the line is gone: what the owner writes is dropped
        const QByteArrayView bytes(buffer, qsizetype(got));
        if (m_state->telnet)
            m_state->outgoing += TelnetCodec::escape(bytes);
        else
            m_state->outgoing += bytes;
    }
}

void NetworkPump::discardFromOwner()
{
    char buffer[ChunkSize];
    std::lock_guard lock(m_state->mutex);
    while (!m_hungUp && !m_innerClosed) {
        const ssize_t got = ::recv(m_inner, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        m_state->takenFromOwner += quint64(got);
    }
}

void NetworkPump::giveToOwner()
{
    const ssize_t sent = ::send(m_inner, m_toOwner.constData(), size_t(m_toOwner.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0)
        m_toOwner.remove(0, qsizetype(sent));
    else if (sent < 0 && !retry(errno))
        m_toOwner.clear();
}

void NetworkPump::loseOnError(int error)
{
    // A server that stops with our bytes unread resets the connection instead of closing
    // it; for the operator both are the far end going away.
    if (error == ECONNRESET || error == EPIPE)
        lose(QStringLiteral("%1 closed the connection").arg(m_state->hostPort));
    else
        lose(QStringLiteral("connection to %1 lost: %2").arg(m_state->hostPort, QString::fromLocal8Bit(std::strerror(error))));
}

void NetworkPump::lose(const QString &reason)
{
    std::lock_guard lock(m_state->mutex);
    if (m_connection >= 0) {
        ::close(m_connection);
        m_connection = -1;
        m_state->connection = -1;
    }
    m_state->outgoing.clear();
    if (m_state->lost)
        return;
    m_state->lost = true;
    m_state->lossReason = reason;
    m_state->lostFlag.store(true);
    m_state->changed.notify_all();
}

void NetworkPump::hangUpWhenDelivered()
{
    // The owner gets every byte that came before the loss, then the hang-up: both
    // directions of its end shut, so poll reports POLLHUP and read returns 0.
    if (m_connection >= 0 || m_hungUp || !m_toOwner.isEmpty())
        return;
    ::shutdown(m_inner, SHUT_RDWR);
    m_hungUp = true;
}

void NetworkPump::flushBeforeClosing()
{
    const QDeadlineTimer deadline(NetworkLine::FlushOnClose);
    while (m_connection >= 0 && sendToNetwork() > 0 && !deadline.hasExpired()) {
        pollfd fd{m_connection, POLLOUT, 0};
        const int ready = ::poll(&fd, 1, int(deadline.remainingTime()));
        if (ready == 0 || (ready < 0 && errno != EINTR))
            break;   // the far end takes nothing more within the time
    }
    if (m_connection >= 0)
        ::shutdown(m_connection, SHUT_WR);
}
