// SPDX-License-Identifier: GPL-3.0-or-later
// The trend stores: what the coarse tiers keep of an interval, the memory of a day, the
// gaps where readings stopped, units that never mix, and the CSV files.

#include "trends/digitalstore.h"
#include "trends/trendcsv.h"
#include "trends/trendstore.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

namespace {

const QStringList Units{QStringLiteral("raw"), QStringLiteral("°C"), QStringLiteral("V")};
const QStringList Names{QStringLiteral("AIN1"), QStringLiteral("AIN2"), QStringLiteral("AIN3")};
constexpr qint64 T0 = 1'796'000'040'000;   // a day in 2026, ms, on a whole minute

TrendStore::Readings readings(std::initializer_list<float> values, quint8 unit = 0)
{
    TrendStore::Readings r;
    size_t c = 0;
    for (float v : values)
        r[c++] = {v, unit};
    return r;
}

// A small store: 20 readings as read, then 1 s and 10 s intervals.
TrendStore smallStore(int channels = 1)
{
    return TrendStore(channels, Units, {{0, 20}, {1'000, 100}, {10'000, 100}});
}

QList<QByteArrayList> csvLines(const QByteArray &csv)
{
    QList<QByteArrayList> lines;
    for (const QByteArray &line : csv.split('\n')) {
        if (!line.isEmpty())
            lines.append(line.chopped(line.endsWith('\r') ? 1 : 0).split(','));
    }
    return lines;
}

} // namespace

class TestTrendStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // 10 readings a second for 5 s, a spike up in second 2 and down in second 3; the 20
    // kept as read are of the last 2 s, so the first 3 s come from the 1 s tier.
    void theIntervalsKeepMinimumAndMaximum()
    {
        TrendStore store = smallStore();
        for (int i = 0; i < 50; ++i) {
            float v = 100;
            if (i == 23)
                v = 900;
            if (i == 37)
                v = -50;
            store.append(T0 + i * 100, readings({v + float(i % 3)}));
        }
        const TrendStore::Envelope e = store.envelope(T0, T0 + 3'000, 3);
        QCOMPARE(e.tier, 1);   // the readings of the first seconds are gone
        QCOMPARE(e.at(0, 0, 1).min, 100.f);
        QCOMPARE(e.at(0, 0, 1).max, 102.f);
        QCOMPARE(e.at(2, 0, 1).max, 902.f);   // reading 23 (23 % 3 = 2)
        QCOMPARE(e.at(2, 0, 1).min, 100.f);

        // The CSV keeps both ends of each interval it has only as an interval.
        const QList<QByteArrayList> lines = csvLines(TrendCsv::analog(store, Names, T0, T0 + 5'000));
        QCOMPARE(lines.first(), (QByteArrayList{"time", "AIN1 (raw)", "kept"}));
        QList<QByteArrayList> second;
        for (const QByteArrayList &line : lines) {
            if (line.size() == 3 && line[0].contains(":02.0"))
                second.append(line);
        }
        QCOMPARE(second.size(), 2);
        QCOMPARE(second[0].mid(1), (QByteArrayList{"100", "min 1s"}));
        QCOMPARE(second[1].mid(1), (QByteArrayList{"902", "max 1s"}));
        // The last 20 readings come as read, after the intervals.
        QCOMPARE(lines.last().last(), QByteArray("reading"));
        QCOMPARE(std::count_if(lines.begin(), lines.end(), [](const QByteArrayList &l) { return l.last() == "reading"; }),
                 20);
        // The fourth second is half in the 1 s tier and half as read: the trough is there.
        const TrendStore::Envelope late = store.envelope(T0 + 3'000, T0 + 4'000, 1);
        QCOMPARE(late.at(0, 0, 1).min, -49.f);   // reading 37 (37 % 3 = 1)
    }

    // A simulated day of 11 channels at 10 readings a second stays in the cap, still
    // reaches back to the start, and shows a one-reading spike of hour 3 in a day's window.
    void aDayStaysWithinTheCap()
    {
        TrendStore store(11, Units);
        const qint64 day = 24 * 3600 * 1000;
        const qint64 spikeAt = T0 + 3 * 3600 * 1000 + 500;
        TrendStore::Readings r;
        for (qint64 t = T0; t < T0 + day; t += 100) {
            for (size_t c = 0; c < 11; ++c)
                r[c] = {float(c * 10) + float((t / 100) % 7), 1};
            if (t == spikeAt)
                r[4].value = 999;
            store.append(t, r);
        }
        QVERIFY2(store.capacityBytes() < 50 * 1024 * 1024, qPrintable(QString::number(store.capacityBytes())));
        QVERIFY(store.usedBytes() <= store.capacityBytes());
        QVERIFY(store.firstTime() <= T0 + 60'000);

        const TrendStore::Envelope whole = store.envelope(T0, T0 + day, 1000);
        QVERIFY(whole.tier > 0);
        QVERIFY(whole.at(0, 0, 11).hasValue());
        float highest = 0;
        for (int column = 0; column < 1000; ++column)
            highest = std::max(highest, whole.at(column, 4, 11).max);
        QCOMPARE(highest, 999.f);

        // The last ten minutes come as read.
        const TrendStore::Envelope recent = store.envelope(T0 + day - 600'000, T0 + day, 6000);
        QCOMPARE(recent.tier, 0);
        const auto last = store.valueAt(3, T0 + day - 100, 50);
        QVERIFY(last);
        QCOMPARE(last->intervalMs, 0);
        QCOMPARE(last->min, float(30 + ((T0 + day - 100) / 100) % 7));
    }

    void aGapIsRecordedWhereReadingsStopped()
    {
        TrendStore store = smallStore();
        for (int i = 0; i < 5; ++i)
            store.append(T0 + i * 100, readings({10}));
        store.markGap(T0 + 450);
        store.markGap(T0 + 460);   // once only
        for (int i = 0; i < 5; ++i)
            store.append(T0 + 5'000 + i * 100, readings({20}));

        int gaps = 0;
        store.forEachRow(T0, T0 + 6'000, [&](const TrendStore::Row &row, qint64) { gaps += row.gap ? 1 : 0; });
        QCOMPARE(gaps, 1);
        // In a view: the column of the stop ends its line; nothing is drawn across.
        const TrendStore::Envelope e = store.envelope(T0, T0 + 6'000, 60);
        QVERIFY(e.at(4, 0, 1).gapAfter);
        for (int column = 5; column < 50; ++column)
            QVERIFY(!e.at(column, 0, 1).hasValue());
        QCOMPARE(e.at(50, 0, 1).min, 20.f);
        QVERIFY(!store.valueAt(0, T0 + 2'000, 2'000));   // the gap is nearer
        QVERIFY(store.valueAt(0, T0 + 400, 50));

        const QList<QByteArrayList> lines = csvLines(TrendCsv::analog(store, Names, T0, T0 + 6'000));
        QCOMPARE(lines[6], (QByteArrayList{lines[6][0], "", "gap"}));
    }

    // A mode change closes the interval, so no row holds two units of one channel; the CSV
    // gives each unit its column.
    void unitsNeverMix()
    {
        TrendStore store = smallStore(2);
        for (int i = 0; i < 30; ++i) {
            const quint8 unit = i < 12 ? 1 : 2;
            store.append(T0 + i * 100, readings({unit == 1 ? 22.5f : 4.5f, float(i)}, unit));
        }
        store.forEachRow(T0, T0 + 3'000, [&](const TrendStore::Row &row, qint64 interval) {
            if (interval > 0 && row.unit[0] == 1)
                QVERIFY2(row.max[0] == 22.5f, "an interval in °C holds a value in V");
        });
        const TrendStore::Envelope e = store.envelope(T0, T0 + 3'000, 3);
        QCOMPARE(e.at(1, 0, 2).unit, quint8(2));
        QCOMPARE(e.at(1, 0, 2).max, 4.5f);   // the column shows its last unit only

        const QList<QByteArrayList> lines = csvLines(TrendCsv::analog(store, Names, T0, T0 + 3'000));
        QCOMPARE(lines.first(), (QByteArrayList{"time", "AIN1 (°C)", "AIN1 (V)", "AIN2 (°C)", "AIN2 (V)", "kept"}));
        QCOMPARE(lines[1].mid(1), (QByteArrayList{"22.5", "", "0", "", "min 1s"}));
        const QByteArrayList readingRow = lines.last();
        QCOMPARE(readingRow.mid(1), (QByteArrayList{"", "4.5", "", "29", "reading"}));
        // Time: ISO 8601 with milliseconds and the offset from UTC.
        static const QRegularExpression iso(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)$"));
        QVERIFY2(iso.match(QString::fromLatin1(readingRow[0])).hasMatch(), readingRow[0].constData());
        QCOMPARE(QDateTime::fromString(QString::fromLatin1(readingRow[0]), Qt::ISODateWithMs).toMSecsSinceEpoch(),
                 T0 + 2'900);
    }

    void aClockSetBackKeepsTheOrder()
    {
        TrendStore store = smallStore();
        store.append(T0 + 1'000, readings({1}));
        store.append(T0, readings({2}));
        QCOMPARE(store.lastTime(), T0 + 1'000);
        const auto point = store.valueAt(0, T0 + 1'000, 0);
        QVERIFY(point);
    }

    // The digital store: the changes of a bit with their times, counted between known
    // levels; a gap makes every bit unknown; the CSV lists the changes in time order.
    void digitalChangesAndCounts()
    {
        DigitalStore store;
        using G = DigitalStore::Group;
        store.setPort(G::Inputs, 0, quint8(0x3C), T0);
        store.setPort(G::Outputs, 2, quint8(0x00), T0);
        store.setPort(G::Inputs, 0, quint8(0x3D), T0 + 100);   // INL.0 goes high
        store.setPort(G::Inputs, 0, quint8(0x3C), T0 + 200);   // and low again
        store.setPort(G::Outputs, 2, quint8(0x80), T0 + 200);  // OUTR.7 high
        store.markGap(T0 + 300);
        store.setPort(G::Inputs, 0, quint8(0x3D), T0 + 1'000);

        const int inl0 = DigitalStore::bitIndex(G::Inputs, 0, 0);
        QCOMPARE(DigitalStore::bitName(inl0), QStringLiteral("INL.0"));
        QCOMPARE(DigitalStore::bitName(DigitalStore::bitIndex(G::Outputs, 2, 7)), QStringLiteral("OUTR.7"));
        QCOMPARE(store.changeCount(inl0), 2);   // the change across the gap was not seen
        QCOMPARE(store.levelAt(inl0, T0 + 150), DigitalStore::High);
        QCOMPARE(store.levelAt(inl0, T0 + 500), DigitalStore::Unknown);
        QCOMPARE(store.changeAfter(inl0, T0 + 100)->time, T0 + 200);
        const int inl2 = DigitalStore::bitIndex(G::Inputs, 0, 2);
        QCOMPARE(store.changeCount(inl2), 0);
        QCOMPARE(store.levelAt(inl2, T0 + 250), DigitalStore::High);

        // Columns of 100 ms: the pulse fills column 1 high; the gap column is unknown.
        const std::vector<DigitalStore::Column> cols = store.columns(inl0, T0, T0 + 500, 5);
        QVERIFY(cols[0].low && !cols[0].high);
        QVERIFY(cols[1].high);
        QVERIFY(cols[3].unknown && !cols[3].high);

        const QList<QByteArrayList> lines = csvLines(TrendCsv::digital(store, T0 + 50, T0 + 250));
        QCOMPARE(lines.first(), (QByteArrayList{"time", "bit", "level", "count"}));
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[1].mid(1), (QByteArrayList{"INL.0", "1", "1"}));
        QCOMPARE(lines[2].mid(1), (QByteArrayList{"INL.0", "0", "2"}));
        QCOMPARE(lines[3].mid(1), (QByteArrayList{"OUTR.7", "1", "1"}));
        QVERIFY(store.capacityBytes() < 50 * 1024 * 1024);
    }

    // A bit that flickers keeps only its last changes; the count goes on.
    void digitalChangesAreBounded()
    {
        DigitalStore store;
        const qint64 n = DigitalStore::MaxChangesPerBit + 1000;
        for (qint64 i = 0; i <= n; ++i)
            store.setPort(DigitalStore::Group::Inputs, 1, quint8(i & 1), T0 + i * 100);
        const int bit = DigitalStore::bitIndex(DigitalStore::Group::Inputs, 1, 0);
        QCOMPARE(store.changeCount(bit), n);
        const auto kept = store.changes(bit, T0, T0 + n * 100);
        QCOMPARE(qsizetype(kept.size()), DigitalStore::MaxChangesPerBit);
        QCOMPARE(kept.back().time, T0 + n * 100);
        // The flickering bit's ring is full; the port's seven other bits became known once.
        QCOMPARE(store.usedBytes(), (DigitalStore::MaxChangesPerBit + 7) * qsizetype(sizeof(DigitalStore::Change)));
    }

    // What a store holds grows with what it keeps, up to its cap, not by the reservation.
    void heldMemoryFollowsTheRowsKept()
    {
        TrendStore analog(11, Units, {{0, 100}});
        const qsizetype empty = analog.usedBytes();
        TrendStore::Readings r;
        r[0] = {1, 1};
        for (qint64 i = 0; i < 10; ++i)
            analog.append(T0 + i * 100, r);
        const qsizetype ten = analog.usedBytes();
        QCOMPARE(ten - empty, 10 * qsizetype(sizeof(TrendStore::Row)));
        for (qint64 i = 10; i < 1000; ++i)
            analog.append(T0 + i * 100, r);
        QCOMPARE(analog.usedBytes(), analog.capacityBytes());

        DigitalStore digital;
        QCOMPARE(digital.usedBytes(), qsizetype(0));
        digital.setPort(DigitalStore::Group::Inputs, 0, quint8(0x01), T0);
        // Eight bits became known; the ring of each is reserved, one change written.
        QCOMPARE(digital.usedBytes(), 8 * qsizetype(sizeof(DigitalStore::Change)));
    }
};

QTEST_GUILESS_MAIN(TestTrendStore)
#include "tst_trendstore.moc"
