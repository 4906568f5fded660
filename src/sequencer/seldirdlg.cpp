// SPDX-License-Identifier: GPL-3.0-or-later
#include "sequencer/seldirdlg.h"

#include "workspace/folderlist.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QVBoxLayout>

TSelDirDlg::TSelDirDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SelDirDlg"));
    setWindowTitle(QStringLiteral("Select Directory"));
    // The dialog is modeless, so the caller hears of the choice through folderChosen rather than
    // from exec's return value.
    setModal(false);
    resize(360, 380);

    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DirectoryListBox1 = new QListWidget(this);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DriveComboBox1);
    layout->addWidget(DirectoryListBox1, 1);
    layout->addLayout(buttons);

    // The drives are filled before the first setDirectory, which hands the combo to
    // FolderList::showFolder.
    fillDrives();
    // activated is emitted only on a user's choice, not when the program sets the combo. Opening a
    // folder therefore does not come back here.
    connect(DriveComboBox1, &QComboBox::activated, this, &TSelDirDlg::driveChanged);
    connect(DirectoryListBox1, &QListWidget::itemDoubleClicked, this, &TSelDirDlg::openItem);
    connect(OKBtn, &QPushButton::clicked, this, &TSelDirDlg::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    setDirectory(QDir::homePath());
}

void TSelDirDlg::fillDrives()
{
    FolderList::fillDrives(DriveComboBox1);
}

void TSelDirDlg::showAt(const QString &folder)
{
    // An empty path, a path that does not exist or a file all fall back to the home folder.
    setDirectory(!folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath());
    show();
    raise();
    activateWindow();
}

void TSelDirDlg::setDirectory(const QString &folder)
{
    // Stored absolute and cleaned. A relative path resolves against the working folder, and "."
    // and ".." parts are removed.
    m_directory = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    FolderList::showFolder(DriveComboBox1, DirectoryListBox1, m_directory);
}

QString TSelDirDlg::selectedFolder() const
{
    const QListWidgetItem *item = DirectoryListBox1->currentItem();
    // With nothing highlighted, the answer is the folder the list is opened at.
    return item ? FolderList::pathOf(item) : m_directory;
}

void TSelDirDlg::driveChanged()
{
    // The chosen drive entry's data is read as a path, and the list opens there.
    setDirectory(DriveComboBox1->currentData().toString());
}

void TSelDirDlg::openItem(QListWidgetItem *item)
{
    if (item)
        setDirectory(FolderList::pathOf(item));
}

void TSelDirDlg::accept()
{
    // The choice is read before hiding. QDialog::accept is not called, so the dialog only hides,
    // records Accepted, then announces the folder.
    const QString folder = selectedFolder();
    hide();
    setResult(QDialog::Accepted);
    Q_EMIT folderChosen(folder);
}
