// SPDX-License-Identifier: GPL-3.0-or-later
#include "sequencer/steplanguage.h"

#include "sequencer/sequence.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A notation character: the first character of its setting, none when the setting is empty.
std::optional<QChar> notation(const QString &setting)
{
    // An empty setting yields no character, so is() then returns false for every character and
    // that notation is off.
    if (setting.isEmpty())
        return std::nullopt;
    return setting.front();
}

bool is(QChar c, const std::optional<QChar> &n)
{
    return n && c == *n;
}

// Commands are byte strings: every character stands for the byte of the same value.
char byteOf(QChar c)
{
    // Only the low eight bits of the code unit survive: a character U+0141 becomes byte 0x41, so
    // characters beyond Latin-1 are folded into a byte rather than refused.
    return static_cast<char>(static_cast<unsigned char>(c.unicode() & 0xFF));
}

QByteArray bytesOf(QStringView text)
{
    return text.toLatin1();
}

// The examination of one command, character by character.
class Examiner
{
public:
    // The examiner keeps references to the command, the language and the line, so it must not
    // outlive the examineCommand call that builds and runs it; the notation characters are read
    // once here.
    Examiner(const QString &command, const StepLanguage &language, bool printEnabled, int stepCount, StepLine &line)
        : m_text(command)
        , m_language(language)
        , m_line(line)
        , m_stepCount(stepCount)
        , m_comment(notation(language.commentChar))
        , m_escape(notation(language.escapeChar))
        , m_printOn(notation(language.printOn))
        , m_printOff(notation(language.printOff))
        , m_start(notation(language.specialStart))
        , m_end(notation(language.specialEnd))
    {
        // The print state comes in from the caller and goes back in the outcome, so a print-on or
        // print-off character in one command carries over to the next command.
        m_outcome.printEnabled = printEnabled;
    }

    StepOutcome run()
    {
        // The tests below run in this order, so when two settings share a character the earlier
        // role wins: the comment character hides every other role, and brackets and
        // special-function characters come before escape and print control; a character no test
        // claims is sent as its byte.
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos++);
            if (is(c, m_comment))
                skipComment();
            else if (c == u'[' || c == u']' || is(c, m_start) || is(c, m_end))
                bracketOrSpecial(c);
            else if (is(c, m_escape))
                escape();
            else if (is(c, m_printOn))
                m_outcome.printEnabled = true;
            else if (is(c, m_printOff))
                m_outcome.printEnabled = false;
            else
                send(byteOf(c));
        }
        return m_outcome;
    }

private:
    // The text from here up to the next delimiter, which is consumed; to the end of the
    // command when there is none.
    QStringView fieldUpTo(QChar delimiter)
    {
        // Example: with the command "[12]x" and m_pos at 1, the delimiter ']' at 3 gives the field
        // "12" and leaves m_pos at 4; with no ']' the field runs to the end and m_pos stops at the
        // size.
        const qsizetype end = m_text.indexOf(delimiter, m_pos);
        const qsizetype stop = end < 0 ? m_text.size() : end;
        const QStringView field = QStringView(m_text).mid(m_pos, stop - m_pos);
        m_pos = end < 0 ? m_text.size() : end + 1;
        return field;
    }

    void send(char byte)
    {
        m_outcome.sent += byte;
        m_line.send(byte);
    }

    void skipComment()
    {
        // A comment runs to the next comment character, which is consumed; an unclosed comment
        // swallows the rest of the command.
        const qsizetype close = m_text.indexOf(*m_comment, m_pos);
        m_pos = close < 0 ? m_text.size() : close + 1;
    }

    void escape()
    {
        // Up to three characters are taken, fewer near the end of the command; only the number's
        // low eight bits are sent, so a value of 300 goes out as 44.
        const QStringView digits = QStringView(m_text).mid(m_pos, 3);
        m_pos += digits.size();
        send(static_cast<char>(lenientNumber(digits) & 0xFF));
    }

    QChar peek() const { return m_pos < m_text.size() ? m_text.at(m_pos) : QChar(); }

    void bracketOrSpecial(QChar c)
    {
        // A special function needs the setting on, the start character and a whole command longer
        // than four characters; otherwise the start character falls through all branches and is
        // dropped, and the name after it is examined as ordinary text.
        if (m_language.specialEnabled && is(c, m_start) && m_text.size() > 4) {
            specialFunction();
        } else if (c == u'[' && (peek() == u'C' || peek() == u'c')) {
            ++m_pos;
            decision(Decision::Condition);
        } else if (c == u'[' && (peek() == u'B' || peek() == u'b')) {
            ++m_pos;
            decision(Decision::BitTest);
        } else if (c == u'[') {
            receive();
        }
        // "]", the stop character and a start character that opens nothing are dropped.
    }

    StepReply read(int count)
    {
        // The reply joins the response only while printing is on, each reply followed by a blank.
        StepReply reply = m_line.readReply(count);
        if (m_outcome.printEnabled)
            m_outcome.response += reply.text + ' ';
        return reply;
    }

    void receive()
    {
        // opened points at the '[' just consumed, so the check's name is the element as written,
        // "[4]" for a request of four characters, or everything to the end of the command when no
        // ']' closes it.
        const qsizetype opened = m_pos - 1;
        const int count = lenientNumber(fieldUpTo(u']'));
        const StepReply reply = read(count);
        StepCheck check;
        check.kind = StepCheck::Kind::Receive;
        check.passed = reply.count == count;
        check.name = m_text.mid(opened, m_pos - opened);
        check.asked = count;
        check.got = reply.count;
        m_outcome.checks.append(check);
        m_line.showActivity(check.passed ? QStringLiteral("RXOK") : QStringLiteral("RXCNT"));
    }

    enum class Decision { Condition, BitTest };

    void decision(Decision kind)
    {
        // The opening parenthesis, whatever stands there.
        if (m_pos < m_text.size())
            ++m_pos;
        // Trace for "[C(3,EQ,OK,5,7)]": the '(' is skipped, three characters are read, op is "EQ",
        // value "OK", trueIndex 4 and falseIndex 6, then ']' is skipped. The reply is read before
        // the operator is parsed, so an unknown operator still consumes a reply and lands on
        // falseIndex.
        const int count = lenientNumber(fieldUpTo(u','));
        const StepReply reply = read(count);
        const QByteArray op = bytesOf(fieldUpTo(u','));
        const QStringView value = fieldUpTo(u',');
        // The written step numbers count from 1, the indices from 0.
        const int trueIndex = lenientNumber(fieldUpTo(u',')) - 1;
        const int falseIndex = lenientNumber(fieldUpTo(u')')) - 1;
        // The closing bracket, unexamined.
        if (m_pos < m_text.size())
            ++m_pos;

        const int chosen = kind == Decision::Condition
            ? CompareReply(op, reply.text, bytesOf(value), trueIndex, falseIndex)
            : TestReplyBit(op, reply.text, lenientNumber(value), trueIndex, falseIndex);
        // jumpTo is set whatever branch was chosen, so a later condition or bit test in the same
        // command overrides an earlier one.
        m_outcome.jumpTo = correctJumpTarget(chosen, m_stepCount);
    }

    // The argument of a special function: up to the stop character, which is consumed, or
    // to the end of the command.
    QString specialArgument()
    {
        // With a stop character the argument ends there; with none it takes the rest, leaving
        // nothing more to examine.
        if (m_end)
            return fieldUpTo(*m_end).toString();
        QString argument = m_text.mid(m_pos);
        m_pos = m_text.size();
        return argument;
    }

    void verdict(bool passed)
    {
        StepCheck check;
        check.kind = passed ? StepCheck::Kind::Pass : StepCheck::Kind::Fail;
        check.passed = passed;
        // The name is the argument up to the stop character: "RELAY 3 ON" for "{PASS=RELAY 3 ON}"
        // with the default notation.
        check.name = specialArgument();
        m_outcome.checks.append(check);
        const QString text = verdictText(check);
        // Shown whatever the print control says: a verdict is never lost from the response.
        m_outcome.response += text.toLatin1() + ' ';
        m_line.showActivity(text);
        if (!passed) {
            // The run ends at a failed check: nothing after it goes to the line.
            m_outcome.failed = true;
            m_pos = m_text.size();
        }
    }

    void specialFunction()
    {
        // The five-character verdict names are tried before the three-character ones; near the end
        // of the command the view is shorter and matches neither.
        const QStringView verdictName = QStringView(m_text).mid(m_pos, 5);
        if (verdictName == u"PASS=" || verdictName == u"FAIL=") {
            m_pos += 5;
            verdict(verdictName == u"PASS=");
            return;
        }
        const QStringView name = QStringView(m_text).mid(m_pos, 3);
        const bool known = name == u"BR=" || name == u"TS=" || name == u"CP=";
        if (!known)
            return;   // only the start character is dropped
        m_pos += 3;
        const QString argument = specialArgument();
        if (name == u"BR=") {
            // A refused rate stops the examination here, so no byte after "BR=" reaches the line.
            if (!m_line.changeBaudRate(argument)) {
                // What follows would go to a closed port.
                m_outcome.rateRefused = true;
                m_pos = m_text.size();
            }
        }
        else if (name == u"TS=")
            m_line.moveTimeScale(sliderPositionForArgument(argument));
        else
            m_line.changePort(argument);
    }

    const QString &m_text;
    const StepLanguage &m_language;
    StepLine &m_line;
    const int m_stepCount;
    const std::optional<QChar> m_comment, m_escape, m_printOn, m_printOff, m_start, m_end;
    qsizetype m_pos = 0;
    StepOutcome m_outcome;
};

// -1, 0 or 1: byte-wise order, a prefix first.
int textOrder(const QByteArray &a, const QByteArray &b)
{
    const int c = QByteArrayView(a).compare(QByteArrayView(b), Qt::CaseSensitive);
    // Normalises compare's sign to exactly -1, 0 or 1, which CompareReply tests against.
    return (c > 0) - (c < 0);
}

} // namespace

QString verdictText(const StepCheck &check)
{
    switch (check.kind) {
    case StepCheck::Kind::Pass: return QStringLiteral("PASS: ") + check.name;
    case StepCheck::Kind::Fail: return QStringLiteral("FAIL: ") + check.name;
    case StepCheck::Kind::Receive: break;
    }
    // A receive check has no verdict prefix: only its element text is shown.
    return check.name;
}

StepOutcome examineCommand(const QString &command, const StepLanguage &language, bool printEnabled, int stepCount,
                           StepLine &line)
{
    return Examiner(command, language, printEnabled, stepCount, line).run();
}

int CompareReply(const QByteArray &op, const QByteArray &reply, const QByteArray &value, int trueIndex,
                 int falseIndex)
{
    // The order is textual, not numeric: reply "10" against value "9" orders first at the byte
    // '1', so "GT" does not hold.
    const int order = textOrder(reply, value);
    bool holds = false;
    if (op == "EQ")
        holds = order == 0;
    else if (op == "NE")
        holds = order != 0;
    else if (op == "GT")
        holds = order > 0;
    else if (op == "GE")
        holds = order >= 0;
    else if (op == "LT")
        holds = order < 0;
    // An unknown operator leaves holds false and so chooses falseIndex.
    return holds ? trueIndex : falseIndex;
}

quint32 replyHexValue(const QByteArray &reply)
{
    qsizetype i = 0;
    // Trace for " 0x1F\r": the blank and "0x" are skipped, '1' then 'F' give 31, and '\r' stops
    // the scan; each digit shifts the value left by four, so digits beyond the eighth push the
    // oldest out and only the low 32 bits stay.
    while (i < reply.size() && reply.at(i) == ' ')
        ++i;
    if (i + 1 < reply.size() && reply.at(i) == '0' && (reply.at(i + 1) == 'x' || reply.at(i + 1) == 'X'))
        i += 2;
    quint32 value = 0;
    for (; i < reply.size(); ++i) {
        const char c = reply.at(i);
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = (value << 4) | quint32(digit);
    }
    return value;
}

int TestReplyBit(const QByteArray &op, const QByteArray &reply, int bit, int trueIndex, int falseIndex)
{
    // A negative bit number counts from the top, as a bit position modulo 32 does.
    const int position = ((bit % 32) + 32) % 32;
    const bool set = (replyHexValue(reply) >> position) & 1u;
    if (op == "BS")
        return set ? trueIndex : falseIndex;
    if (op == "BC")
        return set ? falseIndex : trueIndex;
    // Any operator other than "BS" or "BC" chooses falseIndex, whatever the bit.
    return falseIndex;
}

int correctJumpTarget(int index, int stepCount)
{
    // The order of the two tests matters: with stepCount 10, index 12 becomes 0 and index -1
    // becomes 1; with stepCount 0 every index ends as 0 or 1.
    if (index >= stepCount)
        index = 0;
    if (index < 0)
        index = 1;
    return index;
}

int nextStepIndex(const QString &nextSeq)
{
    const int n = lenientNumber(nextSeq);
    // The minimum int passes through unchanged because subtracting one would overflow; any other
    // value turns a 1-based "Next Seq" into a 0-based index.
    return n == std::numeric_limits<int>::min() ? n : n - 1;
}

float timeScaleForSlider(int position)
{
    // Out-of-range positions are clamped first. Examples: 0 gives 0.01, 25 gives 0.5, 50 gives 1,
    // 75 gives 5.5, 100 gives 10.
    position = std::clamp(position, 0, 100);
    double scale;
    if (position < 50) {
        scale = position * 0.02;
        if (scale == 0)
            scale = 0.01;
    } else {
        scale = 1 + (position - 50) * 0.02 * 9;
    }
    return static_cast<float>(scale);
}

QString timeScaleLabel(float timeScale)
{
    return QString::asprintf("%3.2f", double(timeScale));
}

int sliderPositionForArgument(const QString &argument)
{
    return std::clamp(lenientNumber(argument), 0, 100);
}

std::chrono::milliseconds stepInterval(int delayMs, float timeScale)
{
    // Example: delay 100 at scale 0.5 gives trunc(51) = 51 ms; a delay of 0 or a negative delay
    // gives 1 ms; the result is capped at the largest int in milliseconds.
    const double d = std::max(delayMs, 0);
    const double ms = std::trunc(d * double(timeScale) + 1.0);
    constexpr double longest = double(std::numeric_limits<int>::max());
    return std::chrono::milliseconds(qint64(std::min(ms, longest)));
}

std::chrono::milliseconds stepInterval(const QString &delay, float timeScale)
{
    return stepInterval(lenientNumber(delay), timeScale);
}
