// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/filereplace.h"

#include "workspace/operatorprompt.h"
#include "settings/userfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace FileReplace {

QString backupPath(const QString &path)
{
    const QFileInfo info(path);
    // completeBaseName drops only the last extension, so "seq.v2.txt" gives "seq.v2.BAK". A file
    // already called "seq.BAK" would map to itself, so it gets "seq.BAK.BAK" instead.
    QString name = info.completeBaseName() + QStringLiteral(".BAK");
    if (name == info.fileName())
        name = info.fileName() + QStringLiteral(".BAK");
    return info.dir().filePath(name);
}

QString overwriteQuestion(const QString &path)
{
    return QStringLiteral("Are you sure you want to overwrite the file? \n(") + path + QStringLiteral(")");
}

bool confirmOverwrite(OperatorPrompt &prompt, const QString &path)
{
    // A missing file asks nothing. The question offers no Cancel, and any answer other than Yes,
    // including closing the box, refuses.
    return !QFileInfo::exists(path)
        || prompt.ask(QString::fromLatin1(OverwriteTitle), overwriteQuestion(path), false)
               == OperatorPrompt::Answer::Yes;
}

Result keepBackup(const QString &path)
{
    Result result;
    // With nothing to keep, this succeeds with an empty error.
    if (!QFileInfo::exists(path)) {
        result.ok = true;
        return result;
    }
    const QString backup = backupPath(path);
    // Only a regular file is copied: reading a pipe or a device put under the chosen name
    // would wait for ever, and neither is replaced by a save.
    QString why;
    const std::optional<QByteArray> old = UserFile::readAll(path, &why);
    if (!old) {
        result.error = QStringLiteral("%1 could not be read to keep a backup of it: %2").arg(path, why);
        return result;
    }
    QSaveFile copy(backup);
    // QSaveFile writes to a temporary file and renames it only on commit, so a failed open, write
    // or commit leaves an earlier backup as it was.
    if (!copy.open(QIODevice::WriteOnly) || copy.write(*old) < 0 || !copy.commit()) {
        result.error = QStringLiteral("The backup %1 could not be written: %2").arg(backup, copy.errorString());
        return result;
    }
    result.ok = true;
    return result;
}

Result writeWithBackup(const QString &path, const QByteArray &content)
{
    Result result = keepBackup(path);
    if (!result.ok)
        return result;
    // keepBackup left ok true. It is cleared here so that a failure of the main write reports
    // false with its own message.
    result.ok = false;
    QSaveFile file(path);
    // The same commit rule keeps the old file whole when this write fails. The backup written
    // above stays in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) < 0 || !file.commit()) {
        result.error = QStringLiteral("%1 could not be written: %2").arg(path, file.errorString());
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace FileReplace
