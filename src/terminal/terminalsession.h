// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>

#include <chrono>
#include <functional>

class LineContext;
class TerminalInbox;
class TerminalOutbox;

// The terminal's session on the line thread while the terminal is connected: one long
// job that sends what the outbox holds at once, runs macros in order with typed keys, and
// drains what the line delivers as it arrives, cut into batches. It never holds the line
// with a read time-out except inside a macro's reply wait, whose per-byte time-out is the
// port's own. What it has to say goes through the inbox, in order; a queued call reaches
// the user-interface thread only when that side asked to be told (arrived).
namespace TerminalSession {

// Each runs on the user-interface thread, in the order of the events on the line: all but
// arrived are put into the inbox between the received bytes and run when it is taken.
struct Reports
{
    std::function<void()> arrived;                            // the inbox holds something new
    std::function<void()> keySent;                            // one typed byte went out
    std::function<void(const QByteArray &bytes)> macroSent;   // macro bytes that went out
    std::function<void(const QByteArray &reply)> macroReply;  // the characters of one reply wait
    std::function<void()> macroDone;                          // the macro's last report
    std::function<void()> lineLost;                           // the session ended with the line
};

// How long one wait for input lasts on a silent line; a key put into the outbox, or the
// outbox stopped, ends it at once, so a silent line costs a few wake-ups a second.
inline constexpr std::chrono::milliseconds InputSlice{250};
// After a drain, how long bytes may gather before the next one, unless a key comes: bounds
// the wake-ups of a fast stream (a line read every 2 ms wakes the thread every 20 ms). It
// stays under the user-interface thread's 25 ms tick, so each tick still finds what came
// since the one before; bytes that follow a quiet line (an echo, a reply) are read as they
// arrive. The system's buffer holds far more than 20 ms of any line.
inline constexpr std::chrono::microseconds GatherTime{20000};
// A wait that reads until the line is silent ends here at the latest.
inline constexpr int UntilSilentLimit = 1 << 20;

// Runs until the job is cancelled, the outbox is stopped or the line goes away.
void run(LineContext &ctx, TerminalOutbox &outbox, TerminalInbox &inbox, const Reports &reports);

} // namespace TerminalSession
