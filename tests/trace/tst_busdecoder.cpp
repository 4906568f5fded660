// SPDX-License-Identifier: GPL-3.0-or-later
// The bus decoder as a table of exchanges: each step is a packet (">" sent, "<" received)
// with its time in milliseconds; what comes out is every note and meaning, in order.

#include "trace/busdecoder.h"

#include <QTest>

namespace {

// ">L0A@0": sent "L0A" at 0 ms. "\r" and "\x06" stand for themselves.
QStringList run(const QStringList &steps)
{
    // One decoder serves the whole row, so state carries from step to step: "5E of board 0A =
    // 8012" needs both the earlier select of 0A and the read of 5E.
    BusDecoder decoder;
    QStringList out;
    for (const QString &step : steps) {
        // The last '@' splits payload from time, so a payload may itself hold '@'. For ">R5E@10",
        // at is 4.
        const qsizetype at = step.lastIndexOf(QLatin1Char('@'));
        // Skips the direction sign and stops before '@': ">R5E@10" gives "R5E". Latin-1 keeps
        // "\x06" or "\r" as one byte each.
        const QByteArray bytes = step.mid(1, at - 1).toLatin1();
        // Milliseconds become the decoder's microseconds: "10" gives 10000.
        const qint64 us = step.mid(at + 1).toLongLong() * 1000;
        // Every step uses port 0, and the first character alone picks sent or received.
        const BusDecoder::Result r = step.startsWith(QLatin1Char('>')) ? decoder.sent(0, bytes, us) : decoder.received(0, bytes, us);
        // A note comes out before the step's own meaning, because it judges an earlier request
        // that this step ends.
        if (!r.note.isEmpty())
            out += QStringLiteral("note: ") + r.note;
        // The meaning is appended even when empty, so unexplained bytes still give one line, "".
        out += r.meaning;
    }
    return out;
}

} // namespace

class TestBusDecoder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row holds the packets in order and the flat list of notes and meanings that they
    // produce.
    void exchanges_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("select and answer") << QStringList{">L0A@0", "<0A0E@5"}
                                           << QStringList{"select board 0A", "board 0A answers, rate code E (115200)"};
        QTest::newRow("register read matched to board")
            << QStringList{">L0A@0", "<0A0E@5", ">R5E@10", "<8012@15"}
            << QStringList{"select board 0A", "board 0A answers, rate code E (115200)", "read register 5E", "5E of board 0A = 8012"};
        // The expected lines read the answer "01D0" as rate code 0, shown as 9600.
        QTest::newRow("type and version") << QStringList{">L01@0", "<01D0@4", ">U@10", "<Q516@14", ">V@20", "<1.02@24"}
                                          << QStringList{"select board 01", "board 01 answers, rate code 0 (9600)", "type query",
                                                         "type of board 01 = Q516", "version query", "version of board 01 = 1.02"};
        // The reply to M12 is reported as the new value of 5E, the register read last on board 0A.
        QTest::newRow("register write pair")
            << QStringList{">L0A@0", "<0A0E@4", ">R5E@10", "<8000@14", ">M12@20", "<1200@24"}
            << QStringList{"select board 0A", "board 0A answers, rate code E (115200)", "read register 5E", "5E of board 0A = 8000",
                           "write 12", "5E of board 0A = 1200"};
        // After R5E at 10 ms, nothing arrives until the next send at 431 ms. These 421 quiet ms
        // are reported as 4 read time-outs.
        QTest::newRow("no reply counts the read time-outs")
            << QStringList{">L0A@0", "<0A0E@4", ">R5E@10", ">L0A@431"}
            << QStringList{"select board 0A", "board 0A answers, rate code E (115200)", "read register 5E",
                           "note: read register 5E of board 0A: no reply, 4 read time-outs", "select board 0A"};
        // With no reply at all, 106 ms between two selects counts as one time-out.
        QTest::newRow("silent address in a scan costs one time-out")
            << QStringList{">L03@0", ">L04@106"} << QStringList{"select board 03", "note: select board 03: no reply, 1 read time-out", "select board 04"};
        // A 2-character reply first gets a "begins" meaning. The next send then closes the request
        // with a short-reply note that quotes what did arrive.
        QTest::newRow("short reply") << QStringList{">L0A@0", "<0A@3", ">U@220"}
                                     << QStringList{"select board 0A", "reply to select board 0A begins: 2 of 4 characters",
                                                    "note: select board 0A: short reply, 2 of 4 characters (0A)", "type query"};
        // The second packet completes the reply. No board is named because no select came first.
        QTest::newRow("reply split over two packets")
            << QStringList{">R5C@0", "<80@3", "<12@9"}
            << QStringList{"read register 5C", "reply to read register 5C begins: 2 of 4 characters", "5C = 8012"};
        QTest::newRow("garbled register reply") << QStringList{">L0A@0", "<0A0E@3", ">R5A@6", "<Z?12@9"}
                                                << QStringList{"select board 0A", "board 0A answers, rate code E (115200)",
                                                               "read register 5A", "garbled reply to read register 5A of board 0A: Z?12"};
        // Control bytes in a garbled answer are shown by name, as <SOH> and <STX>.
        QTest::newRow("garbled select answer") << QStringList{">L0A@0", "<\x01\x02xx@3"}
                                               << QStringList{"select board 0A", "garbled answer to select board 0A: <SOH><STX>xx"};
        QTest::newRow("another board answers") << QStringList{">L0A@0", "<0B07@3"}
                                               << QStringList{"select board 0A", "board 0B answers to select board 0A, rate code 7 (115200)"};
        QTest::newRow("reply longer than four") << QStringList{">U@0", "<Q516XY@3"} << QStringList{"type query", "type = Q516 (and 2 characters more)"};
        // The expected decoding of C040 names relays K1, K2 and K10 as on.
        QTest::newRow("relay states") << QStringList{">L05@0", "<0500@3", ">I@6", "<C040@9"}
                                      << QStringList{"select board 05", "board 05 answers, rate code 0 (9600)", "relay state query",
                                                     "relays of board 05 = C040: K1 K2 K10 on"};
        // The last command, KC10, gets no reply, and no note appears because nothing follows it to
        // close it.
        QTest::newRow("relay commands") << QStringList{">K3FF@0", "<0000@3", ">K000@6", "<0000@9", ">K630@12", "<0000@15", ">KB 5@18", "<0000@21", ">KC10@24"}
                                        << QStringList{"relay K3 on", "answer to relay K3 on: 0000", "relay K10 off", "answer to relay K10 off: 0000",
                                                       "relay K6 timer 30", "answer to relay K6 timer 30: 0000", "prescaler high byte  5",
                                                       "answer to prescaler high byte  5: 0000", "prescaler low byte 10"};
        // Two commands in one packet are joined with "; ", and the reply is matched to the last
        // one, the type query.
        QTest::newRow("commands in one packet") << QStringList{">L0AU@0", "<Q83Q@5"} << QStringList{"select board 0A; type query", "type of board 0A = Q83Q"};
        QTest::newRow("loader search") << QStringList{">)*LOC(0AH)@0", "<LUN 0A 0A OK@30", ">*VER(0AH)@100", "<V2.1@130", ">*TYP(0AH)@240", "<TYPE-Q516-@260"}
                                       << QStringList{"search: select loader of board 0A", "loader of board 0A answers: LUN 0A 0A OK",
                                                      "loader version query, board 0A", "loader version of board 0A: V2.1",
                                                      "loader type query, board 0A", "loader type of board 0A: TYPE-Q516-"};
        // A loader search with 80 ms of silence is reported in ms, not in read time-outs.
        QTest::newRow("loader silent") << QStringList{">)*L0B@0", ">)*LOC(0BH)@80"}
                                       << QStringList{"search: select board 0B (firmware)", "note: search: select board 0B (firmware): no reply within 80 ms",
                                                      "search: select loader of board 0B"};
        QTest::newRow("enter loader") << QStringList{">*PFL(0AH)@0", ">L0A@100", "<0A0E@104", ">^FP@200", ">\r@700", "<\x06@705"}
                                      << QStringList{"program flash, board 0A", "select board 0A", "board 0A answers, rate code E (115200)",
                                                     "start the loader", "loader test", "acknowledgement"};
        // The character count leaves out the closing CR: ":10000000AABB" is 13.
        QTest::newRow("firmware line acknowledged") << QStringList{">:10000000AABB\r@0", "<\x06@4"}
                                                    << QStringList{"firmware line, 13 characters", "acknowledgement"};
        // The next line, sent 400 ms later, closes the unanswered one with a note.
        QTest::newRow("firmware line not acknowledged") << QStringList{">:00000001FF\r@0", ">:10\r@400"}
                                                        << QStringList{"firmware line, 11 characters",
                                                                       "note: firmware line, 11 characters: no reply within 400 ms",
                                                                       "firmware line, 3 characters"};
        // Bytes received with no request open get an empty meaning.
        QTest::newRow("unrequested bytes") << QStringList{"<hello@0"} << QStringList{""};
        QTest::newRow("terminal text is no command") << QStringList{">hello@0"} << QStringList{""};
        // An acknowledgement is named even when nothing asked for it.
        QTest::newRow("bare acknowledgement") << QStringList{"<\x06@0"} << QStringList{"acknowledgement"};
    }

    void exchanges()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        QCOMPARE(run(steps), expected);
    }

    // A request still open after the idle time is judged once, and then no more.
    void idleJudgesOnce()
    {
        BusDecoder decoder;
        decoder.sent(0, "R5A", 0);
        // One microsecond short of IdleJudgementUs the open read is not yet judged.
        QVERIFY(decoder.idle(0, BusDecoder::IdleJudgementUs - 1).isEmpty());
        // At exactly IdleJudgementUs the read is judged as 38 read time-outs.
        QCOMPARE(decoder.idle(0, BusDecoder::IdleJudgementUs), QStringLiteral("read register 5A: no reply, 38 read time-outs"));
        // Once judged, the request is closed, so a later idle call returns nothing.
        QVERIFY(decoder.idle(0, 2 * BusDecoder::IdleJudgementUs).isEmpty());
        // Nor does the next send carry a note for it.
        QVERIFY(decoder.sent(0, "U", 3 * BusDecoder::IdleJudgementUs).note.isEmpty());
    }

    // Ports are apart: a reply on one port never answers a request on another.
    void portsApart()
    {
        BusDecoder decoder;
        decoder.sent(0, "L0A", 0);
        // A reply on port 1 gets no meaning, and the request on port 0 stays open.
        QCOMPARE(decoder.received(1, "0A0E", 1000).meaning, QString());
        // The same reply on port 0 still matches the select made there.
        QCOMPARE(decoder.received(0, "0A0E", 2000).meaning, QStringLiteral("board 0A answers, rate code E (115200)"));
    }
};

// Runs without a widget application, since only decoder strings are checked.
QTEST_GUILESS_MAIN(TestBusDecoder)
#include "tst_busdecoder.moc"
