// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/serialdevice.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <array>

// The client side of a Telnet connection that carries a serial line, with the Com Port
// Control option (RFC 854, RFC 2217). No I/O: received bytes go in, in whatever pieces the
// network delivers them, and what comes out is the serial data, the bytes to send back, and
// the far end's Com Port Control messages. Commands split across pieces are kept until
// they are whole, so any split gives the same result.
//
// Negotiation: the client offers to send Com Port Control commands and asks for binary
// transmission both ways, so every byte of the line is carried as it is (0xFF escaped);
// it accepts Suppress Go Ahead and refuses every other option. It answers a request only
// when the request changes the option's state, and never answers an answer, so two ends
// cannot talk each other into a loop.
//
// Not thread-safe: one owner feeds it and sends what it returns.
namespace telnet {

inline constexpr quint8 Iac = 255;
inline constexpr quint8 Dont = 254;
inline constexpr quint8 Do = 253;
inline constexpr quint8 Wont = 252;
inline constexpr quint8 Will = 251;
inline constexpr quint8 Sb = 250;   // subnegotiation begins
inline constexpr quint8 Se = 240;   // subnegotiation ends

inline constexpr quint8 OptBinary = 0;
inline constexpr quint8 OptEcho = 1;
inline constexpr quint8 OptSuppressGoAhead = 3;
inline constexpr quint8 OptComPort = 44;

// Com Port Control commands, client to server. The server's answer to command c is c + 100.
enum class ComPortCommand : quint8 {
    Signature = 0,
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    FlowControlSuspend = 8,
    FlowControlResume = 9,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    PurgeData = 12,
};
inline constexpr quint8 ServerOffset = 100;

// Values of SET-CONTROL.
namespace control {
inline constexpr quint8 FlowNone = 1;
inline constexpr quint8 FlowXonXoff = 2;
inline constexpr quint8 FlowHardware = 3;
inline constexpr quint8 DtrOn = 8;
inline constexpr quint8 DtrOff = 9;
inline constexpr quint8 RtsOn = 11;
inline constexpr quint8 RtsOff = 12;
} // namespace control

// Values of PURGE-DATA.
inline constexpr quint8 PurgeReceive = 1;
inline constexpr quint8 PurgeTransmit = 2;
inline constexpr quint8 PurgeBoth = 3;

// One Com Port Control message from the server: an acknowledgement of a client command
// (the value the server now uses) or a notification (line state, modem state, flow control).
struct ComPortMessage
{
    ComPortCommand command = ComPortCommand::Signature;   // the client command it answers (code - 100)
    QByteArray value;   // the bytes after the command code, IAC IAC already undone

    // The value as an unsigned number in network order (a baud rate is four bytes, the
    // others one); 0 when empty, and only the first four bytes count.
    quint32 number() const;
    bool operator==(const ComPortMessage &) const = default;
};

struct Decoded
{
    QByteArray data;    // the serial line's bytes
    QByteArray reply;   // to send to the server now, before anything else of ours
    QList<ComPortMessage> messages;
};

class TelnetCodec
{
public:
    // What a client says first: it will send Com Port Control commands (when comPort), it
    // wants binary both ways and no go-aheads. Marks those requests as asked, so the
    // server's agreement is not answered again.
    QByteArray greeting(bool comPort);

    // Takes the next piece of received bytes.
    Decoded feed(QByteArrayView received);

    // The server agreed that we send Com Port Control commands (it said DO 44).
    bool comPortAccepted() const { return m_us[telnet::OptComPort].enabled; }
    // The server refused them (DONT 44 with no agreement); commands would be ignored.
    bool comPortRefused() const { return m_comPortRefused; }

    // Serial data to send, with every 0xFF doubled.
    static QByteArray escape(QByteArrayView data);

    // Com Port Control commands as whole subnegotiations, ready to send.
    static QByteArray comPortCommand(ComPortCommand command, QByteArrayView value);
    static QByteArray setBaudRate(quint32 baud);
    static QByteArray setDataSize(int bits);          // 5 to 8
    static QByteArray setParity(Parity parity);
    static QByteArray setStopSize(int stopBits);       // 1 or 2
    // Outbound flow control as SET-CONTROL. DTR/DSR handshaking has no exact match and
    // runs as "no flow control" with DTR held by the caller, as a local port runs it.
    static QByteArray setFlow(FlowMode flow);
    static QByteArray setControl(quint8 value);
    static QByteArray purgeData(quint8 which);

    // The one-byte values the commands above carry, for matching acknowledgements.
    static quint8 parityValue(Parity parity);
    static quint8 stopSizeValue(int stopBits);
    static quint8 flowValue(FlowMode flow);

    // Longest subnegotiation kept; the rest of a longer one is dropped.
    static constexpr qsizetype MaxSubnegotiation = 512;

private:
    enum class State { Data, Command, Option, Sub, SubCommand };

    // One side of one option (RFC 1143's "us" or "him"), without its queue: we never
    // send a second request while one is unanswered.
    struct Side
    {
        bool enabled = false;
        bool asked = false;   // we sent a request and wait for its answer
    };

    void negotiate(quint8 verb, quint8 option, QByteArray &reply);
    void endSubnegotiation(Decoded &out);
    static bool acceptHim(quint8 option);   // the server may do this
    static bool acceptUs(quint8 option);    // we may do this
    static void put(QByteArray &reply, quint8 verb, quint8 option);

    State m_state = State::Data;
    quint8 m_verb = 0;
    QByteArray m_sub;
    bool m_subOverflow = false;
    bool m_comPortRefused = false;
    std::array<Side, 256> m_us{};
    std::array<Side, 256> m_him{};
};

} // namespace telnet
