// SPDX-License-Identifier: GPL-3.0-or-later
#include "trace/busdecoder.h"

#include "bus/boardcommands.h"
#include "trace/tracetext.h"
#include "updater/loadercommands.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr char Ack = LoaderCommands::Ack;
// A board's full reply has four characters; fewer counts as short, and more is reported as extra.
constexpr int BoardReplyLength = 4;
const QByteArray Marker = "AB";   // an argument the builders are given, to find where it goes
// The relay builders take a single digit, so 9 is passed and then located in the built text the
// way Marker is.
constexpr int MarkerDigit = 9;

QString hex2(int value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool isHex(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isHexDigit);
}

QString latin(QByteArrayView text)
{
    return TraceText::printable(text);
}

// Relies on the enum order: every Op up to PrescalerLow is a board command, and the rest are the
// loader's.
bool boardOp(BusDecoder::Op op)
{
    return op <= BusDecoder::Op::PrescalerLow;
}

// Loader commands after which nothing is awaited.
bool expectsNothing(BusDecoder::Op op)
{
    return op == BusDecoder::Op::ProgramFlash || op == BusDecoder::Op::StartLoader;
}

} // namespace

BusDecoder::BusDecoder()
{
    using BC = Op;
    // The builders that take text get the marker as a QString, while those that take a number get
    // 0xAB, whose hex spelling is also "AB".
    const QString marker = QString::fromLatin1(Marker);
    addPattern(BC::AddressBoard, BoardCommands::addressBoard(0xAB), Marker, Arg::Hex2);
    addPattern(BC::ReadType, BoardCommands::readType(), {}, Arg::None);
    addPattern(BC::ReadVersion, BoardCommands::readVersion(), {}, Arg::None);
    addPattern(BC::ReadRegister, BoardCommands::readRegister(0xAB), Marker, Arg::Hex2);
    addPattern(BC::ModifyRegister, BoardCommands::modifyRegister(marker), Marker, Arg::Chars2);
    addPattern(BC::ReadRelays, BoardCommands::readRelayStates(), {}, Arg::None);
    // The relay digit is searched as its decimal text, "9", so the prefix ends just before it.
    addPattern(BC::RelayOn, BoardCommands::relayOn(MarkerDigit), QByteArray::number(MarkerDigit), Arg::RelayDigit);
    addPattern(BC::RelayOff, BoardCommands::relayOff(MarkerDigit), QByteArray::number(MarkerDigit), Arg::RelayDigit);
    addPattern(BC::RelayTimer, BoardCommands::relayTimer(MarkerDigit, marker), QByteArray::number(MarkerDigit) + Marker,
               Arg::RelayDigitChars2);
    addPattern(BC::PrescalerHigh, BoardCommands::prescalerHigh(marker), Marker, Arg::Chars2);
    addPattern(BC::PrescalerLow, BoardCommands::prescalerLow(marker), Marker, Arg::Chars2);
    addPattern(BC::FirmwareSelect, LoaderCommands::selectBoard(0xAB), Marker, Arg::Hex2);
    addPattern(BC::LoaderSelect, LoaderCommands::loaderSelect(0xAB), Marker, Arg::Hex2);
    addPattern(BC::LoaderVersion, LoaderCommands::loaderVersion(0xAB), Marker, Arg::Hex2);
    addPattern(BC::LoaderType, LoaderCommands::loaderType(0xAB), Marker, Arg::Hex2);
    addPattern(BC::ProgramFlash, LoaderCommands::programFlash(marker), Marker, Arg::Chars2);
    addPattern(BC::StartLoader, LoaderCommands::startLoader(), {}, Arg::None);
    addPattern(BC::LoaderProbe, LoaderCommands::loaderProbe(), {}, Arg::None);
    // The most specific first: a longer fixed text, then a fixed suffix before free characters.
    std::stable_sort(m_patterns.begin(), m_patterns.end(), [](const Pattern &a, const Pattern &b) {
        // The fixed length is the prefix plus the suffix; a longer fixed text is tried first, so a
        // command whose fixed text begins another's is not taken for the shorter one.
        const auto fixedA = a.prefix.size() + a.suffix.size();
        const auto fixedB = b.prefix.size() + b.suffix.size();
        if (fixedA != fixedB)
            return fixedA > fixedB;
        // At equal fixed length Hex2 goes first: it accepts only hex digits, whereas Chars2
        // accepts any two characters. stable_sort keeps the constructor's order among the
        // remaining ties.
        return a.arg == Arg::Hex2 && b.arg != Arg::Hex2;
    });
}

void BusDecoder::addPattern(Op op, const QByteArray &built, const QByteArray &argument, Arg arg)
{
    // A command without an argument is matched by its whole built text, held as the prefix.
    if (argument.isEmpty()) {
        m_patterns.push_back({op, built, arg, {}});
        return;
    }
    // The last occurrence of the argument marks its place: the prefix is everything before it, and
    // the suffix is everything after it.
    const qsizetype at = built.lastIndexOf(argument);
    Q_ASSERT(at >= 0);
    m_patterns.push_back({op, built.left(at), arg, built.mid(at + argument.size())});
}

bool BusDecoder::matchAt(const Pattern &p, QByteArrayView bytes, qsizetype at, Command &command,
                         qsizetype &length) const
{
    // parse() calls this only while at < bytes.size(), so the slice is never out of range.
    const QByteArrayView rest = bytes.sliced(at);
    if (!rest.startsWith(p.prefix))
        return false;
    qsizetype pos = p.prefix.size();
    command = Command{p.op, {}, -1};
    // Appends n characters to the argument, or fails when fewer remain, so a command split across
    // packets does not match here.
    auto take = [&](qsizetype n) -> bool {
        if (rest.size() < pos + n)
            return false;
        command.arg += rest.sliced(pos, n).toByteArray();
        pos += n;
        return true;
    };
    switch (p.arg) {
    case Arg::None: break;
    case Arg::Hex2:
        if (!take(2) || !isHex(command.arg))
            return false;
        break;
    case Arg::Chars2:
        if (!take(2))
            return false;
        break;
    case Arg::RelayDigit:
    case Arg::RelayDigitChars2:
        // A relay argument is one decimal digit; describe() shows digit 0 as K10.
        if (rest.size() <= pos || rest[pos] < '0' || rest[pos] > '9')
            return false;
        command.digit = rest[pos] - '0';
        ++pos;
        if (p.arg == Arg::RelayDigitChars2 && !take(2))
            return false;
        break;
    }
    // The fixed suffix must follow the argument; the consumed length is the prefix plus the
    // argument plus the suffix.
    if (!rest.sliced(pos).startsWith(p.suffix))
        return false;
    length = pos + p.suffix.size();
    return true;
}

std::vector<BusDecoder::Command> BusDecoder::parse(QByteArrayView bytes, QByteArrayView &rest) const
{
    std::vector<Command> commands;
    qsizetype at = 0;
    while (at < bytes.size()) {
        bool found = false;
        // Patterns are tried in the sorted order, and the first match wins.
        for (const Pattern &p : m_patterns) {
            Command command;
            qsizetype length = 0;
            if (matchAt(p, bytes, at, command, length)) {
                commands.push_back(std::move(command));
                at += length;
                found = true;
                break;
            }
        }
        if (!found) {
            // Text the loader takes a line at a time: a firmware line ends with CR.
            const qsizetype cr = bytes.sliced(at).indexOf('\r');
            if (cr < 0)
                break;
            commands.push_back(Command{Op::FirmwareLine, bytes.sliced(at, cr).toByteArray(), -1});
            at += cr + 1;
        }
    }
    rest = bytes.sliced(at);
    return commands;
}

QString BusDecoder::describe(const Command &c) const
{
    const QString arg = QString::fromLatin1(c.arg);
    // For commands other than relays the digit is -1, and relay is not used.
    const QString relay = c.digit == 0 ? QStringLiteral("K10") : QStringLiteral("K%1").arg(c.digit);
    switch (c.op) {
    case Op::AddressBoard: return QStringLiteral("select board %1").arg(arg);
    case Op::ReadType: return QStringLiteral("type query");
    case Op::ReadVersion: return QStringLiteral("version query");
    case Op::ReadRegister: return QStringLiteral("read register %1").arg(arg);
    case Op::ModifyRegister: return QStringLiteral("write %1").arg(arg);
    case Op::ReadRelays: return QStringLiteral("relay state query");
    case Op::RelayOn: return QStringLiteral("relay %1 on").arg(relay);
    case Op::RelayOff: return QStringLiteral("relay %1 off").arg(relay);
    case Op::RelayTimer: return QStringLiteral("relay %1 timer %2").arg(relay, arg);
    case Op::PrescalerHigh: return QStringLiteral("prescaler high byte %1").arg(arg);
    case Op::PrescalerLow: return QStringLiteral("prescaler low byte %1").arg(arg);
    case Op::FirmwareSelect: return QStringLiteral("search: select board %1 (firmware)").arg(arg);
    case Op::LoaderSelect: return QStringLiteral("search: select loader of board %1").arg(arg);
    case Op::LoaderVersion: return QStringLiteral("loader version query, board %1").arg(arg);
    case Op::LoaderType: return QStringLiteral("loader type query, board %1").arg(arg);
    case Op::ProgramFlash: return QStringLiteral("program flash, board %1").arg(arg);
    case Op::StartLoader: return QStringLiteral("start the loader");
    case Op::LoaderProbe: return QStringLiteral("loader test");
    case Op::FirmwareLine: return QStringLiteral("firmware line, %1 characters").arg(c.arg.size());
    }
    return QString();
}

QString BusDecoder::describeWithBoard(const Command &c, int board, int reg) const
{
    QString text = describe(c);
    // Names the register taken from the last register read on the port, when one is known.
    if (c.op == Op::ModifyRegister && reg >= 0)
        text = QStringLiteral("write %1 to register %2").arg(QString::fromLatin1(c.arg), hex2(reg));
    // AddressBoard already names its own board, so only the other board commands get the suffix.
    if (boardOp(c.op) && c.op != Op::AddressBoard && board >= 0)
        text += QStringLiteral(" of board %1").arg(hex2(board));
    return text;
}

QString BusDecoder::describeCommands(QByteArrayView bytes) const
{
    QByteArrayView rest;
    const std::vector<Command> commands = parse(bytes, rest);
    QStringList parts;
    for (const Command &c : commands)
        parts += describe(c);
    // Leftover characters are counted only after at least one command; text that matched nothing
    // describes as an empty string.
    if (!rest.isEmpty() && !commands.empty())
        parts += QStringLiteral("%1 more characters").arg(rest.size());
    return parts.join(QStringLiteral("; "));
}

BusDecoder::PortState &BusDecoder::state(quint16 port)
{
    // The table grows on demand up to the highest port number seen, so each port keeps its own
    // state.
    if (m_ports.size() <= port)
        m_ports.resize(size_t(port) + 1);
    return m_ports[port];
}

void BusDecoder::reset(quint16 port)
{
    state(port) = PortState();
}

QString BusDecoder::judge(const Pending &p, qint64 nowUs) const
{
    // Commands that expect nothing are never judged, and neither is an exchange that is not
    // active.
    if (!p.active || expectsNothing(p.command.op))
        return QString();
    const QString what = describeWithBoard(p.command, p.board, p.reg);
    if (boardOp(p.command.op)) {
        if (p.reply.isEmpty()) {
            const qint64 waited = std::max<qint64>(0, nowUs - p.sentUs);
            // The wait is rounded to the nearest whole time-out, with at least one: 400000 µs
            // gives (400000 + 52500) / 105000 = 4.
            const qint64 timeouts = std::max<qint64>(1, (waited + ReadTimeoutUs / 2) / ReadTimeoutUs);
            return QStringLiteral("%1: no reply, %2 read time-out%3")
                .arg(what)
                .arg(timeouts)
                .arg(timeouts == 1 ? QString() : QStringLiteral("s"));
        }
        // A board reply that has begun but holds fewer than four characters is short.
        if (p.reply.size() < BoardReplyLength)
            return QStringLiteral("%1: short reply, %2 of %3 characters (%4)")
                .arg(what)
                .arg(p.reply.size())
                .arg(BoardReplyLength)
                .arg(latin(p.reply));
        return QString();
    }
    // A loader command counts as answered by any reply at all, however short.
    if (p.reply.isEmpty())
        return QStringLiteral("%1: no reply within %2 ms").arg(what).arg(std::max<qint64>(0, nowUs - p.sentUs) / 1000);
    return QString();
}

QString BusDecoder::idle(quint16 port, qint64 nowUs)
{
    Pending &p = state(port).pending;
    // The quiet time is measured from the later of the send and the last reply packet, so a reply
    // still streaming in holds off the judgement.
    if (!p.active || nowUs - std::max(p.sentUs, p.lastUs) < IdleJudgementUs)
        return QString();
    const QString note = judge(p, nowUs);
    // The exchange is closed here, so the note is given only once, and a reply arriving later gets
    // no meaning from it.
    p.active = false;
    return note;
}

bool BusDecoder::waiting() const
{
    return std::any_of(m_ports.begin(), m_ports.end(), [](const PortState &port) { return port.pending.active; });
}

QString BusDecoder::end(quint16 port, const QString &ended)
{
    Pending &p = state(port).pending;
    QString note;
    // What counts as unanswered depends on the kind: board commands need four characters, loader
    // commands need any reply.
    const bool unanswered = boardOp(p.command.op) ? p.reply.size() < BoardReplyLength : p.reply.isEmpty();
    if (p.active && !expectsNothing(p.command.op) && unanswered) {
        note = QStringLiteral("%1: %2 %3")
                   .arg(describeWithBoard(p.command, p.board, p.reg),
                        p.reply.isEmpty() ? QStringLiteral("no reply")
                                          : QStringLiteral("short reply, %1 of %2 characters,").arg(p.reply.size()).arg(BoardReplyLength),
                        ended);
    }
    // The whole port state is cleared, including the board and register, not just the pending
    // exchange.
    state(port) = PortState();
    return note;
}

QString BusDecoder::conclude(quint16 port, qint64 atUs)
{
    Pending &p = state(port).pending;
    const QString note = judge(p, atUs);
    // Only the exchange is cleared; the board and register carry over to the next request on the
    // port.
    p = Pending();
    return note;
}

BusDecoder::Result BusDecoder::sent(quint16 port, QByteArrayView bytes, qint64 atUs)
{
    Result result;
    // The previous exchange is judged before these bytes are parsed, so the note belongs before
    // this request.
    result.note = conclude(port, atUs);
    PortState &s = state(port);

    QByteArrayView rest;
    const std::vector<Command> commands = parse(bytes, rest);
    QStringList parts;
    for (const Command &c : commands) {
        if (c.op == Op::AddressBoard || c.op == Op::FirmwareSelect || c.op == Op::LoaderSelect)
            s.board = c.arg.toInt(nullptr, 16);
        if (c.op == Op::ReadRegister)
            s.reg = c.arg.toInt(nullptr, 16);
        parts += describe(c);
    }
    if (!rest.isEmpty() && !commands.empty())
        parts += QStringLiteral("%1 more characters").arg(rest.size());
    // A lone Ack byte replaces whatever the parse made of it.
    if (bytes.size() == 1 && bytes[0] == Ack)
        parts = QStringList{QStringLiteral("acknowledgement")};
    result.meaning = parts.join(QStringLiteral("; "));

    // The last command is the one a reply answers.
    if (!commands.empty() && rest.isEmpty()) {
        Pending &p = s.pending;
        p.active = true;
        p.command = commands.back();
        p.board = s.board;
        p.reg = s.reg;
        p.sentUs = atUs;
        p.lastUs = atUs;
    }
    return result;
}

QString BusDecoder::replyMeaning(const Pending &p, QByteArrayView packet) const
{
    const Command &c = p.command;
    // The board shows as "?" until a select command has been seen on the port.
    const QString board = p.board >= 0 ? hex2(p.board) : QStringLiteral("?");
    const QString ofBoard = p.board >= 0 ? QStringLiteral(" of board %1").arg(board) : QString();
    if (boardOp(c.op)) {
        if (p.reply.size() < BoardReplyLength)
            return QStringLiteral("reply to %1 begins: %2 of %3 characters")
                .arg(describe(c))
                .arg(p.reply.size())
                .arg(BoardReplyLength);
        // A later packet that arrives after four characters were already in hand is all surplus: a
        // 4-character packet followed by a 2-character one gives replyCount 6, and 6 - 2 >= 4.
        if (p.packets > 1 && p.replyCount - packet.size() >= BoardReplyLength)
            return QStringLiteral("%1 characters more than a reply holds").arg(packet.size());
        // Only the first four characters are interpreted; the rest are counted below.
        const QByteArray r = p.reply.left(BoardReplyLength);
        const QString shown = latin(r);
        QString text;
        switch (c.op) {
        case Op::AddressBoard: {
            if (!isHex(r.left(2))) {
                text = QStringLiteral("garbled answer to select board %1: %2").arg(QString::fromLatin1(c.arg), shown);
                break;
            }
            const QString echoed = QString::fromLatin1(r.left(2)).toUpper();
            // The fourth reply character is the rate code; r is sure to hold four characters,
            // because shorter replies returned above.
            const std::optional<QString> rate = BoardCommands::baudCodeText(r[3]);
            text = echoed == QString::fromLatin1(c.arg).toUpper()
                ? QStringLiteral("board %1 answers").arg(echoed)
                : QStringLiteral("board %1 answers to select board %2").arg(echoed, QString::fromLatin1(c.arg));
            text += rate ? QStringLiteral(", rate code %1 (%2)").arg(QString(QLatin1Char(r[3])), *rate)
                         : QStringLiteral(", no rate code");
            break;
        }
        case Op::ReadType: text = QStringLiteral("type%1 = %2").arg(ofBoard, shown); break;
        case Op::ReadVersion: text = QStringLiteral("version%1 = %2").arg(ofBoard, shown); break;
        case Op::ReadRegister:
        case Op::ModifyRegister: {
            const QString reg = c.op == Op::ReadRegister ? QString::fromLatin1(c.arg)
                : p.reg >= 0 ? hex2(p.reg) : QStringLiteral("register");
            text = isHex(r.left(2)) ? QStringLiteral("%1%2 = %3").arg(reg, ofBoard, shown)
                                    : QStringLiteral("garbled reply to %1: %2").arg(describeWithBoard(c, p.board, p.reg), shown);
            break;
        }
        case Op::ReadRelays: {
            if (!isHex(r)) {
                text = QStringLiteral("garbled reply to relay state query: %1").arg(shown);
                break;
            }
            const int word = r.toInt(nullptr, 16);
            QStringList on;
            for (int relay = 1; relay <= 10; ++relay) {
                // Relay K1 is the word's top bit and K10 is bit 6: "8000" gives "K1 on", and
                // "0000" gives "all off".
                if (word & (1 << (16 - relay)))
                    on += QStringLiteral("K%1").arg(relay);
            }
            text = QStringLiteral("relays%1 = %2: %3")
                       .arg(ofBoard, shown, on.isEmpty() ? QStringLiteral("all off") : on.join(QLatin1Char(' ')) + QStringLiteral(" on"));
            break;
        }
        default: text = QStringLiteral("answer to %1: %2").arg(describe(c), shown); break;
        }
        // The surplus shown here includes characters that arrived in the same packet as the reply.
        if (p.replyCount > BoardReplyLength)
            text += QStringLiteral(" (and %1 characters more)").arg(p.replyCount - BoardReplyLength);
        return text;
    }

    // The loader's exchanges take whatever comes, however long.
    if (p.packets > 1)
        return QStringLiteral("more of the answer");
    const QString shown = latin(packet);
    // An Ack anywhere in the packet counts as an acknowledgement.
    const bool acknowledged = packet.contains(Ack);
    switch (c.op) {
    case Op::FirmwareSelect: return QStringLiteral("board %1 firmware answers: %2").arg(board, shown);
    case Op::LoaderSelect:
        return packet.startsWith("LUN") ? QStringLiteral("loader of board %1 answers: %2").arg(board, shown)
                                        : QStringLiteral("answer to select loader %1: %2").arg(board, shown);
    case Op::LoaderVersion: return QStringLiteral("loader version of board %1: %2").arg(board, shown);
    case Op::LoaderType: return QStringLiteral("loader type of board %1: %2").arg(board, shown);
    case Op::LoaderProbe:
    case Op::FirmwareLine:
        return acknowledged ? (packet.size() == 1 ? QStringLiteral("acknowledgement")
                                                  : QStringLiteral("acknowledgement among %1").arg(shown))
                            : QStringLiteral("answer without acknowledgement: %1").arg(shown);
    default: return QStringLiteral("answer to %1: %2").arg(describe(c), shown);
    }
}

BusDecoder::Result BusDecoder::received(quint16 port, QByteArrayView bytes, qint64 atUs)
{
    PortState &s = state(port);
    Pending &p = s.pending;
    Result result;
    // Outside an exchange, only a packet made entirely of Ack bytes gets a meaning.
    if (!p.active || expectsNothing(p.command.op)) {
        if (!bytes.isEmpty() && std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == Ack; }))
            result.meaning = QStringLiteral("acknowledgement");
        return result;
    }
    // The kept text stops at ReplyKept characters, but replyCount keeps counting everything that
    // arrives.
    if (p.reply.size() < ReplyKept)
        p.reply += bytes.first(std::min(bytes.size(), ReplyKept - p.reply.size()));
    p.replyCount += bytes.size();
    p.lastUs = atUs;
    // replyMeaning() uses the packet count to tell the first packet from later ones.
    ++p.packets;
    result.meaning = replyMeaning(p, bytes);
    return result;
}
