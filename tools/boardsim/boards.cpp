// SPDX-License-Identifier: GPL-3.0-or-later
#include "boardsim/boards.h"

#include <QStringList>

#include <cmath>
#include <numbers>
#include <utility>

namespace boardsim {

namespace {

// Gives the value of one hex digit, upper or lower case, and -1 for any other character, which
// hexByte treats as "not hex".
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Two hex digits as a byte; nullopt when either is not one.
std::optional<int> hexByte(char high, char low)
{
    const int h = hexDigit(high);
    const int l = hexDigit(low);
    if (h < 0 || l < 0)
        return std::nullopt;
    // Combines the two digits high first, so "3C" gives 3 × 16 + 12 = 60.
    return h * 16 + l;
}

// A relay or prescaler value: blanks count as 0, as the board reads a padded " 5".
std::optional<int> paddedHexByte(char high, char low)
{
    // Each blank becomes '0' before the hex check, so " 5" reads as "05" (5) and "  " as 0; any
    // other non-hex character still gives nullopt.
    return hexByte(high == ' ' ? '0' : high, low == ' ' ? '0' : low);
}

QByteArray hex2(int value)
{
    // Keeps only the low byte, then prints it in upper case padded to two digits: 0x5 gives "05"
    // and 0x1A3 gives "A3".
    return QByteArray::number(value & 0xFF, 16).toUpper().rightJustified(2, '0');
}

QByteArray hex4(int value)
{
    // The same for four digits and the low 16 bits: 0x3C gives "003C".
    return QByteArray::number(value & 0xFFFF, 16).toUpper().rightJustified(4, '0');
}

} // namespace

int commandLength(char first)
{
    // The length counts the letter itself: "L01" is three bytes, "K1FF" four. A 0 here is what
    // lets onByte drop a byte that cannot start a command.
    switch (first) {
    case 'U':
    case 'V':
    case 'I':
        return 1;
    case 'L':
    case 'R':
    case 'M':
        return 3;
    case 'K':
        return 4;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------- Board

Board::Board(int address, QByteArray type, QByteArray version, char kind, std::chrono::microseconds latency)
    : Responder(latency)
    , m_address(address)
    , m_type(std::move(type))
    , m_version(std::move(version))
    , m_kind(kind)
    , m_echoedAddress(address)
{
}

void Board::setBaudCode(char code)
{
    // Each setter and getter takes the board's mutex because onByte runs on the line's side while
    // a test calls these.
    std::lock_guard lock(m_mutex);
    m_baudCode = code;
}

void Board::setEchoedAddress(int address)
{
    std::lock_guard lock(m_mutex);
    m_echoedAddress = address;
}

void Board::setSilent(bool silent)
{
    std::lock_guard lock(m_mutex);
    m_silent = silent;
}

bool Board::isSelected() const
{
    std::lock_guard lock(m_mutex);
    return m_selected;
}

QList<QByteArray> Board::heard() const
{
    std::lock_guard lock(m_mutex);
    return m_heard;
}

QByteArray Board::addressReply() const
{
    // Address, kind letter, baud code: echoed address 0x01 on a digital board gives "01D0". The
    // address here is the echoed one, not the one "L" matched.
    return hex2(m_echoedAddress) + m_kind + m_baudCode;
}

QByteArray Board::onByte(char byte, Clock::time_point when)
{
    // The lock is held through complete() and answer(), so a subclass's answer must not lock
    // again. That is why AnalogBoard::answer calls valueLocked and not channelValue.
    std::lock_guard lock(m_mutex);
    // Only a byte arriving between commands is checked; inside a command every byte is kept as it
    // is. For the bytes 'x', 'L', '0', '1', the 'x' is dropped and "L01" completes.
    if (m_pending.isEmpty() && commandLength(byte) == 0)
        return {};   // out of step or noise: wait for the next command letter
    m_pending += byte;
    // The letter at the front fixes how many bytes to wait for. The exchange empties m_pending, so
    // the next byte starts a new frame.
    if (m_pending.size() < commandLength(m_pending.front()))
        return {};
    const QByteArray command = std::exchange(m_pending, {});
    // Drops the oldest entry before adding, so the history never exceeds HeardKept. Commands are
    // recorded before any selection check, so ones meant for other boards are kept too.
    if (m_heard.size() == HeardKept)
        m_heard.removeFirst();
    m_heard << command;
    return complete(command, when);
}

QByteArray Board::complete(const QByteArray &command, Clock::time_point when)
{
    if (command.front() == 'L') {
        // Every board re-decides on every "L", so one "L" selects at most the matching board and
        // deselects the rest. The match is against the upper-case hex2 text of the board's own
        // address, so "L0a" does not select board 0A.
        m_selected = command.mid(1) == hex2(m_address);
        // A silent board still becomes selected; it only keeps its reply back.
        return m_selected && !m_silent ? addressReply() : QByteArray();
    }
    // An unselected or silent board stays quiet, though the command has already gone into heard().
    if (!m_selected || m_silent)
        return {};
    // "U" and "V" answer the strings given to the constructor; an empty one means no reply.
    if (command == "U")
        return m_type;
    if (command == "V")
        return m_version;
    return answer(command, when);
}

// --------------------------------------------------------------------------- DigitalBoard

DigitalBoard::DigitalBoard(int address, std::chrono::microseconds latency)
    : Board(address, "Q516", "1.07", 'D', latency)
{
    // Something to see on the input lamps before a test sets them.
    m_registers[InputL] = 0x3C;
    m_registers[InputM] = 0xA5;
    m_registers[InputR] = 0x0F;
}

namespace {

int inputRegister(DigitalBoard::Port port)
{
    switch (port) {
    case DigitalBoard::Port::Left: return DigitalBoard::InputL;
    case DigitalBoard::Port::Middle: return DigitalBoard::InputM;
    case DigitalBoard::Port::Right: return DigitalBoard::InputR;
    }
    // Reached only by a Port value outside the three enumerators; the middle input is used then.
    return DigitalBoard::InputM;
}

int outputRegister(DigitalBoard::Port port)
{
    switch (port) {
    case DigitalBoard::Port::Left: return DigitalBoard::OutputL;
    case DigitalBoard::Port::Middle: return DigitalBoard::OutputM;
    case DigitalBoard::Port::Right: return DigitalBoard::OutputR;
    }
    return DigitalBoard::OutputM;
}

bool isInputRegister(int reg)
{
    // Used by answer() to refuse "M" writes to the three inputs; setInput writes them directly.
    return reg == DigitalBoard::InputL || reg == DigitalBoard::InputM || reg == DigitalBoard::InputR;
}

} // namespace

void DigitalBoard::setInput(Port port, quint8 value)
{
    std::lock_guard lock(mutex());
    m_registers[size_t(inputRegister(port))] = value;
}

quint8 DigitalBoard::output(Port port) const
{
    return registerValue(outputRegister(port));
}

quint8 DigitalBoard::registerValue(int reg) const
{
    std::lock_guard lock(mutex());
    // Masking keeps any int inside the 256 registers: 0x15A reads register 0x5A.
    return m_registers[size_t(reg & 0xFF)];
}

QByteArray DigitalBoard::answer(const QByteArray &command, Clock::time_point)
{
    // An "R" whose digits are not hex gets no reply and leaves the selected register as it was.
    if (command.front() == 'R') {
        const auto reg = hexByte(command[1], command[2]);
        if (!reg)
            return {};
        // The selection stays for every following "M" until the next valid "R".
        m_selectedRegister = *reg;
    } else if (command.front() == 'M') {
        // A value that is not hex leaves the register as it was; the answer says so.
        const auto value = hexByte(command[1], command[2]);
        // The write needs both digits to be hex and a register outside the inputs. The reply that
        // follows always reports what the register holds.
        if (value && !isInputRegister(m_selectedRegister))
            m_registers[size_t(m_selectedRegister)] = quint8(*value);
    } else {
        return {};
    }
    // Value first, then register: register 5A holding 0x3C gives "3C5A", and "MFF" after "R5B"
    // gives "FF5B".
    return hex2(m_registers[size_t(m_selectedRegister)]) + hex2(m_selectedRegister);
}

// ---------------------------------------------------------------------------- AnalogBoard

namespace {

QByteArray analogType(AnalogBoard::Layout layout)
{
    switch (layout) {
    case AnalogBoard::Layout::ElevenChannels: return "Q411";
    case AnalogBoard::Layout::Q83Q: return "Q83Q";
    case AnalogBoard::Layout::Q907: return "Q907";
    }
    return "Q411";
}

// The channel registers sit two apart; channel n is read at index n - 1.
constexpr std::array<int, 11> ElevenChannelRegisters = {0x30, 0x32, 0x34, 0x36, 0x38, 0x3A,
                                                        0x3C, 0x3E, 0x40, 0x42, 0x44};
// The fifth Q83Q channel sits at 0E, below the other four.
constexpr std::array<int, 5> Q83QRegisters = {0x10, 0x12, 0x14, 0x16, 0x0E};

} // namespace

// m_epoch is time zero for the drifting sine of every channel.
AnalogBoard::AnalogBoard(int address, Layout layout, std::chrono::microseconds latency)
    : Board(address, analogType(layout), "2.11", 'A', latency)
    , m_layout(layout)
    , m_epoch(Clock::now())
{
}

int AnalogBoard::channelCount() const
{
    // Q83Q and Q907 both report five channels, which also limits the search in channelAtRegister.
    return m_layout == Layout::ElevenChannels ? 11 : 5;
}

void AnalogBoard::setChannel(int channel, quint16 value)
{
    // A channel number outside 1..channelCount() is ignored without a reply or an error.
    if (channel < 1 || channel > channelCount())
        return;
    std::lock_guard lock(mutex());
    m_fixed[size_t(channel - 1)] = value;
    // Clearing the schedule is needed only for tidiness, since valueLocked looks at the fixed
    // value first.
    m_scheduled[size_t(channel - 1)].reset();
}

void AnalogBoard::setDrifting(int channel)
{
    if (channel < 1 || channel > channelCount())
        return;
    std::lock_guard lock(mutex());
    // With neither a fixed value nor a schedule, valueLocked falls through to the drift.
    m_fixed[size_t(channel - 1)].reset();
    m_scheduled[size_t(channel - 1)].reset();
}

void AnalogBoard::setSchedule(int channel, ChannelSchedule schedule, Clock::time_point start)
{
    // An empty schedule is ignored and leaves whatever the channel followed before.
    if (channel < 1 || channel > channelCount() || schedule.steps.isEmpty())
        return;
    std::lock_guard lock(mutex());
    m_fixed[size_t(channel - 1)].reset();
    // The start time is kept with the schedule, and valueLocked passes the time elapsed since it
    // to valueAt.
    m_scheduled[size_t(channel - 1)] = std::make_pair(std::move(schedule), start);
}

quint16 ChannelSchedule::valueAt(std::chrono::milliseconds since) const
{
    if (steps.isEmpty())
        return 0;
    // With steps 0100@0,0200@1000 and period 2000, a since of 2500 becomes 500 and gives 0x100,
    // while 1500 gives 0x200. A negative since skips the modulo; parsed steps are never negative,
    // so the first value holds then.
    if (period.count() > 0 && since.count() >= 0)
        since = since % period;
    quint16 value = steps.front().value;
    // The steps rise, so the loop stops at the first step still in the future; the last one passed
    // sets the value.
    for (const Step &step : steps) {
        if (step.at > since)
            break;
        value = step.value;
    }
    return value;
}

namespace {

template<typename T>
std::optional<T> failSchedule(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return std::nullopt;
}

} // namespace

std::optional<ChannelSchedule> ChannelSchedule::parse(const QString &text, QString *error)
{
    ChannelSchedule schedule;
    QString stepsText = text;
    // Everything after the first slash must parse as one number, so "0100@0/2000" gives a period
    // of 2000 and a second slash fails the parse.
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    bool ok = false;
    if (slash >= 0) {
        const qint64 period = text.mid(slash + 1).toLongLong(&ok);
        // A period above 0 also keeps valueAt's modulo from dividing by zero.
        if (!ok || period <= 0)
            return failSchedule<ChannelSchedule>(error, QStringLiteral("schedule \"%1\": the period must be a number of "
                                                                       "milliseconds above 0").arg(text));
        schedule.period = std::chrono::milliseconds(period);
        stepsText = text.left(slash);
    }
    // Empty text splits into one empty step, which fails the value check below.
    for (const QString &stepText : stepsText.split(QLatin1Char(','))) {
        const QStringList parts = stepText.split(QLatin1Char('@'));
        const uint value = parts.value(0).toUInt(&ok, 16);
        // Exactly one '@' per step, and at most four hex digits, so the value fits the quint16 it
        // is stored in.
        if (parts.size() != 2 || !ok || parts[0].size() > 4)
            return failSchedule<ChannelSchedule>(error, QStringLiteral("schedule \"%1\": expected VALUE@MS steps, the value "
                                                                       "in up to four hex digits").arg(text));
        const qint64 at = parts[1].toLongLong(&ok);
        // Times must rise strictly, so two steps at the same time are rejected. The first step may
        // be at any non-negative time.
        if (!ok || at < 0 || (!schedule.steps.isEmpty() && at <= schedule.steps.back().at.count()))
            return failSchedule<ChannelSchedule>(error, QStringLiteral("schedule \"%1\": the times must be rising "
                                                                       "milliseconds from 0").arg(text));
        schedule.steps.append({std::chrono::milliseconds(at), quint16(value)});
    }
    return schedule;
}

std::optional<ScheduleDescription> ScheduleDescription::parse(const QString &text, QString *error)
{
    // "02:1:0100@0,0200@1000/2000" splits into "02", "1" and the schedule text, which contains no
    // colon.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return failSchedule<ScheduleDescription>(error, QStringLiteral("schedule \"%1\": expected ADDR:CHANNEL:STEPS").arg(text));
    ScheduleDescription d;
    bool ok = false;
    d.address = int(parts[0].toUInt(&ok, 16));
    // Exactly two characters: "2" is rejected even though it is valid hex.
    if (!ok || parts[0].size() != 2)
        return failSchedule<ScheduleDescription>(error, QStringLiteral("schedule \"%1\": the address must be two hex digits").arg(text));
    d.channel = parts[1].toInt(&ok);
    // Checked only against the eleven-channel maximum; AnalogBoard::setSchedule later ignores a
    // channel beyond a board's own count.
    if (!ok || d.channel < 1 || d.channel > 11)
        return failSchedule<ScheduleDescription>(error, QStringLiteral("schedule \"%1\": the channel must be 1 to 11").arg(text));
    // Passing error through lets the inner parse's message reach the caller unchanged.
    const std::optional<ChannelSchedule> schedule = ChannelSchedule::parse(parts[2], error);
    if (!schedule)
        return std::nullopt;
    d.schedule = *schedule;
    return d;
}

quint16 AnalogBoard::channelValue(int channel, Clock::time_point when) const
{
    if (channel < 1 || channel > channelCount())
        return 0;
    std::lock_guard lock(mutex());
    return valueLocked(channel, when);
}

// The caller holds the mutex and has checked the range. A fixed value wins over a schedule, and a
// schedule wins over the drift.
quint16 AnalogBoard::valueLocked(int channel, Clock::time_point when) const
{
    if (const auto &fixed = m_fixed[size_t(channel - 1)])
        return *fixed;
    if (const auto &scheduled = m_scheduled[size_t(channel - 1)])
        return scheduled->first.valueAt(std::chrono::duration_cast<std::chrono::milliseconds>(when - scheduled->second));
    // Each channel around its own level (channel 1 near 0x0E0, about 20 °C on a sensor),
    // slowly and out of step with the others; all stay inside a 10-bit reading.
    const double seconds = std::chrono::duration<double>(when - m_epoch).count();
    // Channel 11 centres on 0x360 (864) and peaks at 0x380 (896), still under 1024. Channel 1
    // repeats every 23 s and channel 11 every 53 s.
    const double level = 0x0E0 + 0x40 * (channel - 1);
    const double period = 20.0 + 3.0 * channel;
    return quint16(std::lround(level + 0x20 * std::sin(2 * std::numbers::pi * seconds / period)));
}

// Returns 0 for a register that holds no channel, and answer() turns that into "0000".
int AnalogBoard::channelAtRegister(int reg) const
{
    if (m_layout == Layout::Q83Q) {
        for (size_t i = 0; i < Q83QRegisters.size(); ++i) {
            if (Q83QRegisters[i] == reg)
                return int(i) + 1;
        }
        return 0;
    }
    // Only the first channelCount() entries are searched, so a Q907 answers 30..38 and gives 0 for
    // 3A.
    for (int i = 0; i < channelCount(); ++i) {
        if (ElevenChannelRegisters[size_t(i)] == reg)
            return i + 1;
    }
    return 0;
}

QByteArray AnalogBoard::answer(const QByteArray &command, Clock::time_point when)
{
    if (command.front() != 'R')
        return {};
    const auto reg = hexByte(command[1], command[2]);
    if (!reg)
        return {};
    const int channel = channelAtRegister(*reg);
    // A channel holding 0x0E0 answers "00E0".
    return hex4(channel ? valueLocked(channel, when) : 0);
}

// ----------------------------------------------------------------------------- RelayBoard

RelayBoard::RelayBoard(int address, std::chrono::microseconds latency)
    : Board(address, "Q610", "3.02", 'K', latency)
{
}

quint16 RelayBoard::relayBit(int relay)
{
    // K1 is 0x8000 and K10 is 0x0040; any other number gives 0, which leaves the state word
    // unchanged.
    return relay >= 1 && relay <= 10 ? quint16(0x8000 >> (relay - 1)) : quint16(0);
}

// Settling first turns off relays whose time has run out even when no command has reached the
// board since.
quint16 RelayBoard::stateWord(Clock::time_point when) const
{
    std::lock_guard lock(mutex());
    settleLocked(when);
    return m_state;
}

void RelayBoard::setStateWord(quint16 word)
{
    std::lock_guard lock(mutex());
    m_state = word;
    // Clearing the timers keeps an older off time from later clearing a bit set here.
    m_offAt.fill(std::nullopt);
}

bool RelayBoard::isOn(int relay, Clock::time_point when) const
{
    return (stateWord(when) & relayBit(relay)) != 0;
}

quint16 RelayBoard::prescaler() const
{
    std::lock_guard lock(mutex());
    return m_prescaler;
}

// Const, yet it changes the mutable state word and timers: it clears each relay whose off time is
// at or before when.
void RelayBoard::settleLocked(Clock::time_point when) const
{
    for (int relay = 1; relay <= 10; ++relay) {
        auto &offAt = m_offAt[size_t(relay - 1)];
        if (offAt && *offAt <= when) {
            m_state &= quint16(~relayBit(relay));
            offAt.reset();
        }
    }
}

QByteArray RelayBoard::switchRelay(int relay, const QByteArray &value, Clock::time_point when)
{
    // value is the two characters after the relay digit ("FF" of "K1FF"). If they are not hex,
    // nothing changes and the current state is the reply.
    const auto units = paddedHexByte(value[0], value[1]);
    if (!units)
        return hex4(m_state);
    auto &offAt = m_offAt[size_t(relay - 1)];
    // Any new switching of a relay cancels its earlier timer.
    offAt.reset();
    if (*units == 0x00) {
        m_state &= quint16(~relayBit(relay));
    } else {
        m_state |= relayBit(relay);
        if (*units != 0xFF)
            offAt = when + std::chrono::milliseconds(10) * (m_prescaler + 1) * *units;
    }
    return hex4(m_state);
}

QByteArray RelayBoard::answer(const QByteArray &command, Clock::time_point when)
{
    // Settling before every command makes every reply show expired timers as off.
    settleLocked(when);
    if (command == "I")
        return hex4(m_state);
    if (command.front() != 'K')
        return {};
    const char which = command[1];
    // Digit '0' stands for K10, digits 1..9 for K1..K9.
    if (which >= '0' && which <= '9')
        return switchRelay(which == '0' ? 10 : which - '0', command.mid(2), when);
    if (which == 'B' || which == 'C') {
        const auto byte = paddedHexByte(command[2], command[3]);
        if (byte) {
            // KB replaces the high byte and KC the low one: from 0x0063, "KB01" gives 0x0163
            // (355), a unit of 3.56 s.
            m_prescaler = which == 'B' ? quint16((m_prescaler & 0x00FF) | (*byte << 8))
                                       : quint16((m_prescaler & 0xFF00) | *byte);
        }
        // A value that is not hex leaves the prescaler as it was but still gets the prescaler as
        // the reply.
        return hex4(m_prescaler);
    }
    return {};
}

// ------------------------------------------------------------------- the odd boards

SilentBoard::SilentBoard(int address, std::chrono::microseconds latency)
    : Board(address, "Q000", "0.00", 'S', latency)
{
    // Silence comes from the base flag, so "L" selects this board without a reply.
    setSilent(true);
}

// Empty for every command, so even after setSilent(false) only "L", "U" and "V" get replies.
QByteArray SilentBoard::answer(const QByteArray &, Clock::time_point)
{
    return {};
}

// No type and no version either: after its first character the board says nothing more.
FirstCharacterBoard::FirstCharacterBoard(int address, std::chrono::microseconds latency)
    : Board(address, QByteArray(), QByteArray(), 'F', latency)
{
}

QByteArray FirstCharacterBoard::answer(const QByteArray &, Clock::time_point)
{
    return {};
}

QByteArray FirstCharacterBoard::addressReply() const
{
    // For a reply such as "01F0" only the "0" is sent.
    return Board::addressReply().left(1);
}

// -------------------------------------------------------------------------- descriptions

namespace {

std::optional<int> addressText(const QString &text)
{
    const QByteArray latin = text.toLatin1();
    // Exactly two Latin-1 characters: "0A" gives 10, while "A" and "0AB" give nullopt.
    if (latin.size() != 2)
        return std::nullopt;
    return hexByte(latin[0], latin[1]);
}

// The kind must match exactly; makeBoard lowercases it first, so "Relay" works too. An unknown
// kind gives null.
std::shared_ptr<Board> boardOfKind(const QString &kind, int address, std::chrono::microseconds latency)
{
    if (kind == u"digital")
        return std::make_shared<DigitalBoard>(address, latency);
    if (kind == u"analog")
        return std::make_shared<AnalogBoard>(address, AnalogBoard::Layout::ElevenChannels, latency);
    if (kind == u"q83q")
        return std::make_shared<AnalogBoard>(address, AnalogBoard::Layout::Q83Q, latency);
    if (kind == u"q907")
        return std::make_shared<AnalogBoard>(address, AnalogBoard::Layout::Q907, latency);
    if (kind == u"relay")
        return std::make_shared<RelayBoard>(address, latency);
    if (kind == u"silent")
        return std::make_shared<SilentBoard>(address, latency);
    if (kind == u"first-char")
        return std::make_shared<FirstCharacterBoard>(address, latency);
    return {};
}

std::shared_ptr<Board> failWith(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return {};
}

} // namespace

std::shared_ptr<Board> makeBoard(const QString &description, std::chrono::microseconds latency, QString *error)
{
    const QStringList parts = description.split(QLatin1Char(':'));
    // Two or three fields split on ':'.
    if (parts.size() < 2 || parts.size() > 3)
        return failWith(error, QStringLiteral("board \"%1\": expected ADDR:KIND or ADDR:KIND:ECHO").arg(description));
    const auto address = addressText(parts[0]);
    if (!address)
        return failWith(error, QStringLiteral("board \"%1\": the address must be two hex digits").arg(description));
    auto board = boardOfKind(parts[1].toLower(), *address, latency);
    if (!board)
        return failWith(error, QStringLiteral("board \"%1\": unknown kind \"%2\"").arg(description, parts[1]));
    if (parts.size() == 3) {
        const auto echoed = addressText(parts[2]);
        if (!echoed)
            return failWith(error,
                            QStringLiteral("board \"%1\": the echoed address must be two hex digits").arg(description));
        // The echoed address changes only the "L" reply; the board is still selected by the first
        // field.
        board->setEchoedAddress(*echoed);
    }
    return board;
}

QStringList demoBusDescriptions()
{
    // Each entry is a description that makeBoard accepts.
    return {QStringLiteral("01:digital"), QStringLiteral("02:analog"), QStringLiteral("03:q83q"),
            QStringLiteral("04:q907"), QStringLiteral("0A:relay")};
}

} // namespace boardsim
