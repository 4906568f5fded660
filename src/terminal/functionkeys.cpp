// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/functionkeys.h"

#include "settings/settingsfile.h"
#include "settings/settingskeys.h"

// Labels and data start as empty strings for every key, and no key starts out marked changed.
FunctionKeyTable::FunctionKeyTable()
    : m_changed(Keys, false)
{
    // Index n - 1 must be valid for each key 1..1024 before any file is read, because setLabel,
    // setData and readKeys assign through operator[].
    m_labels.reserve(Keys);
    m_data.reserve(Keys);
    for (int n = 1; n <= Keys; ++n) {
        m_labels.append(QString());
        m_data.append(QString());
    }
    // Each set starts with its default name; readSetNames later falls back to the same default for
    // a name the file lacks.
    for (int set = 1; set <= Sets; ++set)
        m_setNames.append(cfgSetSelDefault(set));
}

QString FunctionKeyTable::shownText(const QString &text)
{
    if (text.size() <= ShownLength)
        return text;
    // With ShownLength 1024, a 2000-character text whose 1024th character is a high surrogate is
    // cut to 1023 characters, so the ellipsis makes 1024 in all.
    qsizetype length = ShownLength;
    // Never half of a surrogate pair.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.first(length) + QChar(0x2026);
}

QString FunctionKeyTable::editableText(const QString &text)
{
    // A text above EditLength comes back as shownText, at most ShownLength characters plus the
    // ellipsis.
    return text.size() <= EditLength ? text : shownText(text);
}

void FunctionKeyTable::setLabel(int n, const QString &text)
{
    m_labels[n - 1] = text;
    // The key is marked even when the text equals the old one, so writeChangedKeys writes it.
    m_changed[size_t(n - 1)] = true;
}

void FunctionKeyTable::setData(int n, const QString &text)
{
    m_data[n - 1] = text;
    m_changed[size_t(n - 1)] = true;
}

void FunctionKeyTable::setKey(int n, const QString &label, const QString &data)
{
    setLabel(n, label);
    setData(n, data);
}

void FunctionKeyTable::clearChanged()
{
    // Until a key is set again, writeChangedKeys writes nothing.
    std::fill(m_changed.begin(), m_changed.end(), false);
}

void FunctionKeyTable::readKeys(const SettingsFile &file)
{
    // Every key is replaced, by an empty string when the file lacks it; the changed marks are left
    // as they were.
    for (int n = 1; n <= Keys; ++n) {
        m_labels[n - 1] = file.readString(fKeyTextName(n), QString());
        m_data[n - 1] = file.readString(fKeyMacroName(n), QString());
    }
}

void FunctionKeyTable::readSetNames(const SettingsFile &file)
{
    for (int set = 1; set <= Sets; ++set)
        m_setNames[set - 1] = file.readString(cfgSetSelName(set), cfgSetSelDefault(set));
}

void FunctionKeyTable::writeChangedKeys(SettingsFile &file) const
{
    for (int n = 1; n <= Keys; ++n) {
        // Skipping unmarked keys leaves their entries in the file untouched.
        if (!m_changed[size_t(n - 1)])
            continue;
        file.writeString(fKeyTextName(n), m_labels[n - 1]);
        file.writeString(fKeyMacroName(n), m_data[n - 1]);
    }
}

void FunctionKeyTable::writeSetNames(SettingsFile &file) const
{
    for (int set = 1; set <= Sets; ++set)
        file.writeString(cfgSetSelName(set), m_setNames[set - 1]);
}
