// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

// What the terminal's session hands back to the user-interface thread, in the order it
// happened: the bytes the line delivered, and the session's other reports (a key sent, a
// macro's bytes and replies, the line lost) between them. The line thread puts; the
// user-interface thread takes everything at once on its tick. Bytes that follow bytes are
// appended to the same item, so a stream costs one allocation per tick rather than a
// queued call per read. While the user-interface side has nothing to do it asks to be
// told (idleIfEmpty); the next put then says so, once, and the side starts its tick again.
class TerminalInbox
{
public:
    struct Item
    {
        QByteArray bytes;          // received; empty for a report
        QList<qsizetype> readEnds; // where each read of the line ended within bytes
        std::function<void()> report;
    };

    // Line thread. Each returns true when the user-interface side asked to be told.
    bool putReceived(const QByteArray &bytes)
    {
        std::lock_guard lock(m_mutex);
        if (m_items.empty() || m_items.back().report)
            m_items.emplace_back();
        Item &item = m_items.back();
        item.bytes += bytes;
        item.readEnds.append(item.bytes.size());
        return tellLocked();
    }
    bool putReport(std::function<void()> report)
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back({{}, {}, std::move(report)});
        return tellLocked();
    }

    // User-interface thread.
    std::deque<Item> takeAll()
    {
        std::lock_guard lock(m_mutex);
        std::deque<Item> items;
        items.swap(m_items);
        return items;
    }
    // True when nothing waits; the next put then tells. False leaves things as they are.
    bool idleIfEmpty()
    {
        std::lock_guard lock(m_mutex);
        m_tell = m_items.empty();
        return m_tell;
    }

private:
    bool tellLocked() { return std::exchange(m_tell, false); }

    std::mutex m_mutex;
    std::deque<Item> m_items;
    bool m_tell = true;   // the first put tells
};
