// SPDX-License-Identifier: GPL-3.0-or-later
#include "trends/trendcsv.h"

#include "trends/digitalstore.h"
#include "trends/trendstore.h"

#include <QDateTime>

#include <algorithm>
#include <map>
#include <vector>

namespace TrendCsv {

namespace {

QByteArray number(float value)
{
    // value != value holds only for NaN, which becomes an empty cell. Other values get up to 7
    // significant digits.
    if (value != value)
        return QByteArray();
    return QByteArray::number(double(value), 'g', 7);
}

QString intervalText(qint64 ms)
{
    // For example, 120 000 gives 2min, 5 000 gives 5s and 1 500 gives 1500ms.
    if (ms % 60'000 == 0)
        return QStringLiteral("%1min").arg(ms / 60'000);
    if (ms % 1'000 == 0)
        return QStringLiteral("%1s").arg(ms / 1'000);
    return QStringLiteral("%1ms").arg(ms);
}

// A field as CSV keeps it: quoted when it holds a comma, a quote or a line end.
QByteArray field(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\n') && !utf8.contains('\r'))
        return utf8;
    // Inner quotes are doubled, so a"b becomes "a""b".
    utf8.replace("\"", "\"\"");
    return '"' + utf8 + '"';
}

} // namespace

QString isoTime(qint64 timeMs)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(timeMs);
    // Converting to a fixed offset makes the ISO text end in the local offset, such as +02:00.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QByteArray analog(const TrendStore &store, const QStringList &channelNames, qint64 from, qint64 to)
{
    // First pass: which channel shows a value in which unit, in the order met.
    std::map<std::pair<int, int>, int> columnOf;   // (channel, unit) -> column
    std::vector<std::pair<int, int>> columns;
    // Only non-gap rows whose min is not NaN make a column. A channel that changes unit gets one
    // column per unit.
    store.forEachRow(from, to, [&](const TrendStore::Row &row, qint64) {
        for (int c = 0; c < store.channels(); ++c) {
            if (row.gap || row.min[size_t(c)] != row.min[size_t(c)])
                continue;
            const std::pair<int, int> key{c, row.unit[size_t(c)]};
            if (!columnOf.count(key)) {
                columnOf[key] = 0;
                columns.push_back(key);
            }
        }
    });
    // The pairs are sorted by channel, then unit, and only then numbered, so the columns follow
    // channel order.
    std::sort(columns.begin(), columns.end(), [&](const auto &a, const auto &b) { return a < b; });
    for (size_t i = 0; i < columns.size(); ++i)
        columnOf[columns[i]] = int(i);

    QByteArray out = "time";
    for (const auto &[channel, unit] : columns)
        out += ',' + field(QStringLiteral("%1 (%2)").arg(channelNames.value(channel), store.unitName(quint8(unit))));
    // The last column says what each line holds: a gap, a reading, or the min or max over an
    // interval.
    out += ",kept\r\n";

    std::vector<QByteArray> cells(columns.size());
    auto writeRow = [&](qint64 time, const TrendStore::Row &row, bool maxima, const QString &kept) {
        // Cleared for each row, so a channel with no value in a column's unit leaves that cell
        // empty.
        std::fill(cells.begin(), cells.end(), QByteArray());
        if (!row.gap) {
            for (int c = 0; c < store.channels(); ++c) {
                const auto found = columnOf.find({c, row.unit[size_t(c)]});
                if (found != columnOf.end())
                    cells[size_t(found->second)] = number(maxima ? row.max[size_t(c)] : row.min[size_t(c)]);
            }
        }
        out += isoTime(time).toLatin1();
        for (const QByteArray &cell : cells)
            out += ',' + cell;
        out += ',' + kept.toLatin1() + "\r\n";
    };
    store.forEachRow(from, to, [&](const TrendStore::Row &row, qint64 interval) {
        // A gap row gives one line with empty values and a single reading gives one line. An
        // interval gives two lines with the same time, min first and then max.
        if (row.gap)
            writeRow(row.start, row, false, QStringLiteral("gap"));
        else if (interval == 0)
            writeRow(row.start, row, false, QStringLiteral("reading"));
        else {
            writeRow(row.start, row, false, QStringLiteral("min ") + intervalText(interval));
            writeRow(row.start, row, true, QStringLiteral("max ") + intervalText(interval));
        }
    });
    return out;
}

QByteArray digital(const DigitalStore &store, qint64 from, qint64 to)
{
    struct Line
    {
        qint64 time;
        int bit;
        DigitalStore::Level level;
    };
    std::vector<Line> lines;
    for (int bit = 0; bit < DigitalStore::Bits; ++bit) {
        for (const DigitalStore::Change &change : store.changes(bit, from, to))
            lines.push_back({change.time, bit, change.level});
    }
    // The sort is stable, so changes at the same time keep their bit order.
    std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return a.time < b.time; });

    QByteArray out = "time,bit,level,count\r\n";
    std::vector<qint64> counts(size_t(DigitalStore::Bits), 0);
    std::vector<DigitalStore::Level> last(size_t(DigitalStore::Bits), DigitalStore::Unknown);
    for (int bit = 0; bit < DigitalStore::Bits; ++bit)
        last[size_t(bit)] = store.levelAt(bit, from - 1);
    for (const Line &line : lines) {
        const auto b = size_t(line.bit);
        if (last[b] != DigitalStore::Unknown && line.level != DigitalStore::Unknown)
            ++counts[b];
        last[b] = line.level;
        // A known level is written as the integer value of the level.
        const QByteArray level = line.level == DigitalStore::Unknown ? QByteArray("unknown")
                                                                     : QByteArray::number(int(line.level));
        // count is the running number of counted changes of that bit within the export.
        out += isoTime(line.time).toLatin1() + ',' + DigitalStore::bitName(line.bit).toLatin1() + ',' + level + ','
            + QByteArray::number(counts[b]) + "\r\n";
    }
    return out;
}

} // namespace TrendCsv
