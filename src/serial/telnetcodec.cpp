// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/telnetcodec.h"

#include <utility>

namespace telnet {

namespace {

// Turns the byte stream of a Telnet connection into serial data, negotiation replies and Com Port
// Control messages, and builds the commands sent the other way. feed walks each byte through a
// five-state machine held in members, so a command split between two calls resumes where it
// stopped. Option verbs go to negotiate, which keeps per-option us and him state, and finished
// subnegotiations go to endSubnegotiation. The static builders wrap a command code and its escaped
// value in IAC SB 44 … IAC SE and share no state. greeting marks its requests as asked, so the
// agreements it provokes are not answered again.
char byte(quint8 value)
{
    return static_cast<char>(value);
}

quint8 unsignedByte(char c)
{
    return static_cast<quint8>(c);
}

} // namespace

quint32 ComPortMessage::number() const
{
    quint32 n = 0;
    // Network order. For the value 00 00 25 80 the loop gives 0x2580, which is 9600. Bytes past
    // the fourth are ignored, and an empty value gives 0.
    for (qsizetype i = 0; i < value.size() && i < 4; ++i)
        n = (n << 8) | unsignedByte(value[i]);
    return n;
}

QByteArray TelnetCodec::greeting(bool comPort)
{
    QByteArray out;
    if (comPort) {
        m_us[OptComPort].asked = true;
        put(out, Will, OptComPort);
    }
    m_us[OptBinary].asked = true;
    put(out, Will, OptBinary);
    m_him[OptBinary].asked = true;
    put(out, Do, OptBinary);
    m_him[OptSuppressGoAhead].asked = true;
    put(out, Do, OptSuppressGoAhead);
    return out;
}

Decoded TelnetCodec::feed(QByteArrayView received)
{
    Decoded out;
    // The input size is always enough room, since each input byte yields at most one data byte:
    // IAC IAC gives one, and commands give none.
    out.data.reserve(received.size());
    for (const char c : received) {
        const quint8 b = unsignedByte(c);
        switch (m_state) {
        case State::Data:
            if (b == Iac)
                m_state = State::Command;
            else
                out.data.append(c);
            break;
        case State::Command:
            // IAC IAC is an escaped 0xFF data byte, not a command.
            if (b == Iac) {
                out.data.append(c);
                m_state = State::Data;
            } else if (b >= Will && b <= Dont) {
                m_verb = b;
                m_state = State::Option;
            } else if (b == Sb) {
                m_sub.clear();
                m_subOverflow = false;
                m_state = State::Sub;
            } else {
                // NOP, go-ahead, data mark, break and the other one-byte commands mean
                // nothing on a serial line; a byte below the commands is no command at
                // all. Neither is data.
                m_state = State::Data;
            }
            break;
        case State::Option:
            // The option byte completes a three-byte WILL/WONT/DO/DONT command. Any answer is
            // appended to out.reply for the caller to send.
            negotiate(m_verb, b, out.reply);
            m_state = State::Data;
            break;
        case State::Sub:
            if (b == Iac) {
                m_state = State::SubCommand;
            } else if (m_sub.size() < MaxSubnegotiation) {
                m_sub.append(c);
            } else {
                m_subOverflow = true;
            }
            break;
        case State::SubCommand:
            // Inside a subnegotiation, IAC IAC stands for one 0xFF of the value, so the value is
            // stored already unescaped.
            if (b == Iac) {
                if (m_sub.size() < MaxSubnegotiation)
                    m_sub.append(c);
                else
                    m_subOverflow = true;
                m_state = State::Sub;
            } else if (b == Se) {
                endSubnegotiation(out);
                m_state = State::Data;
            } else {
                // A command inside a subnegotiation breaks it off: what was collected is
                // dropped, and the command counts as if it stood on its own.
                m_sub.clear();
                if (b >= Will && b <= Dont) {
                    m_verb = b;
                    m_state = State::Option;
                } else if (b == Sb) {
                    m_subOverflow = false;
                    m_state = State::Sub;
                } else {
                    m_state = State::Data;
                }
            }
            break;
        }
    }
    return out;
}

void TelnetCodec::endSubnegotiation(Decoded &out)
{
    const QByteArray sub = std::exchange(m_sub, QByteArray());
    const bool overflow = std::exchange(m_subOverflow, false);
    // The message needs at least the option byte and a command code. For example, 44 101 00 00 25
    // 80 passes: code 101 becomes SetBaudRate with the value 00 00 25 80.
    if (overflow || sub.size() < 2 || unsignedByte(sub[0]) != OptComPort)
        return;
    const quint8 code = unsignedByte(sub[1]);
    // Only the server's answers (100 and up) are meant for a client; a command code a
    // server echoes back, or one past the known set, is ignored.
    if (code < ServerOffset || code > ServerOffset + quint8(ComPortCommand::PurgeData))
        return;
    out.messages.append({ComPortCommand(code - ServerOffset), sub.mid(2)});
}

bool TelnetCodec::acceptHim(quint8 option)
{
    return option == OptBinary || option == OptSuppressGoAhead;
}

bool TelnetCodec::acceptUs(quint8 option)
{
    return option == OptBinary || option == OptSuppressGoAhead || option == OptComPort;
}

void TelnetCodec::put(QByteArray &reply, quint8 verb, quint8 option)
{
    reply.append(byte(Iac));
    reply.append(byte(verb));
    reply.append(byte(option));
}

void TelnetCodec::negotiate(quint8 verb, quint8 option, QByteArray &reply)
{
    // Every branch answers only a change of state that the other end started; an answer
    // to one of our own requests clears "asked" and is not answered again.
    if (verb == Will || verb == Wont) {
        // WILL and WONT describe what the server itself does, so they update the him side.
        Side &him = m_him[option];
        if (verb == Will) {
            // An option we do not accept gets DONT and stays off.
            if (!acceptHim(option)) {
                put(reply, Dont, option);
            } else if (!him.enabled) {
                him.enabled = true;
                // std::exchange clears asked and returns its old value. When greeting already sent
                // DO, this WILL is the answer, so no DO is sent back.
                if (!std::exchange(him.asked, false))
                    put(reply, Do, option);
            } else {
                him.asked = false;
            }
        } else if (him.enabled) {
            him.enabled = false;
            if (!std::exchange(him.asked, false))
                put(reply, Dont, option);
        } else {
            him.asked = false;   // our request was refused, or it was never on: no answer
        }
        return;
    }

    // DO and DONT reach here; they concern what we send, so they update the us side.
    Side &us = m_us[option];
    if (verb == Do) {
        if (!acceptUs(option)) {
            put(reply, Wont, option);
        } else if (!us.enabled) {
            us.enabled = true;
            // Agreement clears an earlier refusal, so comPortRefused follows the latest answer.
            if (option == OptComPort)
                m_comPortRefused = false;
            if (!std::exchange(us.asked, false))
                put(reply, Will, option);
        } else {
            us.asked = false;
        }
    } else if (us.enabled) {
        us.enabled = false;
        if (option == OptComPort)
            m_comPortRefused = true;
        if (!std::exchange(us.asked, false))
            put(reply, Wont, option);
    } else {
        // DONT 44 for an option that was never on counts as refusal only when it answers our own
        // WILL. Sent unasked, it changes nothing.
        if (option == OptComPort && us.asked)
            m_comPortRefused = true;
        us.asked = false;
    }
}

QByteArray TelnetCodec::escape(QByteArrayView data)
{
    QByteArray out;
    // The reserve is exactly the final length, because each 0xFF takes two bytes.
    out.reserve(data.size() + data.count(byte(Iac)));
    for (const char c : data) {
        out.append(c);
        if (unsignedByte(c) == Iac)
            out.append(c);
    }
    return out;
}

QByteArray TelnetCodec::comPortCommand(ComPortCommand command, QByteArrayView value)
{
    QByteArray out;
    out.append(byte(Iac));
    out.append(byte(Sb));
    out.append(byte(OptComPort));
    out.append(byte(quint8(command)));
    out.append(escape(value));
    out.append(byte(Iac));
    out.append(byte(Se));
    return out;
}

QByteArray TelnetCodec::setBaudRate(quint32 baud)
{
    // Most significant byte first: 9600 = 0x00002580 becomes 00 00 25 80.
    const char value[4] = {byte(quint8(baud >> 24)), byte(quint8(baud >> 16)), byte(quint8(baud >> 8)), byte(quint8(baud))};
    return comPortCommand(ComPortCommand::SetBaudRate, QByteArrayView(value, 4));
}

QByteArray TelnetCodec::setDataSize(int bits)
{
    const char value = byte(quint8(bits));
    return comPortCommand(ComPortCommand::SetDataSize, QByteArrayView(&value, 1));
}

quint8 TelnetCodec::parityValue(Parity parity)
{
    switch (parity) {
    case Parity::None: return 1;
    case Parity::Odd: return 2;
    case Parity::Even: return 3;
    case Parity::Mark: return 4;
    case Parity::Space: return 5;
    }
    // This is reached only for a value outside the enumeration, and such a value is sent as no
    // parity.
    return 1;
}

QByteArray TelnetCodec::setParity(Parity parity)
{
    const char value = byte(parityValue(parity));
    return comPortCommand(ComPortCommand::SetParity, QByteArrayView(&value, 1));
}

quint8 TelnetCodec::stopSizeValue(int stopBits)
{
    // Any count other than 2 is sent as one stop bit.
    return stopBits == 2 ? 2 : 1;
}

QByteArray TelnetCodec::setStopSize(int stopBits)
{
    const char value = byte(stopSizeValue(stopBits));
    return comPortCommand(ComPortCommand::SetStopSize, QByteArrayView(&value, 1));
}

quint8 TelnetCodec::flowValue(FlowMode flow)
{
    switch (flow) {
    case FlowMode::XonXoff: return control::FlowXonXoff;
    case FlowMode::CtsRts: return control::FlowHardware;
    case FlowMode::DtrDsr:
    case FlowMode::None: return control::FlowNone;
    }
    return control::FlowNone;
}

QByteArray TelnetCodec::setFlow(FlowMode flow)
{
    return setControl(flowValue(flow));
}

QByteArray TelnetCodec::setControl(quint8 value)
{
    const char v = byte(value);
    return comPortCommand(ComPortCommand::SetControl, QByteArrayView(&v, 1));
}

QByteArray TelnetCodec::purgeData(quint8 which)
{
    const char v = byte(which);
    return comPortCommand(ComPortCommand::PurgeData, QByteArrayView(&v, 1));
}

} // namespace telnet
