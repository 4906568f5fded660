// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/networklinestate.h"

using telnet::ComPortCommand;

// Names a setting in the operator's words; the order of the enum is the order unconfirmed() lists
// them in.
QString networkSettingName(NetworkSetting setting)
{
    switch (setting) {
    case NetworkSetting::BaudRate: return QStringLiteral("baud rate");
    case NetworkSetting::DataBits: return QStringLiteral("data bits");
    case NetworkSetting::Parity: return QStringLiteral("parity");
    case NetworkSetting::StopBits: return QStringLiteral("stop bits");
    case NetworkSetting::Flow: return QStringLiteral("flow control");
    case NetworkSetting::Dtr: return QStringLiteral("DTR");
    case NetworkSetting::Rts: return QStringLiteral("RTS");
    }
    // Reached only for a value outside the enum, which gets an empty name.
    return QString();
}

void NetworkLineState::expect(NetworkSetting setting, quint32 value, Clock::time_point now)
{
    // A new send replaces whatever answer came before, so a setting sent twice waits again on its
    // latest value, and its ConfirmationWait starts over from now.
    settings[size_t(setting)] = {Expectation::State::Waiting, value, now};
}

void NetworkLineState::take(const telnet::ComPortMessage &message)
{
    const quint32 value = message.number();
    NetworkSetting setting = NetworkSetting::BaudRate;
    switch (message.command) {
    case ComPortCommand::SetBaudRate: setting = NetworkSetting::BaudRate; break;
    case ComPortCommand::SetDataSize: setting = NetworkSetting::DataBits; break;
    case ComPortCommand::SetParity: setting = NetworkSetting::Parity; break;
    case ComPortCommand::SetStopSize: setting = NetworkSetting::StopBits; break;
    case ComPortCommand::SetControl:
        // One command carries three settings; the value tells which one it answers
        // (outbound flow 0-3 and 17-19, DTR 7-9, RTS 10-12). Break and inbound flow
        // are never asked for.
        if (value <= 3 || (value >= 17 && value <= 19))
            setting = NetworkSetting::Flow;
        else if (value >= 7 && value <= 9)
            setting = NetworkSetting::Dtr;
        else if (value >= 10 && value <= 12)
            setting = NetworkSetting::Rts;
        else
            return;
        break;
    default:
        return;   // signature, line and modem state, flow suspension, purge
    }
    Expectation &e = settings[size_t(setting)];
    // An answer for a setting never sent is ignored, so a value the far end reports on its own
    // never makes a setting count as confirmed.
    if (e.state == Expectation::State::NotAsked)
        return;
    // Example: expect(BaudRate, 115200) followed by an acknowledgement of 9600 gives Differs,
    // which unconfirmed() lists at once, without waiting.
    e.state = e.value == value ? Expectation::State::Confirmed : Expectation::State::Differs;
}

QStringList NetworkLineState::unconfirmed(Clock::time_point now, std::chrono::milliseconds wait) const
{
    QStringList names;
    for (int i = 0; i < NetworkSettingCount; ++i) {
        const Expectation &e = settings[size_t(i)];
        bool listed = false;
        switch (e.state) {
        case Expectation::State::NotAsked:
        case Expectation::State::Confirmed: break;
        case Expectation::State::Differs: listed = true; break;
        // A waiting setting is listed at once when Com Port Control was refused, otherwise only
        // once its wait has passed: sent at t with a 400 ms wait, it is not listed at t+399 ms and
        // is listed from t+400 ms.
        case Expectation::State::Waiting: listed = comPort == ComPort::Refused || now - e.sentAt >= wait; break;
        }
        if (listed)
            names << networkSettingName(NetworkSetting(i));
    }
    return names;
}

NetworkLineState::Clock::time_point NetworkLineState::lastExpiry(Clock::time_point now,
                                                                 std::chrono::milliseconds wait) const
{
    auto last = Clock::time_point::min();
    // Once refused or lost, no answer can come, so nothing counts as still waiting.
    if (comPort == ComPort::Refused || lost)
        return last;
    for (const Expectation &e : settings) {
        // The strict comparison leaves out a setting whose wait ends exactly now, which
        // unconfirmed() already lists because it uses >=.
        if (e.state == Expectation::State::Waiting && e.sentAt + wait > now)
            last = std::max(last, e.sentAt + wait);
    }
    return last;
}
