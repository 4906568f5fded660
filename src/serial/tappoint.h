// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/linetap.h"

#include <QString>

#include <memory>
#include <mutex>

struct LineConfig;

// One line's place on the tap: the observer (none when the console keeps no trace) and the
// names it is told with every call. A device keeps one and calls it where its bytes cross
// and its state changes; a copy goes with the threads that read and write for it.
class TapPoint
{
public:
    TapPoint() = default;
    TapPoint(std::shared_ptr<LineTap> tap, int comNumber, QString location);

    void bytes(LineDirection direction, const char *data, qint64 size) const
    {
        if (!m_tap || size <= 0)
            return;
        std::lock_guard order(*m_order);
        m_tap->bytes(m_portName, m_location, direction, data, size);
    }
    void event(LineEvent event, const QString &detail = {}, qint32 rate = 0) const
    {
        if (!m_tap)
            return;
        std::lock_guard order(*m_order);
        m_tap->event(m_portName, m_location, event, detail, rate);
    }

    // Calls write() (returning the count written, as ::write does) and records the bytes it
    // wrote from data, as one step of this line's record: on a line read on another thread,
    // an answer read the moment the write returns is recorded after what it answers. The
    // write must not block (the reader's record waits for it).
    template<typename Write>
    auto sent(const char *data, Write &&write) const
    {
        if (!m_tap)
            return write();
        std::lock_guard order(*m_order);
        const auto written = write();
        if (written > 0)
            m_tap->bytes(m_portName, m_location, LineDirection::Sent, data, qint64(written));
        return written;
    }

    // "9600 8N1, no flow": the settings as the trace shows them.
    static QString describe(const LineConfig &config);

private:
    std::shared_ptr<LineTap> m_tap;
    QString m_portName;
    QString m_location;
    // Shared by the copies that go with a line's threads: one record at a time per line.
    std::shared_ptr<std::mutex> m_order;
};
