// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/tsiocommcontrol.h"

// Connects a worker to its owner through callbacks, and lets the worker show a message and block
// until the message is dismissed or the worker is stopped. Each TSIOOwnerLink call runs its
// callback under the shared hand-off mutex. cutOff clears every callback under that mutex, so no
// callback starts after cutOff returns; later calls do nothing, and showBox then returns false.
// ReportError and StopThread meet through the box's mutex, flags and condition variable. The wait
// ends when the box's closed callback sets closed or StopThread sets stopped, and both notify the
// waiter.
TSIOOwnerLink::TSIOOwnerLink(std::shared_ptr<std::mutex> handOff, Notify notify, Received received, ShowBox showBox,
                             Lost lost)
    : m_handOff(std::move(handOff)), m_notify(std::move(notify)), m_received(std::move(received)),
      m_showBox(std::move(showBox)), m_lost(std::move(lost))
{
}

void TSIOOwnerLink::received(const QByteArray &bytes, qint64 count, qint64 total)
{
    std::lock_guard lock(*m_handOff);
    if (m_received)
        m_received(bytes, count, total);
}

void TSIOOwnerLink::notify(int message, qint64 wParam, qint64 lParam)
{
    std::lock_guard lock(*m_handOff);
    if (m_notify)
        m_notify(message, wParam, lParam);
}

bool TSIOOwnerLink::showBox(const QString &text, std::function<void()> closed)
{
    std::lock_guard lock(*m_handOff);
    if (!m_showBox)
        return false;
    m_showBox(text, std::move(closed));
    return true;
}

void TSIOOwnerLink::lineLost()
{
    std::lock_guard lock(*m_handOff);
    if (m_lost)
        m_lost();
}

void TSIOOwnerLink::cutOff()
{
    std::lock_guard lock(*m_handOff);
    m_notify = nullptr;
    m_received = nullptr;
    m_showBox = nullptr;
    m_lost = nullptr;
}

TSIOCommControl::TSIOCommControl(int descriptor, std::shared_ptr<TSIOOwnerLink> owner, TapPoint tap)
    : m_device(descriptor), m_owner(std::move(owner)), m_tap(std::move(tap))
{
}

TSIOCommControl::~TSIOCommControl() = default;

void TSIOCommControl::StopThread()
{
    m_terminated.store(true, std::memory_order_release);
    {
        std::lock_guard lock(m_box->mutex);
        m_box->stopped = true;
    }
    m_box->changed.notify_all();
    m_wake.wake();
    m_signal.wake();
}

void TSIOCommControl::ReportError(const QString &text)
{
    m_messageText = text;
    {
        std::lock_guard lock(m_box->mutex);
        m_box->closed = false;
    }
    const bool shown = m_owner->showBox(m_messageText, [box = m_box] {
        {
            std::lock_guard lock(box->mutex);
            box->closed = true;
        }
        box->changed.notify_all();
    });
    // When no owner could show the message, nothing will ever set closed, so the wait is skipped.
    if (shown) {
        std::unique_lock lock(m_box->mutex);
        m_box->changed.wait(lock, [this] { return m_box->closed || m_box->stopped; });
    }
    m_messageText.clear();
}
