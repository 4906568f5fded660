// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/telnetcodec.h"

#include <QTest>

using telnet::Decoded;
using telnet::TelnetCodec;

namespace {

// Byte strings written as hex with spaces, so a row reads like a capture.
QByteArray hex(const char *text)
{
    // Spaces are removed before the hex is decoded, so "fffb 03" and "fffb03" give the same three
    // bytes, and "41 ff" gives 0x41 followed by 0xFF.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// "code:value" per Com Port Control message, in order, value in hex: short to compare and
// readable when a row fails.
QString messagesText(const QList<telnet::ComPortMessage> &messages)
{
    // A baud message with command 1 and value bytes 00 01 c2 00 reads "1:0001c200". An empty list
    // gives an empty string, which matches rows that expect QString().
    QStringList parts;
    for (const auto &m : messages)
        parts << QStringLiteral("%1:%2").arg(int(m.command)).arg(QString::fromLatin1(m.value.toHex()));
    return parts.join(QLatin1Char(';'));
}

// Joins the output of each feed call in order, so that a stream fed in pieces can be compared with
// the expected result for the whole stream.
void append(Decoded &total, const Decoded &piece)
{
    total.data += piece.data;
    total.reply += piece.reply;
    total.messages += piece.messages;
}

// Sums up the codec's two COM-PORT flags as one comparable value for the table.
enum class ComPort { Unknown, Accepted, Refused };

ComPort comPortState(const TelnetCodec &codec)
{
    // Accepted is checked first, so if both flags were set the state would read Accepted.
    if (codec.comPortAccepted())
        return ComPort::Accepted;
    return codec.comPortRefused() ? ComPort::Refused : ComPort::Unknown;
}

} // namespace

// Lets QTest::addColumn<ComPort> and QFETCH carry the enum through the data table.
Q_DECLARE_METATYPE(ComPort)

class TelnetCodecTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodes_data();
    void decodes();
    void encodes_data();
    void encodes();
    void escapedDataComesBackUnchanged();
};

// When greeted is true, codec.greeting(true) runs before feeding. That changes which incoming
// negotiations count as answers to our own offers and so need no reply.
void TelnetCodecTest::decodes_data()
{
    QTest::addColumn<bool>("greeted");   // the client sent its greeting first
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("messages");
    QTest::addColumn<ComPort>("comPort");

    QTest::newRow("plain data") << false << QByteArray("L01U") << QByteArray("L01U") << QByteArray() << QString()
                                << ComPort::Unknown;
    // Six bytes come in and four go out: each doubled 0xFF becomes one 0xFF data byte.
    QTest::newRow("IAC IAC is one 0xFF") << false << hex("41 ff ff 42 ff ff") << hex("41 ff 42 ff") << QByteArray()
                                         << QString() << ComPort::Unknown;
    // Each two-byte command (ff f1, ff f9, ff f3) vanishes. So does the trailing ff f0, which has
    // no subnegotiation to close.
    QTest::newRow("one-byte commands are not data") << false << hex("41 ff f1 42 ff f9 43 ff f3 ff f0")
                                                    << QByteArray("ABC") << QByteArray() << QString() << ComPort::Unknown;
    // What ser2net 4.3 sends on connect, after our greeting: only SGA (which we did not
    // offer) and ECHO (refused) need an answer.
    QTest::newRow("ser2net's opening")
        << true << hex("fffb03 fffd03 fffb01 fffe01 fffd00 fffb00 fffd2c fffa2c6b00fff0")
        << QByteArray() << hex("fffb03 fffe01") << QStringLiteral("7:00") << ComPort::Accepted;
    // WILL ECHO (fb 01) is answered with DONT ECHO (fe 01).
    QTest::newRow("WILL ECHO refused") << false << hex("fffb01") << QByteArray() << hex("fffe01") << QString()
                                       << ComPort::Unknown;
    QTest::newRow("DO terminal type refused") << false << hex("fffd18") << QByteArray() << hex("fffc18") << QString()
                                              << ComPort::Unknown;
    // The codec keeps no memory of a refusal: every DO is answered again with WONT.
    QTest::newRow("refused twice, answered twice, nothing asked") << false << hex("fffd18 fffd18") << QByteArray()
                                                                 << hex("fffc18 fffc18") << QString() << ComPort::Unknown;
    // The second WILL BINARY finds the option already on, so only one DO is sent.
    QTest::newRow("WILL BINARY unasked is accepted once") << false << hex("fffb00 fffb00") << QByteArray() << hex("fffd00")
                                                          << QString() << ComPort::Unknown;
    // COM-PORT counts as accepted even without a greeting, and the data byte after the negotiation
    // still comes through.
    QTest::newRow("DO COM-PORT unasked is accepted") << false << hex("fffd2c 41") << QByteArray("A") << hex("fffb2c")
                                                     << QString() << ComPort::Accepted;
    // After greeting(true), these are the answers to our own offers. Replying to them again would
    // start the negotiation over.
    QTest::newRow("answers to our greeting are not answered") << true << hex("fffd2c fffd00 fffb00 fffb03")
                                                              << QByteArray() << QByteArray() << QString()
                                                              << ComPort::Accepted;
    QTest::newRow("DONT or WONT for what is off needs no answer") << false << hex("fffe01 fffc01 fffe2c")
                                                                  << QByteArray() << QByteArray() << QString()
                                                                  << ComPort::Unknown;
    // Each change of state is mirrored: WILL gets DO, WONT gets DONT, DO gets WILL and DONT gets
    // WONT.
    QTest::newRow("switching an option off is acknowledged") << false << hex("fffb03 fffc03 fffd03 fffe03")
                                                             << QByteArray() << hex("fffd03 fffe03 fffb03 fffc03")
                                                             << QString() << ComPort::Unknown;
    // A DONT for the COM-PORT we offered sets Refused without a reply.
    QTest::newRow("COM-PORT refused") << true << hex("fffe2c fffe00") << QByteArray() << QByteArray() << QString()
                                      << ComPort::Refused;
    // DO then DONT: the withdrawal is acknowledged with WONT and the state ends as Refused.
    QTest::newRow("COM-PORT withdrawn after agreement") << true << hex("fffd2c fffe2c") << QByteArray()
                                                        << hex("fffc2c") << QString() << ComPort::Refused;
    // The server code 0x65 reports as command 1 and 0x64 as 0 (see the signature row): the message
    // code is the server code less 0x64. The four value bytes 0001c200 are kept as they came.
    QTest::newRow("baud rate acknowledged between data") << false << hex("4142 fffa2c650001c200fff0 4344")
                                                         << QByteArray("ABCD") << QByteArray()
                                                         << QStringLiteral("1:0001c200") << ComPort::Unknown;
    // Three notifications (0x6a, 0x6b, 0x69, reported as 6, 7 and 5) sit between X, Y and Z and
    // are removed from the data.
    QTest::newRow("notifications dropped from the data")
        << false << hex("58 fffa2c6a60fff0 fffa2c6b30fff0 59 fffa2c6901fff0 5a")
        << QByteArray("XYZ") << QByteArray() << QStringLiteral("6:60;7:30;5:01") << ComPort::Unknown;
    // Inside the subnegotiation, ff ff becomes one 0xFF value byte. Outside it, the trailing ff ff
    // becomes one data byte.
    QTest::newRow("IAC IAC inside a subnegotiation") << false << hex("fffa2c650000ffff00fff0 ffff")
                                                     << hex("ff") << QByteArray() << QStringLiteral("1:0000ff00")
                                                     << ComPort::Unknown;
    // The signature's text is reported as the message value, shown here in hex.
    QTest::newRow("signature") << false << hex("fffa2c64") + QByteArray("ser2net") + hex("fff0") << QByteArray()
                               << QByteArray() << QStringLiteral("0:") + QString::fromLatin1(QByteArray("ser2net").toHex())
                               << ComPort::Unknown;
    // Code 0x01 is a client-to-server code, so its message is dropped, but the data after it still
    // passes.
    QTest::newRow("client command codes from the server ignored") << false << hex("fffa2c0103fff0 41") << QByteArray("A")
                                                                  << QByteArray() << QString() << ComPort::Unknown;
    // The unknown code 0x71 yields no message and does not swallow the following byte.
    QTest::newRow("unknown server code ignored") << false << hex("fffa2c7101fff0 41") << QByteArray("A") << QByteArray()
                                                 << QString() << ComPort::Unknown;
    // The payload of another option's subnegotiation, here "xterm", never leaks into the data.
    QTest::newRow("other option's subnegotiation ignored") << false << hex("fffa1800") + QByteArray("xterm") + hex("fff0")
                                                           << QByteArray() << QByteArray() << QString()
                                                           << ComPort::Unknown;
    // Neither a subnegotiation with no option nor one with the option and no code produces a
    // message.
    QTest::newRow("empty subnegotiation ignored") << false << hex("fffafff0 41 fffa2cfff0") << QByteArray("A")
                                                  << QByteArray() << QString() << ComPort::Unknown;
    // An IAC WILL inside an unclosed subnegotiation ends it and is answered; the 0x5a after it is
    // data again.
    QTest::newRow("a negotiation breaks off a subnegotiation") << false << hex("fffa2c6500 fffb01 5a") << QByteArray("Z")
                                                              << hex("fffe01") << QString() << ComPort::Unknown;
    // The 600-byte payload is discarded, yet the 'Q' after its ff f0 still comes out as data.
    QTest::newRow("overlong subnegotiation dropped, data after it kept")
        << false << hex("fffa2c64") + QByteArray(600, 'a') + hex("fff0 51") << QByteArray("Q") << QByteArray()
        << QString() << ComPort::Unknown;
}

// For n received bytes there are n+1 runs: the whole stream, the n-1 two-piece splits, and byte by
// byte. For example, 4 bytes give 5 runs, each with a fresh codec.
void TelnetCodecTest::decodes()
{
    QFETCH(bool, greeted);
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, reply);
    QFETCH(QString, messages);
    QFETCH(ComPort, comPort);

    // Whole, split in two at every byte, and one byte at a time: every split gives the
    // same result, as the network may cut the stream anywhere.
    QList<QList<QByteArray>> splits{{received}};
    // Splitting starts at 1 and stops before size(), so neither piece is ever empty.
    for (qsizetype at = 1; at < received.size(); ++at)
        splits.append({received.left(at), received.mid(at)});
    QList<QByteArray> bytes;
    for (const char c : received)
        bytes.append(QByteArray(1, c));
    splits.append(bytes);

    for (const auto &pieces : splits) {
        // A new codec per split keeps negotiation state from one run out of the next.
        TelnetCodec codec;
        if (greeted)
            codec.greeting(true);
        Decoded total;
        for (const QByteArray &piece : pieces)
            append(total, codec.feed(piece));
        // A label such as "split into 2 at 3" identifies the failing run by its number of pieces
        // and the length of its first piece.
        const QByteArray where = "split into " + QByteArray::number(pieces.size()) + " at " +
                                 QByteArray::number(pieces.first().size());
        QVERIFY2(total.data == data, (where + ": data " + total.data.toHex(' ')).constData());
        QVERIFY2(total.reply == reply, (where + ": reply " + total.reply.toHex(' ')).constData());
        QVERIFY2(messagesText(total.messages) == messages,
                 (where + ": messages " + messagesText(total.messages).toLatin1()).constData());
        // The COM-PORT state is checked only after every piece has been fed.
        QVERIFY2(comPortState(codec) == comPort, where.constData());
    }
}

// Each encoder runs while the table is built; the rows hold only the resulting bytes.
void TelnetCodecTest::encodes_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QByteArray>("expected");

    TelnetCodec codec;
    // Only greeting(true) adds WILL COM-PORT (fffb2c) in front of the three negotiations both
    // greetings share.
    QTest::newRow("greeting with COM-PORT") << codec.greeting(true) << hex("fffb2c fffb00 fffd00 fffd03");
    QTest::newRow("greeting without") << TelnetCodec().greeting(false) << hex("fffb00 fffd00 fffd03");
    // Each 0xFF is doubled and 0x00 is left alone: 5 bytes in, 7 out.
    QTest::newRow("data with 0xFF doubled") << TelnetCodec::escape(hex("41 ff ff 00 42")) << hex("41 ffff ffff 00 42");
    // 115200 is 0x0001c200, sent as four big-endian bytes.
    QTest::newRow("baud 115200") << TelnetCodec::setBaudRate(115200) << hex("fffa2c 01 0001c200 fff0");
    QTest::newRow("baud 9600") << TelnetCodec::setBaudRate(9600) << hex("fffa2c 01 00002580 fff0");
    // 0xff00 gives the bytes 00 00 ff 00, and the ff is doubled, so the value takes five bytes.
    QTest::newRow("baud with 0xFF inside") << TelnetCodec::setBaudRate(0xff00) << hex("fffa2c 01 0000ffff00 fff0");
    QTest::newRow("7 data bits") << TelnetCodec::setDataSize(7) << hex("fffa2c 02 07 fff0");
    QTest::newRow("8 data bits") << TelnetCodec::setDataSize(8) << hex("fffa2c 02 08 fff0");
    QTest::newRow("no parity") << TelnetCodec::setParity(Parity::None) << hex("fffa2c 03 01 fff0");
    QTest::newRow("odd parity") << TelnetCodec::setParity(Parity::Odd) << hex("fffa2c 03 02 fff0");
    QTest::newRow("even parity") << TelnetCodec::setParity(Parity::Even) << hex("fffa2c 03 03 fff0");
    QTest::newRow("mark parity") << TelnetCodec::setParity(Parity::Mark) << hex("fffa2c 03 04 fff0");
    QTest::newRow("space parity") << TelnetCodec::setParity(Parity::Space) << hex("fffa2c 03 05 fff0");
    QTest::newRow("1 stop bit") << TelnetCodec::setStopSize(1) << hex("fffa2c 04 01 fff0");
    QTest::newRow("2 stop bits") << TelnetCodec::setStopSize(2) << hex("fffa2c 04 02 fff0");
    QTest::newRow("no flow control") << TelnetCodec::setFlow(FlowMode::None) << hex("fffa2c 05 01 fff0");
    QTest::newRow("XON/XOFF") << TelnetCodec::setFlow(FlowMode::XonXoff) << hex("fffa2c 05 02 fff0");
    QTest::newRow("hardware flow") << TelnetCodec::setFlow(FlowMode::CtsRts) << hex("fffa2c 05 03 fff0");
    // DtrDsr sends the same value, 01, as FlowMode::None.
    QTest::newRow("DTR/DSR runs without flow control") << TelnetCodec::setFlow(FlowMode::DtrDsr) << hex("fffa2c 05 01 fff0");
    // The DTR and RTS settings share command 05 with flow control and differ only in the value
    // byte.
    QTest::newRow("DTR on") << TelnetCodec::setControl(telnet::control::DtrOn) << hex("fffa2c 05 08 fff0");
    QTest::newRow("DTR off") << TelnetCodec::setControl(telnet::control::DtrOff) << hex("fffa2c 05 09 fff0");
    QTest::newRow("RTS on") << TelnetCodec::setControl(telnet::control::RtsOn) << hex("fffa2c 05 0b fff0");
    QTest::newRow("RTS off") << TelnetCodec::setControl(telnet::control::RtsOff) << hex("fffa2c 05 0c fff0");
    QTest::newRow("purge both") << TelnetCodec::purgeData(telnet::PurgeBoth) << hex("fffa2c 0c 03 fff0");
}

void TelnetCodecTest::encodes()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, expected);
    // Comparing hex strings makes a failing row print readable bytes.
    QCOMPARE(encoded.toHex(' '), expected.toHex(' '));
}

void TelnetCodecTest::escapedDataComesBackUnchanged()
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    // Repeating the 256 values puts 0xFF directly before 0x00 at the seam, so an escaped 0xFF is
    // checked next to another byte as well as at the very end.
    all += all;
    TelnetCodec codec;
    // Escaping and then feeding must round-trip all 512 bytes, with no reply and no messages
    // produced.
    const Decoded out = codec.feed(TelnetCodec::escape(all));
    QCOMPARE(out.data, all);
    QVERIFY(out.reply.isEmpty());
    QVERIFY(out.messages.isEmpty());
}

// Runs the tests under a core application with no GUI.
QTEST_GUILESS_MAIN(TelnetCodecTest)
#include "tst_telnetcodec.moc"
