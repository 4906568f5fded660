// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder and the store's ring: records from several threads arrive whole and in
// each thread's order; a full hand-over drops and counts; the ring stays at its cap and
// counts what fell off; nothing else is lost. A store with nothing to look at stops
// pulling, and the next record from any thread starts it again.

#include "trace/linerecorder.h"
#include "trace/tracestore.h"

#include <QTest>

#include <chrono>

#include <thread>
#include <vector>

class TestLineRecorder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Three writers at once, a reader taking as they go: every chunk arrives once, whole,
    // each writer's in order, with monotonic stamps.
    void threadsHandOverEverything()
    {
        // Big enough to hold it all: what is tested is order and wholeness, not the pace.
        LineRecorder recorder;
        constexpr int Writers = 3;
        constexpr int Chunks = 20000;
        std::vector<std::thread> writers;
        for (int w = 0; w < Writers; ++w) {
            writers.emplace_back([&recorder, w] {
                const QString port = QStringLiteral("COM%1").arg(w + 1);
                for (int i = 0; i < Chunks; ++i) {
                    const quint32 value = quint32(i);
                    recorder.bytes(port, QString(), LineDirection::Sent, reinterpret_cast<const char *>(&value), sizeof value);
                }
            });
        }
        std::vector<int> next(Writers, 0);
        std::vector<qint64> lastUs(Writers, 0);
        bool ordered = true;
        std::vector<LineRecorder::Port> ports;
        const auto takeAll = [&] {
            recorder.take([&](const LineRecorder::Record &r) {
                if (r.port >= ports.size())
                    ports = recorder.ports();
                quint32 value = 0;
                std::memcpy(&value, r.data.data(), sizeof value);
                const int w = ports[r.port].name.mid(3).toInt() - 1;
                ordered = ordered && r.data.size() == 4 && int(value) == next[size_t(w)] && r.monoUs >= lastUs[size_t(w)];
                ++next[size_t(w)];
                lastUs[size_t(w)] = r.monoUs;
            });
        };
        while (std::any_of(next.begin(), next.end(), [](int n) { return n < Chunks; }) && recorder.dropped() == 0)
            takeAll();
        for (std::thread &t : writers)
            t.join();
        takeAll();
        QVERIFY(ordered);
        QCOMPARE(recorder.dropped(), quint64(0));
        QCOMPARE(next, std::vector<int>(Writers, Chunks));
    }

    // A reader that stops taking: the half that fills drops the records that do not fit,
    // counts them, and takes again once the reader has.
    void fullHandOverDropsAndCounts()
    {
        LineRecorder recorder(64 * 1024);   // two halves of 32 KiB
        const QByteArray chunk(1000, 'b');
        int accepted = 0;
        for (int i = 0; i < 100; ++i)
            recorder.bytes(QStringLiteral("COM1"), QString(), LineDirection::Received, chunk.constData(), chunk.size());
        recorder.take([&](const LineRecorder::Record &r) { accepted += r.data == QByteArrayView(chunk) ? 1 : 0; });
        QVERIFY(accepted > 20 && accepted < 40);
        QCOMPARE(recorder.dropped(), quint64(100 - accepted));
        recorder.bytes(QStringLiteral("COM1"), QString(), LineDirection::Received, chunk.constData(), chunk.size());
        int after = 0;
        recorder.take([&](const LineRecorder::Record &) { ++after; });
        QCOMPARE(after, 1);
    }

    // An hour of a busy line through a small ring: memory stays under the cap, the
    // oldest rows fall off and are counted, the newest are all there.
    void ringStaysAtItsCap()
    {
        auto recorder = std::make_shared<LineRecorder>();
        constexpr qsizetype Cap = 1024 * 1024;
        TraceStore store(recorder, Cap);
        quint64 added = 0;
        qint64 now = LineRecorder::monotonicNowUs();
        for (int round = 0; round < 200; ++round) {
            for (int i = 0; i < 100; ++i) {
                recorder->bytes(QStringLiteral("COM1"), QString(), LineDirection::Sent, "R5E", 3);
                recorder->bytes(QStringLiteral("COM1"), QString(), LineDirection::Received, "8012", 4);
            }
            now += 1000000;
            store.pull(now);
            QVERIFY2(store.memoryUsed() <= Cap, qPrintable(QString::number(store.memoryUsed())));
        }
        added = store.endSeq();
        QVERIFY(store.firstSeq() > 0);
        QCOMPARE(store.dropped(), store.firstSeq());
        QCOMPARE(added, quint64(200 * 100 * 2));
        QCOMPARE(store.bytes(store.endSeq() - 1), QByteArray("8012"));
        QCOMPARE(store.meaning(store.endSeq() - 1), QStringLiteral("5E = 8012"));
        // Clearing forgets the rows and the count; recording goes on.
        store.clear();
        QCOMPARE(store.dropped(), quint64(0));
        recorder->bytes(QStringLiteral("COM1"), QString(), LineDirection::Sent, "U", 1);
        store.pull();
        QCOMPARE(store.endSeq() - store.firstSeq(), quint64(1));
        QCOMPARE(store.bytes(store.firstSeq()), QByteArray("U"));
    }

    void anIdleStoreWaitsForTheNextRecord()
    {
        auto recorder = std::make_shared<LineRecorder>();
        TraceStore store(recorder);
        store.start();
        const auto record = [&recorder](const char *text) {
            std::thread([&recorder, text] {
                recorder->bytes(QStringLiteral("COM1"), QString(), LineDirection::Received, text, qint64(qstrlen(text)));
            }).join();
        };
        record("ab");
        // The packet stays open until the line has been quiet for its gap; then nothing is left.
        QTRY_VERIFY_WITH_TIMEOUT(!store.looking(), 5000);
        QCOMPARE(store.endSeq() - store.firstSeq(), quint64(1));
        QCOMPARE(store.bytes(store.firstSeq()), QByteArray("ab"));
        QTest::qWait(int(2 * std::chrono::milliseconds(TraceStore::PullInterval).count()));
        QVERIFY(!store.looking());

        record("cd");
        QTRY_VERIFY(store.looking());
        QTRY_COMPARE(store.endSeq() - store.firstSeq(), quint64(2));
        QCOMPARE(store.bytes(store.endSeq() - 1), QByteArray("cd"));
        QTRY_VERIFY_WITH_TIMEOUT(!store.looking(), 5000);
    }
};

QTEST_GUILESS_MAIN(TestLineRecorder)
#include "tst_linerecorder.moc"
