// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/inputwake.h"
#include "serial/tappoint.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// The workers of the threaded port (TSIOCommPort): the common base TSIOCommControl, and
// what it is built from. The workers run blocking calls (poll, read, write) on the
// device's descriptor, wait on the device layer's InputWake, and reach the port's owner
// only through TSIOOwnerLink.

// The threaded port's notifications, as message numbers (the platform's user messages
// start at 1024, so 3024 is user message 2000). The workers send them; the port passes
// them on and builds its typed signals on them.
struct TSIOMessages
{
    enum Notification : int {
        NoReply = 3024,            // 0: no byte came within the reply watch; 1: that wait failed
        DataReceived = 3025,       // bytes just read, total since the open
        EmptyRead = 3026,          // a read found nothing
        TransmitStarting = 3027,   // a block is about to go out
        TransmitDone = 3028,       // it has gone (or its write failed)
    };
};

// How a worker reaches the owner of its port: each call becomes a queued call onto the
// owner's thread. The port cuts the link off before it lets go of its workers, so a worker
// left running past the close bound finds nobody rather than a port that is gone.
class TSIOOwnerLink
{
public:
    using Notify = std::function<void(int message, qint64 wParam, qint64 lParam)>;
    // DataReceived with the bytes themselves.
    using Received = std::function<void(const QByteArray &bytes, qint64 count, qint64 total)>;
    // Shows text on the owner's thread and calls closed there once the box has gone.
    using ShowBox = std::function<void(const QString &text, std::function<void()> closed)>;
    using Lost = std::function<void()>;

    // handOff is taken around every post here, and by the owner's side when the call
    // arrives, before it reads what the worker handed over: Qt's own queue lock is invisible
    // to a thread checker, this one is not.
    TSIOOwnerLink(std::shared_ptr<std::mutex> handOff, Notify notify, Received received, ShowBox showBox, Lost lost);

    void notify(int message, qint64 wParam, qint64 lParam);
    void received(const QByteArray &bytes, qint64 count, qint64 total);
    // False when the link is cut: nobody will close the box.
    bool showBox(const QString &text, std::function<void()> closed);
    void lineLost();
    void cutOff();

private:
    const std::shared_ptr<std::mutex> m_handOff;
    Notify m_notify;
    Received m_received;
    ShowBox m_showBox;
    Lost m_lost;
};

class TSIOCommControl : public QThread, public TSIOMessages
{
    Q_OBJECT
public:
    static constexpr qsizetype BufferSize = 2048;

    ~TSIOCommControl() override;

    // Marks the thread terminated and wakes it; it ends at its next step.
    virtual void StopThread();
    bool terminated() const { return m_terminated.load(std::memory_order_acquire); }

protected:
    TSIOCommControl(int descriptor, std::shared_ptr<TSIOOwnerLink> owner, TapPoint tap);

    // Shows text in a box on the owner's thread and waits until it has been closed, or
    // until the thread is stopped (a port closed while its box is up must not hang).
    void ReportError(const QString &text);

    const int m_device;
    const std::shared_ptr<TSIOOwnerLink> m_owner;
    const TapPoint m_tap;   // the bytes the thread moves, for the line trace
    InputWake m_wake;     // the stop, and for the writer each staged block
    InputWake m_signal;   // the writer's "a block is staged"
    QByteArray m_buffer{BufferSize, '\0'};
    QString m_messageText;   // the box being shown; worker thread only

private:
    struct BoxWait
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool closed = false;
        bool stopped = false;
    };

    std::atomic<bool> m_terminated{false};
    const std::shared_ptr<BoxWait> m_box = std::make_shared<BoxWait>();
};
