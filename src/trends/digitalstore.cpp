// SPDX-License-Identifier: GPL-3.0-or-later
#include "trends/digitalstore.h"

#include <algorithm>

QString DigitalStore::bitName(int index)
{
    // For example, index 25 is an output with inGroup 1, so port "L", bit 8 - 1 - 1 = 6, giving
    // "OUTL.6".
    static const char *const ports[Ports] = {"L", "M", "R"};
    const bool output = index >= BitsPerGroup;
    const int inGroup = index % BitsPerGroup;
    return QStringLiteral("%1%2.%3")
        .arg(output ? QStringLiteral("OUT") : QStringLiteral("IN"))
        .arg(QLatin1String(ports[inGroup / BitsPerPort]))
        .arg(BitsPerPort - 1 - inGroup % BitsPerPort);
}

// Binary search in logical order, oldest first through at(), for the first change later than t; it
// returns size() when there is none. This holds because setPort and markGap never record a time
// before m_last.
qsizetype DigitalStore::BitTrack::upperBound(qint64 t) const
{
    qsizetype low = 0;
    qsizetype high = size();
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        if (at(mid).time <= t)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// Repeating the current level stores nothing, so the ring holds only changes. count grows only
// between two known levels, so a change to or from Unknown is not counted.
void DigitalStore::record(int bit, Level level, qint64 t)
{
    BitTrack &track = m_bits[size_t(bit)];
    if (track.level == level)
        return;
    if (track.level != Unknown && level != Unknown)
        ++track.count;
    track.level = level;
    if (track.ring.capacity() == 0)
        track.ring.reserve(size_t(MaxChangesPerBit));
    if (track.size() < MaxChangesPerBit) {
        track.ring.push_back({t, level});
        return;
    }
    // Once the ring is full, the oldest entry is overwritten and head moves on, so at(0) stays the
    // oldest. For example, change 32769 replaces slot 0 and head becomes 1.
    track.ring[size_t(track.head)] = {t, level};
    track.head = (track.head + 1) % MaxChangesPerBit;
}

void DigitalStore::setPort(Group group, int port, std::optional<quint8> value, qint64 timeMs)
{
    if (port < 0 || port >= Ports)
        return;
    // Times never go back before the last reading, which keeps every track sorted. The first call
    // also sets m_first.
    const qint64 t = m_revision == 0 ? timeMs : std::max(timeMs, m_last);
    if (m_revision == 0)
        m_first = t;
    m_last = t;
    ++m_revision;
    for (int bit = 0; bit < BitsPerPort; ++bit) {
        // With no value, all eight bits become Unknown. bitIndex stores bit 7 at the lowest index.
        const Level level = !value ? Unknown : (*value >> bit) & 1 ? High : Low;
        record(bitIndex(group, port, bit), level, t);
    }
}

// Before any reading it does nothing. The revision and last time advance only when at least one
// bit was known.
void DigitalStore::markGap(qint64 timeMs)
{
    if (m_revision == 0)
        return;
    const qint64 t = std::max(timeMs, m_last);
    bool changed = false;
    for (int bit = 0; bit < Bits; ++bit) {
        if (m_bits[size_t(bit)].level != Unknown) {
            record(bit, Unknown, t);
            changed = true;
        }
    }
    if (changed) {
        m_last = t;
        ++m_revision;
    }
}

DigitalStore::Level DigitalStore::levelAt(int bit, qint64 timeMs) const
{
    const std::optional<Change> before = changeBefore(bit, timeMs);
    return before ? before->level : Unknown;
}

std::optional<DigitalStore::Change> DigitalStore::changeBefore(int bit, qint64 timeMs) const
{
    const BitTrack &track = m_bits[size_t(bit)];
    const qsizetype i = track.upperBound(timeMs);
    if (i == 0)
        return std::nullopt;
    return track.at(i - 1);
}

std::optional<DigitalStore::Change> DigitalStore::changeAfter(int bit, qint64 timeMs) const
{
    const BitTrack &track = m_bits[size_t(bit)];
    const qsizetype i = track.upperBound(timeMs);
    if (i >= track.size())
        return std::nullopt;
    return track.at(i);
}

std::vector<DigitalStore::Change> DigitalStore::changes(int bit, qint64 from, qint64 to) const
{
    const BitTrack &track = m_bits[size_t(bit)];
    std::vector<Change> out;
    // Times are whole ms, so the first change after from - 1 is the first at or after from.
    for (qsizetype i = track.upperBound(from - 1); i < track.size() && track.at(i).time <= to; ++i)
        out.push_back(track.at(i));
    return out;
}

std::vector<DigitalStore::Column> DigitalStore::columns(int bit, qint64 from, qint64 to, int count) const
{
    count = std::max(count, 1);
    to = std::max(to, from + 1);
    std::vector<Column> out(static_cast<size_t>(count));
    const BitTrack &track = m_bits[size_t(bit)];
    const double span = double(to - from);
    // Before a bit was first read there is nothing to draw; afterwards an unknown level is
    // a stretch where nothing was read.
    bool seen = false;
    auto mark = [&seen](Column &c, Level level) {
        if (seen)
            (level == High ? c.high : level == Low ? c.low : c.unknown) = true;
    };
    // The level entering the range, held until each change.
    const std::optional<Change> entering = changeBefore(bit, from);
    Level level = entering ? entering->level : Unknown;
    seen = entering.has_value();
    int column = 0;
    for (qsizetype i = track.upperBound(from); i < track.size(); ++i) {
        const Change &change = track.at(i);
        if (change.time >= to)
            break;
        // A change falls in column floor((time - from) * count / span). For example, from 0, to
        // 1000 and count 10 put a change at 250 into column 2. Columns up to and including that
        // one get the old level; that column also gets the new one.
        const int until = std::clamp(int(double(change.time - from) * count / span), 0, count - 1);
        for (; column <= until; ++column)
            mark(out[size_t(column)], level);
        column = until;
        level = change.level;
        seen = true;
        mark(out[size_t(column)], level);
    }
    // Nothing is drawn past the last reading.
    const int last = m_revision == 0 ? -1 : std::clamp(int(double(m_last - from) * count / span), -1, count - 1);
    for (; column <= last; ++column)
        mark(out[size_t(column)], level);
    return out;
}

qsizetype DigitalStore::usedBytes() const
{
    qsizetype bytes = 0;
    for (const BitTrack &track : m_bits)
        bytes += qsizetype(track.ring.size() * sizeof(Change));
    return bytes;
}
