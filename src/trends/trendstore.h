// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <limits>
#include <optional>
#include <vector>

// A day of analog readings in fixed memory. Every reading is kept as read for the recent
// past (the finest tier); coarser tiers keep the minimum and the maximum of each channel
// per interval (1 s, 10 s, 60 s), so a long window still shows a spike that lasted one
// reading. Each tier is a ring of a fixed number of rows, reserved once: the memory the
// store can take is fixed when it is made, whatever the rate of the readings.
//
// Times are milliseconds since the epoch (UTC). A reading earlier than the last one (the
// clock was set back) is taken as made at the last one's time, so every tier stays sorted.
//
// Units: every value carries the unit it was shown in (an index into the unit names). An
// interval closes early when any channel's unit changes, so no row ever mixes units.
// Gaps: markGap() records where readings stopped (the poll was stopped, the line lost, the
// workspace left); a row after a gap is never joined to the one before it.
class TrendStore
{
public:
    static constexpr int MaxChannels = 11;
    static constexpr float NoValue = std::numeric_limits<float>::quiet_NaN();

    struct Sample
    {
        float value = NoValue;   // NaN: nothing to show (no reply, a sensor out of range)
        quint8 unit = 0;
    };
    using Readings = std::array<Sample, MaxChannels>;

    struct TierSpec
    {
        qint64 intervalMs;   // 0: every reading as read
        qsizetype rows;
    };
    // An hour of readings at 10 a second, then 1 s, 10 s and 60 s intervals, each for
    // a little more than a day.
    static std::vector<TierSpec> defaultTiers();

    struct Row
    {
        qint64 start = 0;   // the first and last reading in the row
        qint64 end = 0;
        std::array<float, MaxChannels> min{};
        std::array<float, MaxChannels> max{};
        std::array<quint8, MaxChannels> unit{};
        bool gap = false;   // readings stopped here; the values are NaN
    };

    TrendStore(int channels, QStringList unitNames, std::vector<TierSpec> tiers = defaultTiers());

    int channels() const { return m_channels; }
    const QStringList &unitNames() const { return m_unitNames; }
    QString unitName(quint8 unit) const { return m_unitNames.value(unit); }

    void append(qint64 timeMs, const Readings &readings);
    // Readings stopped at this time. Nothing happens before the first reading or twice in
    // a row.
    void markGap(qint64 timeMs);

    bool isEmpty() const { return m_revision == 0; }
    qint64 firstTime() const;
    qint64 lastTime() const { return m_last; }
    // Grows with every change, so a view knows when to draw again.
    quint64 revision() const { return m_revision; }

    // The most the rows can ever take, and what the rows kept take now: the rings are
    // reserved whole, but only the part written so far is resident.
    qsizetype capacityBytes() const;
    qsizetype usedBytes() const;

    int tierCount() const { return int(m_tiers.size()); }
    qint64 tierInterval(int tier) const { return m_tiers[size_t(tier)].spec.intervalMs; }

    // What a view draws: per column of the time range [from, to), per channel, the
    // minimum and maximum, read from the coarsest tier fine enough for a column that
    // still holds from (or the one that reaches furthest back).
    struct Cell
    {
        float min = NoValue;
        float max = NoValue;
        quint8 unit = 0;
        bool gapBefore = false;   // readings stopped before this column's values
        bool gapAfter = false;    // ... or after them
        bool hasValue() const { return min == min; }
    };
    struct Envelope
    {
        qint64 from = 0;
        qint64 to = 0;
        int columns = 0;
        int tier = 0;
        std::vector<Cell> cells;   // columns x channels, column-major: cells[column * channels + channel]
        const Cell &at(int column, int channel, int channelCount) const
        {
            return cells[size_t(column * channelCount + channel)];
        }
    };
    Envelope envelope(qint64 from, qint64 to, int columns) const;

    // One channel at a time point: the row nearest to it within maxDistanceMs in the finest
    // tier that holds it; nothing where the nearest row is a gap or holds no value.
    struct Point
    {
        qint64 time = 0;
        float min = NoValue;
        float max = NoValue;
        quint8 unit = 0;
        qint64 intervalMs = 0;   // 0: a reading as read
    };
    std::optional<Point> valueAt(int channel, qint64 timeMs, qint64 maxDistanceMs) const;

    // Every row of [from, to] once, in time order, each from the finest tier that still
    // holds its time: readings as read where they are kept, intervals before that.
    // intervalMs is the row's tier's interval (0 for readings).
    template<typename Visit>
    void forEachRow(qint64 from, qint64 to, Visit visit) const;

private:
    class Ring
    {
    public:
        explicit Ring(qsizetype capacity) : m_capacity(capacity) {}
        void push(const Row &row);
        qsizetype size() const { return qsizetype(m_rows.size()); }
        const Row &at(qsizetype i) const { return m_rows[size_t((m_head + i) % size())]; }
        bool wrapped() const { return m_wrapped; }
        // The first row whose end is at or after t.
        qsizetype lowerBound(qint64 t) const;
        qsizetype capacityBytes() const { return m_capacity * qsizetype(sizeof(Row)); }
        qsizetype usedBytes() const { return qsizetype(m_rows.size() * sizeof(Row)); }

    private:
        qsizetype m_capacity;
        std::vector<Row> m_rows;
        qsizetype m_head = 0;
        bool m_wrapped = false;
    };

    struct Tier
    {
        TierSpec spec;
        Ring ring;
        std::optional<Row> open;   // the interval being filled
        qint64 openSlot = 0;
    };

    void flush(Tier &tier);
    // The earliest time a tier still holds everything from (the first reading when it has
    // dropped nothing yet).
    qint64 coversFrom(const Tier &tier) const;
    int tierFor(qint64 from, qint64 columnMs) const;
    template<typename Visit>
    void visitTier(const Tier &tier, qint64 from, qint64 to, Visit &visit) const;

    int m_channels;
    QStringList m_unitNames;
    std::vector<Tier> m_tiers;
    qint64 m_first = 0;
    qint64 m_last = 0;
    bool m_inGap = true;   // nothing recorded since the start or the last gap
    quint64 m_revision = 0;
};

template<typename Visit>
void TrendStore::visitTier(const Tier &tier, qint64 from, qint64 to, Visit &visit) const
{
    for (qsizetype i = tier.ring.lowerBound(from); i < tier.ring.size(); ++i) {
        const Row &row = tier.ring.at(i);
        if (row.start > to)
            return;
        visit(row, tier.spec.intervalMs);
    }
    if (tier.open && tier.open->end >= from && tier.open->start <= to)
        visit(*tier.open, tier.spec.intervalMs);
}

template<typename Visit>
void TrendStore::forEachRow(qint64 from, qint64 to, Visit visit) const
{
    // Coarsest first: each tier gives the stretch before the next finer tier's reach.
    qint64 upper = to;
    std::vector<std::pair<qint64, qint64>> stretches(m_tiers.size(), {1, 0});
    for (size_t k = 0; k < m_tiers.size(); ++k) {
        const qint64 reach = coversFrom(m_tiers[k]);
        const qint64 lower = std::max(from, reach);
        if (lower <= upper)
            stretches[k] = {lower, upper};
        if (reach <= from)
            break;
        upper = reach - 1;
    }
    for (size_t k = m_tiers.size(); k-- > 0;) {
        const auto [lower, top] = stretches[k];
        if (lower > top)
            continue;
        auto inStretch = [&](const Row &row, qint64 interval) {
            if (row.start >= lower && row.start <= top)
                visit(row, interval);
        };
        visitTier(m_tiers[k], lower, top, inStretch);
    }
}
