// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminalsession.h"

#include "serial/linethread.h"
#include "serial/tcom.h"
#include "terminal/terminalinbox.h"
#include "terminal/terminaloutbox.h"

namespace TerminalSession {

namespace {

// Holds only references, so the context, port, outbox, inbox and reports must all outlive run();
// the whole session is one call on the line thread.
class Session
{
public:
    Session(LineContext &ctx, TerminalOutbox &outbox, TerminalInbox &inbox, const Reports &reports)
        : m_ctx(ctx), m_com(ctx.com), m_outbox(outbox), m_inbox(inbox), m_reports(reports)
    {
    }

    void run()
    {
        // Each pass sends everything the outbox holds, then waits up to InputSlice for input or a
        // wake from the outbox; when input came and the drain found bytes, it waits up to
        // GatherTime more (a key ends that early) so a fast stream is read in fewer, larger
        // drains.
        while (going()) {
            for (TerminalOutbox::Item &item : m_outbox.takeAll()) {
                // Items already taken but not yet sent when the session stops are not sent; the
                // loop leaves them behind.
                if (!going())
                    break;
                if (item.isMacro)
                    runMacro(item.macro);
                else
                    sendKey(item.key);
            }
            if (!going())
                break;
            if (m_com.comWaitInput(InputSlice, &m_outbox.wake()) && drain())
                m_outbox.waitForWork(GatherTime);
        }
        // The loss is put into the inbox after every earlier report and received batch, so on the
        // user-interface side it runs last.
        if (m_com.lineLost() && m_reports.lineLost)
            deliver(m_reports.lineLost);
    }

private:
    void sendKey(char byte)
    {
        m_com.comTxChar(byte);   // a failed send is not the terminal's to report
        // One keySent per byte handed to the port, sent or not; the user-interface side pairs each
        // with the oldest waiting key effect, so the count must match the keys taken.
        if (m_reports.keySent)
            deliver(m_reports.keySent);
    }

    bool going() const { return !m_ctx.cancelled() && !m_outbox.stopped() && m_com.comStatus(); }

    bool drain()
    {
        const QByteArray data = m_com.comReadAvailable();
        if (data.isEmpty())
            return false;
        // putReceived's result says whether the other side asked to be told; otherwise the bytes
        // just wait in the inbox for the next take.
        if (m_inbox.putReceived(data))
            tell();
        return true;
    }

    void deliver(std::function<void()> report)
    {
        if (m_inbox.putReport(std::move(report)))
            tell();
    }

    void tell()
    {
        if (m_reports.arrived)
            m_ctx.report(m_reports.arrived);
    }

    // Send steps gather in sent and are reported as one macroSent before each reply wait, so the
    // echo precedes the reply: Send A, Send T, wait 3 gives macroSent "AT" then macroReply with up
    // to 3 bytes.
    void runMacro(const QList<Macro::Step> &plan)
    {
        QByteArray sent;
        for (const Macro::Step &step : plan) {
            if (!going())
                break;
            if (step.kind == Macro::Step::Send) {
                m_com.comTxChar(step.byte);
                sent += step.byte;
                continue;
            }
            reportSent(sent);
            const QByteArray reply = collectReply(step.count);
            // The callback and reply are copied into the report, as it runs later on the
            // user-interface thread.
            deliver([macroReply = m_reports.macroReply, reply] {
                if (macroReply)
                    macroReply(reply);
            });
        }
        // Bytes sent after the last wait, or before a stop cut the plan short, are reported here;
        // macroDone follows even for a plan cut short.
        reportSent(sent);
        if (m_reports.macroDone)
            deliver(m_reports.macroDone);
    }

    void reportSent(QByteArray &sent)
    {
        if (sent.isEmpty())
            return;
        deliver([macroSent = m_reports.macroSent, bytes = sent] {
            if (macroSent)
                macroSent(bytes);
        });
        sent.clear();
    }

    // Up to count bytes, each awaited by one read with the port's time-out; the first read
    // that finds nothing ends the wait.
    QByteArray collectReply(int count)
    {
        // UntilSilent reads until one read times out, but never past UntilSilentLimit (1,048,576)
        // bytes.
        const int limit = count == Macro::UntilSilent ? UntilSilentLimit : count;
        QByteArray reply;
        while (reply.size() < limit) {
            const int value = m_com.comRxCharWait();
            if (value == TCom::NoChar)
                break;
            reply += static_cast<char>(value);
        }
        return reply;
    }

    LineContext &m_ctx;
    TCom &m_com;
    TerminalOutbox &m_outbox;
    TerminalInbox &m_inbox;
    const Reports &m_reports;
};

} // namespace

void run(LineContext &ctx, TerminalOutbox &outbox, TerminalInbox &inbox, const Reports &reports)
{
    Session(ctx, outbox, inbox, reports).run();
}

} // namespace TerminalSession
