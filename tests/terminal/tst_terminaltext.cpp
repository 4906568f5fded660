// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's logic, headless: how received bytes are cut and shown, the echoes of
// typed keys and macro bytes, the macro language, the virtual board, the log file and the
// panes' ring of lines.

#include "terminal/macro.h"
#include "terminal/terminalinbox.h"
#include "terminal/terminallines.h"
#include "terminal/terminallog.h"
#include "terminal/terminaltext.h"
#include "terminal/virtualboard.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using TerminalText::DisplayMode;
using Macro::Step;

// QTest columns and QFETCH need DisplayMode registered as a metatype.
Q_DECLARE_METATYPE(DisplayMode)

namespace {

// A send step carries the byte and no count.
Step send(char c)
{
    return {Step::Send, c, 0};
}

// A wait step carries only its count.
Step wait(int n)
{
    return {Step::Wait, 0, n};
}

// A file that cannot be opened reads as empty bytes, so a missing log compares unequal to any
// expected text.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestTerminalText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Bytes that follow bytes share one item, reports keep their place between them, and the
    // taking side is told of a put only once it asked, when it found nothing.
    void theInboxKeepsOrderAndTellsOnce()
    {
        TerminalInbox inbox;
        // The inbox starts with its taker idle, so the first put reports that the taker must be
        // woken. Later puts do not, until idleIfEmpty finds the inbox empty.
        QVERIFY(inbox.putReceived("AB"));   // the first put tells
        QVERIFY(!inbox.putReceived("C\r"));
        int reports = 0;
        QVERIFY(!inbox.putReport([&] { ++reports; }));
        QVERIFY(!inbox.putReceived("D"));
        QVERIFY(!inbox.idleIfEmpty());   // something waits: nothing changes
        QVERIFY(!inbox.putReceived("E"));
        std::deque<TerminalInbox::Item> items = inbox.takeAll();
        QCOMPARE(items.size(), size_t(3));
        QCOMPARE(items[0].bytes, QByteArray("ABC\r"));
        // readEnds keeps where each put ended inside the merged bytes: "AB" ends at 2 and "C\r" at
        // 4.
        QCOMPARE(items[0].readEnds, (QList<qsizetype>{2, 4}));
        items[1].report();
        QCOMPARE(reports, 1);
        // "D" comes after the report and so starts a new item, which "E" then joins.
        QCOMPARE(items[2].bytes, QByteArray("DE"));
        QVERIFY(inbox.idleIfEmpty());
        QVERIFY(inbox.putReport([] {}));   // told again, once
        QVERIFY(!inbox.putReceived("F"));
    }

    void batchesEndAtCarriageReturnOrTheLimit_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QByteArray>>("batches");
        QTest::newRow("one line") << QByteArray("AB\r\n") << QList<QByteArray>{"AB\r", "\n"};
        QTest::newRow("hex case") << QByteArray("\x41\x0D\x80") << QList<QByteArray>{"\x41\x0D", "\x80"};
        QTest::newRow("no line end") << QByteArray("hello") << QList<QByteArray>{"hello"};
        QTest::newRow("two lines") << QByteArray("a\rbc\r") << QList<QByteArray>{"a\r", "bc\r"};
        QTest::newRow("nothing") << QByteArray() << QList<QByteArray>{};
        const QByteArray long600(600, 'x');
        // 600 bytes without a CR are cut every 256 bytes: 256 + 256 + 88.
        QTest::newRow("600 bytes") << long600 << QList<QByteArray>{QByteArray(256, 'x'), QByteArray(256, 'x'), QByteArray(88, 'x')};
        // A CR that is the 256th byte still ends its batch. One that would be the 257th starts the
        // next batch alone.
        QTest::newRow("CR as the 256th byte") << QByteArray(255, 'y') + "\rz"
                                             << QList<QByteArray>{QByteArray(255, 'y') + "\r", "z"};
        QTest::newRow("CR as the 257th byte") << QByteArray(256, 'y') + "\r"
                                             << QList<QByteArray>{QByteArray(256, 'y'), "\r"};
    }
    void batchesEndAtCarriageReturnOrTheLimit()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QByteArray>, batches);
        QCOMPARE(TerminalText::splitIntoBatches(bytes), batches);
    }

    // What a display mode shows (and logs) for received bytes, batch by batch.
    void receivedBytesAsShown_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<DisplayMode>("mode");
        QTest::addColumn<bool>("crlf");
        QTest::addColumn<QString>("shown");
        // In plain mode a CR is a line break. With CRLF off the following LF shows nothing; with
        // CRLF on it is a second break.
        QTest::newRow("plain, CRLF off: one line break") << QByteArray("AB\r\n") << DisplayMode::Plain << false << "AB\n";
        QTest::newRow("plain, CRLF on: two line breaks") << QByteArray("AB\r\n") << DisplayMode::Plain << true << "AB\n\n";
        // Hex shows each byte as two upper-case digits and decimal shows each byte as three
        // digits, each followed by a space.
        QTest::newRow("hex 41 0D 80") << QByteArray("\x41\x0D\x80") << DisplayMode::Hex << false << "41 0D 80 ";
        QTest::newRow("hex A B CR") << QByteArray("AB\r") << DisplayMode::Hex << true << "41 42 0D ";
        QTest::newRow("decimal") << QByteArray("\x00\x41\xFF", 3) << DisplayMode::Dec << false << "000 065 255 ";
        // A plain 8-bit byte is shown as the Latin-1 character with the same value.
        QTest::newRow("plain 8-bit") << QByteArray("\xE9") << DisplayMode::Plain << false << QString(QChar(0xE9));
    }
    void receivedBytesAsShown()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(DisplayMode, mode);
        QFETCH(bool, crlf);
        QFETCH(QString, shown);
        QString text;
        for (const QByteArray &batch : TerminalText::splitIntoBatches(bytes))
            text += TerminalText::formatReceived(batch, mode, crlf);
        QCOMPARE(text, shown);
    }

    void echoes_data()
    {
        QTest::addColumn<char>("byte");
        QTest::addColumn<DisplayMode>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("macroSingle");   // CRLF on, single view
        QTest::addColumn<QString>("macroSplit");
        QTest::newRow("0xE9 hex") << char(0xE9) << DisplayMode::Hex << "E9 " << "E9 " << "E9 ";
        QTest::newRow("A dec") << 'A' << DisplayMode::Dec << "065 " << "065 " << "065 ";
        QTest::newRow("A plain") << 'A' << DisplayMode::Plain << "A" << "A" << "A";
        // A typed NUL echoes as "_" and a typed ESC as itself. A macro echoes any control byte as
        // ".".
        QTest::newRow("NUL plain") << char(0) << DisplayMode::Plain << "_" << "." << ".";
        // A macro's CR gets a line break after its echo only with CRLF on in the single view; the
        // split view never adds one.
        QTest::newRow("CR plain") << '\r' << DisplayMode::Plain << "\n" << ".\n" << ".";
        QTest::newRow("CR hex") << '\r' << DisplayMode::Hex << "0D " << "0D \n" << "0D ";
        QTest::newRow("ESC plain") << char(27) << DisplayMode::Plain << QString(QChar(27)) << "." << ".";
    }
    void echoes()
    {
        QFETCH(char, byte);
        QFETCH(DisplayMode, mode);
        QFETCH(QString, typed);
        QFETCH(QString, macroSingle);
        QFETCH(QString, macroSplit);
        QCOMPARE(TerminalText::typedEcho(byte, mode), typed);
        QCOMPARE(TerminalText::macroEcho(byte, mode, true, true), macroSingle);
        QCOMPARE(TerminalText::macroEcho(byte, mode, true, false), macroSplit);
        // With CRLF off, a CR echoes as it does in the split view, with no break.
        if (byte == '\r')
            QCOMPARE(TerminalText::macroEcho(byte, mode, false, true), macroSplit);
    }

    void upperCaseIsLettersOnly()
    {
        QCOMPARE(TerminalText::upperCase('a'), 'A');
        QCOMPARE(TerminalText::upperCase('z'), 'Z');
        QCOMPARE(TerminalText::upperCase('1'), '1');
        QCOMPARE(TerminalText::upperCase(char(0xE9)), char(0xE9));
        // toBytes maps each character to its Latin-1 byte. The euro sign has no Latin-1 byte and
        // becomes '?'.
        QCOMPARE(TerminalText::toBytes(QStringLiteral("A\u00E9\u20AC")), QByteArray("A\xE9?"));
    }

    void macros_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expanded");
        QTest::addColumn<QList<Step>>("plan");
        // Escapes are expanded first: ~013 becomes a CR. Then each "[n]" in the expanded text
        // becomes a wait of n, and every other byte becomes a send.
        QTest::newRow("AB~013~65x[2]C") << QByteArray("AB~013~65x[2]C") << QByteArray("AB\r65x[2]C")
                                        << QList<Step>{send('A'), send('B'), send('\r'), send('6'), send('5'),
                                                       send('x'), wait(2), send('C')};
        // A tilde that has fewer than three characters after it is kept with them as text.
        QTest::newRow("~1 at the end") << QByteArray("X~1") << QByteArray("X~1") << QList<Step>{send('X'), send('~'), send('1')};
        // The three digits are taken modulo 256: 300 - 256 = 44, which is the comma.
        QTest::newRow("~300 is a comma") << QByteArray("~300") << QByteArray(",") << QList<Step>{send(',')};
        QTest::newRow("~065") << QByteArray("~065[3]") << QByteArray("A[3]") << QList<Step>{send('A'), wait(3)};
        QTest::newRow("[0]") << QByteArray("[0]A") << QByteArray("[0]A") << QList<Step>{wait(0), send('A')};
        // An empty count or a count that is not a number waits 0.
        QTest::newRow("[]") << QByteArray("[]A") << QByteArray("[]A") << QList<Step>{wait(0), send('A')};
        // A "[" without a "]" still waits, taking its count up to the end of the text.
        QTest::newRow("unclosed [5") << QByteArray("A[5") << QByteArray("A[5") << QList<Step>{send('A'), wait(5)};
        QTest::newRow("lone ]") << QByteArray("A]B") << QByteArray("A]B") << QList<Step>{send('A'), send('B')};
        QTest::newRow("text after count") << QByteArray("[4 bytes]") << QByteArray("[4 bytes]") << QList<Step>{wait(4)};
        QTest::newRow("no number") << QByteArray("[x]") << QByteArray("[x]") << QList<Step>{wait(0)};
        // A negative count becomes Macro::UntilSilent, and a count past the int range is clamped
        // to the largest int.
        QTest::newRow("negative") << QByteArray("[-3]") << QByteArray("[-3]") << QList<Step>{wait(Macro::UntilSilent)};
        QTest::newRow("huge") << QByteArray("[99999999999999]") << QByteArray("[99999999999999]")
                              << QList<Step>{wait(std::numeric_limits<int>::max())};
        // ~091 expands to '[', so expansion can make a wait that plan then reads.
        QTest::newRow("escaped bracket waits") << QByteArray("~0911]") << QByteArray("[1]") << QList<Step>{wait(1)};
        QTest::newRow("~ before two chars") << QByteArray("~ab") << QByteArray("~ab") << QList<Step>{send('~'), send('a'), send('b')};
        // A tilde whose three following characters are not all digits is dropped and those
        // characters are kept. In "~~065" this drops the first tilde and leaves ~065 for 'A'.
        QTest::newRow("~ then non-digits") << QByteArray("~abc") << QByteArray("abc") << QList<Step>{send('a'), send('b'), send('c')};
        QTest::newRow("~ then ~065") << QByteArray("~~065") << QByteArray("A") << QList<Step>{send('A')};
        QTest::newRow("NUL byte") << QByteArray("~000") << QByteArray(1, '\0') << QList<Step>{send('\0')};
    }
    void macros()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expanded);
        QFETCH(QList<Step>, plan);
        QCOMPARE(Macro::expandEscapes(text), expanded);
        QCOMPARE(Macro::plan(expanded), plan);
    }

    void countTextIsCutAt79Characters()
    {
        // Digits past the 79th character of the count text are not read.
        const QByteArray text = "[" + QByteArray(78, ' ') + "12]";
        QCOMPARE(Macro::plan(text), QList<Step>{wait(1)});
    }

    void virtualBoard_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QStringList>("shown");
        // The board answers only to its own address, set to "80". "L80" selects it, "R5E" reads
        // register 5E and "M12" writes 12 to the register last read.
        QTest::newRow("select, read, modify") << QByteArray("L80R5EM12R5ER5F")
                                              << QStringList{"8080", "8000", "8012", "8012", "8000"};
        QTest::newRow("other address") << QByteArray("L81R5E") << QStringList{};
        QTest::newRow("L80 then R5E") << QByteArray("L80R5E") << QStringList{"8080", "8000"};
        QTest::newRow("no L first") << QByteArray("80R5E") << QStringList{};
        // A command reads only two hex digits, so a third one gives no reply.
        QTest::newRow("third digit ignored") << QByteArray("L80R5E7") << QStringList{"8080", "8000"};
        QTest::newRow("modify second register") << QByteArray("L80R5FMA5R5ER5F")
                                                << QStringList{"8080", "8000", "80A5", "8000", "80A5"};
        // An unexpected letter drops the command being built, and a lower-case letter starts none.
        QTest::newRow("other letter empties") << QByteArray("L8X0") << QStringList{};
        QTest::newRow("lower case is no command") << QByteArray("l80") << QStringList{};
    }
    void virtualBoard()
    {
        QFETCH(QByteArray, typed);
        QFETCH(QStringList, shown);
        VirtualBoard board;
        board.setEnabled(true);
        board.setAddress(QStringLiteral("80"));
        QStringList replies;
        for (char c : typed) {
            board.put(c);
            if (const auto reply = board.step())
                replies << *reply;
        }
        QCOMPARE(replies, shown);
    }

    void virtualBoardSlotHoldsOneCharacter()
    {
        VirtualBoard board;
        QVERIFY(!board.step());   // disabled
        board.setEnabled(true);
        board.put('L');
        // The slot holds one character, so a second put before a step loses the first.
        board.put('8');   // replaces the L not yet taken
        QVERIFY(!board.step());
        QVERIFY(!board.step());   // empty slot
        for (char c : QByteArray("L80"))
            board.take(c);
        QCOMPARE(board.take('R'), std::nullopt);
    }

    void logWritesLineFeedsAsCarriageReturnLineFeed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("vantor.log"));
        // The file is then written with other contents, so that start is shown to replace, not
        // append.
        QFile::remove(path);
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("older contents that must go");
        }
        TerminalLog log;
        QVERIFY(log.start(path));
        QVERIFY(log.active());
        // Plain text with CRLF on gives "OK\n\n". The log writes each LF as CR LF, and a lone CR
        // as it is.
        log.write(TerminalText::toBytes(TerminalText::formatReceived("OK\r\n", DisplayMode::Plain, true)));
        log.write('x');
        log.write(QByteArray("a\rb"));
        log.flush();
        QCOMPARE(readAll(path), QByteArray("OK\r\n\r\nxa\rb"));
        log.stop();
        QVERIFY(!log.active());
        log.write('y');   // nothing is written once stopped
        QCOMPARE(readAll(path), QByteArray("OK\r\n\r\nxa\rb"));
    }

    void logThatCannotBeCreatedStaysOff()
    {
        TerminalLog log;
        QString error;
        // A folder that is not there makes start fail, leave the log off and fill in the error
        // text.
        QVERIFY(!log.start(QStringLiteral("/nonexistent-folder/x/vantor.log"), &error));
        QVERIFY(!log.active());
        QVERIFY(!error.isEmpty());
    }

    void logLocation()
    {
        const TerminalLog::Location location = TerminalLog::locationOf(QStringLiteral("/home/op/logs/today.log"));
        QCOMPARE(location.drive, QString());
        // A path under no listed drive gets an empty drive, and the folder keeps its trailing
        // slash.
        QCOMPARE(location.dir, QStringLiteral("/home/op/logs/"));
        QTemporaryDir dir;
        const TerminalLog::Location here = TerminalLog::locationOf(dir.filePath(QStringLiteral("a.log")));
        // folderOf joins the drive and folder back into the folder, with its trailing slash.
        QCOMPARE(TerminalLog::folderOf(here.drive, here.dir), dir.path() + QLatin1Char('/'));
        // The defaults name a Windows folder that is not there: the chooser picks its own.
        QCOMPARE(TerminalLog::folderOf(QStringLiteral("c:"), QStringLiteral("\\")), QString());
    }

    // Line ends as a text document takes them, each piece added on its own.
    void linesBreakWhereADocumentWould_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("text");
        QTest::newRow("LF") << QStringList{u"a\nb"_qs} << u"a\nb"_qs;
        QTest::newRow("CR LF is one break") << QStringList{u"a\r\nb"_qs} << u"a\nb"_qs;
        QTest::newRow("CR alone") << QStringList{u"a\rb"_qs} << u"a\nb"_qs;
        QTest::newRow("CR, then LF in the next piece") << QStringList{u"a\r"_qs, u"\nb"_qs} << u"a\n\nb"_qs;
        // Only CR and LF break lines; tab and ESC stay in the text.
        QTest::newRow("other controls stay") << QStringList{u"a\tb\x1b"_qs} << u"a\tb\x1b"_qs;
    }
    void linesBreakWhereADocumentWould()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QString, text);
        // Each piece is appended on its own with colour 1, so a CR that ends one piece and an LF
        // that starts the next are two breaks.
        TerminalLines lines(2048);
        for (const QString &piece : pieces)
            lines.append(piece, 1);
        QCOMPARE(lines.toPlainText(), text);
        QCOMPARE(lines.count(), text.count(u'\n') + 1);
        // The character count has one more than the text, as a text document counts its end.
        QCOMPARE(lines.characterCount(), text.size() + 1);
    }

    // The oldest characters go past the cap, a line cut from its start keeping its colours.
    void theCharacterCapCutsFromTheStart()
    {
        TerminalLines lines(2048);
        // Each piece has its own colour (1, 2 and 3), so the colours left after the cut show which
        // characters went.
        lines.append(u"aaaa"_qs, 1);
        lines.append(u"bbbb"_qs, 2);
        lines.append(u"\ncc"_qs, 3);
        const quint64 first = lines.firstNumber();
        // 12 characters are not over this limit, so nothing is cut.
        QVERIFY(!lines.trim(10, 12));
        // 12 characters (10 and a break a line); past a cap of 10, 7 are kept: 5 go.
        QVERIFY(lines.trim(10, 10));
        QCOMPARE(lines.toPlainText(), u"bbb\ncc"_qs);
        // A line cut from its start keeps its number; only a line dropped whole advances
        // firstNumber.
        QCOMPARE(lines.firstNumber(), first);
        // The a's with colour 1 are gone. Index 4 is the first 'c', on the line after the break,
        // with colour 3.
        QCOMPARE(lines.colourAt(0), 2u);
        QCOMPARE(lines.colourAt(4), 3u);
        QVERIFY(!lines.trim(1, 100));   // whole lines only
        QCOMPARE(lines.toPlainText(), u"cc"_qs);
        QCOMPARE(lines.firstNumber(), first + 1);
    }
};

QTEST_GUILESS_MAIN(TestTerminalText)
#include "tst_terminaltext.moc"
