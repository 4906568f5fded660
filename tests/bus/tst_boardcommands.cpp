// SPDX-License-Identifier: GPL-3.0-or-later
#include "bus/boardcommands.h"
#include "bus/busscan.h"
#include "bus/replyreaders.h"

#include <QTest>

class TestBoardCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commands_data();
    void commands();
    void relayDigits_data();
    void relayDigits();
    void padTwo_data();
    void padTwo();
    void baudCodeText_data();
    void baudCodeText();
    void boardListEntry_data();
    void boardListEntry();
    void scanAddressValue_data();
    void scanAddressValue();
    void replyText_data();
    void replyText();
};

void TestBoardCommands::commands_data()
{
    using namespace BoardCommands;
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("expected");

    // A numeric address becomes two upper-case hex digits after L, so 0x0A gives L0A.
    QTest::newRow("address 0A") << addressBoard(0x0A) << QByteArray("L0A");
    QTest::newRow("address 00") << addressBoard(0) << QByteArray("L00");
    QTest::newRow("address FF") << addressBoard(0xFF) << QByteArray("LFF");
    // The text form is used as typed, with no change of case and no padding; an empty field leaves
    // a bare L.
    QTest::newRow("address field as typed") << addressBoard(QStringLiteral("3c")) << QByteArray("L3c");
    QTest::newRow("empty address field") << addressBoard(QString()) << QByteArray("L");
    QTest::newRow("type") << readType() << QByteArray("U");
    QTest::newRow("version") << readVersion() << QByteArray("V");
    // Registers also take two upper-case hex digits, with a leading zero as in R0E.
    QTest::newRow("read register 5A") << readRegister(0x5A) << QByteArray("R5A");
    QTest::newRow("read register 0E") << readRegister(0x0E) << QByteArray("R0E");
    QTest::newRow("modify 3C") << modifyRegister(QStringLiteral("3C")) << QByteArray("M3C");
    // modifyRegister does not check its text, so G1 is sent as it stands.
    QTest::newRow("modify, not hex, as typed") << modifyRegister(QStringLiteral("G1")) << QByteArray("MG1");
    QTest::newRow("relay states") << readRelayStates() << QByteArray("I");
    QTest::newRow("K3 on") << relayOn(3) << QByteArray("K3FF");
    QTest::newRow("K1 on") << relayOn(relayDigit(1)) << QByteArray("K1FF");
    // K10 is addressed by digit 0, so relayDigit(10) gives K0FF. After the digit, on is FF and off
    // is 00.
    QTest::newRow("K10 on") << relayOn(relayDigit(10)) << QByteArray("K0FF");
    QTest::newRow("K3 off") << relayOff(3) << QByteArray("K300");
    QTest::newRow("K1 off") << relayOff(relayDigit(1)) << QByteArray("K100");
    QTest::newRow("K10 off") << relayOff(relayDigit(10)) << QByteArray("K000");
    QTest::newRow("K6 timer 30") << relayTimer(6, QStringLiteral("30")) << QByteArray("K630");
    // The timer text is padded on the left to two characters with blanks, so 5 goes out as " 5"
    // and an empty field as two blanks.
    QTest::newRow("K6 timer padded") << relayTimer(6, QStringLiteral("5")) << QByteArray("K6 5");
    QTest::newRow("K10 timer") << relayTimer(relayDigit(10), QStringLiteral("1F")) << QByteArray("K01F");
    QTest::newRow("timer empty") << relayTimer(2, QString()) << QByteArray("K2  ");
    // The prescaler commands are KB for high and KC for low, padded the same way; longer text goes
    // out whole.
    QTest::newRow("prescaler high") << prescalerHigh(QStringLiteral("01")) << QByteArray("KB01");
    QTest::newRow("prescaler low") << prescalerLow(QStringLiteral("F4")) << QByteArray("KCF4");
    QTest::newRow("prescaler padded") << prescalerLow(QStringLiteral("4")) << QByteArray("KC 4");
    QTest::newRow("prescaler longer, whole") << prescalerHigh(QStringLiteral("123")) << QByteArray("KB123");
}

void TestBoardCommands::commands()
{
    QFETCH(QByteArray, command);
    // QTEST compares the fetched command with the current row's expected column.
    QTEST(command, "expected");
}

void TestBoardCommands::relayDigits_data()
{
    QTest::addColumn<int>("relay");
    QTest::addColumn<int>("digit");
    // K1 to K9 use their own number as the digit; only K10 differs.
    for (int relay = 1; relay <= 9; ++relay)
        QTest::addRow("K%d", relay) << relay << relay;
    QTest::newRow("K10") << 10 << 0;
}

void TestBoardCommands::relayDigits()
{
    QFETCH(int, relay);
    QTEST(BoardCommands::relayDigit(relay), "digit");
}

void TestBoardCommands::padTwo_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("padded");
    // Pads on the left to width two and keeps longer text whole. A blank already in the text is
    // kept as it is.
    QTest::newRow("empty") << QString() << QStringLiteral("  ");
    QTest::newRow("one") << QStringLiteral("5") << QStringLiteral(" 5");
    QTest::newRow("two") << QStringLiteral("30") << QStringLiteral("30");
    QTest::newRow("three, whole") << QStringLiteral("ABC") << QStringLiteral("ABC");
    QTest::newRow("blank kept") << QStringLiteral("5 ") << QStringLiteral("5 ");
}

void TestBoardCommands::padTwo()
{
    QFETCH(QString, text);
    QTEST(BoardCommands::padTwo(text), "padded");
}

void TestBoardCommands::baudCodeText_data()
{
    QTest::addColumn<char>("code");
    QTest::addColumn<QString>("text");   // null: outside the table, the label is hidden

    // Entry i is the label for the i-th character of codes, so '3' shows 600 and 'E' shows 115200.
    const char *const table[] = {"9600",  "9600",  "9600",  "600",   "1200", "2400", "4800", "115200",
                                 "14400", "19200", "28800", "38400", "57600", "9600", "115200", "9600"};
    const char codes[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i)
        QTest::addRow("%c", codes[i]) << codes[i] << QString::fromLatin1(table[i]);
    // Only upper-case hex digits have labels; a, G, NUL and blank give none.
    QTest::newRow("lower-case a") << 'a' << QString();
    QTest::newRow("G") << 'G' << QString();
    QTest::newRow("NUL") << '\0' << QString();
    QTest::newRow("blank") << ' ' << QString();
}

void TestBoardCommands::baudCodeText()
{
    QFETCH(char, code);
    QFETCH(QString, text);
    const std::optional<QString> shown = BoardCommands::baudCodeText(code);
    // A null text in the row means no label is expected, so has_value must match whether the text
    // is null.
    QCOMPARE(shown.has_value(), !text.isNull());
    if (shown)
        QCOMPARE(*shown, text);
}

void TestBoardCommands::boardListEntry_data()
{
    QTest::addColumn<QByteArray>("addressPart");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("entry");

    // An entry is seven characters: two address characters, a blank, and four type characters.
    QTest::newRow("typed board") << QByteArray("0A") << QByteArray("Q83Q") << QStringLiteral("0A Q83Q");
    // A type reply made only of NULs, or no type bytes at all, is shown as XXXX.
    QTest::newRow("no type reply") << QByteArray("01") << QByteArray(4, '\0') << QStringLiteral("01 XXXX");
    QTest::newRow("no type at all") << QByteArray("01") << QByteArray() << QStringLiteral("01 XXXX");
    // NULs inside a reply that had begun become blanks, so Q8 keeps its two trailing places.
    QTest::newRow("short type reply") << QByteArray("01") << QByteArray("Q8\0\0", 4) << QStringLiteral("01 Q8  ");
    // Positions hold where a character never came, so the type stays at 4..7.
    QTest::newRow("first character only") << QByteArray("0\0", 2) << QByteArray(4, '\0') << QStringLiteral("0  XXXX");
    // Characters are shown as the board answered them, hex or not.
    QTest::newRow("not hex, as answered") << QByteArray("zz") << QByteArray("abcd") << QStringLiteral("zz abcd");
}

void TestBoardCommands::boardListEntry()
{
    QFETCH(QByteArray, addressPart);
    QFETCH(QByteArray, type);
    QFETCH(QString, entry);
    const QString made = BoardListEntry(addressPart, type);
    QCOMPARE(made, entry);
    // Every row yields exactly seven characters, which keeps the listed entries aligned.
    QCOMPARE(made.size(), 7);
}

void TestBoardCommands::scanAddressValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    // Leading hex digits are read in either case, and parsing stops at the first other character:
    // 1G gives 1, while G1 and " 5" give 0.
    QTest::newRow("default first") << QStringLiteral("00") << 0x00;
    QTest::newRow("default last") << QStringLiteral("0F") << 0x0F;
    QTest::newRow("FF") << QStringLiteral("FF") << 0xFF;
    QTest::newRow("one digit") << QStringLiteral("5") << 5;
    QTest::newRow("lower case") << QStringLiteral("a0") << 0xA0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("not hex") << QStringLiteral("G1") << 0;
    QTest::newRow("hex prefix only") << QStringLiteral("1G") << 1;
    QTest::newRow("leading blank") << QStringLiteral(" 5") << 0;
    // The value stops growing at 0xFFFF however many digits follow.
    QTest::newRow("long text stops growing") << QStringLiteral("FFFFFFFFFFFF") << 0xFFFF;
}

void TestBoardCommands::scanAddressValue()
{
    QFETCH(QString, text);
    QTEST(::scanAddressValue(text), "value");
}

void TestBoardCommands::replyText_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("shown");

    QTest::newRow("whole") << QByteArray("01D0") << false << QStringLiteral("01D0");
    // A reply counts as empty when it holds no bytes or only NULs.
    QTest::newRow("nothing came") << QByteArray(4, '\0') << true << QString();
    QTest::newRow("no characters") << QByteArray() << true << QString();
    QTest::newRow("short") << QByteArray("3C\0\0", 4) << false << QStringLiteral("3C");
    // Text is shown up to the first NUL; what follows it is dropped even when it is not NUL.
    QTest::newRow("ends at the first NUL") << QByteArray("A\0C\0", 4) << false << QStringLiteral("A");
    // A leading NUL shows nothing, yet the reply does not count as empty because later bytes came.
    QTest::newRow("NUL first") << QByteArray("\0BCD", 4) << false << QString();
}

void TestBoardCommands::replyText()
{
    QFETCH(QByteArray, reply);
    QTEST(isEmptyReply(reply), "empty");
    QTEST(displayText(reply), "shown");
}

QTEST_GUILESS_MAIN(TestBoardCommands)
#include "tst_boardcommands.moc"
