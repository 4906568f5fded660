// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settingskeys.h"

#include "settings/settingsfile.h"

#include <QCoreApplication>
#include <QDir>

// Builds a function key's label name from its number, e.g. n = 5 gives "F5TEXT"; the macro and
// key-set name functions below follow the same pattern.
QString fKeyTextName(int n)
{
    return QStringLiteral("F%1TEXT").arg(n);
}

QString fKeyMacroName(int n)
{
    return QStringLiteral("F%1MACRO").arg(n);
}

QString cfgSetSelName(int n)
{
    return QStringLiteral("CFGSETSEL%1").arg(n);
}

// The text a key-set name falls back to, e.g. n = 3 gives "SET 3".
QString cfgSetSelDefault(int n)
{
    return QStringLiteral("SET %1").arg(n);
}

// On Windows the separators become backslashes, so the value reads like the paths stored beside
// it.
QString startInDefault()
{
    // applicationDirPath() is already free of a trailing separator, a root aside.
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

// Only a key with a null def, which is STARTIN, falls through to the directory computed at run
// time; every other default is its Latin-1 literal.
QString defaultValue(const StringKey &k)
{
    return k.def ? QString::fromLatin1(k.def) : startInDefault();
}

// A fixed default goes straight to readString, which falls back to it when the key is absent.
QString read(const SettingsFile &file, const StringKey &k)
{
    const QString name = QString::fromLatin1(k.name);
    // The computed default is only worked out when the key is absent; an empty value is
    // a value.
    if (!k.def)
        return file.contains(name) ? file.readString(name, QString()) : startInDefault();
    return file.readString(name, QString::fromLatin1(k.def));
}

int read(const SettingsFile &file, const IntKey &k)
{
    return file.readInteger(QString::fromLatin1(k.name), k.def);
}

bool read(const SettingsFile &file, const BoolKey &k)
{
    return file.readBool(QString::fromLatin1(k.name), k.def);
}

void write(SettingsFile &file, const StringKey &k, const QString &value)
{
    file.writeString(QString::fromLatin1(k.name), value);
}

void write(SettingsFile &file, const IntKey &k, int value)
{
    file.writeInteger(QString::fromLatin1(k.name), value);
}

void write(SettingsFile &file, const BoolKey &k, bool value)
{
    file.writeBool(QString::fromLatin1(k.name), value);
}

namespace {

// Each fixed-name key is listed once, in the table of its type; a key left out here is missing
// from fixedKeys(). The F<n>TEXT, F<n>MACRO and CFGSETSEL<n> families are not listed, since their
// names are built from numbers.
constexpr StringKey Strings[] = {
    key::PORT,      key::BAUD,        key::COMSPEC,   key::FLOWCTL,    key::PROGPORT,
    key::STARTIN,   key::FirstAddr,   key::LastAddr,  key::TEMP,       key::TermFont,
    key::KEYSDRIVE, key::KEYSDIR,     key::KEYSFILE,  key::LOGSDRIVE,  key::LOGSDIR,
    key::SeqFont,   key::NETime,      key::CommentChar, key::EscapeChar, key::PrintON,
    key::PrintOFF,  key::SFUNCTSTART, key::SFUNCTEND, key::SeqFilePath, key::LastFile,
    key::StartProg,
};

// CRLF sits with the integers because any value other than 1 leaves its box unchecked.
constexpr IntKey Integers[] = {
    key::BAUDX,   key::BAUDAX,  key::A,       key::B,         key::C,
    key::TermSize, key::TermColor, key::TxColor, key::RxColor, key::CRLF,
    key::KeySetSel, key::SeqSize, key::SeqColor,
};

constexpr BoolKey Booleans[] = {
    key::FLOWEN,     key::POWERCTL,  key::DTRACTIVE,  key::RTSACTIVE, key::FontBold,
    key::LocalEchoCheck, key::SFUNCTENAB, key::BitNumbering, key::LoadLastSeqFile,
    key::AutoStart,  key::NagScreen, key::HideDM,     key::HideAM,    key::HideRC,
    key::HideTE,     key::HideSE,    key::HidePrg,
};

} // namespace

// The spans view static constexpr arrays, so they stay valid for the whole run of the program.
FixedKeys fixedKeys()
{
    return {Strings, Integers, Booleans};
}
