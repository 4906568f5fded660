// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/folderlist.h"

#include "workspace/drives.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QStyle>

namespace {

// Every item of the folder list keeps its absolute path under this role, and pathOf reads it back.
constexpr int PathRole = Qt::UserRole;

} // namespace

namespace FolderList {

void fillDrives(QComboBox *drives)
{
    drives->clear();
    const QIcon icon = drives->style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (const QString &root : Drives::roots())
        drives->addItem(icon, QDir::toNativeSeparators(root), root);
}

void showFolder(QComboBox *drives, QListWidget *folders, const QString &folder)
{
    const int drive = drives->findData(Drives::driveOf(folder, Drives::roots()));
    // A drive that is not in the selector (-1) leaves the current choice as it was.
    if (drive >= 0)
        drives->setCurrentIndex(drive);

    folders->clear();
    const QIcon open = folders->style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = folders->style()->standardIcon(QStyle::SP_DirClosedIcon);
    QStringList chain;
    // cdUp fails at the top, so chain runs from the root down: "/home/u/fw" gives "/", "/home",
    // "/home/u", "/home/u/fw".
    for (QDir dir(folder);;) {
        chain.prepend(dir.absolutePath());
        if (!dir.cdUp())
            break;
    }
    int depth = 0;
    QListWidgetItem *current = nullptr;
    for (const QString &path : std::as_const(chain)) {
        // The root is shown whole in native form, and each deeper level by its name only, indented
        // two spaces per level.
        const QString name = depth == 0 ? QDir::toNativeSeparators(path) : QFileInfo(path).fileName();
        current = new QListWidgetItem(open, QString(depth * 2, QLatin1Char(' ')) + name, folders);
        current->setData(PathRole, path);
        ++depth;
    }
    // Subfolders are sorted by name ignoring case and indented one level past the folder itself,
    // whose depth the loop above left in depth.
    const QStringList subfolders =
        QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : subfolders) {
        auto *item = new QListWidgetItem(closed, QString(depth * 2, QLatin1Char(' ')) + name, folders);
        item->setData(PathRole, QDir(folder).filePath(name));
    }
    // current is the last chain item, the folder itself; the chain always holds at least one path,
    // so it is set.
    folders->setCurrentItem(current);
}

QString pathOf(const QListWidgetItem *item)
{
    // A null item gives an empty path.
    return item ? item->data(PathRole).toString() : QString();
}

} // namespace FolderList
