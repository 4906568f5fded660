// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settingsfile.h"
#include "settings/settingskeys.h"
#include "settings/settingslocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace {

// Returns the marker "<unreadable>" rather than an empty array when the file cannot be opened, so
// a comparison against expected bytes fails visibly instead of matching an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// True only when the file opens and every byte is written; a short write counts as a failure, so a
// QVERIFY around it catches a truncated fixture.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Lists every entry, hidden ones included but without "." and "..", so a test can prove that no
// temporary or backup file was left beside the settings file.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// Each private slot is a QTest case run in declaration order, and each slot ending in _data
// supplies the rows that the slot of the same name without the suffix fetches with QFETCH.
class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void typedReads_data();
    void typedReads();
    void emptyValueIsNotDefault();
    void latin1BytesRoundTrip();
    void valuesBeyondLatin1ReadBackExactly_data();
    void valuesBeyondLatin1ReadBackExactly();
    void longValuesReadBackWhole_data();
    void longValuesReadBackWhole();
    void keyTableRoundTrip();
    void keyConstantsAreListed();
    void editsOnlyWhatIsWritten();
    void createsMissingFile();
    void readOnlyFileRefused();
    void missingFolderRefused();
    void unreadablePathNotReplaced();
    void commitReplacesByRename();
    void failedWriteLeavesOldFile();
    void location_data();
    void location();
    void packagedLocation_data();
    void packagedLocation();
};

// Each row gives the key's line under [Tester], whether to read it as a boolean, the default and
// the expected result. For example "K=0x1F" and "K=$1F" both give 31, blanks and quotes around
// "12" are stripped, and an empty or non-numeric value falls back to the default 5.
void TestSettingsFile::typedReads_data()
{
    QTest::addColumn<QByteArray>("line"); // the key's line in [Tester], empty for no line
    QTest::addColumn<bool>("asBool");
    QTest::addColumn<int>("def");
    QTest::addColumn<int>("expected");

    // With no line the key is absent, so the default comes back unchanged.
    QTest::newRow("absent integer") << QByteArray() << false << 34952 << 34952;
    QTest::newRow("0x hex") << QByteArray("K=0x1F") << false << 5 << 31;
    QTest::newRow("$ hex") << QByteArray("K=$1F") << false << 5 << 31;
    QTest::newRow("blanks and quotes") << QByteArray("K = \"12\" ") << false << 5 << 12;
    QTest::newRow("empty integer") << QByteArray("K=") << false << 5 << 5;
    QTest::newRow("text integer") << QByteArray("K=twelve") << false << 5 << 5;
    QTest::newRow("absent boolean") << QByteArray() << true << 1 << 1;
    // For booleans any nonzero number reads as true, 2 and -1 alike, and only 0 reads as false.
    QTest::newRow("0 is false") << QByteArray("K=0") << true << 1 << 0;
    QTest::newRow("2 is true") << QByteArray("K=2") << true << 0 << 1;
    QTest::newRow("-1 is true") << QByteArray("K=-1") << true << 0 << 1;
    // The two "yes" rows differ only in their default and each gets that default back, which shows
    // that "yes" is not parsed as a boolean word.
    QTest::newRow("yes gives default true") << QByteArray("K=yes") << true << 1 << 1;
    QTest::newRow("yes gives default false") << QByteArray("K=yes") << true << 0 << 0;
}

// Defaults and results are ints in every row, so boolean rows turn them into bools with != 0, and
// rows marked asBool go through readBool while the rest go through readInteger.
void TestSettingsFile::typedReads()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, asBool);
    QFETCH(int, def);
    QFETCH(int, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath("iovantor.INI");
    // For an absent key the line is empty, leaving "[Tester]\r\n\r\n": the section exists but
    // holds no key.
    QVERIFY(writeAll(path, "[Tester]\r\n" + line + "\r\n"));
    const SettingsFile file(path);
    if (asBool)
        QCOMPARE(file.readBool("K", def != 0), expected != 0);
    else
        QCOMPARE(file.readInteger("K", def), expected);
}

// A key that is present with an empty value reads as an empty string, not as its default;
// unreadablePathNotReplaced shows that PORT's default is "COM1".
void TestSettingsFile::emptyValueIsNotDefault()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("iovantor.INI");
    QVERIFY(writeAll(path, "[Tester]\r\nPORT=\r\nSTARTIN=\r\n"));
    const SettingsFile file(path);
    QCOMPARE(read(file, key::PORT), QString());
    QCOMPARE(read(file, key::STARTIN), QString());
}

// Builds a value from every byte from 0x21 to 0xFF. Starting at 0x21 leaves out the space, which
// the "blanks and quotes" row shows is trimmed, and the control bytes, among them the CR and LF
// that end a line.
void TestSettingsFile::latin1BytesRoundTrip()
{
    QByteArray value;
    for (int b = 0x21; b <= 0xFF; ++b)
        value.append(char(b));
    const QByteArray bytes = "[Tester]\r\nK=" + value + "\r\n";
    QTemporaryDir dir;
    const QString path = dir.filePath("iovantor.INI");
    QVERIFY(writeAll(path, bytes));

    SettingsFile file(path);
    // Each byte reads back as the Latin-1 character of the same code, and writing that string back
    // must give the very same bytes.
    const QString read = file.readString("K", QString());
    QCOMPARE(read, QString::fromLatin1(value));
    file.writeString("K", read);
    QVERIFY2(file.commit(), qPrintable(file.errorString()));
    // The whole file is compared, so the section header and the CRLF line ends must survive the
    // commit too.
    QCOMPARE(readAll(path), bytes);
}

// Each row pairs a string with the exact bytes expected after "F1TEXT=". The rows beyond Latin-1
// expect UTF-8, while the plain Latin-1 row expects one byte for each character.
void TestSettingsFile::valuesBeyondLatin1ReadBackExactly_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("bytes");   // the value's bytes on its line
    QTest::newRow("beyond Latin-1: UTF-8")
        << QStringLiteral("Motor \u03A9 \u20AC \u2192 \u00B0C") << QByteArray("Motor \xCE\xA9 \xE2\x82\xAC \xE2\x86\x92 \xC2\xB0" "C");
    QTest::newRow("outside the BMP") << QStringLiteral("\U0001F600") << QByteArray("\xF0\x9F\x98\x80");
    QTest::newRow("Latin-1: one byte a character, as always")
        << QStringLiteral("Temp\u00E9rature \u00B0C") << QByteArray("Temp\xE9rature \xB0""C");
    QTest::newRow("Latin-1 whose bytes would read as UTF-8") << QStringLiteral("\u00C3\u00A9") << QByteArray("\xC3\x83\xC2\xA9");
    QTest::newRow("a leading byte-order mark is text") << QStringLiteral("\uFEFFx") << QByteArray("\xEF\xBB\xBFx");
    QTest::newRow("ASCII") << QStringLiteral("L01~013") << QByteArray("L01~013");
}

// Written, committed and read back through a new snapshot, as the next start reads it; the
// other lines keep their bytes.
void TestSettingsFile::valuesBeyondLatin1ReadBackExactly()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath("iovantor.INI");
    // The OLD line holds a raw Latin-1 byte that the test never writes through the store. It must
    // keep that byte after the commit and still read as the same text, so lines in different
    // encodings can sit together in one file.
    QVERIFY(writeAll(path, "[Tester]\r\nOLD=Temp\xE9rature\r\nF1TEXT=x\r\n"));
    SettingsFile file(path);
    file.writeString("F1TEXT", value);
    QVERIFY2(file.commit(), qPrintable(file.errorString()));
    // Only F1TEXT's line may change; OLD and the section header stay byte for byte.
    QCOMPARE(readAll(path), "[Tester]\r\nOLD=Temp\xE9rature\r\nF1TEXT=" + bytes + "\r\n");

    // A fresh SettingsFile reads what is on disk, not what the writer holds in memory.
    const SettingsFile again(path);
    QCOMPARE(again.readString("F1TEXT", QString()), value);
    QCOMPARE(again.readString("OLD", QString()), QStringLiteral("Temp\u00E9rature"));
}

// Rows of 3000 and 100000 characters check that a value of either length is read back whole.
void TestSettingsFile::longValuesReadBackWhole_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("3000") << 3000;
    QTest::newRow("100000") << 100000;
}

void TestSettingsFile::longValuesReadBackWhole()
{
    QFETCH(int, length);
    QString macro;
    // Repeating "0123456789" makes any cut, dropped block or shift change the string, so the
    // comparison catches it.
    for (int i = 0; i < length; ++i)
        macro.append(QChar(u'0' + i % 10));

    QTemporaryDir dir;
    const QString path = dir.filePath("iovantor.INI");
    // The file does not exist yet, so this also covers creating the file with a very long line.
    SettingsFile writing(path);
    writing.writeString(fKeyMacroName(1024), macro);
    QVERIFY2(writing.commit(), qPrintable(writing.errorString()));
    QCOMPARE(SettingsFile(path).readString(fKeyMacroName(1024), QString()), macro);
}

// Every key of the table reads its default from a missing file, and reads back what was
// written after a commit. Values differ from the defaults so a key that reads its default
// instead of the file shows.
void TestSettingsFile::keyTableRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("iovantor.INI");
    // The key table lists every fixed string, integer and boolean key with its name and default.
    const FixedKeys keys = fixedKeys();

    const SettingsFile empty(path);
    for (const StringKey &k : keys.strings)
        QCOMPARE(read(empty, k), k.def ? QString::fromLatin1(k.def) : startInDefault());
    for (const IntKey &k : keys.integers)
        QCOMPARE(read(empty, k), k.def);
    for (const BoolKey &k : keys.booleans)
        QCOMPARE(read(empty, k), k.def);
    // The set-selection names take their defaults from cfgSetSelDefault, which for set n gives
    // "SET n".
    for (int n = 1; n <= key::KeySetCount; ++n)
        QCOMPARE(empty.readString(cfgSetSelName(n), cfgSetSelDefault(n)), QStringLiteral("SET %1").arg(n));

    auto stringValue = [](const StringKey &k) { return QString::fromLatin1(k.name) + QStringLiteral(" value"); };
    // The value -(def + 7) can never equal def, since that would need def = -3.5. For example, a
    // default of 0 is written as -7 and a default of 9600 as -9607.
    auto intValue = [](const IntKey &k) { return -(k.def + 7); };

    SettingsFile writing(path);
    for (const StringKey &k : keys.strings)
        write(writing, k, stringValue(k));
    for (const IntKey &k : keys.integers)
        write(writing, k, intValue(k));
    for (const BoolKey &k : keys.booleans)
        write(writing, k, !k.def);
    // Function-key labels and macros are not in the table, so they are written by number from 1 to
    // FunctionKeyCount.
    for (int n = 1; n <= key::FunctionKeyCount; ++n) {
        writing.writeString(fKeyTextName(n), QStringLiteral("label %1").arg(n));
        writing.writeString(fKeyMacroName(n), QStringLiteral("macro %1").arg(n));
    }
    for (int n = 1; n <= key::KeySetCount; ++n)
        writing.writeString(cfgSetSelName(n), QStringLiteral("set name %1").arg(n));
    // All the keys go out in a single commit, so one rewrite must carry every change.
    QVERIFY2(writing.commit(), qPrintable(writing.errorString()));

    const SettingsFile reading(path);
    for (const StringKey &k : keys.strings)
        QCOMPARE(read(reading, k), stringValue(k));
    for (const IntKey &k : keys.integers)
        QCOMPARE(read(reading, k), intValue(k));
    for (const BoolKey &k : keys.booleans)
        QCOMPARE(read(reading, k), !k.def);
    for (int n = 1; n <= key::FunctionKeyCount; ++n) {
        QCOMPARE(reading.readString(fKeyTextName(n), QString()), QStringLiteral("label %1").arg(n));
        QCOMPARE(reading.readString(fKeyMacroName(n), QString()), QStringLiteral("macro %1").arg(n));
    }
    for (int n = 1; n <= key::KeySetCount; ++n)
        QCOMPARE(reading.readString(cfgSetSelName(n), QString()), QStringLiteral("set name %1").arg(n));
}

// Every key constant of the header is in the list the round trip walks, is named like its
// key in the file, and no two keys share a name (names match without regard to case).
void TestSettingsFile::keyConstantsAreListed()
{
    // The header's path comes from the SETTINGSKEYS_HEADER macro, and the test fails and names
    // that path if the file cannot be opened.
    QFile headerFile(QStringLiteral(SETTINGSKEYS_HEADER));
    QVERIFY2(headerFile.open(QIODevice::ReadOnly), qPrintable(headerFile.fileName()));
    const QString header = QString::fromLatin1(headerFile.readAll());
    // Matches declarations of the form inline constexpr StringKey NAME{"NAME", capturing the
    // constant's name and the key name stored in the file.
    static const QRegularExpression constant(
        QStringLiteral("inline constexpr (?:String|Int|Bool)Key (\\w+)\\{\"([^\"]*)\""));

    QSet<QString> listed;
    const FixedKeys keys = fixedKeys();
    for (const StringKey &k : keys.strings)
        listed.insert(QString::fromLatin1(k.name));
    for (const IntKey &k : keys.integers)
        listed.insert(QString::fromLatin1(k.name));
    for (const BoolKey &k : keys.booleans)
        listed.insert(QString::fromLatin1(k.name));

    QSet<QString> declared;
    QSet<QString> folded;
    for (auto it = constant.globalMatch(header); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A constant must carry the same name as the key it stands for in the file.
        QCOMPARE(m.captured(1), m.captured(2));
        QVERIFY2(listed.contains(m.captured(2)), qPrintable(m.captured(2)));
        // Lowercased names catch two keys that differ only in case, such as "Port" and "PORT",
        // which would match the same line in the file.
        QVERIFY2(!folded.contains(m.captured(2).toLower()), qPrintable(m.captured(2)));
        folded.insert(m.captured(2).toLower());
        declared.insert(m.captured(2));
    }
    // Equal sets in both directions: no table entry lacks a constant, and no constant is left out
    // of the table.
    QCOMPARE(listed, declared);
}

// Writing through the store leaves every line it does not write as it was, in a file
// that also holds the port map, comments, unknown keys and LF line ends.
void TestSettingsFile::editsOnlyWhatIsWritten()
{
    // The input mixes LF and CRLF line ends and has a comment before any section, a blank line, a
    // lowercase key "port" written with blanks around "=", an unknown key, an indented "#" line,
    // and a last line with no line end.
    const QByteArray before("; kept\n[Ports]\r\nCOM3=/dev/ttyUSB0\r\n\r\n[Tester]\r\nport = COM1\r\n"
                            "Unknown=1\r\n  # text\n[Other]\r\nA=1");
    // In the result COM4 is added after the last key of [Ports] and before the blank line, the
    // existing "port" line keeps its lowercase name but loses its blanks, HideDM goes after the
    // last key line of [Tester] and before the comment, and the last line still has no line end.
    const QByteArray after("; kept\n[Ports]\r\nCOM3=/dev/ttyUSB0\r\nCOM4=/dev/ttyUSB1\r\n\r\n[Tester]\r\n"
                           "port=COM4\r\nUnknown=1\r\nHideDM=0\r\n  # text\n[Other]\r\nA=1");
    QTemporaryDir dir;
    const QString path = dir.filePath("iovantor.INI");
    QVERIFY(writeAll(path, before));

    SettingsFile file(path);
    write(file, key::PORT, QStringLiteral("COM4"));
    write(file, key::HideDM, false);
    file.writeStringIn(QStringLiteral("Ports"), QStringLiteral("COM4"), QStringLiteral("/dev/ttyUSB1"));
    QVERIFY2(file.commit(), qPrintable(file.errorString()));
    QCOMPARE(readAll(path), after);
    // The section name "ports" finds [Ports], so section names match whatever their case, and the
    // keys come back in file order.
    QCOMPARE(SettingsFile(path).keysIn(QStringLiteral("ports")), QStringList({"COM3", "COM4"}));
}

// A commit to a missing file creates it with only the [Tester] header and the written key, and
// leaves nothing else in the folder.
void TestSettingsFile::createsMissingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("iovantor.INI");
    SettingsFile file(path);
    write(file, key::BAUD, QStringLiteral("19200"));
    QVERIFY2(file.commit(), qPrintable(file.errorString()));
    QCOMPARE(readAll(path), QByteArray("[Tester]\r\nBAUD=19200\r\n"));
    QCOMPARE(entries(dir.path()), QStringList{"iovantor.INI"});
}

void TestSettingsFile::readOnlyFileRefused()
{
    const QByteArray old("[Tester]\r\nPORT=COM2\r\n");
    QTemporaryDir dir;
    const QString path = dir.filePath("iovantor.INI");
    QVERIFY(writeAll(path, old));
    // Read permission only, so replacing the file must fail and leave the old bytes unchanged.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    SettingsFile file(path);
    write(file, key::PORT, QStringLiteral("COM5"));
    QVERIFY(!file.commit());
    QVERIFY(!file.errorString().isEmpty());
    QCOMPARE(readAll(path), old);
    QCOMPARE(entries(dir.path()), QStringList{"iovantor.INI"});
}

void TestSettingsFile::missingFolderRefused()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("missing");
    // The folder does not exist, and the commit must fail without creating it.
    SettingsFile file(folder + "/iovantor.INI");
    write(file, key::PORT, QStringLiteral("COM5"));
    QVERIFY(!file.commit());
    QVERIFY(!file.errorString().isEmpty());
    QVERIFY(!QFileInfo::exists(folder));
}

// A path that exists but cannot be read gives defaults, and is not replaced by a file
// holding only the keys written since.
void TestSettingsFile::unreadablePathNotReplaced()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("iovantor.INI");
    // A directory stands where the file should be, so the path exists but cannot be read as a
    // file.
    QVERIFY(QDir(dir.path()).mkdir("iovantor.INI"));

    SettingsFile file(path);
    // Reading falls back to the defaults, and the commit must not swap the directory for a file
    // holding only PORT.
    QCOMPARE(read(file, key::PORT), QStringLiteral("COM1"));
    write(file, key::PORT, QStringLiteral("COM5"));
    QVERIFY(!file.commit());
    QVERIFY(QFileInfo(path).isDir());

#ifdef Q_OS_UNIX
    // A named pipe in the file's place is not opened (that would wait for a writer for good).
    const QString pipe = dir.filePath("pipe.INI");
    // 0600 lets only the owner read or write the pipe.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    SettingsFile fromPipe(pipe);
    QCOMPARE(read(fromPipe, key::PORT), QStringLiteral("COM1"));
    write(fromPipe, key::PORT, QStringLiteral("COM5"));
    QVERIFY(!fromPipe.commit());
    // After the failed commit the pipe is still there and has not been replaced by a regular file.
    QVERIFY(!QFileInfo(pipe).isFile());
#endif
}

// A reader that had the file open keeps seeing the old file whole while the path shows the
// new one: the file is replaced, never rewritten where it lies.
void TestSettingsFile::commitReplacesByRename()
{
    // A 50000-byte value, so a reader that saw a partly overwritten file would get different
    // bytes.
    QByteArray old("[Tester]\r\nF1MACRO=");
    old += QByteArray(50000, 'o') + "\r\n";
    QTemporaryDir dir;
    const QString path = dir.filePath("iovantor.INI");
    QVERIFY(writeAll(path, old));

    QFile reader(path);
    // The reader opens the file before the commit and reads it only afterwards.
    QVERIFY(reader.open(QIODevice::ReadOnly));
    SettingsFile file(path);
    file.writeString(fKeyMacroName(1), QString(60000, u'n'));
    QVERIFY2(file.commit(), qPrintable(file.errorString()));

    // The reader still gets every one of the old bytes, which holds only if the old file's data
    // was neither truncated nor overwritten in place.
    QCOMPARE(reader.readAll(), old);
    QCOMPARE(readAll(path), "[Tester]\r\nF1MACRO=" + QByteArray(60000, 'n') + "\r\n");
    // The replacement leaves no temporary file behind in the folder.
    QCOMPARE(entries(dir.path()), QStringList{"iovantor.INI"});
}

// A write that fails part-way (here the file size limit, as a full disk would) leaves the
// old file whole and no temporary file beside it.
void TestSettingsFile::failedWriteLeavesOldFile()
{
#ifdef Q_OS_UNIX
    const QByteArray old("[Tester]\r\nPORT=COM2\r\n");
    QTemporaryDir dir;
    const QString path = dir.filePath("iovantor.INI");
    QVERIFY(writeAll(path, old));

    SettingsFile file(path);
    // At 200000 characters the value is far larger than the 4096-byte limit set below, so the
    // write must fail part-way.
    file.writeString(fKeyMacroName(1), QString(200000, u'x'));

    // The old limit is saved so it can be put back right after the commit.
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    rlimit small = saved;
    // Only the soft limit is lowered and the hard limit is left as it was, so setting the saved
    // value back is allowed.
    small.rlim_cur = 4096;
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process, which is what the signal does by default.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    const bool committed = file.commit();
    // The limit and the handler are restored before any check, because a failing QVERIFY returns
    // at once and would leave them in place for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!committed);
    QVERIFY(!file.errorString().isEmpty());
    QCOMPARE(readAll(path), old);
    QCOMPARE(entries(dir.path()), QStringList{"iovantor.INI"});
#else
    QSKIP("needs a file size limit");
#endif
}

// A writable program folder gets the file beside the program, named after it. Otherwise the file
// goes to a fixed subfolder of XDG_CONFIG_HOME when that is absolute, or of the home folder's
// .config when it is empty or relative.
void TestSettingsFile::location_data()
{
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QString>("programName");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("xdgConfigHome");
    QTest::addColumn<QString>("expected");

    QTest::newRow("beside the program") << "/opt/iov" << "iovantor" << true << "/cfg"
                                        << "/opt/iov/iovantor.INI";
    QTest::newRow("named like the program") << "/home/u/bin" << "iovantor-test" << true << ""
                                            << "/home/u/bin/iovantor-test.INI";
    QTest::newRow("XDG_CONFIG_HOME") << "/usr/bin" << "iovantor" << false << "/cfg"
                                     << "/cfg/keldan/iovantor.INI";
    QTest::newRow("~/.config when unset") << "/usr/bin" << "iovantor" << false << ""
                                          << "/home/u/.config/keldan/iovantor.INI";
    QTest::newRow("relative XDG_CONFIG_HOME ignored") << "/usr/bin" << "iovantor" << false << "cfg"
                                                      << "/home/u/.config/keldan/iovantor.INI";
}

void TestSettingsFile::location()
{
    QFETCH(QString, programDir);
    QFETCH(QString, programName);
    QFETCH(bool, writable);
    QFETCH(QString, xdgConfigHome);
    QFETCH(QString, expected);

    // The home folder is "/home/u" in every row, and the fallback paths are built from it.
    QCOMPARE(chooseSettingsFilePath({programDir, programName, writable, xdgConfigHome, "/home/u"}), expected);
}

// The packaged program lies in a folder its user may well be able to write (root beside
// /usr/bin, or a package unpacked into a home folder); its file still goes to the user's
// configuration folder.
void TestSettingsFile::packagedLocation_data()
{
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("xdgConfigHome");
    QTest::addColumn<QString>("expected");

    QTest::newRow("writable /usr/bin") << "/usr/bin" << true << ""
                                       << "/home/u/.config/keldan/iovantor.INI";
    QTest::newRow("unpacked, XDG_CONFIG_HOME") << "/home/u/pkg/usr/bin" << true << "/cfg"
                                               << "/cfg/keldan/iovantor.INI";
    QTest::newRow("unpacked, relative XDG_CONFIG_HOME") << "/home/u/pkg/usr/bin" << true << "cfg"
                                                        << "/home/u/.config/keldan/iovantor.INI";
    QTest::newRow("not writable") << "/usr/bin" << false << "/cfg" << "/cfg/keldan/iovantor.INI";
}

void TestSettingsFile::packagedLocation()
{
    QFETCH(QString, programDir);
    QFETCH(bool, writable);
    QFETCH(QString, xdgConfigHome);
    QFETCH(QString, expected);

    // The program name is fixed here, so only the folder, its writability and XDG_CONFIG_HOME vary
    // from row to row.
    SettingsLocationInput input{programDir, "iovantor", writable, xdgConfigHome, "/home/u"};
    // With alwaysUserFolder set, even a writable program folder is passed over in favour of the
    // user's configuration folder.
    input.alwaysUserFolder = true;
    QCOMPARE(chooseSettingsFilePath(input), expected);
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
