// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "trace/busdecoder.h"
#include "trace/linerecorder.h"
#include "trace/packetcutter.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <memory>
#include <vector>

// The line trace as rows: packets cut from the recorder's chunks, line events, and the
// decoder's notes on exchanges, each with its bytes and its meaning, in a ring of capped
// memory. Rows are numbered for the store's life (sequence numbers); when the ring is
// full the oldest rows fall off the front and are counted.
//
// Lives on one thread (the user-interface thread); it takes the recorder's records every
// PullInterval while started, or on pull(). With nothing gathered, no packet open and no
// request waiting for its answer it stops looking until the recorder's next record.
class TraceStore : public QObject
{
    Q_OBJECT
public:
    enum class RowKind : quint8 { Sent, Received, Event, Note };

    struct Row
    {
        // 48 bytes: a million rows and their bytes fit the default capacity.
        qint64 monoUs = 0;   // the first chunk's stamps
        qint64 wallUs = 0;
        quint64 offset = 0;  // of the bytes in the store's memory; the meaning follows them
        quint32 lastDeltaUs = 0;   // the last chunk's monotonic stamp, after monoUs
        qint32 rate = 0;           // events: the rate the device layer gave
        quint32 length = 0;
        quint16 meaningLength = 0;
        quint16 port = 0;
        RowKind kind = RowKind::Sent;
        LineEvent event = LineEvent::Opened;
        quint8 controlLines = 0;   // DtrLine | RtsLine as last reported
        bool open = false;         // a packet that may still grow

        qint64 lastUs() const { return monoUs + lastDeltaUs; }
    };

    struct Port
    {
        QString name;
        QString location;
    };

    static constexpr quint8 DtrLine = 0x01;
    static constexpr quint8 RtsLine = 0x02;
    static constexpr qsizetype DefaultCapacity = 64 * 1024 * 1024;
    // A packet ends at this many bytes, so a stream that never pauses still makes rows
    // (and capture packets) of a size people and tools can read.
    static constexpr quint32 MaxPacketBytes = 1024;
    // Each pull ends in one repaint of a window that follows the tail: ten a second are
    // smooth to the eye and leave the event loop free (bench_tracewindow).
    static constexpr std::chrono::milliseconds PullInterval{100};

    explicit TraceStore(std::shared_ptr<LineRecorder> recorder, qsizetype capacity = DefaultCapacity,
                        QObject *parent = nullptr);
    ~TraceStore() override;

    // Pulls every PullInterval from now on, while there is something to look at.
    void start();
    // True while the store pulls every PullInterval; false while it waits for a record.
    bool looking() const { return m_timer.isActive(); }
    // Takes what the recorder gathered, cuts and decodes it, and ends a packet (or judges
    // an exchange) that has been quiet long enough by nowUs (the recorder's clock).
    void pull();
    void pull(qint64 nowUs);

    quint64 firstSeq() const { return m_firstSeq; }
    quint64 endSeq() const { return m_firstSeq + m_rows.size(); }
    bool contains(quint64 seq) const { return seq >= m_firstSeq && seq < endSeq(); }
    const Row &row(quint64 seq) const { return m_rows[size_t(seq - m_firstSeq)]; }
    QByteArray bytes(quint64 seq) const;
    QString meaning(quint64 seq) const;
    // An event row's name ("port opened") and its detail (the settings in force).
    static QString eventName(LineEvent event);
    QString eventDetail(quint64 seq) const { return QString::fromUtf8(bytes(seq)); }
    // True when the bytes of the row hold needle (a packet's bytes only).
    bool rowContains(quint64 seq, const QByteArray &needle) const;

    const std::vector<Port> &ports() const { return m_ports; }
    // Rows that fell off the ring, and records the recorder could not hand over.
    quint64 dropped() const;
    qsizetype capacity() const { return m_capacity; }
    qsizetype memoryUsed() const;

    PacketCutter &cutter() { return m_cutter; }
    // Forgets every row (recording goes on); the drop count starts again.
    void clear();

Q_SIGNALS:
    // Rows [first, end) were added.
    void rowsAppended(quint64 first, quint64 end);
    // A row changed: an open packet grew, or a packet ended and got its meaning.
    void rowChanged(quint64 seq);
    // Rows before first fell off the ring.
    void rowsDropped(quint64 first);
    void cleared();

private:
    void take(const LineRecorder::Record &record);
    void addBytes(quint16 port, RowKind kind, const LineRecorder::Record &record);
    void addEvent(const LineRecorder::Record &record);
    void addNote(quint16 port, qint64 monoUs, qint64 wallUs, const QString &text);
    static_assert(sizeof(Row) == 48);
    Row &newRow(quint16 port, RowKind kind, qint64 monoUs, qint64 wallUs);
    // Ends the open packet: decodes it and keeps its meaning. The cutter is the caller's.
    void finishOpen();
    void appendToArena(const char *data, qsizetype size);
    // Drops the oldest rows until size more bytes (and one more row) fit.
    void makeRoom(qsizetype size);
    void copyOut(quint64 offset, qsizetype size, char *to) const;
    quint8 &controlLines(quint16 port);

    const std::shared_ptr<LineRecorder> m_recorder;
    // Lets the recorder's wake, queued from a device thread, find out that the store is gone.
    std::shared_ptr<TraceStore *> m_alive;
    bool m_started = false;
    const qsizetype m_capacity;
    // The bytes and meanings, in blocks freed as the rows in them fall off: what is
    // counted against the capacity is what is held.
    static constexpr qsizetype BlockSize = 64 * 1024;
    std::deque<std::unique_ptr<char[]>> m_blocks;
    std::unique_ptr<char[]> m_spareBlock;
    quint64 m_blockBase = 0;    // offset of m_blocks.front()
    quint64 m_arenaStart = 0;   // offset of the oldest byte still kept
    quint64 m_arenaEnd = 0;     // offset of the next byte to write
    std::deque<Row> m_rows;
    quint64 m_firstSeq = 0;
    quint64 m_dropped = 0;
    quint64 m_recorderDroppedAtClear = 0;
    std::vector<Port> m_ports;
    std::vector<quint8> m_controlLines;
    PacketCutter m_cutter;
    BusDecoder m_decoder;
    QByteArray m_scratch;
    QTimer m_timer;
};
