// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/firmwarefolder.h"

#include "settings/userfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <vector>

namespace FirmwareFolder {

QStringList hexFileNames(const QString &folder)
{
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.hex")});
    // System lists what the platform marks so besides regular files (on Unix also pipes,
    // sockets and devices, which are no firmware and could hold a read): only regular files
    // are kept.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Readable | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    QStringList names;
    names.reserve(entries.size());
    for (const QFileInfo &entry : entries) {
        if (entry.isFile())
            names.append(entry.fileName());
    }
    return names;
}

QList<Row> stampedRows(const QString &folder, const QStringList &names)
{
    QList<Row> rows;
    rows.reserve(names.size());
    const QDir dir(folder);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        // Stamped only when it can be opened, as the loader will need it to be. A name that
        // is no longer a regular file (a pipe put in its place) is left out: opening it
        // could wait for ever, and it is no firmware.
        const UserFile::Stamp stamp = UserFile::readableLastModified(path);
        if (stamp.regular)
            rows.append({name, stamp.lastModified});
    }
    return rows;
}

QList<Row> newestFirst(const QList<Row> &rows)
{
    // Each stamp is turned into seconds once (a conversion reads the time zone), then one
    // stable sort: newest first, equal seconds in their given order, undated rows last.
    struct Keyed
    {
        qint64 seconds;
        bool dated;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QDateTime &stamp = rows.at(i).stamp;
        const bool dated = stamp.isValid();
        keyed.push_back({dated ? stamp.toSecsSinceEpoch() : 0, dated, i});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.dated != b.dated)
            return a.dated;
        return a.seconds > b.seconds;
    });
    QList<Row> sorted;
    sorted.reserve(rows.size());
    for (const Keyed &k : keyed)
        sorted.append(rows.at(k.index));
    return sorted;
}

QString stampText(const QDateTime &stamp)
{
    if (!stamp.isValid())
        return {};
    return QLocale::c().toString(stamp.toLocalTime(), QStringLiteral("MM/dd/yyyy hh:mm AP"));
}

} // namespace FirmwareFolder
