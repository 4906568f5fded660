// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

// The Digital Monitor's 24 inputs and 24 outputs over time, kept as changes: per bit, the
// times at which its level became known, changed or became unknown (readings stopped or
// a read came back empty). Each bit keeps its last MaxChangesPerBit changes (the oldest go
// first), reserved when the bit first changes, so the memory is bounded; the change count
// counts on past what is kept.
//
// Bits are numbered group by group: inputs 0..23, outputs 24..47; within a group port L,
// M, R (8 bits each), bit 7 first, as the panel shows them: 0 is INL.7, 7 is INL.0, 8 is
// INM.7, 24 is OUTL.7. Times are milliseconds since the epoch (UTC).
class DigitalStore
{
public:
    enum class Group { Inputs, Outputs };
    static constexpr int Ports = 3;
    static constexpr int BitsPerPort = 8;
    static constexpr int BitsPerGroup = Ports * BitsPerPort;
    static constexpr int Bits = 2 * BitsPerGroup;
    static constexpr qsizetype MaxChangesPerBit = 32'768;

    enum Level : qint8 { Unknown = -1, Low = 0, High = 1 };
    struct Change
    {
        qint64 time = 0;
        Level level = Unknown;
    };

    static int bitIndex(Group group, int port, int bit)   // bit 7..0
    {
        return (group == Group::Outputs ? BitsPerGroup : 0) + port * BitsPerPort + (BitsPerPort - 1 - bit);
    }
    // "INL.7", "OUTR.0"
    static QString bitName(int index);

    // A port's eight bits as read or written at this time; nothing: not known (an empty
    // reply, a field showing "XX").
    void setPort(Group group, int port, std::optional<quint8> value, qint64 timeMs);
    // Readings stopped: every known bit becomes unknown.
    void markGap(qint64 timeMs);

    bool isEmpty() const { return m_revision == 0; }
    quint64 revision() const { return m_revision; }
    qint64 firstTime() const { return m_first; }
    qint64 lastTime() const { return m_last; }

    // Changes between two known levels, counted since the store was made.
    qint64 changeCount(int bit) const { return m_bits[size_t(bit)].count; }
    Level levelAt(int bit, qint64 timeMs) const;
    // The kept changes of a bit with from <= time <= to, in order.
    std::vector<Change> changes(int bit, qint64 from, qint64 to) const;
    // The last change at or before a time, and the first one after it.
    std::optional<Change> changeBefore(int bit, qint64 timeMs) const;
    std::optional<Change> changeAfter(int bit, qint64 timeMs) const;

    // What a view draws for a bit: per column of [from, to), whether the bit was low, high
    // or unknown (nothing read, after it was first read) at any time inside it. Columns
    // before the bit was first read and after the last reading hold none of them.
    struct Column
    {
        bool low = false;
        bool high = false;
        bool unknown = false;
    };
    std::vector<Column> columns(int bit, qint64 from, qint64 to, int count) const;

    // The most the changes can ever take, and what the changes kept take now (a bit's ring
    // is reserved whole on its first change; only the part written so far is resident).
    qsizetype capacityBytes() const { return Bits * MaxChangesPerBit * qsizetype(sizeof(Change)); }
    qsizetype usedBytes() const;

private:
    struct BitTrack
    {
        std::vector<Change> ring;
        qsizetype head = 0;   // the oldest once the ring is full
        qint64 count = 0;
        Level level = Unknown;
        qsizetype size() const { return qsizetype(ring.size()); }
        const Change &at(qsizetype i) const { return ring[size_t((head + i) % size())]; }
        qsizetype upperBound(qint64 t) const;   // the first change after t
    };
    void record(int bit, Level level, qint64 t);

    std::array<BitTrack, Bits> m_bits;
    qint64 m_first = 0;
    qint64 m_last = 0;
    quint64 m_revision = 0;
};
