// SPDX-License-Identifier: GPL-3.0-or-later
// iovantor-cli against the simulated bus: the program itself, started as a shell starts it,
// on pseudo-terminals. The bytes each subcommand puts on the line are the ones the window
// puts there for the same scan, sequence and download; the exit statuses a bench script
// tests; the JUnit report; four downloads on four ports at once; a bus behind ser2net, as
// rfc2217:// and tcp:// lines (skipped without ser2net); the line trace of a command.

#include "boardsim/boards.h"
#include "boardsim/loaders.h"
#include "boardsim/simline.h"
#include "ser2netserver.h"
#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <atomic>

#include <array>

namespace {

// The same limit bounds process start, process finish and every polling wait in this file.
constexpr int Generous = 60000;   // ms: only a hung program waits this out

// Outcome of one CLI process; `status` stays -1 when the process did not exit normally within
// Generous, so any status comparison then fails.
struct Ran
{
    int status = -1;
    QByteArray out;
    QByteArray err;
    // Returns the summary line the CLI prints last; trimming first drops the final newline, which
    // would otherwise make the last element empty.
    QString lastLine() const { return QString::fromLatin1(out.trimmed().split('\n').constLast()); }
};

// Runs the binary named by IOVANTOR_CLI and feeds `input` on standard input, then closes that
// channel so a command reading "-" sees end of file; the caller owns the returned process, and
// finish deletes it.
QProcess *startCli(const QStringList &args, const QByteArray &input = {})
{
    auto *process = new QProcess;
    process->setProgram(QStringLiteral(IOVANTOR_CLI));
    process->setArguments(args);
    process->start();
    if (process->waitForStarted(Generous)) {
        process->write(input);
        process->closeWriteChannel();
    }
    return process;
}

// Waits for the process; an abnormal exit or a timeout kills it and leaves status at -1, and
// output is read afterwards, so whatever the process wrote before it was killed is still kept.
Ran finish(QProcess *process)
{
    Ran ran;
    if (process->waitForFinished(Generous) && process->exitStatus() == QProcess::NormalExit)
        ran.status = process->exitCode();
    else
        process->kill();
    ran.out = process->readAllStandardOutput();
    ran.err = process->readAllStandardError();
    delete process;
    return ran;
}

// Starts and finishes in one call, for tests that do not need to act on the line while the command
// runs.
Ran cli(const QStringList &args, const QByteArray &input = {})
{
    return finish(startCli(args, input));
}

// "L00" .. "L0F" as the Digital Monitor's scan probes them, with "U" after every address in
// present (the window's own test expects the same).
QByteArray scanBytes(int first, int last, const QList<int> &present)
{
    // Example: scanBytes(0x09, 0x0A, {0x0A}) gives "L09L0AU"; "%02X" keeps the address two
    // uppercase hex digits.
    QByteArray bytes;
    for (int address = first; address <= last; ++address) {
        bytes += QString::asprintf("L%02X", address).toLatin1();
        if (present.contains(address))
            bytes += 'U';
    }
    return bytes;
}

// Strips a trailing CR and drops empty lines, so CRLF and LF files give the same list; lines
// starting with ';' are kept here.
QByteArrayList demoLines()
{
    QByteArrayList out;
    for (QByteArray line : readAll(QStringLiteral(DEMO_FIRMWARE)).split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            out.append(line);
    }
    return out;
}

// Lines starting with ';' are dropped: the tests expect only the remaining lines on the line and
// in each loader's record, and count one check per remaining line.
QByteArrayList sentLines(const QByteArrayList &file)
{
    QByteArrayList out;
    for (const QByteArray &line : file)
        if (!line.startsWith(';'))
            out.append(line);
    return out;
}

// Each line gets a single CR and no LF: {"a", "b"} gives "a\rb\r", the form compared against what
// the line received.
QByteArray withCRs(const QByteArrayList &lines)
{
    QByteArray out;
    for (const QByteArray &line : lines)
        out += line + '\r';
    return out;
}

// An unknown description ends the whole test program through qFatal rather than failing a single
// test.
std::shared_ptr<boardsim::LoaderBoard> loader(const char *description)
{
    std::shared_ptr<boardsim::LoaderBoard> made = boardsim::makeLoader(QString::fromLatin1(description));
    if (!made)
        qFatal("no loader %s", description);
    return made;
}

} // namespace

// Each test builds a simulated bus on a pseudo-terminal, writes a settings file whose [Ports]
// entry names it, runs the real CLI as a separate process, and compares the bytes the line
// recorded with the bytes the window is expected to send.
class TestCliEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The line the current test drives; start replaces it, and cleanup releases it after each
    // test.
    std::unique_ptr<boardsim::SimLine> m_line;
    // Routes what arrives on the line to the board or loader registered at each address.
    std::shared_ptr<boardsim::ResponderChain> m_bus;
    // Settings file passed to each command through `with`; several tests overwrite it after start
    // to change its ports or range.
    QString m_ini;

    // Files live in a temporary folder that exists for the whole test object, so names must not
    // clash between tests that rely on the same file.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A bus of board models and loaders on a line linked at COM1 in the settings file.
    void start(const QStringList &boards, const QList<std::shared_ptr<boardsim::LoaderBoard>> &loaders = {},
               const QByteArray &tester = {})
    {
        m_line = std::make_unique<boardsim::SimLine>();
        m_bus = std::make_shared<boardsim::ResponderChain>();
        for (const QString &description : boards) {
            // A description is "AA:kind", a hex address followed by a board model, and each board
            // answers at the address it reports.
            std::shared_ptr<boardsim::Board> board = boardsim::makeBoard(description, boardsim::Board::DefaultLatency);
            QVERIFY2(board, qPrintable(description));
            m_bus->add(board->address(), board);
        }
        for (const auto &l : loaders)
            m_bus->add(l->address(), l);
        // The chain becomes the line's responder; a test may replace it afterwards, as the run
        // test does with a scripted responder.
        m_line->setResponder(m_bus);
        m_line->setBaud(0);
        // The settings file names the line by linkPath, while tests that hold the port open
        // devicePath.
        QVERIFY2(m_line->open(path(QStringLiteral("COM1"))), qPrintable(m_line->errorString()));
        m_ini = path(QStringLiteral("cli.INI"));
        // Every [Tester] line the caller passes follows the port entry; by default the section is
        // empty.
        writeFile(m_ini, "[Ports]\r\nCOM1=" + m_line->linkPath().toLocal8Bit() + "\r\n[Tester]\r\n" + tester);
    }

    QStringList with(const QString &command, const QStringList &args) const
    {
        // The subcommand comes first, then --settings, so every command reads the file that start
        // wrote or that the test replaced.
        return QStringList{command, QStringLiteral("--settings"), m_ini} + args;
    }

private Q_SLOTS:
    // Runs after each test function and each data row, so every start begins with a fresh line and
    // bus.
    void cleanup()
    {
        m_line.reset();
        m_bus.reset();
    }

    // The Digital Monitor's scan: "L" for every address of the range, "U" where a board
    // answered; the list as the board list shows it, then a summary.
    void scanListsTheBoards()
    {
        start({QStringLiteral("01:digital"), QStringLiteral("0A:relay")});
        const Ran ran = cli(with(QStringLiteral("scan"), {QStringLiteral("--port"), QStringLiteral("COM1"),
                                                           QStringLiteral("--range"), QStringLiteral("00-0F")}));
        QCOMPARE(ran.status, 0);
        // Sixteen "L" probes from 00 to 0F, with "U" only after L01 and L0A, the two addresses
        // that have boards.
        QCOMPARE(m_line->received(), scanBytes(0x00, 0x0F, {0x01, 0x0A}));
        // The first two output lines list the boards in address order, each with the answer its
        // model gives.
        QCOMPARE(ran.out.split('\n').mid(0, 2), (QByteArrayList{"01 Q516", "0A Q610"}));
        QVERIFY2(ran.lastLine().startsWith(QLatin1String("2 boards found on COM1")), qPrintable(ran.lastLine()));
        QVERIFY(ran.err.isEmpty());

        // The device path itself, and the settings file's own range (FirstAddr, LastAddr).
        writeFile(m_ini, "[Tester]\r\nFirstAddr=09\r\nLastAddr=0A\r\n");
        // Clears the record so received() holds only the second scan.
        m_line->clearRecord();
        const Ran byPath = cli(with(QStringLiteral("scan"), {QStringLiteral("--port"), m_line->devicePath()}));
        QCOMPARE(byPath.status, 0);
        QCOMPARE(m_line->received(), scanBytes(0x09, 0x0A, {0x0A}));
    }

    // The window's autostart sequence (its end-to-end test expects "L01R5EA" a cycle) twice
    // over, from a file and from standard input; each step is one line of the output.
    void runSendsWhatTheWindowSends_data()
    {
        QTest::addColumn<bool>("fromStdin");
        QTest::newRow("file") << false;
        QTest::newRow("standard input") << true;
    }
    void runSendsWhatTheWindowSends()
    {
        QFETCH(bool, fromStdin);
        start({});
        // The scripted responder replaces the board chain, so "L01" is answered with "8080".
        m_line->setResponder(std::make_shared<boardsim::ScriptedResponder>(QList<boardsim::ScriptStep>{{"L01", "8080"}}, true));
        // Fields per step: number, delay, command, next step; text between the two semicolons is
        // not sent, so step 2 sends "R5E", and step 3 sends "A" before jumping back to step 1.
        const QByteArray sequence = "\"1\" \"100\" \"L01[4]\" \"2\" \r\n"
                                    "\"2\" \"250\" \";poll the register;R5E\" \"3\" \r\n"
                                    "\"3\" \"0\" \"~065\" \"1\" \r\n";
        writeFile(path(QStringLiteral("cycle.txt")), sequence);
        const QStringList args{QStringLiteral("--port"), QStringLiteral("COM1"), QStringLiteral("--passes"),
                               QStringLiteral("2"), fromStdin ? QStringLiteral("-") : path(QStringLiteral("cycle.txt"))};
        const Ran ran = cli(with(QStringLiteral("run"), args), fromStdin ? sequence : QByteArray());
        QCOMPARE(ran.status, 0);
        // Two passes of "L01", "R5E" and "A" give "L01R5EAL01R5EA" in one run.
        QCOMPARE(m_line->received(), QByteArray("L01R5EAL01R5EA"));
        const QByteArrayList lines = ran.out.trimmed().split('\n');
        // Seven lines: three step lines for each of the two passes, then the summary; at(2) is
        // step 3 of the first pass.
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines.at(0), QByteArray("step 1: sent \"L01\" got \"8080 \" RXOK -> 2"));
        QCOMPARE(lines.at(2), QByteArray("step 3: sent \"A\" got \"\" -> 1"));
        QCOMPARE(lines.at(6), QByteArray("2 passed, 0 failed"));
    }

    // The exit statuses: a check that fails, a short reply (a failed check unless
    // --allow-short), a port another program holds, a COM number without a device, a bad option.
    void exitStatuses_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("holdPort");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");   // in the last line of standard output, or on standard error
        const QString port = QStringLiteral("--port");
        const QString com1 = QStringLiteral("COM1");
        // Status 1 is a failed check, 2 a usage or input error (bad option, range, file or kind of
        // line), and 3 a port that cannot be used (held, no entry, refused connection).
        QTest::newRow("FAIL=") << "run" << QStringList{port, com1, QStringLiteral("--special-functions"), QStringLiteral("fail.txt")}
                               << false << 1 << "3 passed, 1 failed";
        QTest::newRow("short reply") << "run" << QStringList{port, com1, QStringLiteral("short.txt")} << false << 1
                                     << "0 passed, 1 failed";
        // With --allow-short the short reply counts neither as passed nor as failed, so the run
        // ends with status 0 and "0 passed, 0 failed".
        QTest::newRow("short reply allowed") << "run" << QStringList{port, com1, QStringLiteral("--allow-short"), QStringLiteral("short.txt")}
                                             << false << 0 << "0 passed, 0 failed";
        QTest::newRow("held port: scan") << "scan" << QStringList{port, com1} << true << 3 << "held by another program";
        QTest::newRow("held port: run") << "run" << QStringList{port, com1, QStringLiteral("short.txt")} << true << 3
                                        << "held by another program";
        QTest::newRow("held port: flash") << "flash" << QStringList{port, com1, QStringLiteral("--file"), QStringLiteral("ok.hex")}
                                          << true << 3 << "held by another program";
        QTest::newRow("no such COM") << "scan" << QStringList{port, QStringLiteral("COM7")} << false << 3
                                     << "COM7 has no entry in the [Ports] section";
        QTest::newRow("bad option") << "scan" << QStringList{port, com1, QStringLiteral("--rnage"), QStringLiteral("00-0F")}
                                    << false << 2 << "unknown option --rnage";
        QTest::newRow("bad range") << "scan" << QStringList{port, com1, QStringLiteral("--range"), QStringLiteral("0F-00")}
                                   << false << 2 << "--range 0F-00";
        QTest::newRow("no sequence file") << "run" << QStringList{port, com1, QStringLiteral("missing.txt")} << false << 2
                                          << "missing.txt: the sequence file cannot be read";
        QTest::newRow("a line that is not four fields") << "run" << QStringList{port, com1, QStringLiteral("broken.txt")}
                                                        << false << 2 << "broken.txt, line 2: a step is four quoted fields";
        // A port with no listener, so connecting is refused and the message names this host and
        // port.
        const QString refused = QStringLiteral("127.0.0.1:%1").arg(Ser2NetServer::freePort());
        QTest::newRow("refused network line") << "scan" << QStringList{port, QStringLiteral("rfc2217://") + refused} << false
                                              << 3 << QStringLiteral("could not be opened: connection refused by ") + refused;
        QTest::newRow("unknown kind of line") << "scan" << QStringList{port, QStringLiteral("ftp://localhost:2000")} << false
                                              << 2 << "unknown kind of line";
    }
    void exitStatuses()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, args);
        QFETCH(bool, holdPort);
        QFETCH(QString, said);
        // Every row starts the same bus: a relay board at 0A and a first-char board at 05.
        start({QStringLiteral("0A:relay"), QStringLiteral("05:first-char")});
        writeFile(path(QStringLiteral("fail.txt")), "\"1\" \"0\" \"L0A[4]{PASS=RELAY BOARD}\" \"2\" \r\n"
                                                    "\"2\" \"0\" \"K3FF[4]I[C(4,EQ,4000,3,4)]\" \"3\" \r\n"
                                                    "\"3\" \"0\" \"{PASS=RELAY 3 ON}\" \"1\" \r\n"
                                                    "\"4\" \"0\" \"{FAIL=NO ACK FROM RELAY 3}K300\" \"1\" \r\n");
        writeFile(path(QStringLiteral("short.txt")), "\"1\" \"0\" \"L05[2]\" \"1\" \r\n");
        writeFile(path(QStringLiteral("ok.hex")), withCRs(demoLines()));
        writeFile(path(QStringLiteral("broken.txt")), "\"1\" \"0\" \"L05[2]\" \"2\" \r\n\"2\" \"0\" \"L0A[4] \"1\" \r\n");
        // File names in the row become paths in the temporary folder, including missing.txt, which
        // is never written.
        for (QString &arg : args)
            if (arg.endsWith(QLatin1String(".txt")) || arg.endsWith(QLatin1String(".hex")))
                arg = path(arg);

        // The holder is always constructed but opened only for the held rows; it closes when it
        // goes out of scope.
        QSerialPort holder(m_line->devicePath());
        if (holdPort)
            QVERIFY(holder.open(QIODevice::ReadWrite));
        const Ran ran = cli(with(command, args));
        QTEST(ran.status, "status");
        // The expected text may be in the summary line or on standard error; both are printed when
        // neither contains it.
        QVERIFY2(ran.lastLine().contains(said) || QString::fromLatin1(ran.err).contains(said),
                 qPrintable(ran.lastLine() + QLatin1Char('\n') + QString::fromLatin1(ran.err)));
        // A held port or a usage error (status 2) must leave the line untouched: nothing is sent
        // before the command gives up.
        if (holdPort || ran.status == 2)
            QCOMPARE(m_line->received(), QByteArray());
        if (QByteArray(QTest::currentDataTag()) == "FAIL=") {
            // Nothing after FAIL= goes out: no "K300".
            QCOMPARE(m_line->received(), QByteArray("L0AK3FFI"));
        }
    }

    // The report a bench keeps: JUnit XML that parses, one test case per check, the failed
    // one named with its message and the step that failed.
    void junitNamesTheFailedCheck()
    {
        start({QStringLiteral("0A:relay")});
        // Same checks as fail.txt without the "K300", so only the report is under test.
        writeFile(path(QStringLiteral("relay.txt")), "\"1\" \"0\" \"L0A[4]\" \"2\" \r\n"
                                                     "\"2\" \"0\" \"K3FF[4]I[C(4,EQ,4000,3,4)]\" \"3\" \r\n"
                                                     "\"3\" \"0\" \"{PASS=RELAY 3 ON}\" \"1\" \r\n"
                                                     "\"4\" \"0\" \"{FAIL=NO ACK FROM RELAY 3}\" \"1\" \r\n");
        const QString report = path(QStringLiteral("report.xml"));
        const Ran ran = cli(with(QStringLiteral("run"), {QStringLiteral("--port"), QStringLiteral("COM1"),
                                                          QStringLiteral("--special-functions"), QStringLiteral("--junit"),
                                                          report, path(QStringLiteral("relay.txt"))}));
        QCOMPARE(ran.status, 1);

        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QStringList cases;
        QStringList failures;
        QString current;
        // Only start elements matter; `current` holds the most recent testcase name, so a failure
        // or system-out element is attributed to the case it sits in.
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("testsuite"))
                QCOMPARE(xml.attributes().value(QLatin1String("failures")).toString(), QStringLiteral("1"));
            if (xml.name() == QLatin1String("testcase")) {
                current = xml.attributes().value(QLatin1String("name")).toString();
                cases << current;
            }
            if (xml.name() == QLatin1String("failure"))
                failures << current + QLatin1Char('|') + xml.attributes().value(QLatin1String("message")).toString();
            // The failed case's captured output begins with the line of the step that failed.
            if (xml.name() == QLatin1String("system-out") && current == QLatin1String("NO ACK FROM RELAY 3"))
                QVERIFY(xml.readElementText().startsWith(QLatin1String("step 4: ")));
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // Three cases: the two reads, named by step and expected count, and the FAIL= check, named
        // by its message; the PASS= step adds no case of its own.
        QCOMPARE(cases, (QStringList{"step 1 [4]", "step 2 [4]", "NO ACK FROM RELAY 3"}));
        QCOMPARE(failures, QStringList{QStringLiteral("NO ACK FROM RELAY 3|NO ACK FROM RELAY 3")});
    }

    // The download with the updater's own engine: what the window's end-to-end test expects
    // on the line, a loader found at once or reached through the address given; a loader
    // that leaves a line unacknowledged; a file whose record is damaged is refused before
    // anything is sent.
    void flashSendsWhatTheWindowSends_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("last");
        // One passed check per sent line, so a full download reports as many passes as demoLines
        // has non-comment lines.
        const int lines = int(sentLines(demoLines()).size());
        const QString all = QStringLiteral("%1 passed, 0 failed").arg(lines);
        // A loader already selected needs only a single CR before the records.
        QTest::newRow("loader at once") << QByteArray("11:loader") << true << QStringList() << QByteArray("\r") << 0 << all;
        // An unselected loader is reached through the address: three CRs, then
        // ")*LOC(11H)*PFL(11H)" and a CR, before the first record.
        QTest::newRow("loader through )*LOC") << QByteArray("11:loader") << false
                                              << QStringList{QStringLiteral("--address"), QStringLiteral("11")}
                                              << QByteArray("\r\r\r)*LOC(11H)*PFL(11H)\r") << 0 << all;
        // A board running normal firmware is addressed with "L11" and told "^FP" instead of the
        // loader's PFL.
        QTest::newRow("normal firmware, L and ^FP") << QByteArray("11:firmware") << false
                                                    << QStringList{QStringLiteral("--address"), QStringLiteral("11")}
                                                    << QByteArray("\r\r\r)*LOC(11H)L11^FP\r") << 0 << all;
        // The partial loader leaves one line unacknowledged: one check fails, every other line
        // passes, and the status is 1, yet every line is still sent.
        QTest::newRow("partial loader") << QByteArray("11:partial-loader:3") << true << QStringList() << QByteArray("\r") << 1
                                        << QStringLiteral("%1 passed, 1 failed").arg(lines - 1);
    }
    void flashSendsWhatTheWindowSends()
    {
        QFETCH(QByteArray, kind);
        QFETCH(bool, selected);
        QFETCH(QStringList, extra);
        QFETCH(QByteArray, before);
        auto board = loader(kind.constData());
        // Decides whether the loader answers from the start or must first be addressed, which
        // changes the expected preamble.
        board->setSelected(selected);
        start({}, {board});
        const QString firmware = path(QStringLiteral("vdemo.hex"));
        writeFile(firmware, readAll(QStringLiteral(DEMO_FIRMWARE)));
        const Ran ran = cli(with(QStringLiteral("flash"), QStringList{QStringLiteral("--port"), QStringLiteral("COM1"),
                                                                      QStringLiteral("--file"), firmware} + extra));
        QTEST(ran.status, "status");
        QTEST(ran.lastLine(), "last");
        // The line holds the preamble and then each non-comment line with one CR, in file order.
        QCOMPARE(m_line->received(), before + withCRs(sentLines(demoLines())));
        // The loader's own record holds every sent line in order, in the partial case as well.
        QCOMPARE(board->lines(), sentLines(demoLines()));
        // Not a terminal: plain progress lines on standard error, the log on standard output.
        QVERIFY2(ran.err.contains("progress: vdemo.hex"), ran.err.constData());
        QVERIFY(ran.out.contains("LOADER FOUND SENDING HEX DATA!\nWARNING DO NOT POWER OFF UNTIL DONE!\n"));
    }

    void aDamagedRecordIsRefusedBeforeAnythingIsSent()
    {
        start({}, {loader("11:loader")});
        QByteArrayList file = demoLines();
        file[3][12] = file[3][12] == 'F' ? 'E' : 'F';   // a data digit: the checksum no longer agrees
        writeFile(path(QStringLiteral("bad.hex")), withCRs(file));
        const Ran ran = cli(with(QStringLiteral("flash"), {QStringLiteral("--port"), QStringLiteral("COM1"),
                                                            QStringLiteral("--file"), path(QStringLiteral("bad.hex"))}));
        // Status 2 with an empty record: the file is checked in full before anything is written to
        // the port.
        QCOMPARE(ran.status, 2);
        QVERIFY2(ran.err.contains("Line 4 is not a valid Intel HEX record"), ran.err.constData());
        QCOMPARE(m_line->received(), QByteArray());
    }

    // A device that goes away under a download or a run (an adapter pulled) is exit status 3,
    // with what was acknowledged or judged until then; nothing waits out the lines left.
    void aDeviceThatGoesAway()
    {
        // From the checks below, the line receives the opening CR and the first six sent lines, of
        // which only five count as passed.
        auto drop = loader("15:drop-loader:6");
        std::atomic<bool> dropAsked{false};
        // The handler runs on the line thread and only sets an atomic flag; the test thread, which
        // owns the line, then drops the device.
        drop->setDropHandler([&] { dropAsked = true; });
        start({}, {drop});
        const QString firmware = path(QStringLiteral("vdemo.hex"));
        writeFile(firmware, readAll(QStringLiteral(DEMO_FIRMWARE)));
        QProcess *flash = startCli(with(QStringLiteral("flash"), {QStringLiteral("--port"), QStringLiteral("COM1"),
                                                                   QStringLiteral("--file"), firmware}));
        // The loader asks on the line thread; the line's owner drops the device.
        QVERIFY(QTest::qWaitFor([&] { return dropAsked.load(); }, Generous));
        m_line->dropDevice();
        const Ran flashed = finish(flash);
        const QByteArrayList sent = sentLines(demoLines());
        QCOMPARE(flashed.status, 3);
        // The lines left after the drop are counted as failed instead of being waited for, so the
        // run ends well within Generous.
        QCOMPARE(flashed.lastLine(), QStringLiteral("5 passed, %1 failed").arg(sent.size() - 5));
        QVERIFY2(flashed.err.contains("went away"), flashed.err.constData());
        QCOMPARE(m_line->received(), "\r" + withCRs(sent.mid(0, 6)));

        // The same line is restored and reused, with a fresh record and an echo responder, for the
        // run half of the test.
        QVERIFY(m_line->restoreDevice());
        m_line->clearRecord();
        m_line->setResponder(std::make_shared<boardsim::EchoResponder>());
        // Step 1 jumps to itself after 20 ms, and 1000 passes keep the run going long enough for
        // the device to drop mid-run.
        writeFile(path(QStringLiteral("echo.txt")), "\"1\" \"20\" \"AB[2]\" \"1\" \r\n");
        QProcess *run = startCli(with(QStringLiteral("run"), {QStringLiteral("--port"), QStringLiteral("COM1"),
                                                               QStringLiteral("--passes"), QStringLiteral("1000"),
                                                               path(QStringLiteral("echo.txt"))}));
        // Ten bytes are five "AB" sends, so the run is known to be under way before the device
        // goes.
        QVERIFY(QTest::qWaitFor([&] { return m_line->received().size() >= 10; }, Generous));
        m_line->dropDevice();
        const Ran ran = finish(run);
        QCOMPARE(ran.status, 3);
        QVERIFY2(ran.err.contains("went away"), ran.err.constData());
        // Even after losing the device, the run still prints its summary line.
        QVERIFY2(ran.lastLine().endsWith(QLatin1String(" failed")), qPrintable(ran.lastLine()));
    }

    // Four benches at once: four downloads on four simulated ports, each process holding
    // only its own port, all acknowledged in full.
    void fourDownloadsAtOnce()
    {
        // These lines are locals, separate from m_line, so cleanup does not touch them; they close
        // when the function returns.
        std::array<boardsim::SimLine, 4> lines;
        std::array<std::shared_ptr<boardsim::LoaderBoard>, 4> loaders;
        QByteArray ports;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            loaders.at(i) = loader("11:loader");
            lines.at(i).setResponder(loaders.at(i));
            lines.at(i).setBaud(115200);
            QVERIFY(lines.at(i).open(path(QStringLiteral("BENCH%1").arg(i + 1))));
            // COM1 to COM4 each name one line's linkPath, so each process opens only its own
            // bench.
            ports += QStringLiteral("COM%1=%2\r\n").arg(i + 1).arg(lines.at(i).linkPath()).toLocal8Bit();
        }
        m_ini = path(QStringLiteral("benches.INI"));
        writeFile(m_ini, "[Ports]\r\n" + ports);
        const QString firmware = path(QStringLiteral("vdemo.hex"));
        writeFile(firmware, readAll(QStringLiteral(DEMO_FIRMWARE)));

        QList<QProcess *> running;
        // All four are started before any is awaited, so the downloads overlap.
        for (std::size_t i = 0; i < lines.size(); ++i)
            running << startCli(with(QStringLiteral("flash"), {QStringLiteral("--port"), QStringLiteral("COM%1").arg(i + 1),
                                                                QStringLiteral("--file"), firmware}));
        const QByteArrayList expected = sentLines(demoLines());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Finished in start order; each wait is bounded by Generous, so a hung process fails
            // only its own comparison.
            const Ran ran = finish(running.at(int(i)));
            QCOMPARE(ran.status, 0);
            QCOMPARE(ran.lastLine(), QStringLiteral("%1 passed, 0 failed").arg(expected.size()));
            QCOMPARE(loaders.at(i)->lines(), expected);
            // Each line received its own opening CR and records and nothing from another bench.
            QCOMPARE(lines.at(i).received(), "\r" + withCRs(expected));
        }
    }

    // The ports this machine has, from the settings file: free, or held by another program.
    void portsSaysFreeOrHeld()
    {
        start({});
        Ran ran = cli(with(QStringLiteral("ports"), {}));
        QCOMPARE(ran.status, 0);
        // Expected entry format: the COM name, three spaces, the link path, a tab, then the state.
        const QByteArray entry = "COM1   " + m_line->linkPath().toLocal8Bit() + '\t';
        QVERIFY2(ran.out.contains(entry + "free\n"), ran.out.constData());
        // The holder stays open until the function returns, so the second listing must report the
        // port as held.
        QSerialPort holder(m_line->devicePath());
        QVERIFY(holder.open(QIODevice::ReadWrite));
        ran = cli(with(QStringLiteral("ports"), {}));
        QVERIFY2(ran.out.contains(entry + "held\n"), ran.out.constData());

        // A network line is listed as it is: connecting would take its server's one session
        // (and wait out a silent host). Nobody listens here, so a probe would have failed.
        const QByteArray url = "rfc2217://127.0.0.1:" + QByteArray::number(Ser2NetServer::freePort());
        // The file now holds only a network URL on a port where nobody listens, so the status 0
        // below shows it was listed without a connection attempt.
        writeFile(m_ini, "[Ports]\r\nCOM2=" + url + "\r\n");
        ran = cli(with(QStringLiteral("ports"), {}));
        QCOMPARE(ran.status, 0);
        QVERIFY2(ran.out.contains("COM2   " + url + "\tnetwork line (not probed)\n"), ran.out.constData());
    }

    // --trace: the command's line trace as a capture tshark reads, every byte of the scan in
    // its direction; the same trace as CSV for a spreadsheet.
    void traceOfAScan()
    {
        const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
        if (tshark.isEmpty())
            QSKIP("tshark cannot be found: install it with scripts/deps.sh (package tshark)");
        start({QStringLiteral("01:digital"), QStringLiteral("0A:relay")});
        const QString capture = path(QStringLiteral("scan.pcapng"));
        // Both traces use the same arguments; only the file name appended after --trace differs,
        // .pcapng here and .csv further down.
        const QStringList scan{QStringLiteral("--port"), QStringLiteral("COM1"), QStringLiteral("--range"), QStringLiteral("00-0F"),
                               QStringLiteral("--trace")};
        const Ran ran = cli(with(QStringLiteral("scan"), scan + QStringList{capture}));
        QCOMPARE(ran.status, 0);
        QVERIFY2(ran.err.isEmpty(), ran.err.constData());

        QProcess reader;
        // tshark prints one '|'-separated line per packet: interface name, direction flags and the
        // payload in hex.
        reader.start(tshark, {QStringLiteral("-r"), capture, QStringLiteral("-T"), QStringLiteral("fields"), QStringLiteral("-E"),
                              QStringLiteral("separator=|"), QStringLiteral("-e"), QStringLiteral("frame.interface_name"),
                              QStringLiteral("-e"), QStringLiteral("frame.packet_flags_direction"), QStringLiteral("-e"),
                              QStringLiteral("data.data")});
        QVERIFY(reader.waitForFinished(Generous));
        QCOMPARE(reader.exitCode(), 0);
        QByteArray sent;
        QByteArray received;
        for (const QByteArray &line : reader.readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            const QByteArrayList f = line.split('|');
            QCOMPARE(f.value(0), QByteArray("COM1"));
            QVERIFY2(f.value(1) == "0x00000002" || f.value(1) == "0x00000001", line.constData());   // outbound, inbound
            (f.value(1) == "0x00000002" ? sent : received) += QByteArray::fromHex(f.value(2));
        }
        // The trace's outgoing bytes must equal exactly what the line recorded.
        QCOMPARE(sent, m_line->received());
        QCOMPARE(sent, scanBytes(0x00, 0x0F, {0x01, 0x0A}));
        // What the two boards answered, and nothing from the addresses nobody holds.
        QVERIFY2(received.size() >= 2 && received.size() <= 16, received.toHex(' ').constData());

        const QString table = path(QStringLiteral("scan.csv"));
        m_line->clearRecord();
        // The record is cleared first; this time only the status and the CSV's direction columns
        // are checked.
        QCOMPARE(cli(with(QStringLiteral("scan"), scan + QStringList{table})).status, 0);
        const QByteArray csv = readAll(table);
        QVERIFY2(csv.contains(",sent,") && csv.contains(",received,"), csv.constData());
    }

    // A trace that cannot be written is said, and is the exit status only of a command that
    // itself passed: the command's own verdict and results stay.
    void anUnwritableTrace_data()
    {
        QTest::addColumn<bool>("holdPort");
        QTest::addColumn<int>("status");
        // An unwritable trace turns a passing scan into status 2, but a port-held failure keeps
        // its own status 3.
        QTest::newRow("scan passed") << false << 2;
        QTest::newRow("port held") << true << 3;
    }
    void anUnwritableTrace()
    {
        QFETCH(bool, holdPort);
        start({QStringLiteral("01:digital")});
        QSerialPort holder(m_line->devicePath());
        if (holdPort)
            QVERIFY(holder.open(QIODevice::ReadWrite));
        // The folder does not exist inside the temporary folder, so the trace cannot be created.
        const QString capture = path(QStringLiteral("no/such/folder/scan.pcapng"));
        const Ran ran = cli(with(QStringLiteral("scan"), {QStringLiteral("--port"), QStringLiteral("COM1"), QStringLiteral("--range"),
                                                           QStringLiteral("00-03"), QStringLiteral("--trace"), capture}));
        QTEST(ran.status, "status");
        QVERIFY2(ran.err.contains("--trace " + capture.toLocal8Bit() + ": the trace could not be written"), ran.err.constData());
        if (!holdPort)
            QVERIFY2(ran.lastLine().startsWith(QLatin1String("1 board found on COM1")), qPrintable(ran.lastLine()));
        // No partial capture may be left behind.
        QVERIFY(!QFile::exists(capture));
    }

    // The bus behind ser2net: the scan's bytes on the line and its list are those of a
    // device path, whether P is the URL or a [Ports] entry that holds it.
    void scanOverTheNetwork_data()
    {
        // The accepter kind travels as an int in the data table and is converted back when the
        // server starts.
        QTest::addColumn<int>("accepter");
        QTest::addColumn<bool>("fromPorts");
        QTest::newRow("rfc2217://") << int(Ser2NetServer::Accepter::Rfc2217) << false;
        QTest::newRow("tcp://") << int(Ser2NetServer::Accepter::Tcp) << false;
        QTest::newRow("rfc2217:// in [Ports]") << int(Ser2NetServer::Accepter::Rfc2217) << true;
    }
    void scanOverTheNetwork()
    {
        if (!Ser2NetServer::available())
            QSKIP(Ser2NetServer::missingText());
        QFETCH(int, accepter);
        QFETCH(bool, fromPorts);
        start({QStringLiteral("01:digital"), QStringLiteral("0A:relay")});
        Ser2NetServer server;
        // The server exposes the simulated line's link path on the network, so the same boards
        // answer over it.
        QVERIFY2(server.start(m_line->linkPath(), Ser2NetServer::Accepter(accepter)), qPrintable(server.errorString()));
        // COM4 always holds the URL; it is used only by the row that names the port as COM4.
        writeFile(m_ini, "[Ports]\r\nCOM4=" + server.url().toLatin1() + "\r\n");
        const QString port = fromPorts ? QStringLiteral("COM4") : server.url();

        const Ran ran = cli(with(QStringLiteral("scan"), {QStringLiteral("--port"), port, QStringLiteral("--range"),
                                                           QStringLiteral("00-0F")}));
        QVERIFY2(ran.status == 0, ran.err.constData());
        QCOMPARE(m_line->received(), scanBytes(0x00, 0x0F, {0x01, 0x0A}));
        QCOMPARE(ran.out.split('\n').mid(0, 2), (QByteArrayList{"01 Q516", "0A Q610"}));
        // Named through [Ports], the port is shown as "COM4 (url)"; given directly, the URL alone
        // is shown.
        const QString shown = fromPorts ? QStringLiteral("COM4 (%1)").arg(server.url()) : server.url();
        QVERIFY2(ran.lastLine().startsWith(QStringLiteral("2 boards found on ") + shown), qPrintable(ran.lastLine()));
    }

    // A run (the main port) and a download (the threaded port) over rfc2217: the same bytes
    // and verdicts as on a device path; the download's trace has every line it sent.
    void runAndFlashOverTheNetwork()
    {
        if (!Ser2NetServer::available())
            QSKIP(Ser2NetServer::missingText());
        auto board = loader("11:loader");
        board->setSelected(true);
        // The first-char board at 05 answers the run, and the already selected loader answers the
        // download.
        start({QStringLiteral("05:first-char")}, {board});
        Ser2NetServer server;
        QVERIFY2(server.start(m_line->linkPath(), Ser2NetServer::Accepter::Rfc2217), qPrintable(server.errorString()));

        // Only one character is asked for, so the run passes with a single check.
        writeFile(path(QStringLiteral("short.txt")), "\"1\" \"0\" \"L05[1]\" \"1\" \r\n");
        const Ran run = cli(with(QStringLiteral("run"), {QStringLiteral("--port"), server.url(), path(QStringLiteral("short.txt"))}));
        QVERIFY2(run.status == 0, run.err.constData());
        QCOMPARE(run.lastLine(), QStringLiteral("1 passed, 0 failed"));
        QCOMPARE(m_line->received(), QByteArray("L05"));

        m_line->clearRecord();
        const QString firmware = path(QStringLiteral("vdemo.hex"));
        writeFile(firmware, readAll(QStringLiteral(DEMO_FIRMWARE)));
        const QString trace = path(QStringLiteral("flash.txt"));
        const Ran flash = cli(with(QStringLiteral("flash"), {QStringLiteral("--port"), server.url(), QStringLiteral("--file"),
                                                             firmware, QStringLiteral("--trace"), trace}));
        QVERIFY2(flash.status == 0, flash.err.constData());
        QCOMPARE(flash.lastLine(), QStringLiteral("%1 passed, 0 failed").arg(sentLines(demoLines()).size()));
        // Over the network the line still receives just the opening CR and the records.
        QCOMPARE(m_line->received(), "\r" + withCRs(sentLines(demoLines())));
        const QByteArray text = readAll(trace);
        // The text trace must contain each sent line.
        for (const QByteArray &line : sentLines(demoLines()))
            QVERIFY2(text.contains(line), line.constData());
    }

    // A network line another client holds: each command says so and ends with status 3,
    // having sent nothing.
    void aHeldNetworkLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("scan") << QStringList{QStringLiteral("scan")};
        QTest::newRow("run") << QStringList{QStringLiteral("run"), QStringLiteral("short.txt")};
        QTest::newRow("flash") << QStringList{QStringLiteral("flash"), QStringLiteral("--file"), QStringLiteral("ok.hex")};
    }
    void aHeldNetworkLine()
    {
        if (!Ser2NetServer::available())
            QSKIP(Ser2NetServer::missingText());
        QFETCH(QStringList, args);
        start({QStringLiteral("05:first-char")});
        writeFile(path(QStringLiteral("short.txt")), "\"1\" \"0\" \"L05[2]\" \"1\" \r\n");
        writeFile(path(QStringLiteral("ok.hex")), withCRs(demoLines()));
        Ser2NetServer server;
        QVERIFY2(server.start(m_line->linkPath(), Ser2NetServer::Accepter::Rfc2217), qPrintable(server.errorString()));
        // Another client takes the server's session first, so the command cannot get the line.
        QVERIFY2(server.holdSession(), qPrintable(server.errorString()));

        const QString command = args.takeFirst();
        // Arguments containing a dot are file names and become paths in the temporary folder.
        for (QString &arg : args)
            if (arg.contains(QLatin1Char('.')))
                arg = path(arg);
        const Ran ran = cli(with(command, QStringList{QStringLiteral("--port"), server.url()} + args));
        QCOMPARE(ran.status, 3);
        QVERIFY2(ran.err.contains(server.url().toLatin1() + " is held by another client"), ran.err.constData());
        // The command is refused before anything reaches the line.
        QCOMPARE(m_line->received(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestCliEndToEnd)
#include "tst_cli_e2e.moc"
