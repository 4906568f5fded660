// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A scripted line behind the updater's programming port. The test moves the clock in ticks
// of FlashPrgTimer; every open, close and send is logged with the tick it happened in, and
// the responder answers what was sent after a chosen number of ticks, as a loader or a
// board would. An open may take ticks of its own, as a network line's connect does.

#include "updater/programminglink.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class FakeProgrammingLine
{
public:
    struct Reply
    {
        QByteArray bytes;
        int delayTicks = 1;   // delivered before the tick this many ticks after the send
    };
    struct Event
    {
        int tick = 0;
        QByteArray what;   // "open 3 9600", "close", or the bytes sent
        bool isSend = false;
    };

    int now = 0;
    bool failOpen = false;
    // Ticks an open takes, as a network line's connect does; 0: it opens at once.
    int openDelayTicks = 0;
    QList<Event> log;
    std::function<std::optional<Reply>(const QByteArray &sent)> responder;

    std::unique_ptr<ProgrammingLink> makeLink();

    // The bytes sent, in order, and the ticks they went out at.
    QList<QByteArray> sends() const
    {
        QList<QByteArray> out;
        for (const Event &event : log)
            if (event.isSend)
                out.append(event.what);
        return out;
    }
    QList<int> sendTicks() const
    {
        QList<int> out;
        for (const Event &event : log)
            if (event.isSend)
                out.append(event.tick);
        return out;
    }
    // The tick of the first send of bytes, -1 when never sent.
    int tickOf(const QByteArray &bytes) const
    {
        for (const Event &event : log)
            if (event.isSend && event.what == bytes)
                return event.tick;
        return -1;
    }
    QList<QByteArray> portEvents() const
    {
        QList<QByteArray> out;
        for (const Event &event : log)
            if (!event.isSend)
                out.append(event.what);
        return out;
    }

    // Hands the replies that are due to the open port.
    void deliverDue();
    // The device goes away under the open port: replies still due are lost, and the port
    // says so as the threaded port does (it stays open until the updater closes it).
    void dropLine();

private:
    class Link;
    friend class Link;
    struct Pending
    {
        int due;
        QByteArray bytes;
    };
    QPointer<ProgrammingLink> m_open;
    QPointer<ProgrammingLink> m_opening;   // an open that finishes at m_openDue
    int m_openDue = 0;
    QList<Pending> m_pending;
};

class FakeProgrammingLine::Link : public ProgrammingLink
{
public:
    explicit Link(FakeProgrammingLine &line) : m_line(line) {}
    ~Link() override { closePort(); }

    bool openPort(int comNumber, int rate) override
    {
        logOpen(comNumber, rate);
        return finishOpen();
    }
    void startOpen(int comNumber, int rate) override
    {
        if (m_line.openDelayTicks <= 0) {
            ProgrammingLink::startOpen(comNumber, rate);
            return;
        }
        logOpen(comNumber, rate);
        m_line.m_opening = this;
        m_line.m_openDue = m_line.now + m_line.openDelayTicks;
    }
    bool finishOpen()
    {
        m_open = !m_line.failOpen;
        if (m_open)
            m_line.m_open = this;
        return m_open;
    }
    void closePort() override
    {
        if (m_line.m_opening == this)
            m_line.m_opening = nullptr;
        if (!m_open)
            return;
        m_open = false;
        ++m_session;
        m_line.log.append({m_line.now, "close", false});
        m_line.m_pending.clear();
        m_line.m_open = nullptr;
    }
    bool isOpen() const override { return m_open; }
    void sendBytes(const QByteArray &bytes) override
    {
        if (!m_open)
            return;
        m_line.log.append({m_line.now, bytes, true});
        if (!m_line.responder)
            return;
        if (const std::optional<Reply> reply = m_line.responder(bytes))
            m_line.m_pending.append({m_line.now + std::max(1, reply->delayTicks), reply->bytes});
    }
    // Queued, as the threaded port hands its reader's bytes over; what a port closed
    // meanwhile read is dropped, as the port drops its stale hand-offs.
    void emitReceived(const QByteArray &bytes)
    {
        QMetaObject::invokeMethod(
            this,
            [this, bytes, session = m_session] {
                if (m_open && session == m_session)
                    Q_EMIT received(bytes);
            },
            Qt::QueuedConnection);
    }
    void emitLost() { Q_EMIT lineLost(); }
    QString deviceLocation() const override { return QStringLiteral("/dev/ttyFAKE"); }

private:
    void logOpen(int comNumber, int rate)
    {
        m_line.log.append({m_line.now, "open " + QByteArray::number(comNumber) + ' ' + QByteArray::number(rate), false});
    }

    FakeProgrammingLine &m_line;
    bool m_open = false;
    quint64 m_session = 0;
};

inline std::unique_ptr<ProgrammingLink> FakeProgrammingLine::makeLink()
{
    return std::make_unique<Link>(*this);
}

inline void FakeProgrammingLine::deliverDue()
{
    if (auto *opening = static_cast<Link *>(m_opening.data()); opening && m_openDue <= now) {
        m_opening = nullptr;
        Q_EMIT opening->openFinished(opening->finishOpen());
    }
    QList<QByteArray> due;
    for (qsizetype i = 0; i < m_pending.size();) {
        if (m_pending.at(i).due <= now) {
            due.append(m_pending.at(i).bytes);
            m_pending.removeAt(i);
        } else {
            ++i;
        }
    }
    for (const QByteArray &bytes : due) {
        if (auto *link = static_cast<Link *>(m_open.data()))
            link->emitReceived(bytes);
    }
}

inline void FakeProgrammingLine::dropLine()
{
    m_pending.clear();
    if (auto *link = static_cast<Link *>(m_open.data()))
        link->emitLost();
}
