// SPDX-License-Identifier: GPL-3.0-or-later
#include "sequencer/sequencejobs.h"

#include "bus/replyreaders.h"
#include "serial/mainport.h"
#include "serial/tcom.h"

#include <memory>
#include <utility>

namespace SequenceJobs {

namespace {

using SharedSink = std::shared_ptr<const StepSink>;

// The step language's view of the line inside a step's job: bytes and replies go through
// TCom at once; what the controls show is reported back in order.
class JobLine : public StepLine
{
public:
    JobLine(LineContext &ctx, MainPort &port, LineOpenRequest &request, SharedSink sink)
        : m_ctx(ctx), m_port(port), m_request(request), m_sink(std::move(sink))
    {
    }

    void send(char byte) override { m_ctx.com.comTxChar(byte); }

    StepReply readReply(int count) override
    {
        const ReplyText reply = ReadReply(m_ctx.com, count);
        return {reply.text, reply.count};
    }

    void showActivity(const QString &text) override
    {
        m_ctx.report([s = m_sink, text] { s->activity(text); });
    }

    bool changeBaudRate(const QString &text) override
    {
        m_ctx.report([s = m_sink, text] { s->baudField(text); });
        m_request.baudText = text;
        if (m_port.openFromJob(m_ctx, m_request) || baudCodeForText(text))
            return true;   // a device that failed to open is tried again by the next step
        m_refusal = rateRefusalHint(text);
        return false;
    }

    // Why the last "BR=" was refused.
    QString refusal() const { return m_refusal; }

    void changePort(const QString &text) override
    {
        m_ctx.report([s = m_sink, text] { s->portField(text); });
        m_request.portText = text;
        m_port.openFromJob(m_ctx, m_request);
    }

    void moveTimeScale(int sliderPosition) override
    {
        m_ctx.report([s = m_sink, sliderPosition] { s->sliderMoved(sliderPosition); });
    }

private:
    LineContext &m_ctx;
    MainPort &m_port;
    LineOpenRequest &m_request;
    SharedSink m_sink;
    QString m_refusal;
};

} // namespace

LineThread::Job step(StepInputs inputs, MainPort &port, StepSink sink)
{
    return [job = std::move(inputs), &port, s = std::make_shared<const StepSink>(std::move(sink))](LineContext &ctx) mutable {
        bool open = job.portIsOpen && ctx.com.comStatus() && !ctx.com.lineLost();
        if (!open)
            open = port.openFromJob(ctx, job.request);
        if (!open)
            return;   // nothing is sent and the step does not advance; the next tick tries again

        ctx.report([s, step = job.step, epoch = job.epoch] { s->began(step, epoch); });

        StepResult result;
        result.step = job.step;
        result.next = job.next;
        result.epoch = job.epoch;
        result.layoutEpoch = job.layoutEpoch;
        result.outcome.printEnabled = job.printEnabled;
        if (job.step >= 0 && job.step < job.stepCount) {
            JobLine line(ctx, port, job.request, s);
            result.outcome = examineCommand(job.command, job.language, job.printEnabled, job.stepCount, line);
            result.ran = true;
            if (result.outcome.rateRefused)
                result.refusal = line.refusal();
        }
        ctx.report([s, result] { s->finished(result); });
    };
}

} // namespace SequenceJobs
