// SPDX-License-Identifier: GPL-3.0-or-later
// The board models as the bus hears them, byte by byte, without a line: framing,
// selection by "L", and what each kind of board answers.

#include "boardsim/boards.h"

#include <QTest>

using namespace std::chrono_literals;
using boardsim::Clock;

namespace {

// A bus of boards from their descriptions, fed one byte at a time at a given moment.
struct Bus
{
    // Holds the boards by address; every byte sent is offered to the chain.
    boardsim::ResponderChain chain;

    explicit Bus(const QStringList &descriptions)
    {
        for (const QString &description : descriptions) {
            auto board = boardsim::makeBoard(description, 0us);
            // The address is read before the board is moved into the chain.
            const int address = board->address();
            chain.add(address, std::move(board));
        }
    }

    // Every byte of one call is given the same moment, and the answers to each byte are joined in
    // order. By default the moment is the current time.
    QByteArray send(QByteArrayView bytes, Clock::time_point when = Clock::now())
    {
        QByteArray answer;
        for (char byte : bytes)
            answer += chain.onByte(byte, when);
        return answer;
    }

    template<typename T>
    std::shared_ptr<T> board(int address) const
    {
        // Returns null when no board sits at the address or when it is not of type T.
        return std::dynamic_pointer_cast<T>(chain.find(address));
    }
};

} // namespace

class TestBoardModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exchanges_data();
    void exchanges();
    void digitalInputsAndOutputs();
    void analogChannels();
    void analogSchedule_data();
    void analogSchedule();
    void scheduleDescriptions_data();
    void scheduleDescriptions();
    void relaySwitchingReadsBackInTheStateWord();
    void relayTimerRunsOut();
    void makeBoard_data();
    void makeBoard();
};

void TestBoardModels::exchanges_data()
{
    QTest::addColumn<QStringList>("bus");
    QTest::addColumn<QByteArrayList>("exchanges");   // sent, expected answer, sent, ...

    // Five boards share one bus, so every row also checks that the other boards stay silent.
    const QStringList mixed{"01:digital", "02:analog", "03:q83q", "04:q907", "0A:relay"};
    QTest::newRow("only the addressed board answers")
        << mixed
        << QByteArrayList{"U", "", "L01", "01D0", "U", "Q516", "V", "1.07", "L0A", "0AK0", "U", "Q610",
                          "L05", "", "U", "", "I", ""};
    // An R answer is the value then the register, e.g. "005E". M writes the last register R
    // selected and answers the same way ("3C5E"). After "R5A", an "M00" leaves "A55A", and a
    // non-hex "MG1" leaves "3C5C".
    QTest::newRow("digital registers: R selects, M writes the selected one")
        << mixed
        << QByteArrayList{"L01", "01D0", "R5E", "005E", "M3C", "3C5E", "R5E", "3C5E", "R5B", "005B",
                          "M81", "815B", "R5A", "A55A", "M00", "A55A", "R5C", "3C5C", "MG1", "3C5C"};
    // Each analog kind answers with its own type code after its select reply.
    QTest::newRow("analog register maps")
        << mixed
        << QByteArrayList{"L03", "03A0", "U", "Q83Q", "R30", "0000", "L04", "04A0", "U", "Q907", "R3A", "0000",
                          "R10", "0000", "L02", "02A0", "U", "Q411", "R10", "0000", "R00", "0000"};
    QTest::newRow("relay commands")
        << mixed
        << QByteArrayList{"L0A", "0AK0", "I", "0000", "K1FF", "8000", "K0FF", "8040", "K100", "0040",
                          "I", "0040", "KB01", "0163", "KCF4", "01F4", "K000", "0000"};
    // Every board frames every command, addressed or not, so a relay command on the line
    // never puts the digital board out of step.
    QTest::newRow("framing holds across other boards' commands")
        << mixed
        << QByteArrayList{"L01", "01D0", "K6 5", "", "KB01", "", "\r\n", "", "R5A", "A55A", "L0A", "0AK0",
                          "R5A", "", "M3C", "", "I", "0000"};
    // After "L0F" selects nobody, "K300" gets no answer until "L0A" selects the relay board again.
    QTest::newRow("relay OFF addresses 0F first: nobody there")
        << mixed << QByteArrayList{"L0A", "0AK0", "L0F", "", "K300", "", "L0A", "0AK0", "K300", "0000"};
    // This board answers only the first character of its select reply and nothing else.
    QTest::newRow("first character only")
        << QStringList{"06:first-char"} << QByteArrayList{"L06", "0", "U", "", "V", "", "R5A", ""};
    // Selected as 05, this board answers under 0C, yet "L0C" does not select it.
    QTest::newRow("echo of another address")
        << QStringList{"05:digital:0C"} << QByteArrayList{"L05", "0CD0", "U", "Q516", "L0C", "", "U", ""};
    QTest::newRow("silent board") << QStringList{"07:silent"} << QByteArrayList{"L07", "", "U", "", "R5A", ""};
    QTest::newRow("lower-case address selects nobody")
        << QStringList{"0A:relay"} << QByteArrayList{"L0a", "", "I", ""};
}

void TestBoardModels::exchanges()
{
    QFETCH(QStringList, bus);
    QFETCH(QByteArrayList, exchanges);
    Bus line(bus);
    // The loop steps over sent/answer pairs; a trailing unpaired entry would be ignored. Each row
    // starts with a fresh bus.
    for (qsizetype i = 0; i + 1 < exchanges.size(); i += 2)
        QCOMPARE(line.send(exchanges[i]), exchanges[i + 1]);
}

void TestBoardModels::digitalInputsAndOutputs()
{
    using Port = boardsim::DigitalBoard::Port;
    Bus line({"01:digital"});
    auto board = line.board<boardsim::DigitalBoard>(1);
    QVERIFY(board);

    // Left, Middle and Right inputs read back through registers 5C, 5A and 5D.
    board->setInput(Port::Left, 0x81);
    board->setInput(Port::Middle, 0x00);
    board->setInput(Port::Right, 0xFF);
    // Trace: "01D0", then 0x81 as "815C", 0x00 as "005A" and 0xFF as "FF5D".
    QCOMPARE(line.send("L01R5CR5AR5D"), QByteArray("01D0815C005AFF5D"));

    // Registers 5E, 5B and 5F hold the Left, Middle and Right outputs. Each R reads "00" before
    // the M that follows writes it, e.g. "005E" then "125E".
    QCOMPARE(line.send("R5EM12R5BM34R5FM56"), QByteArray("005E125E005B345B005F565F"));
    QCOMPARE(board->output(Port::Left), quint8(0x12));
    QCOMPARE(board->output(Port::Middle), quint8(0x34));
    QCOMPARE(board->output(Port::Right), quint8(0x56));
    // heard() keeps the framed commands; entries 1 and 2 are the first two reads.
    QCOMPARE(board->heard().mid(1, 2), (QList<QByteArray>{"R5C", "R5A"}));
}

void TestBoardModels::analogChannels()
{
    Bus line({"02:analog", "03:q83q", "04:q907"});
    auto eleven = line.board<boardsim::AnalogBoard>(2);
    auto q83q = line.board<boardsim::AnalogBoard>(3);
    auto q907 = line.board<boardsim::AnalogBoard>(4);
    QVERIFY(eleven && q83q && q907);
    QCOMPARE(eleven->channelCount(), 11);
    QCOMPARE(q83q->channelCount(), 5);
    QCOMPARE(q907->channelCount(), 5);

    eleven->setChannel(1, 0x0023);
    eleven->setChannel(11, 0x03FF);
    // On the 11-channel board, register 30 holds channel 1 and 44 holds channel 11.
    QCOMPARE(line.send("L02R30R44"), QByteArray("02A0002303FF"));
    q83q->setChannel(1, 0x0100);
    q83q->setChannel(5, 0x0400);
    // On the q83q board, register 10 holds channel 1 and 0E holds channel 5.
    QCOMPARE(line.send("L03R10R0E"), QByteArray("03A001000400"));
    q907->setChannel(5, 0x0022);
    QCOMPARE(line.send("L04R38"), QByteArray("04A00022"));

    // A channel nobody set drifts, slowly, inside a 10-bit reading.
    const auto start = Clock::now();
    // Twelve samples, 5 s apart over one minute, must all lie above 35 and below 0x3FF, and they
    // must not all be equal.
    for (int channel = 1; channel <= 11; ++channel) {
        eleven->setDrifting(channel);
        QList<int> seen;
        for (int second = 0; second < 60; second += 5)
            seen << eleven->channelValue(channel, start + std::chrono::seconds(second));
        QVERIFY2(*std::min_element(seen.cbegin(), seen.cend()) > 35, qPrintable(QString::number(channel)));
        QVERIFY(*std::max_element(seen.cbegin(), seen.cend()) < 0x3FF);
        QVERIFY(*std::min_element(seen.cbegin(), seen.cend()) != *std::max_element(seen.cbegin(), seen.cend()));
    }
}

void TestBoardModels::analogSchedule_data()
{
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QList<int>>("atMs");
    QTest::addColumn<QList<int>>("values");
    // A schedule is "value@ms" steps, comma separated, with an optional "/period". Each value
    // holds from its time until the next step, and the last one holds for good.
    QTest::newRow("steps, the last stays") << "0100@0,0200@1000,0150@2500" << QList<int>{0, 999, 1000, 2499, 2500, 90000}
                                          << QList<int>{0x100, 0x100, 0x200, 0x200, 0x150, 0x150};
    // Before the first step's time, that step's value already applies: 0x23 at 0 ms.
    QTest::newRow("first value before its time") << "0023@500,03FF@600" << QList<int>{0, 550, 600}
                                                 << QList<int>{0x23, 0x23, 0x3FF};
    // With a 2000 ms period, time wraps: 3999 ms acts as 1999 ms (0x200) and 4000 ms as 0 ms
    // (0x100).
    QTest::newRow("repeating") << "0100@0,0200@1000/2000" << QList<int>{0, 1500, 2000, 3999, 4000}
                               << QList<int>{0x100, 0x200, 0x100, 0x200, 0x100};
}

void TestBoardModels::analogSchedule()
{
    QFETCH(QString, schedule);
    QFETCH(QList<int>, atMs);
    QFETCH(QList<int>, values);
    Bus line({"02:analog"});
    auto board = line.board<boardsim::AnalogBoard>(2);
    const auto parsed = boardsim::ChannelSchedule::parse(schedule);
    QVERIFY(parsed);
    const auto start = Clock::now();
    board->setSchedule(3, *parsed, start);
    for (qsizetype i = 0; i < atMs.size(); ++i)
        QCOMPARE(int(board->channelValue(3, start + std::chrono::milliseconds(atMs[i]))), values[i]);
    // On the line: the register of channel 3 answers the scheduled value.
    QCOMPARE(line.send("L02R34", start + 1ms), QByteArray("02A0") + QByteArray::number(values[0], 16).rightJustified(4, '0').toUpper());
    // Set or drifting again, the schedule is over.
    board->setChannel(3, 0x0042);
    // After setChannel, the fixed value wins even at a time the schedule would have changed.
    QCOMPARE(board->channelValue(3, start + 1000ms), quint16(0x42));
}

void TestBoardModels::scheduleDescriptions_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("valid");
    // A description is "address:channel:schedule"; the address is two hex digits and the channel
    // runs from 1 to 11.
    QTest::newRow("two steps, period") << "02:1:0100@0,0200@1000/2000" << true;
    QTest::newRow("one step") << "0A:11:3FF@0" << true;
    QTest::newRow("channel 0") << "02:0:0100@0" << false;
    QTest::newRow("channel 12") << "02:12:0100@0" << false;
    QTest::newRow("address") << "2:1:0100@0" << false;
    QTest::newRow("value too long") << "02:1:10000@0" << false;
    QTest::newRow("value not hex") << "02:1:01G0@0" << false;
    // Step times must strictly rise, so a repeated time fails.
    QTest::newRow("times not rising") << "02:1:0100@10,0200@10" << false;
    QTest::newRow("no time") << "02:1:0100" << false;
    QTest::newRow("period 0") << "02:1:0100@0/0" << false;
    QTest::newRow("missing part") << "02:0100@0" << false;
}

void TestBoardModels::scheduleDescriptions()
{
    QFETCH(QString, description);
    QFETCH(bool, valid);
    QString error;
    const auto parsed = boardsim::ScheduleDescription::parse(description, &error);
    QCOMPARE(parsed.has_value(), valid);
    // An error message is set exactly when parsing fails.
    QCOMPARE(error.isEmpty(), valid);
    if (valid)
        QVERIFY(!parsed->schedule.steps.isEmpty());
}

void TestBoardModels::relaySwitchingReadsBackInTheStateWord()
{
    Bus line({"0A:relay"});
    auto board = line.board<boardsim::RelayBoard>(0x0A);
    QVERIFY(board);

    // Relay n sits at bit 16-n of the state word: relay 3 gives 0x2000, relay 1 gives 0x8000 and
    // relay 10 gives 0x0040.
    line.send("L0AK3FF");
    QVERIFY(board->isOn(3));
    QCOMPARE(board->stateWord(), quint16(0x2000));
    QCOMPARE(line.send("I"), QByteArray("2000"));

    board->setStateWord(0x8000);
    QCOMPARE(line.send("I"), QByteArray("8000"));
    line.send("K0FF");   // K10 is digit 0
    QVERIFY(board->isOn(10));
    QCOMPARE(line.send("I"), QByteArray("8040"));
    line.send("K100");
    QVERIFY(!board->isOn(1));
    QCOMPARE(line.send("I"), QByteArray("0040"));
}

void TestBoardModels::relayTimerRunsOut()
{
    Bus line({"0A:relay"});
    auto board = line.board<boardsim::RelayBoard>(0x0A);
    QVERIFY(board);
    const auto t0 = Clock::now();

    // Prescaler 0: a unit is 10 ms; " 5" is five units.
    QCOMPARE(line.send("L0AKB00KC00", t0), QByteArray("0AK000630000"));
    QCOMPARE(board->prescaler(), quint16(0));
    // Relay 6 is bit 10, hence "0400". Five 10 ms units keep it on up to 49 ms but not at 50 ms.
    QCOMPARE(line.send("K6 5", t0), QByteArray("0400"));
    QVERIFY(board->isOn(6, t0 + 49ms));
    QVERIFY(!board->isOn(6, t0 + 50ms));
    QCOMPARE(line.send("I", t0 + 60ms), QByteArray("0000"));

    // FF holds the relay on whatever the prescaler; a later switch ends a running timer.
    line.send("K630", t0);
    line.send("K6FF", t0);
    // Still on after ten seconds, so neither the earlier timed switch nor the prescaler turns it
    // off.
    QVERIFY(board->isOn(6, t0 + 10s));
}

void TestBoardModels::makeBoard_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("type");   // empty for an invalid description

    QTest::newRow("digital") << "01:digital" << 0x01 << QByteArray("Q516");
    QTest::newRow("analog") << "02:analog" << 0x02 << QByteArray("Q411");
    // The address hex and the kind are both case-insensitive here.
    QTest::newRow("q83q, any case") << "0a:Q83Q" << 0x0A << QByteArray("Q83Q");
    QTest::newRow("q907") << "FF:q907" << 0xFF << QByteArray("Q907");
    QTest::newRow("relay") << "0A:relay" << 0x0A << QByteArray("Q610");
    QTest::newRow("silent") << "07:silent" << 0x07 << QByteArray("Q000");
    QTest::newRow("with echo") << "05:digital:0C" << 0x05 << QByteArray("Q516");

    QTest::newRow("one digit") << "1:digital" << -1 << QByteArray();
    QTest::newRow("not hex") << "0G:digital" << -1 << QByteArray();
    QTest::newRow("unknown kind") << "01:stepper" << -1 << QByteArray();
    QTest::newRow("no kind") << "01" << -1 << QByteArray();
    QTest::newRow("bad echo") << "01:digital:X" << -1 << QByteArray();
    QTest::newRow("too many parts") << "01:digital:02:03" << -1 << QByteArray();
}

void TestBoardModels::makeBoard()
{
    QFETCH(QString, description);
    QFETCH(int, address);
    QFETCH(QByteArray, type);

    QString error;
    const auto board = boardsim::makeBoard(description, 0us, &error);
    // A negative address marks a row that must fail, and its error must name the rejected
    // description.
    if (address < 0) {
        QVERIFY(!board);
        QVERIFY2(error.contains(description), qPrintable(error));
        return;
    }
    QVERIFY2(board, qPrintable(error));
    QCOMPARE(board->address(), address);
    QCOMPARE(board->typeCode(), type);
}

QTEST_GUILESS_MAIN(TestBoardModels)
#include "tst_boardmodels.moc"
