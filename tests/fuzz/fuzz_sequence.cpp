// SPDX-License-Identifier: GPL-3.0-or-later
// The sequence file and the step language. The input is "file\0answer": the file is
// parsed (and what can be saved must load back the same), then its steps run as a run
// would take them, each command examined against a line (TCom on an in-memory device)
// that answers with the bytes after the NUL and goes away when they are used up. The
// first answer byte, when there is one, also picks notation settings, so special
// functions and missing notation characters are covered too.

#include "fuzzline.h"

#include "bus/replyreaders.h"
#include "sequencer/sequence.h"
#include "sequencer/sequencefile.h"
#include "sequencer/steplanguage.h"
#include "serial/linesettings.h"
#include "serial/tcom.h"

namespace {

// The step language's view of the line, as a step's job has it: bytes and replies go
// through TCom, "BR=" and "CP=" reopen the port from the texts.
class Line : public StepLine
{
public:
    explicit Line(TCom &com)
        : m_com(com)
    {
        m_request.portText = QStringLiteral("COM1");
        m_request.baudText = QStringLiteral("9600");
        m_request.specText = QStringLiteral("N-8-1");
    }

    void send(char byte) override { m_com.comTxChar(byte); }

    StepReply readReply(int count) override
    {
        const ReplyText reply = ReadReply(m_com, count);
        FUZZ_CHECK(reply.count == reply.text.size());
        FUZZ_CHECK(reply.count <= std::max(count, 0));
        return {reply.text, reply.count};
    }

    void showActivity(const QString &) override {}

    bool changeBaudRate(const QString &text) override
    {
        m_request.baudText = text;
        if (openMainPort(m_com, m_request).opened || baudCodeForText(text))
            return true;
        (void)rateRefusalHint(text);
        return false;
    }

    void changePort(const QString &text) override
    {
        m_request.portText = text;
        const LineOpenResult result = openMainPort(m_com, m_request);
        (void)portOpenText(m_request, result);
        if (!result.opened)
            (void)openFailureHint(text, result.error, result.errorDetail);
    }

    void moveTimeScale(int sliderPosition) override
    {
        FUZZ_CHECK(sliderPosition >= 0 && sliderPosition <= 100);
        m_timeScale = timeScaleForSlider(sliderPosition);
    }

    float timeScale() const { return m_timeScale; }

private:
    TCom &m_com;
    LineOpenRequest m_request;
    float m_timeScale = 1.0f;
};

void checkRoundTrip(const Sequence &sequence)
{
    const QByteArray text = SequenceFile::format(sequence);
    if (SequenceFile::firstUnsavableStep(sequence) >= 0)
        return;
    Sequence expected = sequence;
    expected.clearResponses();
    FUZZ_CHECK(SequenceFile::parse(text) == expected);
}

StepLanguage languageFor(const QByteArray &answer)
{
    StepLanguage language;
    const uchar choice = answer.isEmpty() ? 0 : uchar(answer.front());
    language.specialEnabled = choice & 1;
    if (choice & 2)
        language.specialEnd.clear();
    if (choice & 4)
        language.commentChar.clear();
    if (choice & 8)
        language.escapeChar.clear();
    if (choice & 16)
        language.specialStart = QStringLiteral("[");
    return language;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const fuzz::Parts parts = fuzz::splitAtNul(input);
    // Files may hold NULs too: the whole input is a file as well.
    checkRoundTrip(SequenceFile::parse(input));
    const Sequence sequence = SequenceFile::parse(parts.text);
    checkRoundTrip(sequence);
    if (sequence.isEmpty())
        return 0;

    fuzz::FuzzDriver driver(parts.rest.mid(1));
    TCom com(driver);
    com.setCOMport(1);
    com.comOpen();
    Line line(com);
    const StepLanguage language = languageFor(parts.rest);

    // A run as the runner steps it: a jump or the step's "Next Seq", wrapped into the
    // sequence; a bounded number of steps, since a run has no end of its own.
    bool printEnabled = true;
    int step = 0;
    for (int taken = 0; taken < 64; ++taken) {
        (void)stepInterval(sequence.EvTime.at(step), line.timeScale());
        const StepOutcome outcome =
            examineCommand(sequence.EvCommand.at(step), language, printEnabled, sequence.size(), line);
        printEnabled = outcome.printEnabled;
        if (outcome.rateRefused)
            break;
        int next = outcome.jumpTo ? *outcome.jumpTo : nextStepIndex(sequence.EvNextSeq.at(step));
        if (outcome.jumpTo)
            FUZZ_CHECK(next >= 0 && next < std::max(sequence.size(), 2));
        if (next >= sequence.size() || next < 0)
            next = 0;
        step = next;
    }
    return 0;
}
