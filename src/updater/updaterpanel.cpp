// SPDX-License-Identifier: GPL-3.0-or-later
// The Flash Updater's panel: the rate groups and the port, the searches and the board list,
// the drive, folder and file lists with the file grid, the status memo and the progress
// panel, and the controls the updater keeps hidden.

#include "updater/updaterworkspace.h"

#include "serial/threadhandoff.h"
#include "workspace/folderlist.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStorageInfo>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {


QPushButton *button(const QString &caption, const QString &name, QWidget *parent, const QRect &where)
{
    auto *push = new QPushButton(caption, parent);
    push->setObjectName(name);
    push->setGeometry(where);
    return push;
}

QLabel *label(const QString &text, QWidget *parent, const QRect &where)
{
    auto *caption = new QLabel(text, parent);
    caption->setGeometry(where);
    return caption;
}

// Fills the box with all 256 board addresses as upper-case two-digit hexadecimal, 00 to FF, so an
// item's index equals the address it shows. selectScanItems relies on this when it turns a hex
// text straight into an index: "1A" is item 26.
QComboBox *addressChooser(const QString &name, QWidget *parent, const QRect &where)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setGeometry(where);
    for (int address = 0; address <= 0xFF; ++address)
        box->addItem(QStringLiteral("%1").arg(address, 2, 16, QLatin1Char('0')).toUpper());
    return box;
}

} // namespace

// The sub-builders create every control that connectUpdater and showRates touch later in the
// constructor (the status memo, the progress bar, the board list and the rate buttons), so this
// has to run before either of them.
void UpdaterWorkspace::buildPanel()
{
    QFrame *root = frame();
    QLabel *title = label(QStringLiteral("Flash Programming Utility"), root, QRect(8, 4, 880, 28));
    title->setObjectName(QStringLiteral("Label113"));
    title->setAlignment(Qt::AlignCenter);
    QFont big = title->font();
    big.setPointSize(14);
    big.setBold(true);
    title->setFont(big);

    buildRateGroups();
    buildSearchControls();
    buildFileControls();
    buildStatusControls();
    buildHiddenControls();
}

void UpdaterWorkspace::buildRateGroups()
{
    QFrame *root = frame();
    auto *discovery = new QGroupBox(QStringLiteral("Discovery Baudrate "), root);
    discovery->setObjectName(QStringLiteral("GroupBox30"));
    discovery->setGeometry(8, 36, 280, 104);
    // A button's position in this list is its BAUDAX index, 0 to 7, the range readRates accepts.
    // The buttons form two columns of four: i / 4 picks the column and i % 4 the row, so i = 5
    // ("38400") sits at x 148, y 40.
    const QStringList discoveryRates{"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    for (int i = 0; i < int(discoveryRates.size()); ++i) {
        auto *radio = new QRadioButton(discoveryRates.at(i), discovery);
        radio->setObjectName(QStringLiteral("BAUDAX0%1").arg(i));
        radio->setGeometry(12 + (i / 4) * 136, 20 + (i % 4) * 20, 120, 20);
        // Every rate button of both groups goes to the same slot. BaudClick reads both groups
        // whole, so it does not matter which button was clicked.
        connect(radio, &QRadioButton::clicked, this, &UpdaterWorkspace::BaudClick);
        m_discoveryRates.append(radio);
    }

    auto *programming = new QGroupBox(QStringLiteral("Programming Baudrate "), root);
    programming->setObjectName(QStringLiteral("GroupBox31"));
    programming->setGeometry(8, 144, 280, 64);
    // The position is the BAUDX index, 0 to 3, matching readRates' range, laid out two by two.
    const QStringList programmingRates{"9600", "19200", "38400", "115200"};
    for (int i = 0; i < int(programmingRates.size()); ++i) {
        auto *radio = new QRadioButton(programmingRates.at(i), programming);
        radio->setObjectName(QStringLiteral("BAUDX%1").arg(i));
        radio->setGeometry(12 + (i / 2) * 136, 20 + (i % 2) * 20, 120, 20);
        // Only 115200 is offered; the others stay for settings files that name them.
        radio->setEnabled(i == 3);
        connect(radio, &QRadioButton::clicked, this, &UpdaterWorkspace::BaudClick);
        m_programmingRates.append(radio);
    }

    auto *port = new QGroupBox(QStringLiteral(" Programming Comm Port"), root);
    port->setObjectName(QStringLiteral("GroupBox32"));
    port->setGeometry(8, 212, 280, 50);
    // The port is shown in a label, not an editable field. portFieldChanged writes its text and
    // portText reads it back.
    m_commsList = label(QStringLiteral("COM1"), port, QRect(12, 20, 256, 22));
    m_commsList->setObjectName(QStringLiteral("CommsList"));
}

void UpdaterWorkspace::buildSearchControls()
{
    QFrame *root = frame();
    QPushButton *all = button(QStringLiteral("Search All"), QStringLiteral("SearchBoards"), root, QRect(8, 270, 136, 30));
    QPushButton *stop = button(QStringLiteral("Stop Search"), QStringLiteral("Button35"), root, QRect(152, 270, 136, 30));
    QPushButton *range =
        button(QStringLiteral("Search Range"), QStringLiteral("PgmrSearchRange"), root, QRect(8, 306, 104, 30));
    label(QStringLiteral("Start "), root, QRect(118, 306, 34, 30));
    m_scanFirst = addressChooser(QStringLiteral("SCANFIRST"), root, QRect(152, 308, 54, 26));
    label(QStringLiteral("End"), root, QRect(212, 306, 26, 30));
    m_scanLast = addressChooser(QStringLiteral("SCANLAST"), root, QRect(236, 308, 52, 26));
    // m_captioned maps the updater's control identifiers to buttons so that captionChanged can
    // relabel them. The stop button is not entered, so the updater has no way to change its
    // caption.
    m_captioned.insert(FlashUpdater::Control::SearchBoards, all);
    m_captioned.insert(FlashUpdater::Control::PgmrSearchRange, range);
    connect(all, &QPushButton::clicked, m_updater, &FlashUpdater::SearchBoardsClick);
    connect(stop, &QPushButton::clicked, m_updater, &FlashUpdater::Button35Click);
    connect(range, &QPushButton::clicked, m_updater, &FlashUpdater::PgmrSearchRangeClick);
    // activated fires only on a choice by the user, not on setCurrentIndex. So when
    // selectScanItems sets the boxes from the scan range, nothing is written back into that range.
    connect(m_scanFirst, &QComboBox::activated, this, &UpdaterWorkspace::SCANFIRSTChange);
    connect(m_scanLast, &QComboBox::activated, this, &UpdaterWorkspace::SCANLASTChange);

    m_boards = new QListWidget(root);
    m_boards->setObjectName(QStringLiteral("ListBox1"));
    m_boards->setGeometry(8, 344, 280, 215);
    m_boards->setFont(QFont(QStringLiteral("Courier New"), 9));
    // The slot reads the selected items rather than the clicked item, through selectedBoardEntry.
    connect(m_boards, &QListWidget::itemClicked, this, &UpdaterWorkspace::ListBox1Click);
}

void UpdaterWorkspace::buildFileControls()
{
    QFrame *root = frame();
    m_drives = new QComboBox(root);
    m_drives->setObjectName(QStringLiteral("DriveComboBox1"));
    m_drives->setGeometry(298, 36, 210, 26);
    fillDrives();
    // Each drive item carries its path as item data. Choosing a drive jumps to that path through
    // setFolder, which validates it.
    connect(m_drives, &QComboBox::activated, this, [this] { setFolder(m_drives->currentData().toString()); });

    label(QStringLiteral("Directory"), root, QRect(298, 64, 210, 20));
    m_folders = new QListWidget(root);
    m_folders->setObjectName(QStringLiteral("DirectoryListBox1"));
    m_folders->setGeometry(298, 84, 210, 252);
    connect(m_folders, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { setFolder(FolderList::pathOf(item)); });

    // The field starts with the pattern "*.hex" and is reset to it after each listing. A chosen
    // grid row replaces it with the file name, and chosenFile joins whatever text it holds to the
    // listed folder.
    m_filename = new QLineEdit(QStringLiteral("*.hex"), root);
    m_filename->setObjectName(QStringLiteral("Filename"));
    m_filename->setGeometry(298, 342, 210, 24);

    QPushButton *program = button(QStringLiteral("Program"), QStringLiteral("Button16"), root, QRect(298, 372, 102, 34));
    QPushButton *refresh = button(QStringLiteral("REFRESH"), QStringLiteral("Button34"), root, QRect(406, 372, 102, 34));
    connect(program, &QPushButton::clicked, this, &UpdaterWorkspace::Button16Click);
    connect(refresh, &QPushButton::clicked, this, &UpdaterWorkspace::Button34Click);

    // The grid starts with one empty row. fillGridSlice keeps such a row below the filled ones.
    m_grid = new QTableWidget(1, 2, root);
    m_grid->setObjectName(QStringLiteral("PrgFileList"));
    m_grid->setGeometry(516, 36, 372, 300);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Date Modified")});
    m_grid->setColumnWidth(0, 240);
    m_grid->setColumnWidth(1, 129);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A row chosen by mouse or keyboard is taken once; a click on the row already chosen
    // takes the file again, as it may have changed on the disk.
    connect(m_grid, &QTableWidget::itemSelectionChanged, this, [this] {
        const QList<QTableWidgetSelectionRange> ranges = m_grid->selectedRanges();
        // The selection is empty when it has been cleared. FileListBox1Change clears it under a
        // signal blocker, so that clearing does not even arrive here.
        if (ranges.isEmpty())
            return;
        // The flag lets the cellClicked that follows the same mouse click skip a second load. A
        // click on a new row emits the selection change first (the file is taken, the flag is set)
        // and then cellClicked (the flag is cleared, nothing more happens). A click on the row
        // already chosen changes no selection, so the flag is false and cellClicked takes the file
        // again.
        m_rowJustChosen = true;
        PrgFileListClick(ranges.constFirst().topRow());
    });
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int) {
        // std::exchange reads the flag and clears it in one step, so each flag serves one click
        // only.
        if (!std::exchange(m_rowJustChosen, false))
            PrgFileListClick(row);
    });

    // The names the folder holds; the grid over it is what the operator sees.
    m_files = new QListWidget(root);
    // The hidden list shares the grid's rectangle. listingLanded fills it with the names, and the
    // grid is what shows.
    m_files->setObjectName(QStringLiteral("FileListBox1"));
    m_files->setGeometry(516, 36, 372, 300);
    m_files->hide();

    // A single-shot timer with a zero interval runs fillGridSlice on the next turn of the event
    // loop, after the events already waiting. So input is handled between slices.
    m_gridFill = new QTimer(this);
    m_gridFill->setSingleShot(true);
    m_gridFill->setInterval(0);
    connect(m_gridFill, &QTimer::timeout, this, &UpdaterWorkspace::fillGridSlice);
}

void UpdaterWorkspace::buildStatusControls()
{
    QFrame *root = frame();
    auto *bar = new QFrame(root);
    bar->setObjectName(QStringLiteral("PBAR"));
    bar->setGeometry(516, 342, 372, 64);
    bar->setFrameShape(QFrame::StyledPanel);
    m_progressPanel = bar;
    label(QStringLiteral("Progress"), m_progressPanel, QRect(10, 4, 200, 20));
    m_percent = label(QStringLiteral("Ready"), m_progressPanel, QRect(262, 4, 100, 20));
    m_percent->setObjectName(QStringLiteral("Label117"));
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_progress = new QProgressBar(m_progressPanel);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setGeometry(10, 28, 352, 26);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    // The progress panel stays hidden until the updater emits progressPanelShown. progressRange
    // later replaces the 0 to 100 range set here.
    m_progressPanel->hide();

    m_status = new QPlainTextEdit(root);
    m_status->setObjectName(QStringLiteral("ProgStatus"));
    m_status->setGeometry(298, 414, 590, 145);
    m_status->setReadOnly(true);
    m_status->setFont(QFont(QStringLiteral("Courier New"), 9));
}

// The updater still relabels and triggers some of these controls, so they are built and connected
// like the visible ones and then hidden by the loop at the end.
void UpdaterWorkspace::buildHiddenControls()
{
    QFrame *root = frame();
    m_rxData = new QPlainTextEdit(root);
    m_rxData->setObjectName(QStringLiteral("RxData"));
    m_rxData->setReadOnly(true);
    m_rxData->hide();

    QPushButton *openClose = button(QStringLiteral("&Open"), QStringLiteral("OpenClose"), root, QRect(0, 0, 80, 26));
    m_captioned.insert(FlashUpdater::Control::OpenClose, openClose);
    connect(openClose, &QPushButton::clicked, m_updater, &FlashUpdater::OpenCloseClick);
    QPushButton *test =
        button(QStringLiteral("Test Connection"), QStringLiteral("TestLoaderCon"), root, QRect(0, 0, 120, 26));
    m_captioned.insert(FlashUpdater::Control::TestLoaderCon, test);
    connect(test, &QPushButton::clicked, m_updater, &FlashUpdater::TestLoaderConClick);
    // Kept as the form has it: the download sends the lines itself.
    QPushButton *sendHex = button(QStringLiteral("Send Hex Data"), QStringLiteral("Button33"), root, QRect(0, 0, 120, 26));

    m_xCommsList = new QComboBox(root);
    m_xCommsList->setObjectName(QStringLiteral("xCommsList"));
    // The box is editable so that readAfterLoaded can put in a saved port text that the enumerated
    // list does not contain.
    m_xCommsList->setEditable(true);
    QPushButton *rescan =
        button(QStringLiteral("RESCAN COM PORTS"), QStringLiteral("Button36"), root, QRect(0, 0, 140, 26));
    // The click only emits the workspace's rescanRequested signal; the enumeration is not done
    // here.
    connect(rescan, &QPushButton::clicked, this, &UpdaterWorkspace::rescanRequested);

    for (QWidget *hidden : std::initializer_list<QWidget *>{openClose, test, sendHex, m_xCommsList, rescan})
        hidden->hide();
}

void UpdaterWorkspace::fillDrives()
{
    FolderList::fillDrives(m_drives);
}

// A path that is not an existing directory falls back to the file system root. The cleaned
// absolute path with forward slashes goes to m_folder, while startIn keeps native separators for
// the settings file; readSettings converts it back. The folder list is then refreshed and a new
// listing is started.
void UpdaterWorkspace::setFolder(const QString &folder)
{
    const QFileInfo info(folder);
    m_folder = QDir::cleanPath(info.isDir() ? info.absoluteFilePath() : QDir::rootPath());
    m_settings.startIn = QDir::toNativeSeparators(m_folder);
    fillFolderList();
    readFileList();
}

void UpdaterWorkspace::fillFolderList()
{
    FolderList::showFolder(m_drives, m_folders, m_folder);
}

void UpdaterWorkspace::readFileList()
{
    // Each read supersedes the one before: only the newest listing lands.
    if (!m_listings) {
        // The mailbox is made once and shared with every pool job by shared_ptr. A job may
        // therefore finish after the workspace is gone, and the destructor closes the mailbox for
        // that case.
        m_listings = std::make_shared<FirmwareFolder::ListingMailbox>(
            this, [this](FirmwareFolder::Listing listing) { listingLanded(std::move(listing)); });
    }
    // The job number handed to the job lets the mailbox tell this run from later ones. The flag is
    // set before the job starts so that listingPending reports true at once.
    const quint64 job = m_listings->supersede();
    m_listingRuns = true;
    // The folder is captured by value, so a later setFolder does not change what this job lists.
    startOnPool([box = m_listings, job, folder = m_folder] { FirmwareFolder::runListing(box, job, folder); });
}

void UpdaterWorkspace::listingLanded(FirmwareFolder::Listing listing)
{
    // The landed listing replaces the last one whole: its names feed the hidden list, and its rows
    // and folder feed the grid and the file paths.
    m_listingRuns = false;
    m_listed = std::move(listing);
    m_fileNames = m_listed.names;
    // FileListBox1 is a view of the names.
    m_files->clear();
    m_files->addItems(m_fileNames);
    m_filename->setText(QStringLiteral("*.hex"));
    FileListBox1Change();
}

bool UpdaterWorkspace::listingPending() const
{
    // Pending lasts until the grid holds every row. For example, with 10 000 listed rows of which
    // 640 are filled, this is true even though the job has ended.
    return m_listingRuns || m_filledRows < int(m_listed.rows.size());
}

void UpdaterWorkspace::FileListBox1Change()
{
    {
        // The blocker keeps clearing the contents and the selection from emitting
        // itemSelectionChanged, which would otherwise choose a file. setCurrentCell(-1, -1) drops
        // the current cell, and one row leaves only the empty trailing row.
        const QSignalBlocker quiet(m_grid);
        m_grid->clearContents();
        m_grid->clearSelection();
        m_grid->setCurrentCell(-1, -1);
        m_grid->setRowCount(1);
    }
    m_filledRows = 0;
    // The timer is stopped so that a fill left over from the previous listing cannot continue into
    // the new one. The first slice is then filled right away.
    m_gridFill->stop();
    fillGridSlice();
}

void UpdaterWorkspace::fillGridSlice()
{
    // An item a cell: ten thousand rows at once would hold the window for half a second, so
    // the rows go in by slices, one slice a turn of the event loop. The grid always ends
    // with its one empty row, and a row is clickable as soon as it shows.
    constexpr int ChunkRows = 64;
    // The time is checked only between chunks of 64 rows, so a slice can overrun by up to one
    // chunk. If a chunk takes 4 ms, the checks come at 4, 8 and 12 ms, none of which has passed 15
    // ms, so a fourth chunk runs: 256 rows before the timer takes over.
    constexpr qint64 SliceMs = 15;
    QElapsedTimer spent;
    spent.start();
    const int total = int(m_listed.rows.size());
    // The blocker keeps row insertion from reaching the file-choice handlers as selection signals.
    const QSignalBlocker quiet(m_grid);
    while (m_filledRows < total && !spent.hasExpired(SliceMs)) {
        const int end = std::min(total, m_filledRows + ChunkRows);
        // One row more than the filled count keeps the empty row at the end.
        m_grid->setRowCount(end + 1);
        for (int row = m_filledRows; row < end; ++row) {
            const FirmwareFolder::GridRow &listed = m_listed.rows.at(row);
            m_grid->setItem(row, 0, new QTableWidgetItem(listed.name));
            m_grid->setItem(row, 1, new QTableWidgetItem(listed.date));
        }
        m_filledRows = end;
    }
    if (m_filledRows < total)
        m_gridFill->start();
}

// REFRESH re-reads the drives, the folder tree and the file listing for the same folder. Unlike
// setFolder, it does not check m_folder again.
void UpdaterWorkspace::Button34Click()
{
    fillDrives();
    fillFolderList();
    readFileList();
}
