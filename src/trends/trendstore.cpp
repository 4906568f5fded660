// SPDX-License-Identifier: GPL-3.0-or-later
#include "trends/trendstore.h"

#include <algorithm>
#include <cmath>

namespace {

float lower(float a, float b)
{
    return std::fmin(a, b);   // a NaN (no value) gives way to a value
}

// As lower(): a NaN gives way to any number, so an open interval takes its first real value from
// whichever reading brings one.
float higher(float a, float b)
{
    return std::fmax(a, b);
}

} // namespace

// Worked: 36,000 rows at 10 readings a second is one hour; 9,000 rows of 10 s and 1,500 rows of 60
// s are each 90,000 s, 25 hours.
std::vector<TrendStore::TierSpec> TrendStore::defaultTiers()
{
    // Intervals closed early (a unit change, a gap) take rows of their own: the 1 s tier
    // has some room beyond the 86,400 seconds of a day for them.
    return {{0, 36'000}, {1'000, 90'000}, {10'000, 9'000}, {60'000, 1'500}};
}

// Channels are clamped to 1..MaxChannels; each tier starts with an empty ring and no open
// interval.
TrendStore::TrendStore(int channels, QStringList unitNames, std::vector<TierSpec> tiers)
    : m_channels(std::clamp(channels, 1, MaxChannels)), m_unitNames(std::move(unitNames))
{
    for (const TierSpec &spec : tiers)
        m_tiers.push_back({spec, Ring(spec.rows), std::nullopt, 0});
}

void TrendStore::Ring::push(const Row &row)
{
    if (m_rows.capacity() == 0)
        m_rows.reserve(size_t(m_capacity));   // once: the ring never grows past it
    // Until the ring is full, rows are appended in time order; after that m_head marks the oldest
    // row, which the new one overwrites. Worked: capacity 3, after four pushes the vector holds
    // r4, r2, r3 with head 1, so at(0) is r2.
    if (size() < m_capacity) {
        m_rows.push_back(row);
        return;
    }
    m_rows[size_t(m_head)] = row;
    m_head = (m_head + 1) % m_capacity;
    m_wrapped = true;
}

// Binary search over ring order through at(); it relies on rows being sorted by end, which
// append() and markGap() keep by never going back in time.
qsizetype TrendStore::Ring::lowerBound(qint64 t) const
{
    qsizetype low = 0;
    qsizetype high = size();
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        if (at(mid).end < t)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// The oldest row kept, or each tier's open interval when its ring is still empty; m_last is the
// bound, 0 for an empty store.
qint64 TrendStore::firstTime() const
{
    qint64 first = m_last;
    for (const Tier &tier : m_tiers) {
        if (tier.ring.size() > 0)
            first = std::min(first, tier.ring.at(0).start);
        else if (tier.open)
            first = std::min(first, tier.open->start);
    }
    return first;
}

qsizetype TrendStore::capacityBytes() const
{
    qsizetype bytes = 0;
    for (const Tier &tier : m_tiers)
        bytes += tier.ring.capacityBytes() + qsizetype(sizeof(Tier));
    return bytes;
}

qsizetype TrendStore::usedBytes() const
{
    qsizetype bytes = 0;
    for (const Tier &tier : m_tiers)
        bytes += tier.ring.usedBytes() + qsizetype(sizeof(Tier));
    return bytes;
}

// Moves the open interval into the ring; nothing happens when no interval is open.
void TrendStore::flush(Tier &tier)
{
    if (!tier.open)
        return;
    tier.ring.push(*tier.open);
    tier.open.reset();
}

void TrendStore::append(qint64 timeMs, const Readings &readings)
{
    // The first reading is taken as it is; later ones are raised to m_last. Worked: last 5,000, a
    // reading at 4,800 is stored at 5,000.
    const qint64 t = m_revision == 0 ? timeMs : std::max(timeMs, m_last);
    if (m_revision == 0)
        m_first = t;
    m_last = t;
    ++m_revision;
    // Cleared so that the next markGap() records a gap again.
    m_inGap = false;

    Row row;
    row.start = row.end = t;
    for (int c = 0; c < MaxChannels; ++c) {
        const Sample &s = readings[size_t(c)];
        // Channels beyond m_channels get NaN and unit 0 in every row, so the whole-array unit
        // comparison below never differs on them.
        row.min[size_t(c)] = row.max[size_t(c)] = c < m_channels ? s.value : NoValue;
        row.unit[size_t(c)] = c < m_channels ? s.unit : 0;
    }
    for (Tier &tier : m_tiers) {
        const qint64 interval = tier.spec.intervalMs;
        if (interval <= 0) {
            tier.ring.push(row);
            continue;
        }
        // Worked: with a 1,000 ms interval, 12,345 and 12,999 share slot 12; 13,000 opens slot 13
        // and flushes the interval of slot 12.
        const qint64 slot = t / interval;
        if (tier.open && (slot != tier.openSlot || tier.open->unit != row.unit))
            flush(tier);
        if (!tier.open) {
            tier.open = row;
            tier.openSlot = slot;
            continue;
        }
        Row &open = *tier.open;
        open.end = t;
        for (size_t c = 0; c < size_t(m_channels); ++c) {
            open.min[c] = lower(open.min[c], row.min[c]);
            open.max[c] = higher(open.max[c], row.max[c]);
        }
    }
}

void TrendStore::markGap(qint64 timeMs)
{
    // m_inGap starts true, so a gap before the first reading or right after another gap adds
    // nothing.
    if (m_inGap)
        return;
    m_inGap = true;
    const qint64 t = std::max(timeMs, m_last);
    m_last = t;
    ++m_revision;
    Row gap;
    gap.start = gap.end = t;
    gap.min.fill(NoValue);
    gap.max.fill(NoValue);
    gap.gap = true;
    for (Tier &tier : m_tiers) {
        // Open intervals are flushed first, so the gap row follows them and no interval spans the
        // gap.
        flush(tier);
        tier.ring.push(gap);
    }
}

qint64 TrendStore::coversFrom(const Tier &tier) const
{
    // A ring that has never wrapped has dropped nothing, so it reaches back to any time.
    if (!tier.ring.wrapped())
        return std::numeric_limits<qint64>::min();
    return tier.ring.at(0).start;
}

// Worked with the default tiers: columnMs 5,000 fits the 0 and 1,000 ms intervals, so tier 1; if
// the 1 s ring has wrapped and starts after from, tier 2 is tried next.
int TrendStore::tierFor(qint64 from, qint64 columnMs) const
{
    // The coarsest tier whose interval fits in a column ...
    int chosen = 0;
    for (int k = 0; k < tierCount(); ++k) {
        if (tierInterval(k) <= columnMs)
            chosen = k;
    }
    // ... or a coarser one where it no longer reaches back to from.
    while (chosen + 1 < tierCount() && coversFrom(m_tiers[size_t(chosen)]) > from)
        ++chosen;
    return chosen;
}

TrendStore::Envelope TrendStore::envelope(qint64 from, qint64 to, int columns) const
{
    Envelope e;
    e.from = from;
    // to is at least from + 1 and columns at least 1, so span is never zero in the division below.
    e.to = std::max(to, from + 1);
    e.columns = std::max(columns, 1);
    e.cells.assign(size_t(e.columns * m_channels), Cell());
    const double span = double(e.to - e.from);
    e.tier = tierFor(from, qint64(span / e.columns));

    auto visit = [&](const Row &row, qint64) {
        if (row.end < e.from || row.start >= e.to)
            return;
        const qint64 at = std::clamp(row.start, e.from, e.to - 1);
        // Worked: from 0, to 60,000, 600 columns: a row starting at 12,345 gives 12,345 x 600 /
        // 60,000 = 123.45, column 123.
        const int column = std::clamp(int(double(at - e.from) * e.columns / span), 0, e.columns - 1);
        for (int c = 0; c < m_channels; ++c) {
            Cell &cell = e.cells[size_t(column * m_channels + c)];
            if (row.gap) {
                (cell.hasValue() ? cell.gapAfter : cell.gapBefore) = true;
                continue;
            }
            const float low = row.min[size_t(c)];
            // A NaN minimum means the channel had no value in this row.
            if (low != low)
                continue;
            const quint8 unit = row.unit[size_t(c)];
            if (cell.hasValue() && cell.unit != unit) {
                // A unit change inside a column: the column shows the new unit only.
                cell.min = cell.max = NoValue;
            }
            cell.unit = unit;
            cell.min = lower(cell.min, low);
            cell.max = higher(cell.max, row.max[size_t(c)]);
        }
    };
    visitTier(m_tiers[size_t(e.tier)], e.from, e.to, visit);
    return e;
}

std::optional<TrendStore::Point> TrendStore::valueAt(int channel, qint64 timeMs, qint64 maxDistanceMs) const
{
    if (channel < 0 || channel >= m_channels)
        return std::nullopt;
    // Finest tier first; the first tier that covers timeMs decides, and a miss there returns
    // nothing without trying coarser tiers.
    for (const Tier &tier : m_tiers) {
        if (coversFrom(tier) > timeMs)
            continue;
        const Row *nearest = nullptr;
        // One over the limit, so a row exactly maxDistanceMs away still counts.
        qint64 best = maxDistanceMs + 1;
        auto consider = [&](const Row &row, qint64) {
            // Zero inside the row. Worked: row 1,000 to 1,999, time 2,500 gives 501.
            const qint64 distance = timeMs < row.start ? row.start - timeMs : std::max<qint64>(0, timeMs - row.end);
            // Strictly less: of rows at equal distance the earlier one, visited first, is kept.
            if (distance < best) {
                best = distance;
                nearest = &row;
            }
        };
        visitTier(tier, timeMs - maxDistanceMs, timeMs + maxDistanceMs, consider);
        if (!nearest || nearest->gap || nearest->min[size_t(channel)] != nearest->min[size_t(channel)])
            return std::nullopt;
        Point p;
        p.time = nearest->start;
        p.min = nearest->min[size_t(channel)];
        p.max = nearest->max[size_t(channel)];
        p.unit = nearest->unit[size_t(channel)];
        p.intervalMs = tier.spec.intervalMs;
        return p;
    }
    return std::nullopt;
}
