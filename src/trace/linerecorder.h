// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/linetap.h"

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The line trace's recorder: the LineTap the device layer calls on every thread that
// touches a line. Each call takes its two time stamps first, then appends one record to a
// fixed hand-over buffer under a lock held for a copy of the bytes only: no allocation
// (apart from an event's detail text, converted before the lock), no waiting on the
// reader. The reader (the trace's store, on the user-interface thread) takes what has
// gathered by swapping the buffer for a second one of the same size.
//
// A buffer that is full when a record arrives drops that record and counts it: only a
// reader that stops taking for longer than a full half (HandOverBytes / 2 of traffic)
// loses anything, and then it knows how much.
class LineRecorder : public LineTap
{
public:
    enum class Kind : quint8 { Sent, Received, Event };

    struct Record
    {
        qint64 monoUs = 0;   // steady clock, microseconds
        qint64 wallUs = 0;   // microseconds since 1970-01-01 UTC
        quint16 port = 0;    // index into ports()
        Kind kind = Kind::Sent;
        LineEvent event = LineEvent::Opened;   // for Kind::Event
        qint32 rate = 0;                        // for Kind::Event
        QByteArrayView data;                    // the bytes, or an event's detail in UTF-8
    };

    struct Port
    {
        QString name;       // "COM3"
        QString location;   // "/dev/ttyUSB0"
    };

    static constexpr qsizetype DefaultHandOverBytes = 8 * 1024 * 1024;

    explicit LineRecorder(qsizetype handOverBytes = DefaultHandOverBytes);
    ~LineRecorder() override;
    LineRecorder(const LineRecorder &) = delete;
    LineRecorder &operator=(const LineRecorder &) = delete;

    // LineTap: any thread.
    void bytes(const QString &portName, const QString &location, LineDirection direction, const char *data,
               qint64 size) override;
    void event(const QString &portName, const QString &location, LineEvent event, const QString &detail,
               qint32 rate) override;

    // The reader's side; one reader thread. Calls fn(const Record &) for every record
    // gathered since the last take, in the order they were recorded. The records' data
    // stay valid until fn returns.
    template<typename Fn>
    void take(Fn &&fn)
    {
        const Buffer &batch = swapOut();
        for (qsizetype at = 0; at < batch.used;) {
            Record record;
            at = decode(batch, at, record);
            fn(record);
        }
    }

    // A reader with nothing to do stops looking: idleIfEmpty() is true when nothing has
    // gathered, and the next record then calls wake (on the recording thread, once, after
    // the lock is let go). False leaves things as they are.
    void setWake(std::function<void()> wake);
    bool idleIfEmpty();

    // The ports seen so far; an index stays the same for the recorder's life.
    std::vector<Port> ports() const;
    // Records dropped because the hand-over buffer was full.
    quint64 dropped() const { return m_dropped.load(std::memory_order_relaxed); }

    // The clocks the records use, for readers that compare against now.
    static qint64 monotonicNowUs();
    static qint64 wallNowUs();

private:
    struct Buffer
    {
        std::unique_ptr<char[]> data;
        qsizetype used = 0;
    };
    struct Header;

    void append(const QString &portName, const QString &location, Kind kind, LineEvent event, qint32 rate,
                const char *data, qsizetype size);
    quint16 portIndexLocked(const QString &portName, const QString &location);
    const Buffer &swapOut();
    static qsizetype decode(const Buffer &buffer, qsizetype at, Record &record);

    const qsizetype m_half;
    mutable std::mutex m_lock;   // guards m_fill, m_buffers[m_fill], m_ports
    Buffer m_buffers[2];
    int m_fill = 0;
    std::vector<Port> m_ports;
    quint16 m_lastPort = 0;
    std::function<void()> m_wake;
    bool m_tell = false;
    std::atomic<quint64> m_dropped{0};
};
