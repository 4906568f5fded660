// SPDX-License-Identifier: GPL-3.0-or-later
// The step language: its pure rules, and every command of the language run as a step
// through the runner, the line thread and the real serial driver on a simulated line.

#include "fakeconsole.h"

#include "boardsim/responder.h"
#include "boardsim/simline.h"
#include "sequencer/sequencerunner.h"
#include "sequencer/steplanguage.h"
#include "serial/linesettings.h"
#include "serial/portmap.h"
#include "serial/qtserialdriver.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Reads the output speed of a serial device as a termios B constant, or 0 when the device cannot
// be opened or its attributes cannot be read. Rates without a B constant need lineRate instead.
speed_t lineSpeed(const QString &device)
{
    // O_NONBLOCK keeps the open from waiting on the line, and O_NOCTTY keeps the test process from
    // taking the device as its controlling terminal.
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 0;
    termios tio{};
    const speed_t speed = ::tcgetattr(fd, &tio) == 0 ? ::cfgetospeed(&tio) : 0;
    ::close(fd);
    return speed;
}

// The line's rate as the kernel holds it, also a rate without a B constant (14400), which
// termios cannot report: the kernel's termios2 carries the rate as a number.
unsigned lineRate(const QString &device)
{
    // The _IOR request below encodes this record's size, so the fields must match the kernel's
    // termios2 record in order and width for the read to fill them correctly.
    struct KernelTermios2
    {
        tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
        cc_t c_line;
        cc_t c_cc[19];
        speed_t c_ispeed, c_ospeed;
    };
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 0;
    KernelTermios2 tio{};
    // Returns 0 both when the open fails and when the ioctl fails, so a 0 result cannot tell which
    // of the two happened.
    const unsigned rate = ::ioctl(fd, _IOR('T', 0x2A, KernelTermios2), &tio) == 0 ? tio.c_ospeed : 0;
    ::close(fd);
    return rate;
}

// Ten steps; step 1 holds the command under test and links to step 2, the others are empty.
Sequence tenSteps(const QString &command)
{
    // Each step gets delay "100" and a next-step field of i + 2, so step 1 links to "2", step 2 to
    // "3", and so on up to step 10 linking to "11".
    Sequence s;
    for (int i = 0; i < 10; ++i)
        s.append(QStringLiteral("100"), i == 0 ? command : QString(), QString::number(i + 2));
    return s;
}

// COM1 and COM3 on simulated lines, the console's main port on the real driver, a runner.
struct LineFixture
{
    // The temporary directory holds the COM1 and COM3 links and test.INI, and it is removed with
    // the fixture.
    QTemporaryDir dir;
    boardsim::SimLine com1;
    boardsim::SimLine com3;
    std::unique_ptr<FakeConsole> console;
    std::unique_ptr<SequenceRunner> runner;

    // Builds the fixture in order: the simulated lines first, then the port map naming their
    // links, then the console over the real driver, and last the runner over that console. Returns
    // false if either simulated line cannot be opened.
    bool open()
    {
        const QString link1 = dir.filePath(QStringLiteral("COM1"));
        const QString link3 = dir.filePath(QStringLiteral("COM3"));
        if (!com1.open(link1) || !com3.open(link3))
            return false;
        com1.setBaud(0);
        com3.setBaud(0);
        // Only ports 1 and 3 are mapped, so any other port name, such as COM9, has no device
        // behind it.
        auto map = std::make_shared<PortMap>();
        map->setEntries({{1, link1}, {3, link3}});
        console = std::make_unique<FakeConsole>(std::make_unique<QtSerialDriver>(map),
                                                  dir.filePath(QStringLiteral("test.INI")));
        // The runner takes the console by reference, so the console must outlive it.
        runner = std::make_unique<SequenceRunner>(*console);
        return true;
    }

    // One step, as the Step button runs it; true once its job is over.
    bool step()
    {
        runner->step();
        // Waits up to 15 seconds for the runner to go idle. A false return means the step's job
        // was still running when the wait ran out.
        return QTest::qWaitFor([&] { return !runner->busy(); }, 15000);
    }

    // Resets the runner before the console because the runner holds a reference to the console.
    ~LineFixture()
    {
        runner.reset();
        console.reset();
    }
};

// What a line received once the bytes expected have come and nothing more follows.
QByteArray settledReceived(const boardsim::SimLine &line, qsizetype expected)
{
    // The result of the wait is ignored. A short arrival shows up as a mismatch in the caller's
    // comparison instead.
    line.waitForReceived(expected, 2s);
    // The extra 30 ms lets any bytes beyond the expected count arrive, so a step that sends too
    // much fails the comparison.
    QTest::qWait(30);
    return line.received();
}

} // namespace

// Two layers are tested. The pure rules (comparisons, bit tests, jump targets, interval and time
// scale) are called directly. The commands are run either through examineCommand on a recording
// line, or as whole steps through the runner, the console and the serial driver against simulated
// boards.
class TestStepLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives an operator, the reply and the value it is compared against, and whether the
    // comparison holds. The rows pin the compare as plain byte order, with no trimming, no case
    // folding and no numeric reading.
    void compareReply_data()
    {
        QTest::addColumn<QByteArray>("op");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("holds");
        QTest::newRow("EQ equal") << QByteArray("EQ") << QByteArray("OK") << QByteArray("OK") << true;
        QTest::newRow("EQ trailing blank differs") << QByteArray("EQ") << QByteArray("OK") << QByteArray("OK ") << false;
        QTest::newRow("EQ case-sensitive") << QByteArray("EQ") << QByteArray("ok") << QByteArray("OK") << false;
        QTest::newRow("NE") << QByteArray("NE") << QByteArray("OK") << QByteArray("NO") << true;
        QTest::newRow("NE equal") << QByteArray("NE") << QByteArray("OK") << QByteArray("OK") << false;
        // "7" sorts after "50" because '7' > '5' at the first byte. The text is never read as a
        // number.
        QTest::newRow("GT text order") << QByteArray("GT") << QByteArray("7") << QByteArray("50") << true;
        QTest::newRow("GT not numeric") << QByteArray("GT") << QByteArray("10") << QByteArray("9") << false;
        QTest::newRow("GT equal") << QByteArray("GT") << QByteArray("AB") << QByteArray("AB") << false;
        QTest::newRow("GE equal") << QByteArray("GE") << QByteArray("AB") << QByteArray("AB") << true;
        QTest::newRow("GE after") << QByteArray("GE") << QByteArray("B") << QByteArray("AB") << true;
        QTest::newRow("GE before") << QByteArray("GE") << QByteArray("A") << QByteArray("AB") << false;
        QTest::newRow("LT prefix first") << QByteArray("LT") << QByteArray("AB") << QByteArray("ABC") << true;
        QTest::newRow("LT longer after") << QByteArray("LT") << QByteArray("ABC") << QByteArray("AB") << false;
        // An empty reply sorts before any non-empty value.
        QTest::newRow("LT empty reply") << QByteArray("LT") << QByteArray() << QByteArray("0") << true;
        // 0xE9 sorts after 'z' (0x7A), so bytes compare as unsigned.
        QTest::newRow("high bytes order after ASCII") << QByteArray("GT") << QByteArray("\xE9") << QByteArray("z") << true;
        // LE is not an operator, and neither is a lower-case one, so both rows take the false
        // target.
        QTest::newRow("no LE") << QByteArray("LE") << QByteArray("A") << QByteArray("B") << false;
        QTest::newRow("lower-case op") << QByteArray("eq") << QByteArray("A") << QByteArray("A") << false;
    }

    void compareReply()
    {
        QFETCH(QByteArray, op);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, value);
        QFETCH(bool, holds);
        // CompareReply returns the first target (4) when the comparison holds and the second (5)
        // otherwise.
        QCOMPARE(CompareReply(op, reply, value, 4, 5), holds ? 4 : 5);
    }

    // The reply is read as hex. Blanks and a 0x prefix are skipped, reading stops at the first
    // non-hex character, and the result is truncated to 32 bits. BS holds when the bit is set and
    // BC when it is clear.
    void testReplyBit_data()
    {
        QTest::addColumn<QByteArray>("op");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("bit");
        QTest::addColumn<bool>("holds");
        QTest::newRow("BS set") << QByteArray("BS") << QByteArray("0F") << 3 << true;
        QTest::newRow("BS clear") << QByteArray("BS") << QByteArray("F7") << 3 << false;
        QTest::newRow("BC set") << QByteArray("BC") << QByteArray("0F") << 3 << false;
        QTest::newRow("BC clear") << QByteArray("BC") << QByteArray("F7") << 3 << true;
        // "  0x80" reads as 0x80 and bit 7 is set.
        QTest::newRow("0x prefix and blanks") << QByteArray("BS") << QByteArray("  0x80") << 7 << true;
        // 0xA0 is 1010 0000, so bit 5 is set.
        QTest::newRow("lower-case hex") << QByteArray("BS") << QByteArray("a0") << 5 << true;
        // Only "1" is read, and bit 3 of 0x1 is clear.
        QTest::newRow("stops at a non-hex character") << QByteArray("BS") << QByteArray("1G8") << 3 << false;
        QTest::newRow("no digits is 0") << QByteArray("BC") << QByteArray("zz") << 0 << true;
        QTest::newRow("empty reply is 0") << QByteArray("BS") << QByteArray() << 0 << false;
        QTest::newRow("bit 31") << QByteArray("BS") << QByteArray("80000000") << 31 << true;
        // Bit 33 is taken as 33 mod 32 = 1, and bit 1 of 0x2 is set.
        QTest::newRow("bit modulo 32") << QByteArray("BS") << QByteArray("2") << 33 << true;
        // -1 lands on bit 31, as the modulo-32 rule would give.
        QTest::newRow("negative bit counts from the top") << QByteArray("BS") << QByteArray("80000000") << -1 << true;
        // 0x1F00000001 keeps 0x00000001, so bit 0 is set.
        QTest::newRow("long reply keeps the low 32 bits") << QByteArray("BS") << QByteArray("1F00000001") << 0
                                                          << true;
        QTest::newRow("other op") << QByteArray("BX") << QByteArray("FF") << 0 << false;
    }

    void testReplyBit()
    {
        QFETCH(QByteArray, op);
        QFETCH(QByteArray, reply);
        QFETCH(int, bit);
        QFETCH(bool, holds);
        // A true test yields the first target (6), and anything else, including an unknown
        // operator, yields the second (7).
        QCOMPARE(TestReplyBit(op, reply, bit, 6, 7), holds ? 6 : 7);
    }

    // The index is 0-based, so jump target number n arrives as n - 1. An index at or past the step
    // count wraps to 0, and one below 0 becomes 1.
    void jumpTargetsAreCorrected_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("corrected");
        QTest::newRow("inside") << 4 << 10 << 4;
        QTest::newRow("at the end") << 10 << 10 << 0;
        QTest::newRow("beyond") << 40 << 10 << 0;
        // Target 0 arrives as index -1 and is corrected to index 1, the second step.
        QTest::newRow("target 0 selects the second step") << -1 << 10 << 1;
        QTest::newRow("far below") << -7 << 10 << 1;
    }

    void jumpTargetsAreCorrected()
    {
        QFETCH(int, index);
        QFETCH(int, steps);
        QTEST(correctJumpTarget(index, steps), "corrected");
    }

    // The rows fit interval = delay × time scale + 1, in milliseconds. A delay that is negative or
    // has no leading digits counts as 0.
    void theIntervalRule_data()
    {
        QTest::addColumn<QString>("delay");
        QTest::addColumn<int>("slider");
        QTest::addColumn<int>("interval");
        // 250 × 0.50 + 1 = 126.
        QTest::newRow("250 at 0.50") << "250" << 25 << 126;
        // Slider 75 is scale 5.50, so 100 × 5.5 + 1 = 551.
        QTest::newRow("100 at slider 75") << "100" << 75 << 551;
        // 1000 × 0.01 + 1 would be 11, but the row expects 10.
        QTest::newRow("1000 at slider 0 truncates below 11") << "1000" << 0 << 10;
        QTest::newRow("0 at any scale") << "0" << 100 << 1;
        QTest::newRow("0 at the smallest scale") << "0" << 0 << 1;
        QTest::newRow("negative delay as 0") << "-300" << 50 << 1;
        // The leading blank is skipped and "40" is read, so 40 × 1.00 + 1 = 41.
        QTest::newRow("lenient delay text") << " 40ms" << 50 << 41;
        QTest::newRow("no digits") << "soon" << 50 << 1;
        QTest::newRow("10 at scale 1") << "10" << 50 << 11;
        QTest::newRow("10 at scale 10") << "10" << 100 << 101;
        // 2000000000 × 10 overflows int, so the interval is held at the int maximum.
        QTest::newRow("huge delay is capped") << "2000000000" << 100 << 2147483647;
    }

    void theIntervalRule()
    {
        QFETCH(QString, delay);
        QFETCH(int, slider);
        // stepInterval returns a chrono duration, and count() is taken as milliseconds to match
        // the table.
        QTEST(int(stepInterval(delay, timeScaleForSlider(slider)).count()), "interval");
    }

    // The rows trace the slider-to-scale curve. From 0 to 50 the scale is slider / 50 with 0
    // giving 0.01. From 50 to 100 it rises by 0.18 per position, so 75 gives 1.00 + 25 × 0.18 =
    // 5.50 and 100 gives 10.00.
    void theTimeScaleLabel_data()
    {
        QTest::addColumn<int>("slider");
        QTest::addColumn<QString>("label");
        QTest::newRow("0") << 0 << "0.01";
        QTest::newRow("1") << 1 << "0.02";
        QTest::newRow("49") << 49 << "0.98";
        QTest::newRow("50") << 50 << "1.00";
        QTest::newRow("75") << 75 << "5.50";
        QTest::newRow("100") << 100 << "10.00";
    }

    void theTimeScaleLabel()
    {
        QFETCH(int, slider);
        QTEST(timeScaleLabel(timeScaleForSlider(slider)), "label");
    }

    // The argument is clamped to 0..100, and text that is not a number gives 0.
    void theTimeScaleArgument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("position");
        QTest::newRow("in range") << "75" << 75;
        QTest::newRow("above 100") << "250" << 100;
        QTest::newRow("negative") << "-5" << 0;
        QTest::newRow("not a number") << "x" << 0;
    }

    void theTimeScaleArgument()
    {
        QFETCH(QString, argument);
        QTEST(sliderPositionForArgument(argument), "position");
    }

    // Every command of the language, as a step on the simulated line.
    // The verdicts of a test sequence: "PASS=" records a named check, "FAIL=" a failed one
    // and ends the command; both show in the response and in SB5, and act only while special
    // functions are enabled. A receive element is a check of its own: all characters, or not.
    void verdicts_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("special");
        QTest::addColumn<QByteArray>("replies");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<QStringList>("activity");
        // Each check is flattened to one line: kind, passed as 0 or 1, name, characters asked and
        // characters got. Verdicts record 0 for both counts.
        QTest::addColumn<QStringList>("checks");   // "kind passed name asked got"
        QTest::addColumn<bool>("failed");
        // The braces and the verdict text are not sent. The response gets "PASS: " plus the name
        // and a trailing blank.
        QTest::newRow("PASS") << "L01{PASS=RELAY 3 ON}U" << true << QByteArray() << QByteArray("L01U")
                              << QByteArray("PASS: RELAY 3 ON ") << QStringList{"PASS: RELAY 3 ON"}
                              << QStringList{"pass 1 RELAY 3 ON 0 0"} << false;
        // After FAIL neither "U" nor "[4]" runs, so only "L01" is sent and the four reply bytes
        // stay unread.
        QTest::newRow("FAIL ends the command") << "L01{FAIL=NO ACK FROM RELAY 3}U[4]" << true << QByteArray("abcd")
                                               << QByteArray("L01") << QByteArray("FAIL: NO ACK FROM RELAY 3 ")
                                               << QStringList{"FAIL: NO ACK FROM RELAY 3"}
                                               << QStringList{"fail 0 NO ACK FROM RELAY 3 0 0"} << true;
        // '#' turns printing off, so "xy" is missing from the response while the verdict still
        // appears in it.
        QTest::newRow("verdict shown with printing off") << "#[2]{PASS=OK}" << true << QByteArray("xy") << QByteArray()
                                                         << QByteArray("PASS: OK ") << QStringList{"RXOK", "PASS: OK"}
                                                         << QStringList{"receive 1 [2] 2 2", "pass 1 OK 0 0"} << false;
        // "[4]" takes "abcd" and "[2]" finds only "e". The second receive fails with got 1 and
        // shows RXCNT, and the response keeps both pieces, each followed by a blank.
        QTest::newRow("short reply is a failed receive") << "[4][2]" << true << QByteArray("abcde") << QByteArray()
                                                         << QByteArray("abcd e ") << QStringList{"RXOK", "RXCNT"}
                                                         << QStringList{"receive 1 [4] 4 4", "receive 0 [2] 2 1"}
                                                         << false;
        // With special functions off, the braces are dropped and the rest goes out as plain bytes,
        // with no verdicts and no checks.
        QTest::newRow("special functions off: sent as they stand")
            << "{PASS=X}{FAIL=Y}" << false << QByteArray() << QByteArray("PASS=XFAIL=Y") << QByteArray() << QStringList()
            << QStringList() << false;
        // With no closing brace, the argument runs to the end of the command.
        QTest::newRow("argument to the end without a stop")
            << "A{FAIL=LAST WORDS" << true << QByteArray() << QByteArray("A") << QByteArray("FAIL: LAST WORDS ")
            << QStringList{"FAIL: LAST WORDS"} << QStringList{"fail 0 LAST WORDS 0 0"} << true;
    }

    void verdicts()
    {
        QFETCH(QString, command);
        QFETCH(bool, special);
        QFETCH(QByteArray, replies);

        // A line that keeps what was sent and hands out the replies in order.
        struct RecordingLine : StepLine
        {
            // Replies are consumed from the front. A read asking for more than remains gets what
            // is left, and its count says how many bytes that was.
            QByteArray replies;
            QByteArray sent;
            QStringList activity;
            void send(char byte) override { sent += byte; }
            StepReply readReply(int count) override
            {
                const QByteArray text = replies.left(count);
                replies.remove(0, text.size());
                return {text, int(text.size())};
            }
            void showActivity(const QString &text) override { activity << text; }
            bool changeBaudRate(const QString &) override { return true; }
            void changePort(const QString &) override {}
            void moveTimeScale(int) override {}
        } line;
        line.replies = replies;
        StepLanguage language;
        language.specialEnabled = special;
        // The StepLine interface is satisfied without a serial port, so verdicts are checked
        // without the runner or the simulated board.
        const StepOutcome outcome = examineCommand(command, language, true, 5, line);

        QTEST(line.sent, "sent");
        // The outcome's record of sent bytes must agree with what actually reached the line.
        QCOMPARE(outcome.sent, line.sent);
        QTEST(outcome.response, "response");
        QTEST(line.activity, "activity");
        QStringList checks;
        for (const StepCheck &c : outcome.checks) {
            const char *kind = c.kind == StepCheck::Kind::Pass ? "pass" : c.kind == StepCheck::Kind::Fail ? "fail" : "receive";
            checks << QStringLiteral("%1 %2 %3 %4 %5").arg(QLatin1String(kind)).arg(int(c.passed)).arg(c.name).arg(c.asked).arg(c.got);
        }
        QTEST(checks, "checks");
        QTEST(outcome.failed, "failed");
    }

    void commandsOnTheLine_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("special");
        // When request is set, the board answers it only after receiving it. Otherwise the reply
        // is put on the line before the step runs.
        QTest::addColumn<QByteArray>("request");   // what the board waits for
        QTest::addColumn<QByteArray>("reply");     // and answers (sent at once when there is no request)
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("next");             // 1-based
        QTest::addColumn<QString>("response");
        QTest::addColumn<QStringList>("fields");   // status-field changes, in order
        QTest::addColumn<int>("slider");           // from 20
        QTest::addColumn<bool>("print");

        const QStringList none;
        // Default settings: comment ";", escape "~", print "$" / "#", special functions off.
        QTest::newRow("comment in the middle") << "ABC;any text;DEF" << false << QByteArray() << QByteArray()
                                               << QByteArray("ABCDEF") << 2 << "" << none << 20 << true;
        // A comment with no closing character runs to the end of the command.
        QTest::newRow("comment to the end") << "AB;rest" << false << QByteArray() << QByteArray() << QByteArray("AB")
                                            << 2 << "" << none << 20 << true;
        // "~065" sends byte 65 ('A') and "~066" sends byte 66 ('B').
        QTest::newRow("escapes") << "~065~066" << false << QByteArray() << QByteArray() << QByteArray("AB") << 2 << ""
                                 << none << 20 << true;
        // An escape always takes the three characters after '~'. Only the digit "7" is read, so
        // byte 7 goes out and "AB" is swallowed.
        QTest::newRow("escape consumes three characters")
            << "~7AB" << false << QByteArray() << QByteArray() << QByteArray("\x07") << 2 << "" << none << 20 << true;
        // 999 mod 256 = 231 = 0xE7, and "~13" at the end sends CR.
        QTest::newRow("escape modulo 256, CR at the end")
            << "~999~13" << false << QByteArray() << QByteArray() << QByteArray("\xE7\x0D") << 2 << "" << none << 20
            << true;
        // '$' prints the first read ("0104 "), and '#' leaves "WXYZ" read but unprinted. Printing
        // then stays off, so print ends false.
        QTest::newRow("print on, print off") << "L01$[4]#[4]" << false << QByteArray("L01") << QByteArray("0104WXYZ")
                                             << QByteArray("L01") << 2 << "0104 " << QStringList{"SB5=RXOK", "SB5=RXOK"}
                                             << 20 << false;
        // A short read still lands in the response but sets SB5 to RXCNT rather than RXOK.
        QTest::newRow("three of four characters") << "[4]" << false << QByteArray() << QByteArray("abc") << QByteArray()
                                                  << 2 << "abc " << QStringList{"SB5=RXCNT"} << 20 << true;
        QTest::newRow("four of four characters") << "[4]" << false << QByteArray() << QByteArray("abcd") << QByteArray()
                                                 << 2 << "abcd " << QStringList{"SB5=RXOK"} << 20 << true;
        // A ']' with no '[' before it is dropped, not sent.
        QTest::newRow("brackets are never sent") << "A]B" << false << QByteArray() << QByteArray() << QByteArray("AB")
                                                 << 2 << "" << none << 20 << true;
        // C(2,EQ,OK,5,6) reads two characters, compares them and jumps to step 5 when the
        // comparison holds or to step 6 when it does not.
        QTest::newRow("EQ holds") << "[C(2,EQ,OK,5,6)]" << false << QByteArray() << QByteArray("OK") << QByteArray() << 5
                                  << "OK " << none << 20 << true;
        QTest::newRow("EQ fails") << "[C(2,EQ,OK,5,6)]" << false << QByteArray() << QByteArray("NO") << QByteArray()
                                  << 6 << "NO " << none << 20 << true;
        // The value "OK " keeps its blank, so it differs from the reply "OK" and the jump goes to
        // 6.
        QTest::newRow("EQ with a blank in the value")
            << "[C(2,EQ,OK ,5,6)]" << false << QByteArray() << QByteArray("OK") << QByteArray() << 6 << "OK " << none
            << 20 << true;
        // "7" sorts after "50" as text, so the jump goes to 3.
        QTest::newRow("GT compares text") << "[C(2,GT,50,3,4)]" << false << QByteArray() << QByteArray("7")
                                          << QByteArray() << 3 << "7 " << none << 20 << true;
        // 0x0F has bit 3 set, so BS holds and the jump goes to 7, while BC on the same reply goes
        // to 8.
        QTest::newRow("BS bit 3 of 0F") << "[B(2,BS,3,7,8)]" << false << QByteArray() << QByteArray("0F") << QByteArray()
                                        << 7 << "0F " << none << 20 << true;
        QTest::newRow("BC bit 3 of 0F") << "[B(2,BC,3,7,8)]" << false << QByteArray() << QByteArray("0F") << QByteArray()
                                        << 8 << "0F " << none << 20 << true;
        QTest::newRow("BC bit 3 of F7") << "[B(2,BC,3,7,8)]" << false << QByteArray() << QByteArray("F7") << QByteArray()
                                        << 7 << "F7 " << none << 20 << true;
        // Target 0 becomes index -1, which is corrected to index 1, shown here as step 2.
        QTest::newRow("targets of 0 select step 2") << "[C(1,EQ,X,0,0)]" << false << QByteArray() << QByteArray("Q")
                                                    << QByteArray() << 2 << "Q " << none << 20 << true;
        // A lower-case 'c' is accepted. Target 11 is index 10, equal to the step count, so the
        // jump wraps to step 1.
        QTest::newRow("target past the end selects step 1")
            << "[c(1,EQ,Q,11,2)]" << false << QByteArray() << QByteArray("Q") << QByteArray() << 1 << "Q " << none << 20
            << true;
        // The condition reads "0104" and jumps to 3, but the "~013" after it is still sent, so CR
        // follows "L01".
        QTest::newRow("condition then more bytes")
            << "L01[C(4,EQ,0104,3,4)]~013" << false << QByteArray("L01") << QByteArray("0104") << QByteArray("L01\r") << 3
            << "0104 " << none << 20 << true;
        // With special functions off, "{TS=75}" goes out as the text "TS=75".
        QTest::newRow("special functions off: sends TS=75")
            << "{TS=75}" << false << QByteArray() << QByteArray() << QByteArray("TS=75") << 2 << "" << none << 20 << true;

        // Special functions on, with "{" and "}".
        QTest::newRow("TS=75") << "{TS=75}" << true << QByteArray() << QByteArray() << QByteArray() << 2 << "" << none
                               << 75 << true;
        // 250 is clamped to the slider's top, 100.
        QTest::newRow("TS=250") << "{TS=250}" << true << QByteArray() << QByteArray() << QByteArray() << 2 << "" << none
                                << 100 << true;
        // The new rate shows in status field SB2, and no bytes are sent.
        QTest::newRow("BR=19200") << "{BR=19200}" << true << QByteArray() << QByteArray() << QByteArray() << 2 << ""
                                  << QStringList{"SB2=19200"} << 20 << true;
        // "L01" is sent after the port change, so it goes out on COM3 and COM1 gets nothing.
        QTest::newRow("CP=COM3 then L01") << "{CP=COM3}L01" << true << QByteArray() << QByteArray() << QByteArray() << 2
                                          << "" << QStringList{"SB1=COM3"} << 20 << true;
        QTest::newRow("BR=9600 and TS=50") << "{BR=9600}{TS=50}" << true << QByteArray() << QByteArray() << QByteArray()
                                           << 2 << "" << QStringList{"SB2=9600"} << 50 << true;
        // An unknown function name is sent as text, without the braces.
        QTest::newRow("unknown function") << "{XY=1}" << true << QByteArray() << QByteArray() << QByteArray("XY=1") << 2
                                          << "" << none << 20 << true;
        // "{TS}" carries no '=' argument and is sent as "TS".
        QTest::newRow("four characters or fewer") << "{TS}" << true << QByteArray() << QByteArray() << QByteArray("TS")
                                                  << 2 << "" << none << 20 << true;
        // The unclosed "TS=30" runs to the end of the command and still moves the slider to 30.
        QTest::newRow("argument to the end without a stop")
            << "A{TS=30" << true << QByteArray() << QByteArray() << QByteArray("A") << 2 << "" << none << 30 << true;
    }

    void commandsOnTheLine()
    {
        QFETCH(QString, command);
        QFETCH(bool, special);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, sent);

        LineFixture f;
        QVERIFY(f.open());
        StepLanguage language;
        language.specialEnabled = special;
        f.runner->setLanguage(language);
        // Every row starts from slider 20, so the slider column shows whether the step moved it.
        f.runner->setSliderPosition(20);
        f.runner->replaceSequence(tenSteps(command));
        QVERIFY(f.console->openPort());
        if (!request.isEmpty())
            f.com1.setResponder(std::make_shared<boardsim::ScriptedResponder>(
                QList<boardsim::ScriptStep>{{request, reply}}));
        else if (!reply.isEmpty())
            f.com1.send(reply);
        // The history is cleared after openPort so that only field changes made by the step are
        // compared.
        f.console->fieldHistory.clear();

        QVERIFY(f.step());
        QCOMPARE(settledReceived(f.com1, sent.size()), sent);
        // currentStep is 0-based, while the table's next column is 1-based.
        QTEST(f.runner->currentStep() + 1, "next");
        QTEST(f.runner->sequence().ResponseLB.at(0), "response");
        QTEST(f.console->fieldHistory, "fields");
        QTEST(f.runner->sliderPosition(), "slider");
        // The scale label must always follow the slider, whatever the step did to it.
        QCOMPARE(f.runner->scaleLabel(), timeScaleLabel(timeScaleForSlider(f.runner->sliderPosition())));
        QTEST(f.runner->printEnabled(), "print");

        // Rows that change the port or rate get extra checks, chosen here by their data tag.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        if (tag == QLatin1String("BR=19200")) {
            // 19200 has a B constant, so reading termios is enough to confirm that the driver
            // changed the line.
            QCOMPARE(lineSpeed(f.com1.devicePath()), speed_t(B19200));
            QCOMPARE(f.console->connected, QStringLiteral("Port Open - COM1,19200,N-8-1,NO FLOW"));
        } else if (tag == QLatin1String("CP=COM3 then L01")) {
            // The "L01" sent after "{CP=COM3}" must arrive on COM3 at the default 9600.
            QCOMPARE(settledReceived(f.com3, 3), QByteArray("L01"));
            QCOMPARE(f.console->connected, QStringLiteral("Port Open - COM3,9600,N-8-1,NO FLOW"));
        } else if (tag == QLatin1String("TS=75")) {
            QCOMPARE(f.runner->scaleLabel(), QStringLiteral("5.50"));
        }
    }

    // Printing switched off by one step stays off for the next.
    void printingStaysOffForTheFollowingSteps()
    {
        LineFixture f;
        QVERIFY(f.open());
        Sequence s;
        // With delay "0", the steps run as a chain 1 → 2 → 3 → 1.
        s.append(QStringLiteral("0"), QStringLiteral("#"), QStringLiteral("2"));
        s.append(QStringLiteral("0"), QStringLiteral("[2]"), QStringLiteral("3"));
        s.append(QStringLiteral("0"), QStringLiteral("$[2]"), QStringLiteral("1"));
        f.runner->replaceSequence(s);
        QVERIFY(f.console->openPort());
        // "AABB" is waiting before the first step, so step 2 reads "AA" and step 3 reads "BB".
        f.com1.send("AABB");
        QVERIFY(f.step());
        QVERIFY(f.step());
        QVERIFY(f.step());
        // Step 1 only switches printing off, step 2's read stays unprinted, and step 3 turns
        // printing back on before reading "BB".
        QCOMPARE(f.runner->sequence().ResponseLB, QStringList({"", "", "BB "}));
        // The activity field shows only the last receive's result.
        QCOMPARE(f.console->activity, QStringLiteral("RXOK"));
    }

    // Notation characters of the operator's choice, and notations switched off.
    void theNotationCharactersAreSettings_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("escape");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("sent");
        // With '!' as the comment character, ";" becomes plain text, and "^066" sends 'B'.
        QTest::newRow("other characters") << "!" << "^" << "A!hidden!^066;" << QByteArray("AB;");
        // Empty settings switch both notations off, so the command goes out as written.
        QTest::newRow("comment and escape off") << "" << "" << "A;B~065" << QByteArray("A;B~065");
        // Only the first character of each setting is used. "x" and "y" are then ordinary text
        // inside the comment and escape, so only "AB" is sent.
        QTest::newRow("only the first character counts") << ";x" << "~y" << "A;x;~066" << QByteArray("AB");
    }

    void theNotationCharactersAreSettings()
    {
        QFETCH(QString, comment);
        QFETCH(QString, escape);
        QFETCH(QString, command);
        QFETCH(QByteArray, sent);
        LineFixture f;
        QVERIFY(f.open());
        StepLanguage language;
        language.commentChar = comment;
        language.escapeChar = escape;
        f.runner->setLanguage(language);
        f.runner->replaceSequence(tenSteps(command));
        QVERIFY(f.step());
        QCOMPARE(settledReceived(f.com1, sent.size()), sent);
    }

    // A port that cannot be opened: nothing is sent, the step does not advance, and each
    // try says so in the connection field.
    void aPortThatCannotBeOpenedRunsNothing()
    {
        LineFixture f;
        QVERIFY(f.open());
        // COM9 has no entry in the fixture's port map.
        f.console->portField = QStringLiteral("COM9");
        f.runner->replaceSequence(tenSteps(QStringLiteral("L01")));
        // chooseStep takes a 0-based index, so the check below expects the runner to stay at index
        // 4.
        f.runner->chooseStep(4);
        QVERIFY(f.step());
        QVERIFY(f.step());
        // Two tries leave the step where it was, and the run never counts as started.
        QCOMPARE(f.runner->currentStep(), 4);
        QVERIFY(!f.runner->runStarted());
        QCOMPARE(f.console->connected, QStringLiteral("Port Closed"));
        // The wait gives any stray bytes time to reach COM1 before the check that none arrived.
        QTest::qWait(30);
        QCOMPARE(f.com1.received(), QByteArray());
    }

    // A rate that names no rate of the driver in "BR=": the field shows it, the port is
    // not opened at a rate other than the one shown, and the run stops there saying why.
    void anUnknownRateLeavesThePortClosed()
    {
        LineFixture f;
        QVERIFY(f.open());
        StepLanguage language;
        language.specialEnabled = true;
        f.runner->setLanguage(language);
        f.runner->replaceSequence(tenSteps(QStringLiteral("{BR=12345}L01")));
        QVERIFY(f.console->openPort());
        QVERIFY(f.step());
        // The refused rate still shows in the rate field, and the refusal hint goes to both the
        // connection tooltip and the activity field.
        QCOMPARE(f.console->baudField, QStringLiteral("12345"));
        QCOMPARE(f.console->connected, QStringLiteral("Port Closed"));
        QCOMPARE(f.console->connectedToolTip, rateRefusalHint(QStringLiteral("12345")));
        QCOMPARE(f.console->activity, rateRefusalHint(QStringLiteral("12345")));
        QVERIFY(!f.console->mainPort().portIsOpen());
        QTest::qWait(30);
        QCOMPARE(f.com1.received(), QByteArray());
        // The step does not advance, so "L01" is never sent.
        QCOMPARE(f.runner->currentStep(), 0);
    }

    // "BR=14400", a rate the driver has though the menu does not offer it: the next step
    // goes out at 14400.
    void aRateOutsideTheMenuIsSet()
    {
        LineFixture f;
        QVERIFY(f.open());
        StepLanguage language;
        language.specialEnabled = true;
        f.runner->setLanguage(language);
        Sequence s;
        // Step 1 only changes the rate and links to step 2, which sends "L01".
        s.append(QStringLiteral("0"), QStringLiteral("{BR=14400}"), QStringLiteral("2"));
        s.append(QStringLiteral("0"), QStringLiteral("L01"), QStringLiteral("1"));
        f.runner->replaceSequence(s);
        QVERIFY(f.console->openPort());
        QVERIFY(f.step());
        // The connection field reports the new rate after step 1, and the runner has moved to
        // index 1.
        QCOMPARE(f.console->connected, QStringLiteral("Port Open - COM1,14400,N-8-1,NO FLOW"));
        QCOMPARE(f.runner->currentStep(), 1);
        QVERIFY(f.step());
        QCOMPARE(settledReceived(f.com1, 3), QByteArray("L01"));
        // termios cannot report 14400, so the kernel's numeric rate is read through lineRate
        // instead.
        QCOMPARE(lineRate(f.com1.devicePath()), 14400u);
    }
};

// The test runs without a GUI.
QTEST_GUILESS_MAIN(TestStepLanguage)
#include "tst_steplanguage.moc"
