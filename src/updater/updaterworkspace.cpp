// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/updaterworkspace.h"

#include "settings/closinggroup.h"
#include "settings/settingskeys.h"
#include "workspace/console.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

namespace {

// Parses the trimmed text as hexadecimal and gives 0 when that fails: " 1a " gives 26, while "G1"
// and an empty text give 0.
int hexValue(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 16);
    return ok ? value : 0;
}

// Checks the button of index in a group, or none when there is no index.
void checkOnly(const QList<QRadioButton *> &group, std::optional<int> index)
{
    // An auto-exclusive radio button cannot be unchecked directly, so exclusivity is turned off
    // around setChecked. With it off, an empty index leaves every button of the group unchecked.
    for (int i = 0; i < int(group.size()); ++i) {
        QRadioButton *radio = group.at(i);
        radio->setAutoExclusive(false);
        radio->setChecked(index && *index == i);
        radio->setAutoExclusive(true);
    }
}

std::optional<int> checkedIndex(const QList<QRadioButton *> &group)
{
    // The first checked button's position is returned; the result is empty when no button is
    // checked.
    for (int i = 0; i < int(group.size()); ++i) {
        if (group.at(i)->isChecked())
            return i;
    }
    return std::nullopt;
}

} // namespace

UpdaterWorkspace::UpdaterWorkspace(Console &console, ProgrammingLinkFactory makeLink, QObject *parent)
    : PanelWorkspace(QStringLiteral("Flash Updater"), QStringLiteral("FlashUpdater"), console, parent),
      m_updater(new FlashUpdater(std::move(makeLink), console.prompt(), this))
{
    // The updater calls these accessors whenever it needs the values. With no scan range accessor
    // set, the range is 0x00 to 0x0F, and text that does not parse counts as 0.
    m_updater->selectedBoardEntry = [this] { return selectedBoardEntry(); };
    m_updater->scanFirst = [this] { return m_scanRange.firstText ? hexValue(m_scanRange.firstText()) : 0x00; };
    m_updater->scanLast = [this] { return m_scanRange.lastText ? hexValue(m_scanRange.lastText()) : 0x0F; };

    buildPanel();
    connectUpdater();
    showRates();

    // It counts the updater's waits down, whichever workspace is shown. A tick with no wait
    // under way does nothing, so the timer runs only from a wait's start until no wait is
    // left: an idle console is not woken 50 times a second.
    m_flashTimer = new QTimer(this);
    m_flashTimer->setObjectName(QStringLiteral("FlashPrgTimer"));
    m_flashTimer->setInterval(std::chrono::milliseconds(20));
    connect(m_flashTimer, &QTimer::timeout, m_updater, [this] {
        // The timer is stopped only after this tick has been handled, so a wait that ends within
        // the tick is still counted down once.
        m_updater->FlashPrgTimerTimer();
        if (!m_updater->waiting())
            m_flashTimer->stop();
    });
    connect(m_updater, &FlashUpdater::waitStarted, this, [this] {
        // An active timer is left running so that its phase is kept. tickPhaseRestarted restarts
        // it on purpose.
        if (!m_flashTimer->isActive())
            m_flashTimer->start();
    });
}

UpdaterWorkspace::~UpdaterWorkspace()
{
    // A listing still running is dropped, not waited for.
    if (m_listings)
        m_listings->close();
}

void UpdaterWorkspace::connectUpdater()
{
    FlashUpdater *u = m_updater;
    connect(u, &FlashUpdater::progStatusCleared, m_status, &QPlainTextEdit::clear);
    connect(u, &FlashUpdater::progStatusAdded, m_status, &QPlainTextEdit::appendPlainText);
    connect(u, &FlashUpdater::connectedText, this, [this](const QString &text) {
        console().setConnectedText(text);
        // The tooltip is set only when the loss note is not empty; an empty note leaves the
        // earlier tooltip in place.
        if (!m_updater->lossNote().isEmpty())
            console().setConnectedToolTip(m_updater->lossNote());
    });
    connect(u, &FlashUpdater::captionChanged, this, [this](FlashUpdater::Control control, const QString &caption) {
        if (QPushButton *push = m_captioned.value(control)) {
            // repaint paints the new caption at once instead of waiting for the event loop.
            push->setText(caption);
            push->repaint();
        }
    });
    // The maximum is kept at 1 or more because a 0 to 0 range makes QProgressBar show a busy
    // indicator.
    connect(u, &FlashUpdater::progressRange, m_progress, [this](int maximum) { m_progress->setRange(0, std::max(1, maximum)); });
    connect(u, &FlashUpdater::progressPosition, m_progress, &QProgressBar::setValue);
    connect(u, &FlashUpdater::percentText, m_percent, [this](const QString &text) {
        m_percent->setText(text);
        m_percent->repaint();
    });
    connect(u, &FlashUpdater::progressPanelShown, m_progressPanel, &QWidget::setVisible);
    connect(u, &FlashUpdater::boardListCleared, m_boards, &QListWidget::clear);
    connect(u, &FlashUpdater::boardEntryAdded, m_boards, [this](const QString &entry) { m_boards->addItem(entry); });
    connect(u, &FlashUpdater::focusRequested, this, [this] { panel()->setFocus(); });
    connect(u, &FlashUpdater::tickPhaseRestarted, this, [this] { m_flashTimer->start(); });
    // The hidden receive area follows RxData at most RxDataRefresh later: set on every change
    // it cost a quarter of a millisecond a line, about a fifth of a download at 115200 baud.
    m_rxDataRefresh = new QTimer(this);
    m_rxDataRefresh->setSingleShot(true);
    m_rxDataRefresh->setInterval(RxDataRefresh);
    connect(m_rxDataRefresh, &QTimer::timeout, m_rxData,
            [this] { m_rxData->setPlainText(QString::fromLatin1(m_updater->RxData)); });
    connect(u, &FlashUpdater::rxDataChanged, m_rxDataRefresh, [this] {
        // The timer is started only when it is idle, so a burst of changes leads to one copy after
        // RxDataRefresh. That copy reads RxData as it stands when the timer fires.
        if (!m_rxDataRefresh->isActive())
            m_rxDataRefresh->start();
    });
}

void UpdaterWorkspace::enter()
{
    // The address boxes are set from the scan range texts before the panel shows, since those
    // texts may have changed while the workspace was away.
    selectScanItems();
    panel()->show();
}

void UpdaterWorkspace::workspaceChanging()
{
    PanelWorkspace::workspaceChanging();
    // The base class handles the leaving first; then the updater is told that its workspace was
    // left.
    m_updater->workspaceLeft();
}

// Settings

void UpdaterWorkspace::readSettings(const SettingsFile &file)
{
    // Rates are shown before the folder is set. setFolder starts a listing, and the updater's
    // discovery rate is already current by then.
    m_settings.readRates(file);
    m_settings.readStartIn(file);
    showRates();
    setFolder(QDir::fromNativeSeparators(m_settings.startIn));
}

void UpdaterWorkspace::readAfterLoaded(const SettingsFile &file)
{
    m_settings.readProgrammingPort(file);
    // The edit text is set even when it is not one of the enumerated ports.
    m_xCommsList->setEditText(m_settings.programmingPort);
}

void UpdaterWorkspace::addClosingValues(ClosingGroup &group) const
{
    // Empty rate indices write nothing; startIn is always written.
    if (m_settings.programmingRate)
        group.set(key::BAUDX, *m_settings.programmingRate);
    if (m_settings.discoveryRate)
        group.set(key::BAUDAX, *m_settings.discoveryRate);
    group.set(key::STARTIN, m_settings.startIn);
}

void UpdaterWorkspace::showRates()
{
    checkOnly(m_programmingRates, m_settings.programmingRate);
    checkOnly(m_discoveryRates, m_settings.discoveryRate);
    m_updater->discoveryRateIndex = m_settings.discoveryRate;
}

void UpdaterWorkspace::BaudClick()
{
    // Both groups are read whole. The programming port is closed after any rate click.
    m_settings.programmingRate = checkedIndex(m_programmingRates);
    m_settings.discoveryRate = checkedIndex(m_discoveryRates);
    m_updater->discoveryRateIndex = m_settings.discoveryRate;
    m_updater->CloseProgrammingPort();
}

// The port

void UpdaterWorkspace::portFieldChanged(const QString &text)
{
    m_commsList->setText(text);
    m_updater->portText = text;
}

void UpdaterWorkspace::portsEnumerated(const QStringList &ports)
{
    // The box is refilled from the list, and its last entry is made the current one.
    m_availablePorts = ports;
    // xCommsList is a view of the list, the last port chosen.
    m_xCommsList->clear();
    m_xCommsList->addItems(ports);
    if (!ports.isEmpty())
        m_xCommsList->setCurrentIndex(int(ports.size()) - 1);
}

QString UpdaterWorkspace::portText() const
{
    return m_commsList->text();
}

QStringList UpdaterWorkspace::availablePorts() const
{
    return m_availablePorts;
}

// The scan range

void UpdaterWorkspace::selectScanItems()
{
    // The hex value is used directly as the index and clamped to the 256 items: "1F" gives 31,
    // "123" gives 291, which becomes 255.
    if (m_scanRange.firstText)
        m_scanFirst->setCurrentIndex(std::clamp(hexValue(m_scanRange.firstText()), 0, 0xFF));
    if (m_scanRange.lastText)
        m_scanLast->setCurrentIndex(std::clamp(hexValue(m_scanRange.lastText()), 0, 0xFF));
}

void UpdaterWorkspace::SCANFIRSTChange()
{
    // With no setter present, the choice is not stored anywhere.
    if (m_scanRange.setFirstText)
        m_scanRange.setFirstText(m_scanFirst->currentText());
}

void UpdaterWorkspace::SCANLASTChange()
{
    if (m_scanRange.setLastText)
        m_scanRange.setLastText(m_scanLast->currentText());
}

// Boards and files

QString UpdaterWorkspace::selectedBoardEntry() const
{
    const QList<QListWidgetItem *> selected = m_boards->selectedItems();
    return selected.isEmpty() ? QString() : selected.constFirst()->text();
}

void UpdaterWorkspace::ListBox1Click()
{
    m_updater->ListBox1Click(selectedBoardEntry());
}

void UpdaterWorkspace::PrgFileListClick(int row)
{
    // A row with no item yet, or the empty trailing row, is ignored. The path joins the name to
    // the listed folder, not to m_folder, which a newer setFolder may already have changed.
    const QTableWidgetItem *name = row >= 0 ? m_grid->item(row, 0) : nullptr;
    if (!name || name->text().isEmpty())
        return;
    m_filename->setText(name->text());
    m_updater->chooseFile(QDir(m_listed.folder).filePath(name->text()));
}

std::optional<FlashUpdater::FileChoice> UpdaterWorkspace::chosenFile() const
{
    const QList<QTableWidgetSelectionRange> ranges = m_grid->selectedRanges();
    if (ranges.isEmpty())
        return std::nullopt;
    const QTableWidgetItem *name = m_grid->item(ranges.constFirst().topRow(), 0);
    // The path comes from the filename field, which may have been edited or may still hold the
    // "*.hex" pattern. The second member is the name in the selected grid row. No selected row
    // gives no choice.
    return FlashUpdater::FileChoice{QDir(m_listed.folder).filePath(m_filename->text()), name ? name->text() : QString()};
}

void UpdaterWorkspace::Button16Click()
{
    m_updater->Button16Click(chosenFile());
}
