// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/configurationmenu.h"

#include "serial/linesettingsmodel.h"
#include "serial/mainport.h"

#include "workspace/console.h"
#include "settings/settingsfile.h"
#include "settings/settingskeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>

namespace {

// Tab order of the page strip. Caption i is tab index i, and page(i) gives the panel that tab
// reveals.
const char *const PageCaptions[] = {"Function Keys", "Scan Defaults", "Program Setup", "Communications", "Virtual Board"};

// One row per hideable workspace: the checkbox's object name, its caption, and the settings key
// whose default gives the box's initial state.
struct HideBox
{
    const char *name;
    const char *caption;
    const key::BoolKey &settingsKey;
};

// Row i here is box i everywhere else: m_hideBoxes, hiddenWorkspaces() and HideDigMonClick(i) all
// index by the same position.
const HideBox HideBoxes[WorkspaceTabs::Hideable] = {
    {"HideDigMon", "Digital Monitor", key::HideDM},     {"HideAnaMon", "Analog Monitor", key::HideAM},
    {"HideRelyCtl", "Relay Control", key::HideRC},      {"HideTerm", "Terminal Emulator", key::HideTE},
    {"HideSequence", "Sequencer", key::HideSE},         {"HideProg", "Flash Program Updater", key::HidePrg},
};

// The two notes on the macro syntax of the function keys, line by line.
const char *const Note1 =
    "Using \"~nnn\"  where nnn is a decimal number 000 - \n"
    "255 \n"
    "will cause the ASCII character associated with the \n"
    "value \n"
    "nnn to be sent.";

const char *const Note2 =
    "Using [n] where n is the number of characters to \n"
    "receive before proceding on with the rest of the \n"
    "macro string.";

// Every check box is 20 pixels high. The width defaults to 220 and is widened by callers whose
// captions are longer.
QCheckBox *makeCheckBox(QWidget *parent, const char *name, const QString &caption, int x, int y, int width = 220)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(x, y, width, 20);
    return box;
}

// Radio buttons get a fixed 120 by 20 rectangle. The four flow choices stack under one another in
// the flow group.
QRadioButton *makeRadio(QWidget *parent, const char *name, const QString &caption, int x, int y)
{
    auto *button = new QRadioButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(x, y, 120, 20);
    return button;
}

} // namespace

// Creates five empty page frames, builds this object's own Program Setup and Communications pages,
// and shows page 0. The remaining pages are filled by other workspaces through page() in
// createWorkspaces.
ConfigurationMenu::ConfigurationMenu(Console &console, QObject *parent)
    : PanelWorkspace(QStringLiteral("Configuration Menu"), QStringLiteral("ConfigurePanel"), console, parent)
{
    QFrame *root = frame();

    auto *heading = new QLabel(QStringLiteral("KELDAN - I/O VANTOR"), root);
    heading->setObjectName(QStringLiteral("Label55"));
    QFont headingFont = heading->font();
    headingFont.setPointSize(14);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setGeometry(12, 6, 400, 28);

    // A bare tab strip rather than a tab widget. The pages are sibling frames that
    // TabControl2Change shows and hides.
    m_pages = new QTabBar(root);
    m_pages->setObjectName(QStringLiteral("TabControl2"));
    m_pages->setGeometry(8, 40, 880, 26);
    m_pages->setExpanding(false);
    for (const char *caption : PageCaptions)
        m_pages->addTab(QString::fromLatin1(caption));

    // All five frames share one rectangle below the strip, so at most one may be visible at a
    // time.
    for (int i = 0; i < 5; ++i) {
        auto *page = new QFrame(root);
        page->setObjectName(QStringLiteral("ConfigPanel%1").arg(i + 1));
        page->setFrameShape(QFrame::StyledPanel);
        page->setGeometry(8, 66, 880, 490);
        page->hide();
        m_pagePanels[size_t(i)] = page;
    }
    // The page index and the panel number differ: "Scan Defaults" is ConfigPanel1.
    std::swap(m_pagePanels[0], m_pagePanels[1]);

    // The swap only exchanges indices 0 and 1. Program Setup and Communications therefore land in
    // ConfigPanel3 and ConfigPanel4.
    buildProgramSetupPage(page(2));
    buildCommunicationsPage(page(3));

    // Set before currentChanged is connected, so TabControl2Change does not run here and page 0 is
    // shown directly.
    m_pages->setCurrentIndex(0);
    page(0)->show();
    connect(m_pages, &QTabBar::currentChanged, this, [this] { TabControl2Change(); });
}

// at() throws std::out_of_range for an index outside 0..4 instead of reading past the array.
QWidget *ConfigurationMenu::page(int index) const
{
    return m_pagePanels.at(size_t(index));
}

void ConfigurationMenu::buildProgramSetupPage(QWidget *page)
{
    auto *startGroup = new QGroupBox(QStringLiteral("Start Tab . . . . ."), page);
    startGroup->setGeometry(16, 16, 260, 64);
    m_startProg = new QComboBox(startGroup);
    m_startProg->setObjectName(QStringLiteral("StartProgIdx"));
    m_startProg->setGeometry(12, 26, 230, 24);
    m_startProg->addItems(WorkspaceTabs::startProgItems());
    // On this non-editable combo, setCurrentText selects the item whose text equals the default.
    // If no item matches, the selection stays as it is.
    m_startProg->setCurrentText(QString::fromLatin1(key::StartProg.def));
    // Only an operator's choice is saved; selecting an item by program is not.
    connect(m_startProg, &QComboBox::activated, this, [this] { StartProgIdxChange(); });

    auto *hideGroup = new QGroupBox(QStringLiteral("Hide Tabs"), page);
    hideGroup->setGeometry(16, 96, 260, 184);
    // Boxes stack 25 pixels apart from y = 26. The sixth box sits at y = 151, inside the 184-high
    // group.
    for (int i = 0; i < WorkspaceTabs::Hideable; ++i) {
        m_hideBoxes[size_t(i)] = makeCheckBox(hideGroup, HideBoxes[i].name, QString::fromLatin1(HideBoxes[i].caption), 12,
                                      26 + i * 25);
        // Checked before its handler is connected, so setting the default neither saves anything
        // nor emits hiddenWorkspacesChanged.
        m_hideBoxes[size_t(i)]->setChecked(HideBoxes[i].settingsKey.def);
        // toggled, not clicked: a box set by program runs its handler as a click would.
        connect(m_hideBoxes[size_t(i)], &QCheckBox::toggled, this, [this, i] { HideDigMonClick(i); });
    }

    auto *notesGroup = new QGroupBox(QStringLiteral("Function Key Macros"), page);
    notesGroup->setGeometry(300, 16, 560, 264);
    m_notes = new QTabBar(notesGroup);
    m_notes->setObjectName(QStringLiteral("TabControl3"));
    m_notes->setGeometry(12, 24, 300, 24);
    m_notes->addTab(QStringLiteral("NOTE 1"));
    m_notes->addTab(QStringLiteral("NOTE 2"));
    m_note1 = new QPlainTextEdit(QString::fromLatin1(Note1), notesGroup);
    m_note1->setObjectName(QStringLiteral("Memo2"));
    m_note2 = new QPlainTextEdit(QString::fromLatin1(Note2), notesGroup);
    m_note2->setObjectName(QStringLiteral("Memo3"));
    // Both notes occupy the same rectangle and are read-only. The NOTE tab decides which one is
    // visible.
    for (QPlainTextEdit *note : {m_note1, m_note2}) {
        note->setReadOnly(true);
        note->setGeometry(12, 48, 536, 204);
    }
    // Hidden to match tab 0, which is current after the first addTab.
    m_note2->hide();
    connect(m_notes, &QTabBar::currentChanged, this, [this] { TabControl3Change(); });
}

void ConfigurationMenu::buildCommunicationsPage(QWidget *page)
{
    auto *heading = new QLabel(QStringLiteral("Communication Port Setup"), page);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + 2);
    heading->setFont(font);
    heading->setGeometry(16, 12, 400, 24);

    auto *powerGroup = new QGroupBox(QStringLiteral("Line Converter"), page);
    powerGroup->setGeometry(16, 48, 300, 120);
    m_power = makeCheckBox(powerGroup, "EnableCtlrPower", QStringLiteral("Power Converter Enable"), 12, 26, 260);
    m_dtr = makeCheckBox(powerGroup, "DTRCtrl", QStringLiteral("USE DTR"), 36, 56);
    m_rts = makeCheckBox(powerGroup, "RTSCtrl", QStringLiteral("USE RTS"), 36, 84);
    // DTR and RTS stay hidden until power is enabled. Both readPowerControl and a saved
    // EnableCtlrPowerClick reveal them.
    showPowerLines(false);
    connect(m_power, &QCheckBox::toggled, this, [this] { EnableCtlrPowerClick(); });
    connect(m_dtr, &QCheckBox::toggled, this, [this] { FlowChangeCtrlClick(); });
    connect(m_rts, &QCheckBox::toggled, this, [this] { FlowChangeCtrlClick(); });

    auto *flowGroup = new QGroupBox(QStringLiteral("Flow Control"), page);
    flowGroup->setGeometry(336, 48, 300, 176);
    m_flowEnabled = makeCheckBox(flowGroup, "EnableFlowCtl", QStringLiteral("Enable Flow Control (For Modems)"), 12, 26,
                                 270);
    m_flowNone = makeRadio(flowGroup, "FlowNONE", QStringLiteral("NONE"), 36, 56);
    m_flowXon = makeRadio(flowGroup, "FlowXON", QStringLiteral("XON/XOFF"), 36, 84);
    m_flowCts = makeRadio(flowGroup, "FlowCTS", QStringLiteral("CTS/RTS"), 36, 112);
    m_flowDtr = makeRadio(flowGroup, "FlowDTR", QStringLiteral("DTR/DSR"), 36, 140);
    // The four radios share flowGroup as parent, so Qt's auto-exclusivity keeps one checked at a
    // time. NONE is set before any connection, so choosing it saves nothing.
    m_flowNone->setChecked(true);
    showFlowButtons(false);
    connect(m_flowEnabled, &QCheckBox::toggled, this, [this] { EnableFlowCtlClick(); });
    for (QRadioButton *button : {m_flowNone, m_flowXon, m_flowCts, m_flowDtr}) {
        // Switching radios emits toggled(false) for the old button and toggled(true) for the new
        // one. Only the newly checked button reaches FlowChange.
        connect(button, &QRadioButton::toggled, this, [this, button](bool checked) {
            if (checked)
                FlowChange(button);
        });
    }
    // Bound last, once every box and radio exists. The model's current values are pushed into the
    // controls right away.
    bindLineSettings(console().mainPort().settings());
}

// Only shows the panel. The page that appears is whichever tab was last current.
void ConfigurationMenu::enter()
{
    panel()->show();
}

// Each reader sets its controls with setChecked, which fires their handlers. Those handlers return
// before writing because settings are not yet marked loaded.
void ConfigurationMenu::readSettings(const SettingsFile &file)
{
    readHideBoxes(file);
    readPowerControl(file);
    readFlowControl(file);
}

// A toggled box calls HideDigMonClick, which returns early at this stage. So reading never writes
// back, and hiddenWorkspacesChanged is not emitted.
void ConfigurationMenu::readHideBoxes(const SettingsFile &file)
{
    for (int i = 0; i < WorkspaceTabs::Hideable; ++i)
        m_hideBoxes[size_t(i)]->setChecked(read(file, HideBoxes[i].settingsKey));
}

// showPowerLines is called directly because the toggled handler returns before it would reveal or
// hide the lines.
void ConfigurationMenu::readPowerControl(const SettingsFile &file)
{
    m_power->setChecked(read(file, key::POWERCTL));
    m_dtr->setChecked(read(file, key::DTRACTIVE));
    m_rts->setChecked(read(file, key::RTSACTIVE));
    showPowerLines(m_power->isChecked());
}

// An unrecognised FLOWCTL value matches no branch. The radio already checked, NONE by default,
// stays selected.
void ConfigurationMenu::readFlowControl(const SettingsFile &file)
{
    m_flowEnabled->setChecked(read(file, key::FLOWEN));
    const QString flow = read(file, key::FLOWCTL);
    if (flow == QLatin1String("FLOWNONE"))
        m_flowNone->setChecked(true);
    else if (flow == QLatin1String("FLOWXON"))
        m_flowXon->setChecked(true);
    else if (flow == QLatin1String("FLOWCTS"))
        m_flowCts->setChecked(true);
    else if (flow == QLatin1String("FLOWDTR"))
        m_flowDtr->setChecked(true);
    showFlowButtons(m_flowEnabled->isChecked());
}

// Entry i is true when box i is checked, in HideBoxes order.
WorkspaceTabs::HiddenFlags ConfigurationMenu::hiddenWorkspaces() const
{
    WorkspaceTabs::HiddenFlags hidden{};
    for (int i = 0; i < WorkspaceTabs::Hideable; ++i)
        hidden[size_t(i)] = m_hideBoxes[size_t(i)]->isChecked();
    return hidden;
}

// setCurrentIndex emits currentIndexChanged but not activated, so StartProgIdxChange, which saves,
// is not reached.
void ConfigurationMenu::selectStartProgItem(int item)
{
    m_startProg->setCurrentIndex(item);
}

QString ConfigurationMenu::startProgText() const
{
    return m_startProg->currentText();
}

// Two-way binding: a box change sets the model, and the model's changed signal sets the boxes. The
// loop ends there because setChecked with an unchanged state emits no toggled.
void ConfigurationMenu::bindLineSettings(LineSettingsModel &settings)
{
    // Every change of a box reaches the settings, also while start-up fills the page (the
    // handlers that save it stay quiet then); a change from elsewhere shows here.
    connect(m_power, &QCheckBox::toggled, &settings, &LineSettingsModel::setPowerEnabled);
    connect(m_dtr, &QCheckBox::toggled, &settings, &LineSettingsModel::setDtr);
    connect(m_rts, &QCheckBox::toggled, &settings, &LineSettingsModel::setRts);
    connect(m_flowEnabled, &QCheckBox::toggled, &settings, &LineSettingsModel::setFlowEnabled);
    for (QRadioButton *button : {m_flowNone, m_flowXon, m_flowCts, m_flowDtr}) {
        // Reads flowChoice() rather than the sender. That always gives the radio that is checked
        // once the switch is complete.
        connect(button, &QRadioButton::toggled, &settings, [this, &settings](bool checked) {
            if (checked)
                settings.setFlow(flowChoice());
        });
    }
    // Runs on every model change, including the ones this page caused, and re-applies the same
    // values.
    connect(&settings, &LineSettingsModel::changed, this, [this, &settings] { showLineSettings(settings.request()); });
    showLineSettings(settings.request());
}

void ConfigurationMenu::showLineSettings(const LineOpenRequest &now)
{
    // Choosing a box from code runs its handler, as a click does.
    m_power->setChecked(now.powerEnabled);
    m_dtr->setChecked(now.dtr);
    m_rts->setChecked(now.rts);
    m_flowEnabled->setChecked(now.flowEnabled);
    // Starts at NONE, so a flow value matching no case still checks a radio.
    QRadioButton *flow = m_flowNone;
    switch (now.flow) {
    case FlowChoice::None: flow = m_flowNone; break;
    case FlowChoice::XonXoff: flow = m_flowXon; break;
    case FlowChoice::CtsRts: flow = m_flowCts; break;
    case FlowChoice::DtrDsr: flow = m_flowDtr; break;
    }
    // Checking one radio unchecks the others through auto-exclusivity. The toggled signals that
    // follow reach both FlowChange and the model.
    flow->setChecked(true);
}

// Checks in the order XON, CTS, DTR and returns the first one checked. It returns None when none
// of the three is checked.
FlowChoice ConfigurationMenu::flowChoice() const
{
    if (m_flowXon->isChecked())
        return FlowChoice::XonXoff;
    if (m_flowCts->isChecked())
        return FlowChoice::CtsRts;
    if (m_flowDtr->isChecked())
        return FlowChoice::DtrDsr;
    return FlowChoice::None;
}

// Writes only after settings are loaded. The strip is rebuilt only when the write succeeded, so
// after a failed save the box shows the new state while the strip keeps the old one.
void ConfigurationMenu::HideDigMonClick(int box)
{
    if (!console().settingsLoaded())
        return;
    const bool hidden = m_hideBoxes[size_t(box)]->isChecked();
    const key::BoolKey &settingsKey = HideBoxes[box].settingsKey;
    if (!console().saveSettings([&](SettingsFile &file) { write(file, settingsKey, hidden); }))
        return;
    Q_EMIT hiddenWorkspacesChanged();
}

// Saves the item's text rather than its index. It has no loaded guard because only an operator's
// activation reaches it.
void ConfigurationMenu::StartProgIdxChange()
{
    const QString text = m_startProg->currentText();
    console().saveSettings([&](SettingsFile &file) { write(file, key::StartProg, text); });
}

// Emits pageChanged first, then hides every panel and shows the panel for the new index.
void ConfigurationMenu::TabControl2Change()
{
    Q_EMIT pageChanged(m_pages->currentIndex());
    for (QWidget *panel : m_pagePanels)
        panel->hide();
    if (QWidget *shown = page(m_pages->currentIndex()))
        shown->show();
}

// setCurrentIndex(0) emits currentChanged only if the index actually changes. The explicit show
// and hide cover the case where NOTE 1 was already current.
void ConfigurationMenu::showFirstNote()
{
    m_notes->setCurrentIndex(0);
    m_note1->show();
    m_note2->hide();
}

// Index 0 shows NOTE 1. Any other index shows NOTE 2.
void ConfigurationMenu::TabControl3Change()
{
    m_note1->hide();
    m_note2->hide();
    (m_notes->currentIndex() == 0 ? m_note1 : m_note2)->show();
}

// The lines are revealed or hidden only after a successful save. If the save fails, the box shows
// the new state while DTR and RTS keep their old visibility.
void ConfigurationMenu::EnableCtlrPowerClick()
{
    if (!console().settingsLoaded())
        return;
    const bool enabled = m_power->isChecked();
    if (!console().saveSettings([&](SettingsFile &file) { write(file, key::POWERCTL, enabled); }))
        return;
    showPowerLines(enabled);
}

// Saves both lines together, whichever box changed, in a single edit of the file.
void ConfigurationMenu::FlowChangeCtrlClick()
{
    if (!console().settingsLoaded())
        return;
    const bool dtr = m_dtr->isChecked();
    const bool rts = m_rts->isChecked();
    console().saveSettings([&](SettingsFile &file) {
        write(file, key::DTRACTIVE, dtr);
        write(file, key::RTSACTIVE, rts);
    });
}

// Follows the same rule as power: the radios change visibility only after FLOWEN is saved.
void ConfigurationMenu::EnableFlowCtlClick()
{
    if (!console().settingsLoaded())
        return;
    const bool enabled = m_flowEnabled->isChecked();
    if (!console().saveSettings([&](SettingsFile &file) { write(file, key::FLOWEN, enabled); }))
        return;
    showFlowButtons(enabled);
}

// Maps the button to the same strings that readFlowControl parses. Any other pointer is stored as
// FLOWNONE.
void ConfigurationMenu::FlowChange(QRadioButton *button)
{
    if (!console().settingsLoaded())
        return;
    QString value = QStringLiteral("FLOWNONE");
    if (button == m_flowXon)
        value = QStringLiteral("FLOWXON");
    else if (button == m_flowCts)
        value = QStringLiteral("FLOWCTS");
    else if (button == m_flowDtr)
        value = QStringLiteral("FLOWDTR");
    console().saveSettings([&](SettingsFile &file) { write(file, key::FLOWCTL, value); });
}

// Only visibility changes. The boxes keep their checked state while hidden.
void ConfigurationMenu::showPowerLines(bool shown)
{
    m_dtr->setVisible(shown);
    m_rts->setVisible(shown);
}

void ConfigurationMenu::showFlowButtons(bool shown)
{
    for (QRadioButton *button : {m_flowNone, m_flowXon, m_flowCts, m_flowDtr})
        button->setVisible(shown);
}
