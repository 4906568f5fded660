// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

// What the bytes on the line mean to this bus: the board commands and their four-character
// replies, and the loader's search, identification and download exchanges. A reply is
// matched to the request before it on the same port, with the board addressed last, so a
// register read shows as "read register 5E" and its answer as "5E of board 0A = 8012".
//
// The decoder sees complete packets in line order. An exchange is judged when the next
// request goes out (or the line has been quiet too long): a request that got nothing, or
// less than a board's four characters, gives a note ("no reply, 4 read time-outs") that
// belongs before that next request.
//
// The command strings are not spelled here: the patterns are made from the same builders
// the monitors and the updater send with.
class BusDecoder
{
public:
    struct Result
    {
        QString meaning;   // of the packet itself
        QString note;      // about the exchange before it; empty when there is nothing to say
    };

    // How long a board's single read waits (the main port's read time-out), to count the
    // time-outs a silent board cost.
    static constexpr qint64 ReadTimeoutUs = 105000;
    // A request still unanswered after this long is judged without waiting for the next.
    static constexpr qint64 IdleJudgementUs = 4000000;
    // What is kept of an answer to judge and show it; a stream after a request counts on.
    static constexpr qsizetype ReplyKept = 64;

    BusDecoder();

    Result sent(quint16 port, QByteArrayView bytes, qint64 atUs);
    Result received(quint16 port, QByteArrayView bytes, qint64 atUs);
    // A request goes out on the port at atUs: the note on the exchange before it, which is
    // then closed. sent() does the same; call this first where the note must be placed
    // before the request is known whole.
    QString conclude(quint16 port, qint64 atUs);
    // The note for a request that has waited too long at nowUs, once; empty otherwise.
    QString idle(quint16 port, qint64 nowUs);
    // The line was closed or lost (ended says which, "before the port closed"): the note on
    // a request still waiting, which is then forgotten. Its time-outs are not counted: the
    // wait ran into the close.
    QString end(quint16 port, const QString &ended);
    // The line was opened: what was pending is forgotten, unjudged.
    void reset(quint16 port);
    // A request on some port waits for its answer (idle() may yet judge it).
    bool waiting() const;

    // The meaning of sent bytes alone, without reply matching ("select board 0A; type query").
    QString describeCommands(QByteArrayView bytes) const;

    enum class Op : quint8 {
        AddressBoard, ReadType, ReadVersion, ReadRegister, ModifyRegister, ReadRelays,
        RelayOn, RelayOff, RelayTimer, PrescalerHigh, PrescalerLow,
        FirmwareSelect, LoaderSelect, LoaderVersion, LoaderType, ProgramFlash, StartLoader, LoaderProbe,
        FirmwareLine,
    };

private:
    enum class Arg : quint8 { None, Hex2, Chars2, RelayDigit, RelayDigitChars2 };
    struct Pattern
    {
        Op op;
        QByteArray prefix;
        Arg arg;
        QByteArray suffix;
    };
    struct Command
    {
        Op op = Op::ReadType;
        QByteArray arg;   // the address, register, value or text the command carries
        int digit = -1;   // relay digit
    };
    struct Pending
    {
        bool active = false;
        Command command;
        int board = -1;
        int reg = -1;
        QByteArray reply;   // the first ReplyKept characters of the answer
        qint64 replyCount = 0;
        qint64 sentUs = 0;
        qint64 lastUs = 0;
        int packets = 0;
    };
    struct PortState
    {
        int board = -1;   // addressed last
        int reg = -1;     // selected last by a register read
        Pending pending;
    };

    void addPattern(Op op, const QByteArray &built, const QByteArray &argument, Arg arg);
    // The commands of bytes in order; rest is what follows the last one that matched.
    std::vector<Command> parse(QByteArrayView bytes, QByteArrayView &rest) const;
    bool matchAt(const Pattern &p, QByteArrayView bytes, qsizetype at, Command &command, qsizetype &length) const;
    QString describe(const Command &command) const;
    QString describeWithBoard(const Command &command, int board, int reg) const;
    QString judge(const Pending &pending, qint64 nowUs) const;
    QString replyMeaning(const Pending &pending, QByteArrayView packet) const;
    PortState &state(quint16 port);

    std::vector<Pattern> m_patterns;
    std::vector<PortState> m_ports;
};
