// SPDX-License-Identifier: GPL-3.0-or-later
#include "trace/tracestore.h"

#include "serial/threadhandoff.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Below this a ring cannot hold a packet, its meaning and a few rows at once.
constexpr qsizetype SmallestCapacity = 4 * 64 * 1024;

} // namespace

// A capacity below SmallestCapacity is raised to it, so asking for 100 000 bytes gives 262 144
// (four 64 KiB blocks). Only the interval and the slot are set here; nothing is pulled until
// start() or an explicit pull().
TraceStore::TraceStore(std::shared_ptr<LineRecorder> recorder, qsizetype capacity, QObject *parent)
    : QObject(parent), m_recorder(std::move(recorder)), m_capacity(std::max(capacity, SmallestCapacity))
{
    m_timer.setInterval(PullInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] { pull(); });
}

TraceStore::~TraceStore()
{
    // Clearing the wake stops the recorder from calling into this store from now on; calls already
    // queued are covered by the weak pointer that start() hands out.
    if (m_recorder)
        m_recorder->setWake({});
}

void TraceStore::start()
{
    // The timer is restarted on every call, but the wake is installed only once: a later start()
    // returns at the m_alive test. Without a recorder only the timer pulls.
    m_started = true;
    m_timer.start();
    if (!m_recorder || m_alive)
        return;
    // m_alive owns a pointer to this and the closure holds only a weak copy, so once the store is
    // destroyed and m_alive released, lock() yields null and the queued call does nothing.
    m_alive = std::make_shared<TraceStore *>(this);
    // Runs on a device thread: the looking starts again on the store's own thread. The call
    // goes to the application, which outlives the store; the store may be gone by then.
    m_recorder->setWake([alive = std::weak_ptr<TraceStore *>(m_alive)] {
        if (QCoreApplication *app = QCoreApplication::instance()) {
            handOff(app, [alive] {
                // The timer restarts only for a store that was started, so a wake that arrives
                // before start() leaves it idle.
                if (const std::shared_ptr<TraceStore *> store = alive.lock(); store && (*store)->m_started)
                    (*store)->m_timer.start();
            });
        }
    });
}

void TraceStore::pull()
{
    // The recorder's monotonic clock supplies nowUs; the overload lets the quiet-line checks run
    // against any given time.
    pull(LineRecorder::monotonicNowUs());
}

void TraceStore::pull(qint64 nowUs)
{
    // These three values are taken before anything is added, so that the signals at the end can
    // report exactly what this pull changed.
    const quint64 firstBefore = m_firstSeq;
    const quint64 endBefore = endSeq();
    const bool lastWasOpen = !m_rows.empty() && m_rows.back().open;

    if (m_recorder) {
        m_recorder->take([this](const LineRecorder::Record &record) { take(record); });
    }
    // When the line has been quiet long enough by nowUs, the open packet is decoded and the cutter
    // closed, so the next bytes begin a new packet.
    if (m_cutter.idle(nowUs)) {
        finishOpen();
        m_cutter.close();
    }
    for (size_t port = 0; port < m_ports.size(); ++port) {
        const QString note = m_decoder.idle(quint16(port), nowUs);
        if (!note.isEmpty())
            addNote(quint16(port), nowUs, LineRecorder::wallNowUs() - (LineRecorder::monotonicNowUs() - nowUs), note);
    }

    // Drops are reported before changes and appends, so a listener can discard its old rows first.
    if (m_firstSeq != firstBefore)
        Q_EMIT rowsDropped(m_firstSeq);
    // The row that was open before the pull may have grown or been closed and decoded; it is
    // reported only if makeRoom did not drop it.
    if (lastWasOpen && contains(endBefore - 1))
        Q_EMIT rowChanged(endBefore - 1);
    // Rows that were both added and dropped within this pull are never reported: with endBefore
    // 10, m_firstSeq now 12 and endSeq 15, the range announced is [12, 15).
    const quint64 firstNew = std::max(endBefore, m_firstSeq);
    if (endSeq() > firstNew)
        Q_EMIT rowsAppended(firstNew, endSeq());
    // The conditions are tested in order, so idleIfEmpty() is asked only when no packet is open
    // and the decoder waits for nothing; the timer stops only if it returns true.
    if (m_started && m_recorder && !m_cutter.hasOpenPacket() && !m_decoder.waiting() && m_recorder->idleIfEmpty())
        m_timer.stop();
}

void TraceStore::take(const LineRecorder::Record &record)
{
    // On an unknown port index the store appends the recorder's ports beyond those it already has;
    // entries it already holds are never replaced.
    if (record.port >= m_ports.size() && m_recorder) {
        const std::vector<LineRecorder::Port> all = m_recorder->ports();
        for (size_t i = m_ports.size(); i < all.size(); ++i)
            m_ports.push_back({all[i].name, all[i].location});
    }
    switch (record.kind) {
    case LineRecorder::Kind::Sent: addBytes(record.port, RowKind::Sent, record); break;
    case LineRecorder::Kind::Received: addBytes(record.port, RowKind::Received, record); break;
    case LineRecorder::Kind::Event: addEvent(record); break;
    }
}

void TraceStore::addBytes(quint16 port, RowKind kind, const LineRecorder::Record &record)
{
    const LineDirection direction = kind == RowKind::Sent ? LineDirection::Sent : LineDirection::Received;
    qsizetype done = 0;
    // A chunk is spread over pieces that never take a row past MaxPacketBytes: with 1000 bytes
    // open and a 100-byte chunk, 24 go to this row, then the row is full and the cutter is closed
    // before the remaining 76 are placed.
    while (done < record.data.size()) {
        const bool full = !m_rows.empty() && m_rows.back().open && m_rows.back().length >= MaxPacketBytes;
        if (full)
            m_cutter.close();
        // Before a new packet row, the previous open one is decoded; for a sent packet the decoder
        // first concludes the port's pending exchange, so its note precedes the new request. Room
        // for a full MaxPacketBytes is made now because the later pieces for this row append
        // without calling makeRoom.
        if (m_cutter.startsPacket(port, direction, record.monoUs)) {
            finishOpen();
            if (kind == RowKind::Sent) {
                const QString note = m_decoder.conclude(port, record.monoUs);
                if (!note.isEmpty())
                    addNote(port, record.monoUs, record.wallUs, note);
            }
            makeRoom(MaxPacketBytes);
            Row &row = newRow(port, kind, record.monoUs, record.wallUs);
            row.open = true;
        }
        // The last row is the open packet here: either it was already open and not full, or newRow
        // just made it.
        Row &open = m_rows.back();
        const qsizetype piece = std::min<qsizetype>(record.data.size() - done, MaxPacketBytes - open.length);
        appendToArena(record.data.data() + done, piece);
        open.length += quint32(piece);
        // The delta is clamped to 0 through 4 294 967 295 µs, so out-of-order stamps read as zero
        // and very long packets saturate.
        open.lastDeltaUs = quint32(std::clamp<qint64>(record.monoUs - open.monoUs, 0, std::numeric_limits<quint32>::max()));
        done += piece;
    }
}

void TraceStore::addEvent(const LineRecorder::Record &record)
{
    // An event ends any open packet first, so the event row always follows a finished, decoded
    // packet.
    finishOpen();
    m_cutter.close();
    // The control-line state is updated before newRow copies it, so the event row carries the
    // state after the change.
    quint8 &lines = controlLines(record.port);
    switch (record.event) {
    case LineEvent::Opened:
    case LineEvent::RateChanged:
    case LineEvent::SettingsChanged:
        if (record.rate > 0)
            m_cutter.setRate(record.port, record.rate);
        if (record.event == LineEvent::Opened)
            m_decoder.reset(record.port);
        break;
    case LineEvent::Closed:
    case LineEvent::Lost: {
        // The decoder's note on an unanswered exchange is added before the close or loss event
        // row.
        const QString note = m_decoder.end(record.port, record.event == LineEvent::Lost ? QStringLiteral("before the line was lost")
                                                                                        : QStringLiteral("before the port closed"));
        if (!note.isEmpty())
            addNote(record.port, record.monoUs, record.wallUs, note);
        lines = 0;
        break;
    }
    case LineEvent::OpenFailed:
        m_decoder.reset(record.port);
        lines = 0;
        break;
    case LineEvent::DtrChanged:
        // Any detail other than exactly "on" clears the line.
        lines = record.data.toByteArray() == "on" ? quint8(lines | DtrLine) : quint8(lines & ~DtrLine);
        break;
    case LineEvent::RtsChanged:
        lines = record.data.toByteArray() == "on" ? quint8(lines | RtsLine) : quint8(lines & ~RtsLine);
        break;
    case LineEvent::Purged: break;
    }
    // The event's detail is kept up to MaxPacketBytes; room is made before newRow so the arena and
    // row list have space for both.
    const qsizetype size = std::min<qsizetype>(record.data.size(), MaxPacketBytes);
    makeRoom(size);
    Row &row = newRow(record.port, RowKind::Event, record.monoUs, record.wallUs);
    row.event = record.event;
    row.rate = record.rate;
    appendToArena(record.data.data(), size);
    row.length = quint32(size);
}

void TraceStore::addNote(quint16 port, qint64 monoUs, qint64 wallUs, const QString &text)
{
    // Notes are cut to 65 535 bytes because meaningLength is 16-bit; their length stays 0, so
    // meaning() reads the text starting at the row's offset.
    const QByteArray utf8 = text.toUtf8().left(std::numeric_limits<quint16>::max());
    makeRoom(utf8.size());
    Row &row = newRow(port, RowKind::Note, monoUs, wallUs);
    appendToArena(utf8.constData(), utf8.size());
    row.meaningLength = quint16(utf8.size());
}

TraceStore::Row &TraceStore::newRow(quint16 port, RowKind kind, qint64 monoUs, qint64 wallUs)
{
    Row row;
    row.monoUs = monoUs;
    row.wallUs = wallUs;
    // The row's offset is the arena end, so the bytes appended right after belong to it; the
    // reference returned stays valid across later push_back calls on the deque.
    row.offset = m_arenaEnd;
    row.port = port;
    row.kind = kind;
    row.controlLines = controlLines(port);
    m_rows.push_back(row);
    return m_rows.back();
}

void TraceStore::finishOpen()
{
    if (m_rows.empty() || !m_rows.back().open)
        return;
    Row &row = m_rows.back();
    row.open = false;
    // The bytes are copied into m_scratch because they may straddle two blocks; sent packets are
    // decoded with their first stamp, received ones with their last chunk's.
    m_scratch.resize(row.length);
    copyOut(row.offset, row.length, m_scratch.data());
    const BusDecoder::Result decoded = row.kind == RowKind::Sent
        ? m_decoder.sent(row.port, m_scratch, row.monoUs)
        : m_decoder.received(row.port, m_scratch, row.lastUs());
    const QByteArray meaning = decoded.meaning.toUtf8().left(std::numeric_limits<quint16>::max());
    if (meaning.isEmpty())
        return;
    makeRoom(meaning.size());
    // makeRoom never drops the newest row, so row is still the open packet's.
    Row &kept = m_rows.back();
    // The meaning is written directly after the packet's bytes, which meaning() relies on when it
    // reads at offset + length.
    appendToArena(meaning.constData(), meaning.size());
    kept.meaningLength = quint16(meaning.size());
}

void TraceStore::appendToArena(const char *data, qsizetype size)
{
    while (size > 0) {
        // Offsets grow for the store's life and blocks are indexed by (offset − m_blockBase) /
        // BlockSize. At arenaEnd 70 000, inBlock is 4 464, so a 62 000-byte write puts 61 072
        // bytes in the current block and 928 in a new one, reusing the spare block if there is
        // one.
        const quint64 inBlock = m_arenaEnd % BlockSize;
        if (m_blocks.empty())
            m_blockBase = m_arenaEnd - inBlock;
        if (m_arenaEnd >= m_blockBase + quint64(m_blocks.size()) * BlockSize) {
            m_blocks.push_back(m_spareBlock ? std::move(m_spareBlock) : std::make_unique_for_overwrite<char[]>(BlockSize));
        }
        const qsizetype piece = std::min<qsizetype>(size, BlockSize - qsizetype(inBlock));
        char *block = m_blocks[size_t((m_arenaEnd - m_blockBase) / BlockSize)].get();
        std::memcpy(block + inBlock, data, size_t(piece));
        m_arenaEnd += quint64(piece);
        data += piece;
        size -= piece;
    }
}

void TraceStore::copyOut(quint64 offset, qsizetype size, char *to) const
{
    while (size > 0) {
        // The same indexing as appendToArena; offset must not lie before m_blockBase, that is, the
        // bytes must still be kept.
        const quint64 inBlock = offset % BlockSize;
        const qsizetype piece = std::min<qsizetype>(size, BlockSize - qsizetype(inBlock));
        const char *block = m_blocks[size_t((offset - m_blockBase) / BlockSize)].get();
        std::memcpy(to, block + inBlock, size_t(piece));
        offset += quint64(piece);
        to += piece;
        size -= piece;
    }
}

qsizetype TraceStore::memoryUsed() const
{
    // Whole blocks are counted, not just the bytes written in them, plus the rows themselves.
    return qsizetype(m_blocks.size()) * BlockSize + qsizetype(m_rows.size() * sizeof(Row));
}

void TraceStore::makeRoom(qsizetype size)
{
    // What the next write may need: a new block for the bytes, and a row.
    const qsizetype needed = size + BlockSize + qsizetype(sizeof(Row));
    // The newest row is never dropped, so one row larger than the capacity stays. For size 1024,
    // needed is 1024 + 65 536 + 48 = 66 608 bytes.
    while (m_rows.size() > 1 && memoryUsed() + needed > m_capacity) {
        m_rows.pop_front();
        ++m_firstSeq;
        ++m_dropped;
        m_arenaStart = m_rows.front().offset;
        // Blocks wholly before the oldest kept byte are free.
        while (!m_blocks.empty() && m_blockBase + BlockSize <= m_arenaStart) {
            // Only the last block freed is kept as the spare; any earlier spare is released.
            m_spareBlock = std::move(m_blocks.front());
            m_blocks.pop_front();
            m_blockBase += BlockSize;
        }
    }
}

QByteArray TraceStore::bytes(quint64 seq) const
{
    const Row &r = row(seq);
    QByteArray data(r.length, Qt::Uninitialized);
    copyOut(r.offset, r.length, data.data());
    return data;
}

QString TraceStore::meaning(quint64 seq) const
{
    const Row &r = row(seq);
    // Event rows take their meaning from their kind, not from stored bytes.
    if (r.kind == RowKind::Event)
        return eventName(r.event);
    if (r.meaningLength == 0)
        return QString();
    QByteArray text(r.meaningLength, Qt::Uninitialized);
    copyOut(r.offset + r.length, r.meaningLength, text.data());
    return QString::fromUtf8(text);
}

bool TraceStore::rowContains(quint64 seq, const QByteArray &needle) const
{
    const Row &r = row(seq);
    // Only packet rows are searched; an empty needle, or one longer than the row, never matches.
    if (needle.isEmpty() || r.length < quint32(needle.size()) || (r.kind != RowKind::Sent && r.kind != RowKind::Received))
        return false;
    // Within one block the bytes are searched where they lie; across a block edge a copy.
    const quint64 inBlock = r.offset % BlockSize;
    if (inBlock + r.length <= quint64(BlockSize)) {
        const char *block = m_blocks[size_t((r.offset - m_blockBase) / BlockSize)].get();
        return QByteArrayView(block + inBlock, r.length).indexOf(needle) >= 0;
    }
    return bytes(seq).contains(needle);
}

QString TraceStore::eventName(LineEvent event)
{
    switch (event) {
    case LineEvent::Opened: return QStringLiteral("port opened");
    case LineEvent::OpenFailed: return QStringLiteral("open failed");
    case LineEvent::Closed: return QStringLiteral("port closed");
    case LineEvent::Lost: return QStringLiteral("line lost");
    case LineEvent::RateChanged: return QStringLiteral("rate changed");
    case LineEvent::SettingsChanged: return QStringLiteral("settings changed");
    case LineEvent::DtrChanged: return QStringLiteral("DTR changed");
    case LineEvent::RtsChanged: return QStringLiteral("RTS changed");
    case LineEvent::Purged: return QStringLiteral("queues purged");
    }
    // Reached only for a value outside the listed events.
    return QString();
}

quint64 TraceStore::dropped() const
{
    // The recorder's losses are counted from the value noted at the last clear, so both parts
    // restart together.
    return m_dropped + (m_recorder ? m_recorder->dropped() - m_recorderDroppedAtClear : 0);
}

void TraceStore::clear()
{
    // An open packet goes too: what follows it starts a packet of its own.
    m_cutter.close();
    // Sequence numbers go on from endSeq and are never reused; ports and control-line states are
    // kept.
    m_firstSeq = endSeq();
    m_rows.clear();
    m_blocks.clear();
    m_arenaStart = m_arenaEnd;
    // The block base is aligned to the block holding m_arenaEnd, so the next append continues at
    // the same offsets.
    m_blockBase = m_arenaEnd - m_arenaEnd % BlockSize;
    m_dropped = 0;
    m_recorderDroppedAtClear = m_recorder ? m_recorder->dropped() : 0;
    Q_EMIT cleared();
}

quint8 &TraceStore::controlLines(quint16 port)
{
    // The vector grows with zeros, so a port never seen reads as having no lines raised.
    if (m_controlLines.size() <= port)
        m_controlLines.resize(size_t(port) + 1, 0);
    return m_controlLines[port];
}
