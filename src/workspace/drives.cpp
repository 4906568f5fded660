// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/drives.h"

#include <QDir>
#include <QStorageInfo>

namespace Drives {

// The root and the home folder always come first, so the list is never empty; a mount point equal
// to either of them is not added a second time.
QStringList roots()
{
    QStringList found{QDir::rootPath(), QDir::homePath()};
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        // Only volumes backed by a "/dev/" device count, which leaves out virtual file systems,
        // along with invalid or unready volumes.
        if (!volume.isValid() || !volume.isReady() || !volume.device().startsWith("/dev/"))
            continue;
        if (!found.contains(volume.rootPath()))
            found.append(volume.rootPath());
    }
    return found;
}

QString driveOf(const QString &folder, const QStringList &roots)
{
    QString best = QDir::rootPath();
    for (const QString &root : roots) {
        // The slash keeps "/media/usb" from claiming "/media/usb2". For example, folder
        // "/media/usb/fw" with roots "/", "/home/u" and "/media/usb" picks "/media/usb".
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if ((folder == root || folder.startsWith(prefix)) && root.size() > best.size())
            best = root;
    }
    return best;
}

} // namespace Drives
