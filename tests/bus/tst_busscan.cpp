// SPDX-License-Identifier: GPL-3.0-or-later
// The scan loop: its commands and reads on the in-memory line, and the bytes it puts on
// the wire, in order, against the board models on a simulated line.

#include "boardsim/boards.h"
#include "boardsim/simline.h"
#include "bus/busscan.h"
#include "fakebus.h"
#include "serial/portmap.h"
#include "serial/qtserialdriver.h"

#include <QTest>

using namespace std::chrono_literals;

// Per address: the "L" reply and the type reply it is expected to give.
using Answers = QMap<int, QByteArrayList>;

namespace {

// The real driver on a simulated line, paced at 9600 baud, with a bus of board models.
struct SimBus
{
    boardsim::SimLine sim;
    std::shared_ptr<boardsim::ResponderChain> boards = std::make_shared<boardsim::ResponderChain>();
    std::shared_ptr<PortMap> map = std::make_shared<PortMap>();
    QtSerialDriver driver{map};
    TCom com{driver};

    bool open(const QStringList &descriptions)
    {
        for (const QString &description : descriptions) {
            // An unknown description yields no board, and open() fails before the line is opened.
            auto board = boardsim::makeBoard(description, boardsim::Board::DefaultLatency);
            if (!board)
                return false;
            // The address is read before the board is moved into the chain.
            const int address = board->address();
            boards->add(address, std::move(board));
        }
        // The whole chain answers as one responder, so every board sees every byte on the line.
        sim.setResponder(boards);
        if (!sim.open())
            return false;
        // Port 1 is mapped to the simulated device, so the real driver opens that device as COM1.
        map->setEntries({{1, sim.devicePath()}});
        com.setCOMport(1);
        com.setBaud(4);
        com.setFlowCtl(3);
        com.setStopBits(0);
        com.setDataBits(1);
        com.setParity(0);
        // comOpen reports success as 0.
        return com.comOpen() == 0;
    }
};

// The traffic as "> sent < answered > sent ...", one group per change of direction.
class Transcript
{
public:
    void sent(const QByteArray &bytes) { add('>', bytes); }
    void answered(const QByteArray &bytes) { add('<', bytes); }
    QByteArray text() const { return m_text; }

    static Transcript of(const QList<boardsim::RecordedByte> &record)
    {
        Transcript t;
        // Bytes go in one at a time, and consecutive bytes in one direction merge into one group,
        // so how the traffic was split into writes does not matter.
        for (const boardsim::RecordedByte &b : record)
            t.add(b.direction == boardsim::Direction::ToBoard ? '>' : '<', QByteArray(1, b.byte));
        return t;
    }

private:
    void add(char direction, const QByteArray &bytes)
    {
        // Empty bytes add nothing and open no group, so a board that never answered its type
        // leaves no "<" behind it.
        if (bytes.isEmpty())
            return;
        // A change of direction opens a new group with its marker, while the same direction keeps
        // appending: sent("L02") then sent("L03") gives "> L02L03".
        if (direction != m_direction) {
            m_text += (m_text.isEmpty() ? "" : " ") + QByteArray(1, direction) + ' ';
            m_direction = direction;
        }
        m_text += bytes;
    }

    QByteArray m_text;
    // 0 matches neither marker, so the first add always opens a group.
    char m_direction = 0;
};

} // namespace

class TestBusScan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scanProbes_data();
    void scanProbes();
    void scanAsksForTheLastAddressBeforeEveryProbe();
    void scanStopsBetweenAddressesWhenCancelled();
    void scanNeverProbesPastFF();
    void scanOnTheSimulatedBus_data();
    void scanOnTheSimulatedBus();
};

void TestBusScan::scanProbes_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QByteArray>("fed");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("reads");

    // reads counts the read time-outs the fake line saw; a silent address costs one read before
    // the scan moves on.
    QTest::newRow("silent address: one read, not four")
        << true << 5 << 5 << QByteArray() << QByteArray("L05") << QStringList() << 1;
    // Eight reads fit one read per character of the four-character L reply and of the
    // four-character type reply.
    QTest::newRow("board: L reply, then U and its reply")
        << true << 1 << 1 << QByteArray("01D0Q516") << QByteArray("L01U") << QStringList{"01 Q516"} << 8;
    QTest::newRow("board without a type") << true << 1 << 1 << QByteArray("01D0") << QByteArray("L01U")
                                          << QStringList{"01 XXXX"} << 8;
    // Only 0 came for the L reply, yet U is still sent; the three missing places and the empty
    // type give "0  XXXX".
    QTest::newRow("first character only, type still asked")
        << true << 6 << 6 << QByteArray("0") << QByteArray("L06U") << QStringList{"0  XXXX"} << 8;
    // The entry shows the address the board answered, 0C, not the address that was probed.
    QTest::newRow("echoed address is listed") << true << 7 << 7 << QByteArray("0CD0Q516") << QByteArray("L07U")
                                              << QStringList{"0C Q516"} << 8;
    // With first above last, nothing is probed and nothing is read.
    QTest::newRow("first above last: nothing") << true << 6 << 5 << QByteArray() << QByteArray() << QStringList()
                                               << 0;
    // With the port closed nothing is written, read or found, yet probing still fires for each
    // address from 0 to 3, as the check at the end expects.
    QTest::newRow("port closed: nothing sent, nothing found")
        << false << 0 << 3 << QByteArray("00D0Q516") << QByteArray() << QStringList() << 0;
}

void TestBusScan::scanProbes()
{
    QFETCH(bool, open);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QByteArray, fed);

    FakeBus bus(open);
    // Fed before the scan starts, so every byte is already there for the first read that wants it.
    bus.line->feed(fed);
    QList<int> probed;
    QStringList found;
    ScanCallbacks callbacks;
    callbacks.probing = [&](int address) { probed << address; };
    callbacks.found = [&](const QString &entry) { found << entry; };
    const QStringList entries = scanAddresses(bus.com, first, [last] { return last; }, callbacks);

    QTEST(bus.line->written(), "written");
    QTEST(entries, "entries");
    // found receives the same entries, in the same order, as the returned list.
    QTEST(found, "entries");
    QTEST(int(bus.reads()), "reads");
    QList<int> expectedProbes;
    for (int address = first; address <= last; ++address)
        expectedProbes << address;
    // probing is called once per address, in order, from first to last.
    QCOMPARE(probed, expectedProbes);
}

void TestBusScan::scanAsksForTheLastAddressBeforeEveryProbe()
{
    // The range edit may change while a scan runs; the scan follows it.
    FakeBus bus;
    int asked = 0;
    // The first call answers 3 and later calls answer 1: address 0 is probed under 3, address 1
    // under 1, and the third call stops the scan before address 2.
    const auto last = [&] { return ++asked == 1 ? 3 : 1; };
    const QStringList entries = scanAddresses(bus.com, 0, last, {});
    QCOMPARE(bus.line->written(), QByteArray("L00L01"));
    QCOMPARE(asked, 3);
    QVERIFY(entries.isEmpty());
}

void TestBusScan::scanStopsBetweenAddressesWhenCancelled()
{
    FakeBus bus;
    int lastProbed = -1;
    ScanCallbacks callbacks;
    callbacks.probing = [&](int address) { lastProbed = address; };
    // Asked between addresses: it is false before 0, 1 and 2, and true once 2 has been probed, so
    // L03 is never sent.
    callbacks.cancelled = [&] { return lastProbed >= 2; };
    scanAddresses(bus.com, 0, [] { return 0xFF; }, callbacks);
    QCOMPARE(bus.line->written(), QByteArray("L00L01L02"));
}

void TestBusScan::scanNeverProbesPastFF()
{
    // A range text longer than two digits (a hand-edited settings file) stops at the last
    // bus address instead of sending three-digit addresses.
    FakeBus bus;
    // FFF parses to 0xFFF, which lies past the last bus address.
    const int last = scanAddressValue(QStringLiteral("FFF"));
    scanAddresses(bus.com, 0xFE, [last] { return last; }, {});
    // Only FE and FF are probed, even though last is 0xFFF.
    QCOMPARE(bus.line->written(), QByteArray("LFELFF"));
}

void TestBusScan::scanOnTheSimulatedBus_data()
{
    QTest::addColumn<QStringList>("bus");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("boards at 01 and 0A")
        << QStringList{"01:digital", "0A:q83q"} << 0x00 << 0x0F
        << Answers{{0x01, {"01D0", "Q516"}}, {0x0A, {"0AA0", "Q83Q"}}}
        << QStringList{"01 Q516", "0A Q83Q"};
    // The board at 05 answers with 0C, per the answers column. The first-char board gives only 0
    // and no type, and the silent board at 07 adds no entry.
    QTest::newRow("first character only, echo of another address, silent board")
        << QStringList{"03:first-char", "05:digital:0C", "07:silent"} << 0x02 << 0x08
        << Answers{{0x03, {"0", ""}}, {0x05, {"0CD0", "Q516"}}}
        << QStringList{"0  XXXX", "0C Q516"};
}

void TestBusScan::scanOnTheSimulatedBus()
{
    QFETCH(QStringList, bus);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(Answers, answers);

    SimBus line;
    QVERIFY2(line.open(bus), qPrintable(line.sim.errorString()));
    const QStringList entries = scanAddresses(line.com, first, [last] { return last; }, {});
    QTEST(entries, "entries");

    // Every address gets its "L"; only a board that began to answer is asked for its type,
    // and only after the rest of its "L" reply was read.
    Transcript expected;
    for (int address = first; address <= last; ++address) {
        // Two upper-case hex digits, so address 10 is sent as L0A.
        expected.sent(QString::asprintf("L%2.2X", address).toLatin1());
        if (!answers.contains(address))
            continue;
        expected.answered(answers[address].at(0));
        expected.sent("U");
        // An empty type reply adds nothing, which keeps the expected text in step with what was
        // recorded.
        expected.answered(answers[address].at(1));
    }
    // Both sides go through Transcript, so bytes recorded one at a time group the same way as the
    // expected pieces.
    QCOMPARE(Transcript::of(line.sim.recorded()).text(), expected.text());
}

QTEST_GUILESS_MAIN(TestBusScan)
#include "tst_busscan.moc"
