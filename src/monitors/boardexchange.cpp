// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitors/boardexchange.h"

#include "bus/boardcommands.h"
#include "serial/tcom.h"

namespace BoardExchange {

namespace {

// A stopped job sends nothing, and each caller then returns empty without reading. That way no
// read waits on a reply that was never asked for.
bool send(MonitorJob &job, const QByteArray &command)
{
    if (job.stopped())
        return false;
    job.com.comSendString(command.constData());
    return true;
}

} // namespace

QByteArray ask(MonitorJob &job, const QByteArray &command)
{
    return send(job, command) ? ReadFourChars(job.com) : QByteArray();
}

QByteArray readRegister(MonitorJob &job, int reg)
{
    return send(job, BoardCommands::readRegister(reg)) ? ReadRegisterReply(job.com) : QByteArray();
}

QByteArray writeRegister(MonitorJob &job, int reg, const QByteArray &modify)
{
    // The select reply is read and dropped, so it cannot mix into the reply to modify.
    readRegister(job, reg);
    return send(job, modify) ? ReadRegisterReply(job.com) : QByteArray();
}

QByteArray askArrived(MonitorJob &job, const QByteArray &command)
{
    QByteArray arrived;
    if (!send(job, command))
        return arrived;
    // Exactly four reads are made and NULs are dropped, so the result holds 0 to 4 characters.
    for (int i = 0; i < 4; ++i) {
        const char c = job.com.comRxChar();
        if (c != '\0')
            arrived += c;
    }
    return arrived;
}

ReplyText askReply(MonitorJob &job, const QByteArray &command, int count)
{
    return send(job, command) ? ReadReply(job.com, count) : ReplyText();
}

void discardStaleInput(MonitorJob &job)
{
    char dropped = 0;
    // Reads until comRxChar2 reports nothing left; the loop body has nothing to do.
    while (job.com.comRxChar2(&dropped)) {
    }
}

} // namespace BoardExchange
