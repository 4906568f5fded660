// SPDX-License-Identifier: GPL-3.0-or-later
// Where the trace cuts the line into packets: the cutter's rule as a table, and the store
// that applies it to the recorder's chunks.

#include "trace/linerecorder.h"
#include "trace/packetcutter.h"
#include "trace/tracestore.h"

#include <QTest>

class TestPacketCutter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cuts_data()
    {
        QTest::addColumn<qint32>("rate");
        QTest::addColumn<double>("gapCharacters");
        // Each chunk: port, direction ("S"/"R"), time in microseconds; "1" where a packet starts.
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<QString>("starts");

        // 9600 baud: a character takes 1042 us, three of them 3125 us.
        QTest::newRow("one direction within the gap") << 9600 << 3.0 << QStringList{"0S0", "0S1000", "0S4125"} << "100";
        QTest::newRow("gap just over three characters") << 9600 << 3.0 << QStringList{"0S0", "0S3126"} << "11";
        QTest::newRow("direction change") << 9600 << 3.0 << QStringList{"0S0", "0R10", "0R20", "0S30"} << "1101";
        QTest::newRow("another port") << 9600 << 3.0 << QStringList{"0R0", "1R10", "0R20"} << "111";
        QTest::newRow("fast line, short gap") << 115200 << 3.0 << QStringList{"0R0", "0R200", "0R462"} << "101";
        QTest::newRow("a longer gap setting joins") << 115200 << 10.0 << QStringList{"0R0", "0R800"} << "10";
        QTest::newRow("unknown rate counts as 9600") << 0 << 3.0 << QStringList{"0R0", "0R3000", "0R6200"} << "101";
    }

    void cuts()
    {
        QFETCH(qint32, rate);
        QFETCH(double, gapCharacters);
        QFETCH(QStringList, chunks);
        PacketCutter cutter;
        cutter.setGapCharacters(gapCharacters);
        cutter.setRate(0, rate);
        cutter.setRate(1, rate);
        QString starts;
        for (const QString &chunk : chunks) {
            const auto port = quint16(chunk.left(1).toUInt());
            const LineDirection direction = chunk.at(1) == QLatin1Char('S') ? LineDirection::Sent : LineDirection::Received;
            starts += cutter.startsPacket(port, direction, chunk.mid(2).toLongLong()) ? QLatin1Char('1') : QLatin1Char('0');
        }
        QTEST(starts, "starts");
    }

    // The store: the chunks of an exchange become rows with their bytes; an event ends a
    // packet; a quiet line ends the last one, which then gets its meaning.
    void storeRows()
    {
        auto recorder = std::make_shared<LineRecorder>();
        TraceStore store(recorder);
        const QString port = QStringLiteral("COM1"), where = QStringLiteral("/dev/pts/9");
        recorder->event(port, where, LineEvent::Opened, QStringLiteral("9600 8N1, no flow control"), 9600);
        recorder->bytes(port, where, LineDirection::Sent, "L0", 2);
        recorder->bytes(port, where, LineDirection::Sent, "A", 1);
        for (const char c : QByteArray("0A0E"))
            recorder->bytes(port, where, LineDirection::Received, &c, 1);
        recorder->event(port, where, LineEvent::Closed, QString(), 0);
        store.pull();

        QCOMPARE(store.endSeq() - store.firstSeq(), quint64(4));
        QCOMPARE(store.row(0).kind, TraceStore::RowKind::Event);
        QCOMPARE(store.row(1).kind, TraceStore::RowKind::Sent);
        QCOMPARE(store.bytes(1), QByteArray("L0A"));
        QCOMPARE(store.meaning(1), QStringLiteral("select board 0A"));
        QCOMPARE(store.row(2).kind, TraceStore::RowKind::Received);
        QCOMPARE(store.bytes(2), QByteArray("0A0E"));
        QCOMPARE(store.meaning(2), QStringLiteral("board 0A answers, rate code E (115200)"));
        QCOMPARE(store.meaning(3), QStringLiteral("port closed"));
        QCOMPARE(store.ports().size(), size_t(1));
        QCOMPARE(store.ports()[0].location, where);

        // A packet left open is ended by the quiet line at the next pull.
        recorder->bytes(port, where, LineDirection::Sent, "U", 1);
        store.pull(LineRecorder::monotonicNowUs());
        QVERIFY(store.row(4).open);
        store.pull(LineRecorder::monotonicNowUs() + 10000);
        QVERIFY(!store.row(4).open);
        QCOMPARE(store.meaning(4), QStringLiteral("type query"));
    }

    // A stream that never pauses is still cut into packets of at most MaxPacketBytes.
    void longStreamIsCut()
    {
        auto recorder = std::make_shared<LineRecorder>();
        TraceStore store(recorder);
        const QByteArray chunk(3000, 'x');
        recorder->bytes(QStringLiteral("COM2"), QString(), LineDirection::Received, chunk.constData(), chunk.size());
        store.pull();
        QCOMPARE(store.endSeq(), quint64(3));
        QCOMPARE(store.row(0).length, TraceStore::MaxPacketBytes);
        QCOMPARE(store.row(2).length, quint32(3000 - 2 * TraceStore::MaxPacketBytes));
    }
};

QTEST_GUILESS_MAIN(TestPacketCutter)
#include "tst_packetcutter.moc"
