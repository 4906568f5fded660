// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The firmware files of a folder as the file grid lists them: newest first, each with the
// time it was last written.
namespace FirmwareFolder {

struct Row
{
    QString name;
    QDateTime stamp;   // in UTC; invalid when the file could not be opened to read it
};

// The regular files matching "*.hex" (in any case) in folder, in the folder listing's order
// (by name); pipes, sockets and devices of that name are not listed.
QStringList hexFileNames(const QString &folder);
// The names with their stamps; a file that cannot be opened for reading gets no stamp, and a
// name that is not a regular file (any more) is left out.
QList<Row> stampedRows(const QString &folder, const QStringList &names);
// Newest first, to the second; files of equal age keep their order (a stable sort), and
// files without a stamp go after every dated one.
QList<Row> newestFirst(const QList<Row> &rows);
// "09/23/2006 10:15 PM": month, day, year, the hour on the 12-hour clock, minutes, AM or PM,
// in local time.
QString stampText(const QDateTime &stamp);

} // namespace FirmwareFolder
