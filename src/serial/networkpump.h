// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/networklinestate.h"
#include "serial/telnetcodec.h"

#include <QByteArray>

#include <memory>

// The pump thread of a NetworkLine: everything in this file runs on that thread. It owns the
// TCP connection and moves bytes between it and the inner end of the line's socket pair,
// through the Telnet codec on an rfc2217 line. It never blocks but in poll(), so a wake
// from the owner is seen at once.
class NetworkPump
{
public:
    // Takes over connection (closing it when run() returns); inner stays the owner's to close.
    NetworkPump(int connection, int inner, std::shared_ptr<NetworkLineState> state);
    NetworkPump(const NetworkPump &) = delete;
    NetworkPump &operator=(const NetworkPump &) = delete;
    ~NetworkPump();

    // The thread's body: returns once the owner has asked it to stop.
    void run();

    // Bytes held in either direction before the pump stops taking more: what the far end
    // sends waits in the socket, what the owner writes waits in the pair, and both sides
    // see ordinary back-pressure.
    static constexpr qsizetype BufferCap = 64 * 1024;

private:
    // What the owner queued since the last turn; false when it asked the pump to stop.
    bool takeOwnerRequests();
    void receive();
    // Sends what waits in the state's outgoing bytes, as much as the socket takes; what is
    // left waiting (0 also once the connection is lost).
    qsizetype sendToNetwork();
    // Reads what the owner wrote, with each command put where it was given; all of it when
    // all, otherwise up to BufferCap. Dropped once the connection is gone.
    void takeFromOwner(bool all);
    // Drops everything the owner wrote so far.
    void discardFromOwner();
    void giveToOwner();
    void lose(const QString &reason);
    void loseOnError(int error);
    void hangUpWhenDelivered();
    void flushBeforeClosing();

    int m_connection;   // changed only here, under the state's mutex (see its connection)
    const int m_inner;
    const std::shared_ptr<NetworkLineState> m_state;
    telnet::TelnetCodec m_codec;
    QByteArray m_toOwner;
    bool m_hungUp = false;      // the inner end is shut: the owner sees the hang-up
    bool m_innerClosed = false;
    NetworkLineState::ComPort m_comPort = NetworkLineState::ComPort::Waiting;
};
