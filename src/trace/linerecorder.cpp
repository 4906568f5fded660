// SPDX-License-Identifier: GPL-3.0-or-later
#include "trace/linerecorder.h"

#include <chrono>
#include <cstring>

// The fixed part of each record, copied byte for byte in front of its data; size is the number of
// data bytes that follow.
struct LineRecorder::Header
{
    qint64 monoUs;
    qint64 wallUs;
    qint64 size;
    qint32 rate;
    quint16 port;
    Kind kind;
    LineEvent event;
};

namespace {

// Each record starts on a qint64 boundary, so a Header can be copied to and from any record start.
constexpr qsizetype Alignment = alignof(qint64);

constexpr qsizetype aligned(qsizetype n)
{
    // Rounds up to a multiple of Alignment: with an alignment of 8, a length of 13 becomes 16.
    return (n + Alignment - 1) / Alignment * Alignment;
}

} // namespace

// Each of the two buffers holds half the hand-over size, at least 256 bytes and rounded up; the
// default of 8 MiB gives 4 MiB each.
LineRecorder::LineRecorder(qsizetype handOverBytes)
    : m_half(aligned(std::max<qsizetype>(handOverBytes / 2, 256)))
{
    // Not value-initialised: the pages are touched only as records arrive.
    for (Buffer &buffer : m_buffers)
        buffer.data.reset(new char[size_t(m_half)]);
}

LineRecorder::~LineRecorder() = default;

qint64 LineRecorder::monotonicNowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

qint64 LineRecorder::wallNowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void LineRecorder::bytes(const QString &portName, const QString &location, LineDirection direction,
                         const char *data, qint64 size)
{
    if (size <= 0)
        return;
    append(portName, location, direction == LineDirection::Sent ? Kind::Sent : Kind::Received, LineEvent::Opened, 0,
           data, qsizetype(size));
}

void LineRecorder::event(const QString &portName, const QString &location, LineEvent event, const QString &detail,
                         qint32 rate)
{
    const QByteArray text = detail.toUtf8();
    append(portName, location, Kind::Event, event, rate, text.constData(), text.size());
}

void LineRecorder::append(const QString &portName, const QString &location, Kind kind, LineEvent event,
                          qint32 rate, const char *data, qsizetype size)
{
    Header header{monotonicNowUs(), wallNowUs(), size, rate, 0, kind, event};
    // The length includes the padding, and decode() steps over the same padded length, so the next
    // header stays aligned.
    const qsizetype needed = aligned(qsizetype(sizeof(Header)) + size);
    std::function<void()> wake;
    {
        std::lock_guard lock(m_lock);
        Buffer &buffer = m_buffers[m_fill];
        // A full buffer does not wrap or grow: the record is lost, and only the counter records
        // it.
        if (buffer.used + needed > m_half) {
            m_dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        header.port = portIndexLocked(portName, location);
        char *at = buffer.data.get() + buffer.used;
        std::memcpy(at, &header, sizeof(Header));
        if (size > 0)
            std::memcpy(at + sizeof(Header), data, size_t(size));
        buffer.used += needed;
        // m_tell is set only by idleIfEmpty(); the callback is copied under the lock and then
        // called after the lock is released, so wake can itself call into the recorder without
        // deadlocking on the non-recursive mutex.
        if (m_tell) {
            m_tell = false;
            wake = m_wake;
        }
    }
    if (wake)
        wake();
}

void LineRecorder::setWake(std::function<void()> wake)
{
    std::lock_guard lock(m_lock);
    m_wake = std::move(wake);
}

bool LineRecorder::idleIfEmpty()
{
    std::lock_guard lock(m_lock);
    // An idle() call on a non-empty buffer clears m_tell, which cancels any earlier request to be
    // woken.
    m_tell = m_buffers[m_fill].used == 0;
    return m_tell;
}

quint16 LineRecorder::portIndexLocked(const QString &portName, const QString &location)
{
    // The same port calls again and again with the same strings: the last one first.
    if (size_t(m_lastPort) < m_ports.size()) {
        const Port &last = m_ports[m_lastPort];
        if (last.name == portName && last.location == location)
            return m_lastPort;
    }
    for (size_t i = 0; i < m_ports.size(); ++i) {
        if (m_ports[i].name == portName && m_ports[i].location == location)
            return m_lastPort = quint16(i);
    }
    m_ports.push_back({portName, location});
    return m_lastPort = quint16(m_ports.size() - 1);
}

const LineRecorder::Buffer &LineRecorder::swapOut()
{
    std::lock_guard lock(m_lock);
    const int taken = m_fill;
    m_fill = 1 - m_fill;
    // The new fill buffer is emptied, while the taken one keeps its contents for the reader until
    // the next swapOut() reuses it.
    m_buffers[m_fill].used = 0;
    return m_buffers[taken];
}

qsizetype LineRecorder::decode(const Buffer &buffer, qsizetype at, Record &record)
{
    Header header;
    std::memcpy(&header, buffer.data.get() + at, sizeof(Header));
    record.monoUs = header.monoUs;
    record.wallUs = header.wallUs;
    record.port = header.port;
    record.kind = header.kind;
    record.event = header.event;
    record.rate = header.rate;
    // The view points into the buffer, so it is valid only until that buffer is swapped back in
    // and overwritten.
    record.data = QByteArrayView(buffer.data.get() + at + sizeof(Header), header.size);
    return at + aligned(qsizetype(sizeof(Header)) + qsizetype(header.size));
}

std::vector<LineRecorder::Port> LineRecorder::ports() const
{
    std::lock_guard lock(m_lock);
    return m_ports;
}
