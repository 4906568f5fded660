// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/keyfilelocation.h"

#include "workspace/drives.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

namespace {

const QChar Slash = QLatin1Char('/');

bool isDriveLetter(const QString &drive)
{
    // Only one letter followed by a colon matches, as "c:" or "Z:"; "c:/" or "cd:" does not.
    static const QRegularExpression letter(QStringLiteral("^[A-Za-z]:$"));
    return letter.match(drive).hasMatch();
}

QString withoutTrailingSlash(QString path)
{
    // Every trailing slash goes, so the root "/" becomes the empty drive.
    while (path.endsWith(Slash))
        path.chop(1);
    return path;
}

// "keys\\sub" becomes "/keys/sub/"; an empty folder becomes "/".
QString asFolder(QString folder)
{
    folder.replace(QLatin1Char('\\'), Slash);
    if (!folder.startsWith(Slash))
        folder.prepend(Slash);
    if (!folder.endsWith(Slash))
        folder.append(Slash);
    return folder;
}

QString localDrive(const QString &drive, const QString &home)
{
    return withoutTrailingSlash(isDriveLetter(drive) ? home : drive);
}

} // namespace

KeyFileLocation KeyFileLocation::fromPath(const QString &path, const QStringList &drives)
{
    const QFileInfo info(QDir::cleanPath(path));
    const QString folder = QDir::cleanPath(info.absolutePath());
    KeyFileLocation location;
    for (const QString &candidate : drives) {
        const QString drive = withoutTrailingSlash(QDir::cleanPath(candidate));
        // The drive must be the whole folder or end at a separator, so "/media/a" does not hold
        // "/media/ab".
        const bool holds = folder == drive || folder.startsWith(drive + Slash);
        // Only a strictly longer drive replaces the one found, so the root, kept as empty, loses
        // to any other drive that holds the folder.
        if (holds && drive.size() > location.drive.size())
            location.drive = drive;
    }
    // With drives "/" and "/home/u", the path "/home/u/keys/f.txt" gives drive "/home/u", folder
    // "/keys/" and name "f.txt".
    location.folder = asFolder(folder.mid(location.drive.size()));
    location.name = info.fileName();
    return location;
}

QString KeyFileLocation::folderPath(const QString &home) const
{
    return QDir::cleanPath(localDrive(drive, home) + asFolder(folder));
}

QString KeyFileLocation::path(const QString &home) const
{
    return QDir::cleanPath(folderPath(home) + Slash + name);
}

QStringList keyFileDrives()
{
    return Drives::roots();
}

QString shownKeyFile(const QString &path)
{
    // A 49-character path shows whole; a 50-character one shows as "..." followed by all 50
    // characters.
    return path.size() > 49 ? QStringLiteral("...") + path.right(50) : path;
}
