// SPDX-License-Identifier: GPL-3.0-or-later
// What the monitors put into their trends: the analog readings as numbers in the unit each
// channel is shown in, and the digital inputs read and outputs written.

#include "monitors/analogtrendfeed.h"
#include "monitors/digitaltrendfeed.h"

#include <QTest>

#include <cmath>

class TestTrendFeeds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void analogReadings_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("celsius");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<double>("value");   // NaN: no value
        QTest::addColumn<QString>("unit");
        const double none = std::nan("");
        QTest::newRow("hex") << 0 << true << QByteArray("0100") << 256.0 << "raw";
        QTest::newRow("celsius") << 1 << true << QByteArray("0100") << 22.1 << "°C";
        QTest::newRow("fahrenheit") << 1 << false << QByteArray("0100") << 71.78 << "°F";
        QTest::newRow("sensor below zero") << 1 << true << QByteArray("0022") << none << "°C";
        QTest::newRow("0..5 V") << 2 << true << QByteArray("03FF") << 5.0 << "V 0..5";
        QTest::newRow("0..10 V") << 3 << true << QByteArray("0400") << 10.01 << "V 0..10";
        QTest::newRow("empty reply, volts") << 2 << true << QByteArray(4, '\0') << none << "V 0..5";
        QTest::newRow("empty reply, hex") << 0 << true << QByteArray() << none << "raw";
    }

    void analogReadings()
    {
        QFETCH(int, mode);
        QFETCH(bool, celsius);
        QFETCH(QByteArray, reply);
        QFETCH(double, value);
        QFETCH(QString, unit);
        AnalogChannelModes modes;
        modes.setMode(3, ChannelMode(mode));
        const QList<QByteArray> replies{"0001", "0002", reply, "0004", "0005", "0006"};
        for (bool five : {false, true}) {
            const TrendStore::Readings r = AnalogTrendFeed::readings(replies, five, modes, celsius);
            QCOMPARE(AnalogTrendFeed::unitNames().value(r[2].unit), unit);
            if (std::isnan(value))
                QVERIFY(std::isnan(r[2].value));
            else
                QVERIFY2(std::abs(double(r[2].value) - value) < 0.0005, qPrintable(QString::number(double(r[2].value))));
            QCOMPARE(r[0].value, 1.f);
            // A five-channel board shows nothing of channels 6 to 11.
            QCOMPARE(std::isnan(r[5].value), five);
        }
    }

    // Every input read and every output written goes into the timeline with the value the
    // job sent: the field's text, or what identifying or a TEST pattern reported back.
    void digitalSinkRecordsInputsAndOutputs()
    {
        DigitalStore store;
        qint64 now = 1'000;
        QList<QString> shown;
        DigitalJobs::Sink sink;
        sink.inputRead = [&](int port, const QByteArray &value) { shown << QStringLiteral("in %1 %2").arg(port).arg(QString::fromLatin1(value)); };
        sink.outputWritten = [&](int port) { shown << QStringLiteral("out %1").arg(port); };
        const DigitalJobs::Sink recording =
            DigitalTrendFeed::recording(store, sink, {QStringLiteral("81"), QStringLiteral("XX"), QStringLiteral("7")},
                                        [&] { return now; });
        using G = DigitalStore::Group;
        recording.outputWritten(0);   // "81" as typed
        recording.outputRead(1, "55");   // a pattern's echo ...
        recording.outputWritten(1);      // ... is what RUN writes back
        recording.outputWritten(2);      // one digit: not a value
        now = 1'100;
        recording.inputRead(0, "3C5C");
        recording.inputRead(2, QByteArray(4, '\0'));
        QCOMPARE(shown, (QList<QString>{"out 0", "out 1", "out 2", QStringLiteral("in 0 3C5C"),
                                        QStringLiteral("in 2 ") + QString::fromLatin1(QByteArray(4, '\0'))}));
        QCOMPARE(store.levelAt(DigitalStore::bitIndex(G::Outputs, 0, 7), 1'000), DigitalStore::High);
        QCOMPARE(store.levelAt(DigitalStore::bitIndex(G::Outputs, 0, 1), 1'000), DigitalStore::Low);
        QCOMPARE(store.levelAt(DigitalStore::bitIndex(G::Outputs, 1, 0), 1'000), DigitalStore::High);   // 55
        QCOMPARE(store.levelAt(DigitalStore::bitIndex(G::Outputs, 2, 0), 1'000), DigitalStore::Unknown);
        QCOMPARE(store.levelAt(DigitalStore::bitIndex(G::Inputs, 0, 2), 1'100), DigitalStore::High);    // 3C
        QCOMPARE(store.levelAt(DigitalStore::bitIndex(G::Inputs, 0, 0), 1'100), DigitalStore::Low);
        QCOMPARE(store.levelAt(DigitalStore::bitIndex(G::Inputs, 2, 0), 1'100), DigitalStore::Unknown);
    }
};

QTEST_GUILESS_MAIN(TestTrendFeeds)
#include "tst_trendfeeds.moc"
