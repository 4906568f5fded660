// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settingsfile.h"

#include "settings/userfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace {

// The text of bytes that hold something beyond ASCII and are valid UTF-8 as a whole: a
// value written as UTF-8. Latin-1 text of an operator almost never reads so ("°C" is B0 43,
// not UTF-8); encodeValue() writes the rare Latin-1 text that would as UTF-8 too, so every
// value reads back exactly.
std::optional<QString> utf8Text(QByteArrayView bytes)
{
    const bool wide = std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<uchar>(c) >= 0x80; });
    if (!wide)
        return std::nullopt;
    // A byte-order mark at the start of a value is a character of it, not a mark to drop.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString SettingsFile::decodeValue(const QByteArray &bytes)
{
    return utf8Text(bytes).value_or(QString::fromLatin1(bytes));
}

QByteArray SettingsFile::encodeValue(const QString &value)
{
    bool latin1 = true;
    for (const QChar c : value) {
        if (c.unicode() > 0xFF) {
            latin1 = false;
            break;
        }
    }
    if (latin1) {
        QByteArray bytes = value.toLatin1();
        if (!utf8Text(bytes))
            return bytes;
    }
    return value.toUtf8();
}

SettingsFile::SettingsFile(QString path, QString section)
    : m_path(std::move(path))
    , m_section(std::move(section))
{
    if (!QFileInfo::exists(m_path))
        return;
    // A pipe or a device in the file's place is a file that could not be read: it reads as
    // defaults and is never replaced.
    const std::optional<QByteArray> bytes = UserFile::readAll(m_path, &m_readError);
    if (!bytes)
        return;
    m_readError.clear();
    m_file = ProfileFile(*bytes);
}

bool SettingsFile::contains(const QString &key) const
{
    return m_file.value(m_section.toLatin1(), key.toLatin1()).has_value();
}

QString SettingsFile::readString(const QString &key, const QString &def) const
{
    return readStringIn(m_section, key, def);
}

int SettingsFile::readInteger(const QString &key, int def) const
{
    const std::optional<QByteArray> text = m_file.value(m_section.toLatin1(), key.toLatin1());
    if (!text)
        return def;
    return profile::parseInteger(*text).value_or(def);
}

bool SettingsFile::readBool(const QString &key, bool def) const
{
    return readInteger(key, def ? 1 : 0) != 0;
}

void SettingsFile::writeString(const QString &key, const QString &value)
{
    writeStringIn(m_section, key, value);
}

void SettingsFile::writeInteger(const QString &key, int value)
{
    writeStringIn(m_section, key, QString::number(value));
}

void SettingsFile::writeBool(const QString &key, bool value)
{
    writeInteger(key, value ? 1 : 0);
}

QString SettingsFile::readStringIn(const QString &section, const QString &key, const QString &def) const
{
    const std::optional<QByteArray> text = m_file.value(section.toLatin1(), key.toLatin1());
    return text ? decodeValue(*text) : def;
}

void SettingsFile::writeStringIn(const QString &section, const QString &key, const QString &value)
{
    m_file.setValue(section.toLatin1(), key.toLatin1(), encodeValue(value));
    m_dirty = true;
}

QStringList SettingsFile::keysIn(const QString &section) const
{
    QStringList names;
    const QList<QByteArray> keys = m_file.keys(section.toLatin1());
    names.reserve(keys.size());
    for (const QByteArray &key : keys)
        names.append(QString::fromLatin1(key));
    return names;
}

bool SettingsFile::commit()
{
    m_error.clear();
    if (!m_dirty)
        return true;

    auto fail = [this](const QString &why) {
        m_error = QStringLiteral("%1: %2").arg(m_path, why);
        return false;
    };

    if (!m_readError.isEmpty())
        return fail(QStringLiteral("the file could not be read, so it is not replaced (%1)").arg(m_readError));

    const QFileInfo existing(m_path);
    if (existing.exists()) {
        if (existing.isDir())
            return fail(QStringLiteral("is a folder"));
        // Replacing goes through the folder, which would succeed on a file that is itself
        // read-only, and the superuser may write any file; the owner's write bit is what
        // marks a file read-only, so it is asked for explicitly.
        const QFile::Permissions mode = existing.permissions();
        if (!(mode & QFileDevice::WriteOwner) || !existing.isWritable())
            return fail(QStringLiteral("the file is read-only"));
    }

    QSaveFile out(m_path);
    // Writing in place when a temporary file cannot be made beside the target could leave
    // half a file; failing keeps the old one.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    const QByteArray bytes = m_file.content();
    if (out.write(bytes) != bytes.size()) {
        const QString why = out.errorString();
        out.cancelWriting();
        return fail(why);
    }
    if (!out.commit())
        return fail(out.errorString());
    m_dirty = false;
    return true;
}
