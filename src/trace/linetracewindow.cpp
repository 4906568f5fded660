// SPDX-License-Identifier: GPL-3.0-or-later
#include "trace/linetracewindow.h"

#include "trace/traceexport.h"
#include "trace/tracemodel.h"
#include "trace/tracestore.h"
#include "trace/tracetext.h"
#include "workspace/filereplace.h"
#include "workspace/operatorprompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString SaveTitle = QStringLiteral("Save Line Trace");

} // namespace

// Store and prompt are held by reference and used by the slots, so both must outlive the window.
// Qt::Window makes it a top-level window even when it has a parent.
LineTraceWindow::LineTraceWindow(TraceStore &store, OperatorPrompt &prompt, QWidget *parent)
    : QWidget(parent, Qt::Window), m_store(store), m_prompt(prompt)
{
    setObjectName(QStringLiteral("LineTrace"));
    setWindowTitle(QStringLiteral("Line Trace"));
    resize(900, 520);

    // The model follows the store's signals itself. The window only sets the model's pause,
    // filter, time mode and reference row.
    m_model = new TraceModel(store, this);

    m_pause = new QPushButton(QStringLiteral("Pause"), this);
    m_pause->setObjectName(QStringLiteral("TracePause"));
    // The button is checkable, so its checked state is the paused state that TracePauseClick reads
    // after each click.
    m_pause->setCheckable(true);
    m_pause->setToolTip(QStringLiteral("Stop following the tail; recording goes on"));
    connect(m_pause, &QPushButton::clicked, this, [this] { TracePauseClick(); });

    auto *clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("TraceClear"));
    connect(clear, &QPushButton::clicked, this, &LineTraceWindow::TraceClearClick);

    auto *exportButton = new QPushButton(QStringLiteral("Export…"), this);
    exportButton->setObjectName(QStringLiteral("TraceExport"));
    exportButton->setToolTip(QStringLiteral("Save the selected rows, or all, as .txt, .csv or .pcapng"));
    connect(exportButton, &QPushButton::clicked, this, &LineTraceWindow::TraceExportClick);

    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("TracePort"));
    // Each item's data is the port number passed to the model's filter. This first item carries
    // TraceModel::AllPorts, and showCounts appends one item per store port after it.
    m_port->addItem(QStringLiteral("All ports"), TraceModel::AllPorts);
    m_port->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_direction = new QComboBox(this);
    m_direction->setObjectName(QStringLiteral("TraceDirection"));
    // applyFilter casts the item index straight to TraceModel::Direction, so these items must stay
    // in the order Both, Sent, Received.
    m_direction->addItems({QStringLiteral("Both directions"), QStringLiteral("Sent"), QStringLiteral("Received")});
    m_time = new QComboBox(this);
    m_time->setObjectName(QStringLiteral("TraceTime"));
    // The lambda below casts the index to TraceModel::TimeMode, so this order must match Absolute,
    // SincePrevious, SinceChosen.
    m_time->addItems({QStringLiteral("Clock time"), QStringLiteral("Since previous row"), QStringLiteral("Since chosen row")});
    m_time->setToolTip(QStringLiteral("Double-click a row to choose it"));
    // activated fires only on the operator's choice, not on setCurrentIndex. Setting these boxes
    // from code therefore does not rebuild the model.
    connect(m_port, &QComboBox::activated, this, &LineTraceWindow::applyFilter);
    connect(m_direction, &QComboBox::activated, this, &LineTraceWindow::applyFilter);
    connect(m_time, &QComboBox::activated, this, [this](int mode) {
        m_model->setTimeMode(static_cast<TraceModel::TimeMode>(mode));
        // Choosing since-chosen makes the current row the reference, if there is one. Otherwise
        // the reference already set stays, and while that row is not in the store the model falls
        // back to clock time.
        if (mode == int(TraceModel::TimeMode::SinceChosen) && m_view->currentIndex().isValid())
            m_model->setReferenceRow(m_view->currentIndex().row());
    });

    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("TraceFind"));
    m_find->setPlaceholderText(QStringLiteral("Find text or bytes"));
    m_find->setClearButtonEnabled(true);
    // Wide enough for about 18 digits of the window's font.
    m_find->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 18);
    m_findHex = new QCheckBox(QStringLiteral("hex"), this);
    m_findHex->setObjectName(QStringLiteral("TraceFindHex"));
    m_findHex->setToolTip(QStringLiteral("Find a byte sequence written in hexadecimal: 06 0D"));
    auto *findNext = new QPushButton(QStringLiteral("Find"), this);
    findNext->setObjectName(QStringLiteral("TraceFindNext"));
    connect(findNext, &QPushButton::clicked, this, [this] { TraceFindClick(); });
    connect(m_find, &QLineEdit::returnPressed, this, [this] { TraceFindClick(); });

    m_gap = new QDoubleSpinBox(this);
    m_gap->setObjectName(QStringLiteral("TraceGap"));
    m_gap->setRange(0.5, 1000);
    m_gap->setDecimals(1);
    m_gap->setSingleStep(0.5);
    // The box starts at the cutter's setting, and each change is written straight back to the
    // cutter, which uses it from its next packet decision on.
    m_gap->setValue(store.cutter().gapCharacters());
    m_gap->setSuffix(QStringLiteral(" chars"));
    m_gap->setToolTip(QStringLiteral("An idle gap this long, in character times at the line's rate, ends a packet"));
    connect(m_gap, &QDoubleSpinBox::valueChanged, this, [this](double chars) { m_store.cutter().setGapCharacters(chars); });

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("TraceView"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setWordWrap(false);
    m_view->setShowGrid(false);
    m_view->setAlternatingRowColors(false);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Fixed row heights: the view never measures a million rows.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_view->verticalHeader()->hide();
    QHeaderView *columns = m_view->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(true);
    columns->setHighlightSections(false);
    // Column widths are counted in widths of the digit 0, so they scale with the font.
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    m_view->setColumnWidth(TraceModel::TimeColumn, digit * 14);
    m_view->setColumnWidth(TraceModel::PortColumn, digit * 7);
    m_view->setColumnWidth(TraceModel::DirColumn, digit * 10);
    m_view->setColumnWidth(TraceModel::HexColumn, digit * 26);
    m_view->setColumnWidth(TraceModel::TextColumn, digit * 16);
    // A double-click makes that row the reference and switches to since-chosen time.
    // setCurrentIndex does not emit activated, so the model's time mode is set here as well.
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        m_model->setReferenceRow(index.row());
        m_time->setCurrentIndex(int(TraceModel::TimeMode::SinceChosen));
        m_model->setTimeMode(TraceModel::TimeMode::SinceChosen);
    });
    // Each batch of rows the model inserts scrolls the view to the end, unless paused. While
    // paused the model inserts no appended rows, so this stays quiet then.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &LineTraceWindow::followTail);

    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("TraceCounts"));
    // Its text changes with every pull; its size must not make the window lay out again.
    m_counts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The counts follow the store, not the model, so the kept, dropped and memory figures keep
    // moving while the view is paused.
    connect(&m_store, &TraceStore::rowsAppended, this, &LineTraceWindow::showCounts);
    connect(&m_store, &TraceStore::rowsDropped, this, &LineTraceWindow::showCounts);
    connect(&m_store, &TraceStore::cleared, this, &LineTraceWindow::showCounts);

    auto *tools = new QHBoxLayout;
    tools->addWidget(m_pause);
    tools->addWidget(clear);
    tools->addWidget(exportButton);
    tools->addSpacing(12);
    tools->addWidget(m_port);
    tools->addWidget(m_direction);
    tools->addWidget(m_time);
    tools->addSpacing(12);
    tools->addWidget(m_find, 1);
    tools->addWidget(m_findHex);
    tools->addWidget(findNext);
    tools->addSpacing(12);
    tools->addWidget(new QLabel(QStringLiteral("Gap"), this));
    tools->addWidget(m_gap);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->addLayout(tools);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_counts);
    // Lists the ports the store already knows and sets the first counts.
    showCounts();
}

// Runs after the button has toggled, so isChecked is already the new state. TraceFindClick also
// calls it after setChecked, because setChecked does not emit clicked.
void LineTraceWindow::TracePauseClick()
{
    const bool paused = m_pause->isChecked();
    m_pause->setText(paused ? QStringLiteral("Follow") : QStringLiteral("Pause"));
    m_pause->setToolTip(paused ? QStringLiteral("Show the new rows and follow the tail")
                               : QStringLiteral("Stop following the tail; recording goes on"));
    // Unpausing makes the model take every row appended while paused, as one insert.
    m_model->setPaused(paused);
    if (!paused)
        m_view->scrollToBottom();
    showCounts();
}

void LineTraceWindow::TraceClearClick()
{
    // The model resets and the counts refresh through the store's cleared signal.
    m_store.clear();
}

void LineTraceWindow::applyFilter()
{
    // The chosen item's data: AllPorts or a port number.
    const int port = m_port->currentData().toInt();
    const auto direction = static_cast<TraceModel::Direction>(m_direction->currentIndex());
    m_model->setFilter(port, direction);
    // After the rebuild, a view that is following the tail returns to the newest row.
    if (!m_model->paused())
        m_view->scrollToBottom();
    showCounts();
}

void LineTraceWindow::followTail()
{
    if (!m_model->paused())
        m_view->scrollToBottom();
}

void LineTraceWindow::showCounts()
{
    // New ports join the filter's list as they appear.
    for (; m_portsListed < m_store.ports().size(); ++m_portsListed) {
        // m_portsListed counts the ports already in the combo, so each call adds only ports the
        // store gained since the last call. Each item's data is the port's index, the same number
        // a row's port field holds.
        const TraceStore::Port &port = m_store.ports()[m_portsListed];
        // For example, port COM3 with location rack 2 shows as "COM3 (rack 2)"; with no location
        // it shows only its name.
        const QString label = port.location.isEmpty() ? port.name : port.name + QStringLiteral(" (") + port.location + QLatin1Char(')');
        m_port->addItem(label, int(m_portsListed));
    }
    // Kept is endSeq minus firstSeq, the rows still in the store. Memory shows one decimal place,
    // and capacity shows whole MB by integer division. For example, 3,670,016 bytes used of
    // 67,108,864 reads "3.5 of 64 MB".
    QString text = QStringLiteral("%1 rows shown, %2 kept, %3 dropped · %4 of %5 MB")
                       .arg(m_model->rowCount())
                       .arg(m_store.endSeq() - m_store.firstSeq())
                       .arg(m_store.dropped())
                       .arg(double(m_store.memoryUsed()) / (1024.0 * 1024.0), 0, 'f', 1)
                       .arg(m_store.capacity() / (1024 * 1024));
    if (m_model->paused())
        text += QStringLiteral(" · paused, recording goes on");
    m_counts->setText(text);
}

bool LineTraceWindow::TraceFindClick()
{
    // The needle is the raw bytes sought: the parsed hex pairs, or the text's Latin-1 bytes.
    // Characters outside Latin-1 become '?' and so cannot match as typed.
    QByteArray needle;
    if (m_findHex->isChecked()) {
        // A malformed hex string stops here with a message, and no search runs.
        if (!TraceText::parseHex(m_find->text(), needle)) {
            m_prompt.showMessage(QStringLiteral("Line Trace"), QStringLiteral("Write the bytes as pairs of hexadecimal digits: 06 0D"));
            return false;
        }
    } else {
        needle = m_find->text().toLatin1();
    }
    // The search starts after the current row. With no current row it starts from -1, so the first
    // row is tried first and the search still wraps over every shown row.
    const int from = m_view->currentIndex().isValid() ? m_view->currentIndex().row() : -1;
    const int row = m_model->find(needle, from);
    if (row < 0) {
        // The message goes in the counts line, where the next showCounts call replaces it.
        m_counts->setText(QStringLiteral("Not found: %1").arg(m_find->text()));
        return false;
    }
    // Pausing keeps the found row in place instead of letting new rows scroll it away.
    if (!m_model->paused()) {
        m_pause->setChecked(true);
        TracePauseClick();
    }
    const QModelIndex index = m_model->index(row, TraceModel::HexColumn);
    m_view->setCurrentIndex(index);
    // Selects the whole row and clears any earlier selection, so a following export takes just
    // this row.
    m_view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(index, QAbstractItemView::PositionAtCenter);
    return true;
}

void LineTraceWindow::TraceExportClick()
{
    OperatorPrompt::FileChoice choice;
    choice.title = SaveTitle;
    // Uses the last folder saved to, or else the home folder.
    choice.folder = m_exportFolder.isEmpty() ? QDir::homePath() : m_exportFolder;
    choice.fileName = QStringLiteral("trace.pcapng");
    choice.filter = QStringLiteral("Line traces (*.pcapng *.csv *.txt);;Wireshark capture (*.pcapng);;CSV (*.csv);;Text (*.txt)");
    const QString path = m_prompt.chooseSaveFile(choice);
    // Cancelling the chooser gives an empty path, and declining to overwrite also ends here, with
    // nothing written.
    if (path.isEmpty() || !FileReplace::confirmOverwrite(m_prompt, path))
        return;

    std::vector<quint64> seqs;
    const QModelIndexList selected = m_view->selectionModel()->selectedRows();
    // Selected rows are exported in store order, whatever order they were selected in. With no
    // selection, every row the filter shows is exported.
    if (selected.size() > 0) {
        for (const QModelIndex &index : selected)
            seqs.push_back(m_model->seqAt(index.row()));
        std::sort(seqs.begin(), seqs.end());
    } else {
        seqs = m_model->shownSeqs();
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file as it was. The && chain stops at the first failure, and
    // errorString reports it.
    QSaveFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly)
        && TraceExport::write(m_store, seqs, TraceExport::formatForPath(path), file) && file.commit();
    if (!ok)
        m_prompt.showMessage(SaveTitle, QStringLiteral("The trace could not be saved to %1: %2").arg(path, file.errorString()));
    // The folder is remembered even when the save failed.
    m_exportFolder = QFileInfo(path).absolutePath();
}
