// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of iovantor-cli and the port it names: what is accepted, what is refused
// with which exit status, and how bytes are shown on a terminal.

#include "cli/clilines.h"
#include "cli/clioptions.h"
#include "serial/portmap.h"
#include "settings/settingsfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Each `_data` slot fills a table and the slot of the same name fetches its columns by name, so
// column names and types must match on both sides; the four pairs cover parseArguments,
// parseAddressRange, escapedForTerminal and resolvePort.
class TestCliOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void arguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");        // empty: accepted
        QTest::addColumn<QString>("port");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QStringList>("plain");
        // A plain argument that follows an option's value stays in `plain`, and `flags` stays
        // empty because no flag was given.
        QTest::newRow("value after the option") << QStringList{"--port", "COM3", "seq.txt"} << "" << "COM3" << QStringList()
                                                << QStringList{"seq.txt"};
        QTest::newRow("value after =") << QStringList{"--port=/dev/ttyUSB0"} << "" << "/dev/ttyUSB0" << QStringList()
                                       << QStringList();
        // A lone "-" is a plain argument, not an option, and a flag is recorded by its name
        // without the leading dashes.
        QTest::newRow("standard input and a flag") << QStringList{"-", "--allow-short"} << "" << "" << QStringList{"allow-short"}
                                                   << QStringList{"-"};
        // Once "--" is seen, every later argument is plain, even one that looks like a known
        // option.
        QTest::newRow("after --, a dash is a name") << QStringList{"--", "--port"} << "" << "" << QStringList()
                                                    << QStringList{"--port"};
        QTest::newRow("unknown option") << QStringList{"--prot", "COM3"} << "unknown option --prot" << "" << QStringList()
                                        << QStringList();
        QTest::newRow("short option") << QStringList{"-p"} << "unknown option -p" << "" << QStringList() << QStringList();
        QTest::newRow("missing value") << QStringList{"--port"} << "--port needs a value" << "" << QStringList()
                                       << QStringList();
        QTest::newRow("value for a flag") << QStringList{"--allow-short=yes"} << "--allow-short takes no value" << ""
                                          << QStringList() << QStringList();
    }
    void arguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        QString said;
        // The table says which options exist: "port" takes a value (true) and "allow-short" takes
        // none (false); on refusal the message is written into `said`.
        const std::optional<ParsedArguments> parsed =
            parseArguments(args, {{QStringLiteral("port"), true}, {QStringLiteral("allow-short"), false}}, said);
        QCOMPARE(said, error);
        // Parsing succeeds exactly when no message was written, so an empty `error` column means
        // the row is accepted.
        QCOMPARE(parsed.has_value(), error.isEmpty());
        if (!parsed)
            return;
        QTEST(parsed->value(QStringLiteral("port")), "port");
        QTEST(parsed->flags, "flags");
        QTEST(parsed->plain, "plain");
    }

    void ranges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("first");   // -1: refused
        QTest::addColumn<int>("last");
        QTest::newRow("whole bus") << "00-FF" << 0 << 255;
        QTest::newRow("one address") << "0a" << 10 << 10;
        // Each part may have one or two hex digits and either case: "5-A" gives 5..10, and a
        // single part such as "0a" gives the same first and last, 10..10.
        QTest::newRow("one digit each") << "5-A" << 5 << 10;
        QTest::newRow("first above last") << "0F-00" << -1 << -1;
        // A part with three digits is refused even when its value (0x0FF) would fit.
        QTest::newRow("three digits") << "000-0FF" << -1 << -1;
        QTest::newRow("not hexadecimal") << "0G-10" << -1 << -1;
        QTest::newRow("empty") << "" << -1 << -1;
        QTest::newRow("three parts") << "00-05-10" << -1 << -1;
    }
    void ranges()
    {
        QFETCH(QString, text);
        QFETCH(int, first);
        QFETCH(int, last);
        const auto range = parseAddressRange(text);
        QCOMPARE(range.has_value(), first >= 0);
        if (range)
            QCOMPARE(*range, std::pair(first, last));
    }

    void terminalEscapes()
    {
        // Ten bytes are passed explicitly: CR, LF, tab, quote and backslash become two-character
        // escapes, 0x06 and 0xE7 become \x followed by two uppercase digits, and printable "L01"
        // stays as it is.
        QCOMPARE(escapedForTerminal(QByteArray("L01\r\n\t\"\\\x06\xE7", 10)), QStringLiteral("L01\\r\\n\\t\\\"\\\\\\x06\\xE7"));
    }

    // P is a COM number of [Ports], a path, or a network line; what cannot be opened is
    // refused with the status a script tests.
    void ports_data()
    {
        QTest::addColumn<QString>("p");
        QTest::addColumn<int>("comNumber");   // 0: refused
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("status");
        QTest::newRow("COM number") << "COM3" << 3 << "/dev/ttyUSB0" << 0;
        QTest::newRow("number alone, lower case") << "com3" << 3 << "/dev/ttyUSB0" << 0;
        QTest::newRow("path of an entry keeps its number") << "/dev/ttyUSB0" << 3 << "/dev/ttyUSB0" << 0;
        // COM1, COM3 and COM4 are taken in the file written below, so a path that has no entry
        // gets COM2, the lowest free number.
        QTest::newRow("other path takes the lowest free number") << "/dev/ttyACM7" << 2 << "/dev/ttyACM7" << 0;
        // A COM number with no [Ports] entry is refused with status 3, the status of a port that
        // cannot be used, and not status 2.
        QTest::newRow("number without an entry") << "COM9" << 0 << "" << 3;
        QTest::newRow("network line takes the lowest free number") << "tcp://bench:4001" << 2 << "tcp://bench:4001" << 0;
        QTest::newRow("entry that is a network line") << "COM4" << 4 << "rfc2217://cabinet:2000" << 0;
        QTest::newRow("network line of an entry keeps its number") << "rfc2217://cabinet:2000" << 4 << "rfc2217://cabinet:2000" << 0;
        // An unknown URL scheme is refused with status 2, like a bad option.
        QTest::newRow("unknown kind of line") << "ftp://bench" << 0 << "" << 2;
    }
    void ports()
    {
        QFETCH(QString, p);
        QFETCH(int, comNumber);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("ports.INI"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The [Ports] section uses CRLF line ends and mixes device paths with a network URL,
        // leaving COM2 free for the rows that expect it.
        file.write("[Ports]\r\nCOM1=/dev/ttyS0\r\nCOM3=/dev/ttyUSB0\r\nCOM4=rfc2217://cabinet:2000\r\n");
        file.close();

        PortRefusal refusal;
        // resolvePort fills `refusal` only when it returns no port; the tests read it only on that
        // path.
        const std::optional<CliPort> port = resolvePort(p, SettingsFile(ini), refusal);
        QCOMPARE(port.has_value(), comNumber > 0);
        if (!port) {
            QTEST(refusal.exitStatus, "status");
            QVERIFY(!refusal.message.isEmpty());
            return;
        }
        QCOMPARE(port->comNumber, comNumber);
        QTEST(port->location, "location");
        // The engines reach this port by its number, and the other entries as the window does.
        QCOMPARE(port->map->devicePath(comNumber), port->location);
        // COM1 is checked as well: assigning a number to this port must leave the other entries of
        // the file resolvable.
        QCOMPARE(port->map->devicePath(1), QStringLiteral("/dev/ttyS0"));
    }
};

QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_clioptions.moc"
