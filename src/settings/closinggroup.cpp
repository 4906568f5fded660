// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/closinggroup.h"

#include "settings/settingsfile.h"

#include <QtGlobal>

namespace {

// This list is both the set of keys setWriter accepts and the order write() uses; the map's own
// alphabetical order plays no part.
constexpr const char *GroupOrder[] = {
    key::A.name,           key::B.name,           key::C.name,
    key::PrintON.name,     key::PrintOFF.name,    key::EscapeChar.name,     key::CommentChar.name,
    key::LoadLastSeqFile.name, key::AutoStart.name, key::SeqFilePath.name,
    key::BAUDX.name,       key::BAUDAX.name,      key::CRLF.name,
    key::SFUNCTSTART.name, key::SFUNCTEND.name,   key::SFUNCTENAB.name,
    key::STARTIN.name,     key::NagScreen.name,   key::LocalEchoCheck.name, key::KeySetSel.name,
};

bool inGroup(const char *name)
{
    // Names are compared by content, so a key name reached through any pointer matches.
    for (const char *member : GroupOrder) {
        if (qstrcmp(member, name) == 0)
            return true;
    }
    return false;
}

} // namespace

void ClosingGroup::setWriter(const char *name, std::function<void(SettingsFile &)> write)
{
    // Only keys of the group: anything else is written by its control when it changes.
    Q_ASSERT_X(inGroup(name), "ClosingGroup", name);
    // Where the assertion is compiled out, a key outside the group is dropped; setting a key again
    // replaces its earlier writer.
    if (inGroup(name))
        m_writers[QString::fromLatin1(name)] = std::move(write);
}

void ClosingGroup::set(const StringKey &k, const QString &value)
{
    // The key is captured by reference and must still exist when write() runs; the value is copied
    // into the writer.
    setWriter(k.name, [&k, value](SettingsFile &file) { ::write(file, k, value); });
}

void ClosingGroup::set(const IntKey &k, int value)
{
    setWriter(k.name, [&k, value](SettingsFile &file) { ::write(file, k, value); });
}

void ClosingGroup::set(const BoolKey &k, bool value)
{
    setWriter(k.name, [&k, value](SettingsFile &file) { ::write(file, k, value); });
}

void ClosingGroup::setFunctionKeys(std::function<void(SettingsFile &)> write)
{
    m_functionKeys = std::move(write);
}

void ClosingGroup::write(SettingsFile &file) const
{
    for (const char *name : GroupOrder) {
        const auto writer = m_writers.find(QString::fromLatin1(name));
        // A key of the list that no one set is skipped, so write() leaves that key in the file as
        // it was.
        if (writer != m_writers.end())
            writer->second(file);
    }
    if (m_functionKeys)
        m_functionKeys(file);
}
