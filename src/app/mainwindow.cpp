// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mainwindow.h"

#include "app/aboutbox.h"
#include "app/configurationmenu.h"
#include "app/helpwindow.h"
#include "app/statusbar.h"
#include "serial/mainport.h"
#include "serial/portmap.h"
#include "serial/deviceopener.h"
#include "serial/qtserialdriver.h"
#include "serial/tsiodevice.h"
#include "settings/closinggroup.h"
#include "settings/settingsfile.h"
#include "settings/settingskeys.h"
#include "settings/settingslocation.h"
#include "trace/linerecorder.h"
#include "trace/linetracewindow.h"
#include "trace/tracestore.h"
#include "workspace/widgetoperatorprompt.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

const QColor StartUpColour(0xFF, 0xFF, 0xCC);   // 13434879 as 0x00BBGGRR
constexpr QSize FixedClientSize(905, 636);      // 913 x 671 outside a Windows frame
// Shared by the fixed and the resizable layouts in layoutWindow and by the constructor's first
// placement.
constexpr int StatusHeight = 36;

} // namespace

// Every empty field of setup falls back to a default. The port map and line tap must exist before
// the opener, and the opener before the driver and threaded devices. Workspaces are created only
// after mainPort and the status bar exist.
TForm1::TForm1(ConsoleSetup setup)
    : m_settingsPath(setup.settingsPath.isEmpty() ? settingsFilePath() : setup.settingsPath),
      m_prompt(std::move(setup.prompt)),
      m_portMap(setup.portMap),
      m_discoverDevices(std::move(setup.discoverDevices)),
      m_programmingLinks(std::move(setup.programmingLinks))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("KELDAN - V4.7 (09-23-06) - I/O VANTOR"));
    setFont(QFont(QStringLiteral("Arial"), 8));
    resize(929, 639);
    setMinimumSize(350, 350);
    setAutoFillBackground(true);
    QPalette startUp = palette();
    startUp.setColor(QPalette::Window, StartUpColour);
    setPalette(startUp);

    if (!m_prompt)
        m_prompt = std::make_unique<WidgetOperatorPrompt>(this);
    // Only a map built here is loaded from the settings file. A supplied map is used as it is.
    if (!m_portMap) {
        m_portMap = std::make_shared<PortMap>();
        m_portMap->load(SettingsFile(m_settingsPath));
    }
    // Every line either port opens is recorded, from the first open on; one opener for both
    // ports, so both find their lines alike and both show them to the trace.
    m_lineTap = setup.lineTap;
    // The trace store exists only when no tap was supplied. With a supplied tap, m_traceStore
    // stays null and the trace button is disabled.
    if (!m_lineTap) {
        auto recorder = std::make_shared<LineRecorder>();
        // A capacity of zero or less selects TraceStore::DefaultCapacity.
        m_traceStore = new TraceStore(recorder, setup.traceCapacity > 0 ? setup.traceCapacity : TraceStore::DefaultCapacity,
                                      this);
        m_traceStore->start();
        m_lineTap = std::move(recorder);
    }
    // One opener serves both the main port's driver and the threaded devices, so both look up
    // lines through the same map and tap.
    const auto opener = std::make_shared<const DeviceOpener>(m_portMap, m_lineTap);
    std::unique_ptr<SerialDriver> driver = std::move(setup.driver);
    if (!driver)
        driver = std::make_unique<QtSerialDriver>(opener);
    m_mainPort = new MainPort(std::move(driver), this);
    m_threadedDevices = setup.threadedDevices ? std::move(setup.threadedDevices) : qtTSIODevices(opener);
    if (!m_programmingLinks)
        m_programmingLinks = threadedProgrammingLinks();

    // The start-up panel is visible and the status bar hidden until settings have been retrieved.
    buildStartUpPanel();
    m_status = new StatusBar(this);
    m_status->setGeometry(2, 600, 904, StatusHeight);
    m_status->hide();
    connect(m_mainPort, &MainPort::connectionChanged, this, [this](const QString &text, const QString &toolTip) {
        m_status->Connected->setText(text);
        m_status->Connected->setToolTip(toolTip);
    });
    // Shown once now, then again on every change of the main port's line settings.
    showLineSettings();
    connect(&m_mainPort->settings(), &LineSettingsModel::changed, this, &TForm1::showLineSettings);
    connect(m_status->SB1, &StatusField::clicked, this, &TForm1::SB1Click);
    connect(m_status->SB2, &StatusField::clicked, this, &TForm1::SB2Click);
    connect(m_status->SB3, &StatusField::clicked, this, &TForm1::SB3Click);
    connect(m_status->TraceButton, &QPushButton::clicked, this, &TForm1::TraceButtonClick);
    m_status->TraceButton->setEnabled(m_traceStore != nullptr);
    auto *traceKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), this);
    traceKey->setObjectName(QStringLiteral("TraceShortcut"));
    connect(traceKey, &QShortcut::activated, this, &TForm1::TraceButtonClick);

    // The workspaces must exist before buildTabArea reparents their panels. buildMenus and the
    // hide connection need m_configuration, which createWorkspaces sets.
    createWorkspaces();
    buildTabArea();
    buildMenus();
    connect(m_configuration, &ConfigurationMenu::hiddenWorkspacesChanged, this, &TForm1::rebuildTabs);

    // Fires every second. Timer1Timer acts on one tick only and then stops the timer.
    m_startupTimer = new QTimer(this);
    m_startupTimer->setObjectName(QStringLiteral("Timer1"));
    m_startupTimer->setInterval(1000ms);
    connect(m_startupTimer, &QTimer::timeout, this, &TForm1::Timer1Timer);
    m_startupTimer->start();

    // Not started here. Its interval doubles as a stage marker: 1 ms means the first firing,
    // anything else means the hide after display.
    m_aboutTimer = new QTimer(this);
    m_aboutTimer->setObjectName(QStringLiteral("AboutTimer"));
    m_aboutTimer->setInterval(1ms);
    connect(m_aboutTimer, &QTimer::timeout, this, &TForm1::AboutTimerTimer);

    m_about = new TAboutDlgOK(this);
}

// Defaulted in this file, after the includes, so members held by smart pointer are destroyed where
// their types are complete.
TForm1::~TForm1() = default;

void TForm1::buildStartUpPanel()
{
    m_startUpPanel = new QWidget(this);
    m_startUpPanel->setObjectName(QStringLiteral("StartUpPanel"));
    m_startUpPanel->setGeometry(75, 50, 756, 406);
    auto *logo = new QLabel(m_startUpPanel);
    logo->setObjectName(QStringLiteral("Image33"));
    logo->setPixmap(QPixmap(QStringLiteral(":/images/logo.jpg")));
    // (756 - 550) / 2 = 103 centres the 550-wide logo in the panel.
    logo->setGeometry((756 - 550) / 2, 90, 550, 108);
    auto *text = new QLabel(QStringLiteral("Retrieving Settings Please Wait....."), m_startUpPanel);
    text->setObjectName(QStringLiteral("StartUpText"));
    text->setFont(QFont(QStringLiteral("Sans Serif"), 24));
    text->setAlignment(Qt::AlignCenter);
    text->setGeometry(0, 230, 756, 60);
}

void TForm1::buildTabArea()
{
    // Hidden until start-up finishes. Every workspace panel becomes its child at its own fixed
    // rectangle.
    m_tabArea = new QWidget(this);
    m_tabArea->setObjectName(QStringLiteral("TabArea"));
    m_tabArea->setGeometry(1, 1, 905, 595);
    m_tabArea->hide();
    m_tabs = new QTabBar(m_tabArea);
    m_tabs->setObjectName(QStringLiteral("TabControl1"));
    // Wider than the form's strip: this platform's fonts need the room for all seven tabs.
    m_tabs->setGeometry(2, 0, 790, 25);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { TabControl1Change(); });

    auto *about = new QPushButton(QStringLiteral("About Keldan"), m_tabArea);
    about->setObjectName(QStringLiteral("Button18"));
    about->setGeometry(798, 2, 100, 21);
    connect(about, &QPushButton::clicked, this, &TForm1::Button18Click);

    for (Workspace *workspace : m_workspaces) {
        QWidget *panel = workspace->panel();
        panel->setParent(m_tabArea);
        panel->setGeometry(workspace->panelGeometry());
        panel->hide();
    }
}

void TForm1::buildMenus()
{
    // Each baud or spec action captures its own string, so the handler gets the text of the item
    // chosen.
    m_portMenu = new QMenu(this);
    m_portMenu->setObjectName(QStringLiteral("PM"));
    setPortMenuItems(initialPortMenu().items);

    m_baudMenu = new QMenu(this);
    m_baudMenu->setObjectName(QStringLiteral("PM2"));
    for (const QString &rate : baudMenuItems())
        m_baudMenu->addAction(rate, this, [this, rate] { BaudSel(rate); });

    m_specMenu = new QMenu(this);
    m_specMenu->setObjectName(QStringLiteral("PM3"));
    for (const QString &spec : comSpecMenuItems())
        m_specMenu->addAction(spec, this, [this, spec] { ComSpecClick(spec); });
}

// Does nothing without a trace store. The window is created once, on first use, and later calls
// only bring it forward.
void TForm1::TraceButtonClick()
{
    if (!m_traceStore)
        return;
    if (!m_lineTrace)
        m_lineTrace = new LineTraceWindow(*m_traceStore, *m_prompt, this);
    m_lineTrace->show();
    m_lineTrace->raise();
    m_lineTrace->activateWindow();
}

OperatorPrompt &TForm1::prompt()
{
    return *m_prompt;
}

MainPort &TForm1::mainPort()
{
    return *m_mainPort;
}

// Each save opens the file afresh, applies the edit and commits it. On failure it shows a message
// and returns false, and callers skip their follow-up steps.
bool TForm1::saveSettings(const std::function<void(SettingsFile &)> &edit)
{
    SettingsFile file(m_settingsPath);
    edit(file);
    if (file.commit())
        return true;
    m_prompt->showMessage(QStringLiteral("Error Saving"), QStringLiteral("Error Saving, The drive may be write protected"));
    return false;
}

void TForm1::setActivityText(const QString &text)
{
    m_status->SB5->setText(text);
}

QString TForm1::activityText() const
{
    return m_status->SB5->text();
}

// The text is set only when it differs. The tooltip is refreshed every time from the port's
// current loss text.
void TForm1::setConnectedText(const QString &text)
{
    if (m_status->Connected->text() != text)
        m_status->Connected->setText(text);
    // A workspace's own text ("Port Open Failed") keeps saying why the line is down.
    m_status->Connected->setToolTip(m_mainPort->lossToolTip());
}

// A newline is added only when both parts are non-empty: loss "A" and note "B" give "A\nB", while
// an empty loss gives the note alone.
void TForm1::setConnectedToolTip(const QString &note)
{
    const QString loss = m_mainPort->lossToolTip();
    m_status->Connected->setToolTip(loss.isEmpty() || note.isEmpty() ? loss + note : loss + QLatin1Char('\n') + note);
}

// Acts only on the tick that reads 1 before the increment. With a count starting at 0, that is the
// second timeout, about two seconds after start.
void TForm1::Timer1Timer()
{
    const int tick = StartupTickCount++;
    if (tick != 1)
        return;
    m_startupTimer->stop();
    RetrieveSettings();
}

void TForm1::AboutTimerTimer()
{
    // First firing: show the box without OK for three seconds, or stop at once if the operator
    // chose to hide it.
    if (m_aboutTimer->interval() == 1) {
        m_about->HideOnStartup->setChecked(HideAboutOnStartup);
        if (!HideAboutOnStartup) {
            m_about->OKBtn->hide();
            m_about->show();
            m_aboutTimer->setInterval(3000ms);
        } else {
            // A zero interval would fire on every pass of the event loop: stop instead.
            m_aboutTimer->stop();
        }
        return;
    }
    // Second firing, three seconds later: OK is restored for later manual opening and the box is
    // hidden.
    m_about->OKBtn->show();
    m_about->hide();
    m_aboutTimer->stop();
}

// OK is shown here because the start-up display hides it.
void TForm1::Button18Click()
{
    m_tabs->setFocus();
    m_about->OKBtn->show();
    m_about->show();
    m_about->raise();
}

void TForm1::HelpClick()
{
    HelpWindow::showContents(this);
}

void TForm1::FormClose()
{
    // Guarded so a second call, for example a repeated close, writes nothing.
    if (m_closingWritten)
        return;
    m_closingWritten = true;
    // Closed before start-up read the file: the controls still hold the form's defaults,
    // and writing them would overwrite what the operator saved.
    if (!SettingsLoaded)
        return;

    // Collects every owner's closing values, plus the about box's choice, before a single write.
    ClosingGroup group;
    for (const SettingsOwner *owner : std::as_const(m_settingsOwners))
        owner->addClosingValues(group);
    group.set(key::NagScreen, m_about->HideOnStartup->isChecked());

    // One replacement of the file: a failure leaves the whole group unwritten.
    saveSettings([&](SettingsFile &file) { group.write(file); });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    FormClose();
    m_about->hide();
    // The close is accepted even if the save failed.
    event->accept();
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutWindow();
}

void TForm1::holdFixedSize()
{
    setFixedSize(FixedClientSize);
}

void TForm1::layoutWindow()
{
    // resizeEvent can arrive during construction, before the tab area and status bar exist.
    if (!m_tabArea || !m_status)
        return;
    // A resizable workspace lets the window grow, with the status bar pinned to the bottom. For
    // example, at a height of 700 the status bar sits at y = 663 and the tab area is 658 high.
    if (m_current && m_current->resizable()) {
        setMinimumSize(350, 350);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        m_status->setGeometry(0, height() - StatusHeight - 1, width(), StatusHeight);
        m_tabArea->setGeometry(1, 1, width() - 2, height() - 1 - StatusHeight - 5);
        m_current->panel()->setGeometry(2, 25, m_tabArea->width() - 4, m_tabArea->height() - 27);
        return;
    }
    // Any other workspace, or none, restores the fixed 905 by 636 client size and the original
    // placements.
    holdFixedSize();
    m_tabArea->setGeometry(1, 1, 905, 595);
    m_status->setGeometry(2, 600, 904, StatusHeight);
}
