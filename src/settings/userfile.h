// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

class QFile;

// Opening a file the operator named or the settings file remembers, without ever waiting
// on it. Only a regular file (a link to one included) is opened: a named pipe would hold
// the open until a writer comes, a device or a socket can hold a read for ever, and none of
// them is a document of this program. Such a path is refused as a file that cannot be
// opened. On Unix the open itself is made non-blocking and the kind is checked again on
// the open descriptor, so a file swapped for a pipe between the check and the open is
// refused as well, and nothing here ever waits on the user-interface thread.
namespace UserFile {

// Whether path names a regular file now (links followed); false for a missing path.
bool isRegular(const QString &path);

// Opens the regular file at path for reading into file (which must be closed). False, with
// the reason in error, when it is not a regular file or cannot be opened.
bool openForReading(QFile &file, const QString &path, QString *error = nullptr);

// Whether path is a regular file and, when it can be opened for reading as a read would
// open it, its last-write time in UTC (invalid when it cannot). One look-up and one open, so a
// folder of thousands of files is stamped quickly.
struct Stamp
{
    bool regular = false;
    QDateTime lastModified;
};
Stamp readableLastModified(const QString &path);

// The whole regular file at path; nothing, with the reason in error, when it cannot be
// opened or read.
std::optional<QByteArray> readAll(const QString &path, QString *error = nullptr);

// Creates the file at path, or empties the regular file there, and opens it for writing
// into file. Refuses (false, the file untouched) a path that is there but not a regular
// file, so a log is never written into a pipe or a device.
bool openForWriting(QFile &file, const QString &path, QString *error = nullptr);

} // namespace UserFile
