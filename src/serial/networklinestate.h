// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/serialdevice.h"
#include "serial/telnetcodec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

// The settings of a network line that the far end confirms one by one, in the order they
// are listed to the operator.
enum class NetworkSetting : quint8 { BaudRate, DataBits, Parity, StopBits, Flow, Dtr, Rts };
inline constexpr int NetworkSettingCount = 7;

QString networkSettingName(NetworkSetting setting);

// What a network line's owner and its pump thread share. Everything below the mutex is
// guarded by it; the owner changes it through NetworkLine, the pump through its loop.
struct NetworkLineState
{
    using Clock = std::chrono::steady_clock;
    enum class ComPort { Waiting, Accepted, Refused };

    explicit NetworkLineState(bool telnetLine, QString farEnd)
        : telnet(telnetLine), hostPort(std::move(farEnd))
    {
    }

    const bool telnet;
    const QString hostPort;
    InputWake wake;                       // the owner has queued something for the pump
    std::atomic<bool> lostFlag{false};   // lost, readable without the mutex

    mutable std::mutex mutex;
    // Signalled on every change the owner may wait for: the negotiation's outcome, an
    // acknowledgement, a purge done, the connection lost.
    mutable std::condition_variable changed;

    bool stopping = false;
    // Com Port Control commands for the pump, in order. Each goes out after the data the
    // owner had written before it: position counts the bytes taken from the owner's end.
    struct Command
    {
        quint64 position = 0;
        QByteArray bytes;
    };
    std::deque<Command> commands;
    // Bytes the pump has read from its end of the pair, and those the owner sent directly
    // (NetworkLine::write): both count as taken from the owner.
    quint64 takenFromOwner = 0;
    // What goes to the network next, in order: the Telnet codec's replies, commands, the
    // owner's data. The pump sends it; an owner sends directly only while it is empty.
    QByteArray outgoing;
    // The connection while the pump holds it, -1 once lost. The pump closes it under the
    // mutex, so an owner sending on it never sends on a number already given to another file.
    int connection = -1;
    bool suspended = false;   // the far end asked us to hold our data back
    quint64 purgesAsked = 0;
    quint64 purgesDone = 0;
    ComPort comPort = ComPort::Waiting;
    bool lost = false;
    QString lossReason;
    LineConfig requested;
    bool dtr = false;
    bool rts = false;

    struct Expectation
    {
        enum class State { NotAsked, Waiting, Confirmed, Differs };
        State state = State::NotAsked;
        quint32 value = 0;
        Clock::time_point sentAt;
    };
    std::array<Expectation, NetworkSettingCount> settings{};

    // With the mutex held. A setting was sent, and the far end should answer with value.
    void expect(NetworkSetting setting, quint32 value, Clock::time_point now);
    // With the mutex held. Takes a Com Port Control message from the far end: an
    // acknowledgement confirms (or contradicts) what was sent; notifications change nothing.
    void take(const telnet::ComPortMessage &message);
    // With the mutex held. The names of the settings not confirmed at now.
    QStringList unconfirmed(Clock::time_point now, std::chrono::milliseconds wait) const;
    // With the mutex held. The latest moment at which a setting still waiting runs out of
    // time; Clock::time_point::min() when none waits.
    Clock::time_point lastExpiry(Clock::time_point now, std::chrono::milliseconds wait) const;
};
