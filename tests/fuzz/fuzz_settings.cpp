// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file as the console reads and writes it: the input is the file. Every key
// of the key table (the function-key families in a sample) is read through SettingsFile
// and the profile-file rules, every value goes through the integer reader, and keys are
// written back: a written value must read back as written, and lines no write touched keep
// their bytes.

#include "fuzzline.h"

#include "settings/profilefile.h"
#include "settings/settingsfile.h"
#include "settings/settingskeys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v';
}

// A value the profile rules give back unchanged: not blank at either end, not wrapped in
// one pair of matching quotes, and on one line.
bool readsBackAsWritten(const QByteArray &value)
{
    if (value.contains('\r') || value.contains('\n'))
        return false;
    if (!value.isEmpty() && (isBlank(value.front()) || isBlank(value.back())))
        return false;
    return !(value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front());
}

QList<QByteArray> tableKeys()
{
    QList<QByteArray> names;
    const FixedKeys keys = fixedKeys();
    for (const StringKey &k : keys.strings)
        names << k.name;
    for (const IntKey &k : keys.integers)
        names << k.name;
    for (const BoolKey &k : keys.booleans)
        names << k.name;
    for (int n = 1; n <= key::FunctionKeyCount; n += 97) {
        names << fKeyTextName(n).toLatin1() << fKeyMacroName(n).toLatin1();
    }
    for (int n = 1; n <= key::KeySetCount; n += 5)
        names << cfgSetSelName(n).toLatin1();
    return names;
}

void readThroughSettingsFile(const QByteArray &content)
{
    // In memory where the system has it: a disk under load makes each write cost milliseconds.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/fuzz_settings-XXXXXX")
                                                                       : QDir::tempPath() + QStringLiteral("/fuzz_settings-XXXXXX"));
    static const QString path = dir.filePath(QStringLiteral("fuzz.INI"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(content);
    file.close();

    const SettingsFile settings(path);
    const FixedKeys keys = fixedKeys();
    for (const StringKey &k : keys.strings) {
        if (k.def)   // STARTIN's default asks the application for its folder
            (void)read(settings, k);
    }
    for (const IntKey &k : keys.integers)
        (void)read(settings, k);
    for (const BoolKey &k : keys.booleans)
        (void)read(settings, k);
    for (int n = 1; n <= key::FunctionKeyCount; n += 31) {
        (void)settings.readString(fKeyTextName(n), QString());
        (void)settings.readString(fKeyMacroName(n), QString());
    }
    for (const QString &port : settings.keysIn(QStringLiteral("Ports")))
        (void)settings.readStringIn(QStringLiteral("Ports"), port, QString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content = fuzz::bytes(data, size);
    ProfileFile file(content);
    FUZZ_CHECK(file.content() == content);

    static const QList<QByteArray> names = tableKeys();
    QList<QByteArray> values;
    for (const QByteArray &name : names) {
        const std::optional<QByteArray> value = file.value(SettingsFile::Section, name);
        values << value.value_or(QByteArray());
        if (value)
            (void)profile::parseInteger(*value);
    }
    for (const QByteArray &section : {QByteArray("Ports"), QByteArray("Tester")}) {
        for (const QByteArray &key : file.keys(section))
            FUZZ_CHECK(file.value(section, key).has_value());
    }

    // Each key takes the value the next one had; what reads back as written must.
    QList<std::optional<QByteArray>> written;
    for (qsizetype i = 0; i < names.size(); ++i) {
        QByteArray value = values.at((i + 1) % values.size());
        if (!readsBackAsWritten(value))
            value = QByteArray::number(i);
        file.setValue(SettingsFile::Section, names.at(i), value);
        written << value;
    }
    const QByteArray rewritten = file.content();
    const ProfileFile again(rewritten);
    for (qsizetype i = 0; i < names.size(); ++i)
        FUZZ_CHECK(again.value(SettingsFile::Section, names.at(i)) == written.at(i));
    FUZZ_CHECK(ProfileFile(rewritten).content() == rewritten);

    readThroughSettingsFile(content);
    return 0;
}
