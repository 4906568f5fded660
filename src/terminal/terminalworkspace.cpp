// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminalworkspace.h"

#include "serial/mainport.h"
#include "settings/closinggroup.h"
#include "settings/settingsfile.h"
#include "settings/settingskeys.h"
#include "terminal/macro.h"
#include "terminal/terminalpane.h"
#include "terminal/terminalsession.h"
#include "workspace/console.h"
#include "workspace/operatorprompt.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

using namespace std::chrono_literals;
using TerminalText::DisplayMode;

namespace {

// The colour of the virtual board's replies in the single pane.
const QColor VirtualBoardColour(0x00, 0x80, 0x00);
constexpr int OptionRowHeight = 32;

// 0x00BBGGRR, as the settings file keeps colours.
QColor colourOf(int bgr)
{
    // Inverse of bgrOf, alpha ignored: the default 32768 (0x008000) gives red 0, green 128, blue
    // 0, and 255 gives pure red.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

int bgrOf(const QColor &colour)
{
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

// Upper-cases what is typed or pasted before the field takes it, so the field changes once,
// straight to the text it shows.
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // Always Acceptable once upper-cased, so the field's maximum length is its only limit:
        // "8a" becomes "8A".
        input = input.toUpper();
        return Acceptable;
    }
};

// A colour swatch that asks for a new colour when clicked.
class ColourSwatch : public QFrame
{
public:
    ColourSwatch(const QString &name, QWidget *parent) : QFrame(parent)
    {
        setObjectName(name);
        setFrameShape(QFrame::Box);
        setAutoFillBackground(true);
    }
    void setColour(const QColor &colour)
    {
        // The swatch shows its colour as the palette's Window role, filled by autoFillBackground,
        // and colour() reads it back from there.
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
    }
    QColor colour() const { return palette().color(QPalette::Window); }
    std::function<void()> clicked;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Only a left press with a callback set does anything.
        if (event->button() == Qt::LeftButton && clicked)
            clicked();
    }
};

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption, int x, int width)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(x, 6, width, 20);
    return box;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, int x, int width)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, 4, width, 24);
    b->setFocusPolicy(Qt::NoFocus);   // typing stays in the pane
    return b;
}

// The character a key press types, as one byte of the terminal's code page.
std::optional<char> typedByte(const QKeyEvent *event)
{
    const QString text = event->text();
    // Keys with no text (arrows, function keys) or with more than one character or a character
    // past Latin-1 give no byte, and the pane is told the key was not taken.
    if (text.size() != 1 || text.at(0).unicode() > 0xFF)
        return std::nullopt;
    return static_cast<char>(text.at(0).unicode());
}

} // namespace

TerminalWorkspace::TerminalWorkspace(Console &console, QObject *parent)
    : PanelWorkspace(QStringLiteral("Terminal Emulator"), QStringLiteral("TermPanel"), console, parent)
{
    // The 25 ms tick drives TermTimerTimer, which takes the inbox, runs the virtual board and
    // flushes the panes; it stops itself when idle and wakeTick restarts it.
    addTimer(QStringLiteral("TermTimer"), 25ms);
    connect(timer(), &QTimer::timeout, this, &TerminalWorkspace::TermTimerTimer);
    m_logFlush = new QTimer(this);
    m_logFlush->setInterval(1s);
    connect(m_logFlush, &QTimer::timeout, this, [this] { m_log.flush(); });
    // The default key data: the key's index in the table is the set times KeysPerSet plus the key
    // number, so key 3 of set 2 is entry 2 × KeysPerSet + 3.
    m_keyData = [this](int key) { return m_keys.data(m_keys.currentKeySet() * FunctionKeyTable::KeysPerSet + key); };
    buildControls();
    applyViews();
    applyColours();
}

TerminalWorkspace::~TerminalWorkspace()
{
    // Emptied first so that stopSession, which runs any waiting effects, runs none of them into
    // panes and a log being destroyed.
    m_keyEffects.clear();
    stopSession();
    m_log.stop();
}

void TerminalWorkspace::buildControls()
{
    QFrame *root = frame();
    m_connect = button(root, "Connect", QStringLiteral("Connect"), 4, 84);
    m_clear = button(root, "Button4", QStringLiteral("Clear Buffer"), 92, 90);
    m_split = checkBox(root, "SplitCom", QStringLiteral("Split View"), 190, 90);
    m_upcase = checkBox(root, "UPCASE", QStringLiteral("Send Uppercase Only"), 284, 150);
    m_upcase->setChecked(true);
    m_hex = checkBox(root, "HexIO", QStringLiteral("HEX "), 438, 56);
    m_dec = checkBox(root, "DecIO", QStringLiteral("DEC."), 496, 56);
    m_crlf = checkBox(root, "CRLF", QStringLiteral("RX CR = CRLF"), 556, 110);
    // No focus for the option controls, so a click on them leaves typing in the pane.
    for (QCheckBox *box : {m_split, m_upcase, m_hex, m_dec, m_crlf})
        box->setFocusPolicy(Qt::NoFocus);

    auto *rxLabel = new QLabel(QStringLiteral("RX"), root);
    rxLabel->setGeometry(670, 8, 18, 18);
    auto *rx = new ColourSwatch(QStringLiteral("Shape1"), root);
    rx->setGeometry(690, 6, 20, 20);
    rx->clicked = [this] { Shape1MouseDown(); };
    m_rxSwatch = rx;
    auto *txLabel = new QLabel(QStringLiteral("TX"), root);
    txLabel->setGeometry(716, 8, 18, 18);
    auto *tx = new ColourSwatch(QStringLiteral("Shape2"), root);
    tx->setGeometry(736, 6, 20, 20);
    tx->clicked = [this] { Shape2MouseDown(); };
    m_txSwatch = tx;

    m_fontButton = new QToolButton(root);
    m_fontButton->setObjectName(QStringLiteral("BitBtn7"));
    m_fontButton->setText(QStringLiteral("Aa"));
    m_fontButton->setToolTip(QStringLiteral("Change Font Properties"));
    m_fontButton->setGeometry(764, 4, 32, 24);
    m_fontButton->setFocusPolicy(Qt::NoFocus);
    m_logButton = button(root, "LogStartStop", QStringLiteral("START LOG"), 802, 90);

    // The single pane shows both directions; Split View shows the typed pane and the read-only
    // receive pane side by side instead.
    m_single = new TerminalPane(QStringLiteral("RichEdit1"), root);
    m_typed = new TerminalPane(QStringLiteral("TXBUF"), root);
    m_receive = new TerminalPane(QStringLiteral("ReceiveEdit"), root);
    m_typed->hide();
    m_receive->hide();
    for (TerminalPane *pane : {m_single, m_typed, m_receive}) {
        pane->keyPressed = [this, pane](QKeyEvent *event) { return paneKeyPressed(pane, event); };
        // Text put into a pane waits for a flush, so adding it restarts the tick if it had
        // stopped.
        pane->pendingAdded = [this] { wakeTick(); };
    }
    m_receive->setReadOnly(true);
    m_single->keyReleased = [this](QKeyEvent *event) {
        // Auto-repeat is ignored so a held function key sends its macro once; any other key
        // release is left to the pane.
        if (event->isAutoRepeat() || event->key() < Qt::Key_F1 || event->key() > Qt::Key_F12)
            return false;
        RichEdit1KeyUp(event->key(), event->modifiers());
        return true;
    };

    connect(m_connect, &QPushButton::clicked, this, &TerminalWorkspace::ConnectClick);
    connect(m_clear, &QPushButton::clicked, this, &TerminalWorkspace::Button4Click);
    connect(m_split, &QCheckBox::clicked, this, &TerminalWorkspace::SplitComClick);
    connect(m_hex, &QCheckBox::clicked, this, &TerminalWorkspace::HexIOClick);
    connect(m_dec, &QCheckBox::clicked, this, &TerminalWorkspace::DecIOClick);
    // Hex and Dec use clicked, which setChecked does not emit, so HexIOClick and DecIOClick can
    // uncheck each other without calling each other.
    connect(m_crlf, &QCheckBox::toggled, this, [this](bool on) { m_settings.crlf = on; });
    connect(m_fontButton, &QToolButton::clicked, this, &TerminalWorkspace::BitBtn7Click);
    connect(m_logButton, &QPushButton::clicked, this, &TerminalWorkspace::LogStartStopClick);

    // The frame's resizes reach eventFilter, which lays the panes out again.
    root->installEventFilter(this);
    layoutTerminal();
}

void TerminalWorkspace::installConfigurationPages(QWidget *communications, QWidget *virtualBoard)
{
    auto *echoGroup = new QGroupBox(QStringLiteral("Terminal"), communications);
    echoGroup->setGeometry(16, 240, 300, 60);
    m_localEcho = new QCheckBox(QStringLiteral("Local Echo"), echoGroup);
    m_localEcho->setObjectName(QStringLiteral("LocalEchoCheck"));
    m_localEcho->setGeometry(12, 26, 200, 20);
    // m_localEcho exists only once this page is built, so applyViews checks it for null.
    m_localEcho->setChecked(m_settings.localEcho);
    connect(m_localEcho, &QCheckBox::toggled, this, [this](bool on) { m_settings.localEcho = on; });

    auto *boardGroup = new QGroupBox(QStringLiteral("Virtual Board"), virtualBoard);
    boardGroup->setGeometry(16, 16, 520, 100);
    m_virtual = new QCheckBox(QStringLiteral("VIRTUAL SIMULATION  MODE ENABLE . . . . . . . . . ."), boardGroup);
    m_virtual->setObjectName(QStringLiteral("CheckBox1"));
    m_virtual->setGeometry(12, 26, 420, 20);
    connect(m_virtual, &QCheckBox::toggled, this, &TerminalWorkspace::CheckBox1Click);
    m_virtualAddress = new QLineEdit(QStringLiteral("80"), boardGroup);
    m_virtualAddress->setObjectName(QStringLiteral("VirtualAddress"));
    m_virtualAddress->setGeometry(440, 24, 44, 24);
    m_virtualAddress->setMaxLength(2);
    m_virtualAddress->setValidator(new UpperCaseValidator(m_virtualAddress));
    // The board takes the text the field holds when it has changed, not the text a signal
    // carries: a change made while another is being reported would otherwise be overtaken.
    connect(m_virtualAddress, &QLineEdit::textChanged, this, [this] { m_board.setAddress(m_virtualAddress->text()); });
}

void TerminalWorkspace::setKeyPanel(QWidget *panel)
{
    m_keyPanel = panel;
    if (panel) {
        // The key panel is moved into the terminal's frame and given the bottom strip by
        // layoutTerminal.
        panel->setParent(frame());
        panel->show();
    }
    layoutTerminal();
}

void TerminalWorkspace::showKeyFile(const QString &path, const QString &shown)
{
    // Each label is made hidden if the frame has none of that name; both take the full path as
    // tool tip.
    for (const auto &[name, text] : {std::pair{"KeyFile", path}, std::pair{"KeyFileTerm", shown}}) {
        auto *label = frame()->findChild<QLabel *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
        if (!label) {
            label = new QLabel(frame());
            label->setObjectName(QLatin1String(name));
            label->hide();
        }
        label->setText(text);
        label->setToolTip(path);
    }
}

void TerminalWorkspace::setKeyDataProvider(KeyDataProvider provider)
{
    m_keyData = std::move(provider);
}

bool TerminalWorkspace::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == frame() && event->type() == QEvent::Resize)
        layoutTerminal();
    return PanelWorkspace::eventFilter(watched, event);
}

void TerminalWorkspace::layoutTerminal()
{
    const int width = frame()->width();
    const int height = frame()->height();
    // The strip below the panes is the key panel's own height when it reports one, else the
    // reserved height.
    int panelHeight = ReservedKeyPanelHeight;
    if (m_keyPanel && m_keyPanel->sizeHint().height() > 0)
        panelHeight = m_keyPanel->sizeHint().height();
    if (m_keyPanel)
        m_keyPanel->setGeometry(0, height - panelHeight, width, panelHeight);
    const int top = OptionRowHeight;
    // Panes start under the option row and never go below 40 pixels: a frame 600 high with a
    // 100-pixel key panel gives 600 − 100 − 32 − 2 = 466.
    const int paneHeight = std::max(40, height - panelHeight - top - 2);
    const int paneWidth = std::max(40, width - 8);
    m_single->setGeometry(4, top, paneWidth, paneHeight);
    // Split view halves the width with a 4-pixel gap: for 800, the typed pane is 398 wide at x 4
    // and the receive pane 398 wide at x 406.
    const int half = paneWidth / 2;
    m_typed->setGeometry(4, top, half - 2, paneHeight);
    m_receive->setGeometry(4 + half + 2, top, paneWidth - half - 2, paneHeight);
}

QFont TerminalWorkspace::terminalFont() const
{
    QFont font(m_settings.font, m_settings.size);
    if (!QFontDatabase::hasFamily(m_settings.font)) {
        // Hex and decimal columns only line up in a fixed-pitch face.
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The fallback keeps the chosen size and, below, the chosen boldness.
        font.setPointSize(m_settings.size);
    }
    font.setBold(m_settings.bold);
    return font;
}

void TerminalWorkspace::applyViews()
{
    QFont font = terminalFont();
    // The panes show single-byte characters in one face: no kerning or ligatures to work
    // out, so the text is laid out without shaping, which was most of its layout time.
    font.setStyleStrategy(QFont::PreferNoShaping);
    for (TerminalPane *pane : {m_single, m_typed, m_receive})
        pane->setFont(font);
    // setChecked emits toggled, which writes the same value back into m_settings.crlf.
    m_crlf->setChecked(m_settings.crlf);
    if (m_localEcho)
        m_localEcho->setChecked(m_settings.localEcho);
}

void TerminalWorkspace::applyColours()
{
    // m_rxSwatch and m_txSwatch are the ColourSwatch objects made in buildControls, which the
    // casts rely on.
    static_cast<ColourSwatch *>(m_rxSwatch)->setColour(colourOf(m_settings.receivedColour));
    static_cast<ColourSwatch *>(m_txSwatch)->setColour(colourOf(m_settings.transmittedColour));
}

void TerminalWorkspace::enter()
{
    // No session survives leaving the workspace, so the caption starts as Connect and the panes
    // start empty on each entry.
    m_connect->setText(QStringLiteral("Connect"));
    SplitComClick();
    for (TerminalPane *pane : {m_single, m_typed, m_receive})
        pane->empty();
    applyViews();
    panel()->show();
    panel()->repaint();
    m_shown = true;
    timer()->start();
    typingPane()->setFocus();
    Q_EMIT entered();
}

void TerminalWorkspace::workspaceChangeRequested()
{
    runWaitingEffects();   // typed keys are logged even when they never went out
    stopLog();
}

void TerminalWorkspace::workspaceChanging()
{
    PanelWorkspace::workspaceChanging();
    m_shown = false;
    m_keyEffects.clear();   // the panes are emptied on the next entry, the log has stopped
    stopSession();
    m_waitingForOpen.clear();
    m_opening = false;
    // A new epoch makes the callback of any open still in progress, and every report of an older
    // session, return without effect.
    ++m_epoch;
}

void TerminalWorkspace::resetForStartup()
{
    m_keys.clearChanged();
}

void TerminalWorkspace::readSettings(const SettingsFile &file)
{
    m_settings.readColours(file);
    m_settings.readViews(file);
    m_settings.readLocations(file);
    m_settings.readLocalEcho(file);
    m_keys.setCurrentKeySet(read(file, key::KeySetSel));
    m_keys.readKeys(file);
    applyViews();
    applyColours();
}

void TerminalWorkspace::readAfterLoaded(const SettingsFile &file)
{
    m_keys.readSetNames(file);
    m_keys.setCurrentKeySet(read(file, key::KeySetSel));
}

void TerminalWorkspace::addClosingValues(ClosingGroup &group) const
{
    // Written as 1 or 0, since readViews takes only 1 as checked.
    group.set(key::CRLF, m_settings.crlf ? 1 : 0);
    group.set(key::LocalEchoCheck, m_settings.localEcho);
    group.set(key::KeySetSel, m_keys.currentKeySet());
    // The group is written before the window lets its workspaces go.
    group.setFunctionKeys([keys = &m_keys](SettingsFile &file) {
        keys->writeChangedKeys(file);
        keys->writeSetNames(file);
    });
}

// --- Display state

TerminalText::DisplayMode TerminalWorkspace::displayMode() const
{
    // Hex wins when both are checked; the click handlers keep at most one of them checked.
    if (m_hex->isChecked())
        return DisplayMode::Hex;
    if (m_dec->isChecked())
        return DisplayMode::Dec;
    return DisplayMode::Plain;
}

bool TerminalWorkspace::singleView() const
{
    return !m_split->isChecked();
}

bool TerminalWorkspace::localEcho() const
{
    return m_settings.localEcho;
}

TerminalPane *TerminalWorkspace::typingPane() const
{
    return singleView() ? m_single : m_typed;
}

// --- Typing

bool TerminalWorkspace::paneKeyPressed(TerminalPane *pane, QKeyEvent *event)
{
    if (pane == m_receive)
        return typedByte(event).has_value();   // the receive pane takes no typing
    const std::optional<char> byte = typedByte(event);
    if (!byte)
        return false;
    if (pane == m_single)
        RichEdit1KeyPress(*byte);
    else
        TXBUF2KeyPress(*byte);
    return true;
}

void TerminalWorkspace::RichEdit1KeyPress(char key)
{
    const char byte = m_upcase->isChecked() ? TerminalText::upperCase(key) : key;
    // The virtual board takes the byte at once, without the line, and the tick is woken to show
    // its reply.
    if (m_board.enabled()) {
        m_board.put(byte);
        wakeTick();
    }
    const DisplayMode mode = displayMode();
    QString echo;
    bool bothPanes = false;
    if (localEcho()) {
        // In hex or decimal mode, and for NUL, the echo also goes into the typed pane; with local
        // echo off the echo stays empty.
        bothPanes = mode != DisplayMode::Plain || byte == 0;
        echo = mode == DisplayMode::Plain && byte == 0 ? QStringLiteral("_") : TerminalText::typedEcho(byte, mode);
    }
    // Runs when the session reports this byte sent, or at once when the open fails or the session
    // stops; the log gets the key as typed, before upper-casing.
    send({false, byte, {}}, [this, key, echo, bothPanes] {
        if (m_log.active())
            m_log.write(key);   // as typed, before the upper case
        const QColor tx = colourOf(m_settings.transmittedColour);
        m_single->add(echo, tx);
        if (bothPanes)
            m_typed->add(echo, tx);
    });
}

void TerminalWorkspace::TXBUF2KeyPress(char key)
{
    const char byte = m_upcase->isChecked() ? TerminalText::upperCase(key) : key;
    const QString echo = localEcho() ? TerminalText::typedEcho(byte, DisplayMode::Plain) : QString();
    send({false, byte, {}}, [this, byte, echo] {
        // In split view a carriage return ends the receive pane's line, so what answers it starts
        // on a line of its own.
        if (byte == '\r')
            m_receive->addLine(QString(), colourOf(m_settings.receivedColour));
        m_typed->add(echo, colourOf(m_settings.transmittedColour));
    });
}

void TerminalWorkspace::RichEdit1KeyUp(int key, Qt::KeyboardModifiers modifiers)
{
    if (key < Qt::Key_F1 || key > Qt::Key_F12)
        return;
    autoOpen();
    // F1 to F12 give keys 1 to 12; with Alt only F9 to F12 map (Alt+F10 gives 14) and any other
    // Alt combination gives 0 and sends nothing. Shift and Ctrl are ignored.
    const int f = key - Qt::Key_F1 + 1;
    int k = 0;
    if (modifiers & Qt::AltModifier)
        k = f >= 9 ? f + 4 : 0;   // Alt+F9..F12: keys 13..16
    else
        k = f;
    if (k > 0 && m_keyData)
        SendMacro(m_keyData(k));
}

void TerminalWorkspace::SendMacro(const QString &text)
{
    // The key text becomes Latin-1 bytes, its escapes expanded, then a plan of send and reply-wait
    // steps.
    const QList<Macro::Step> plan = Macro::plan(Macro::expandEscapes(TerminalText::toBytes(text)));
    autoOpen();
    if (singleView())
        m_single->setFocus();
    else if (localEcho())
        m_typed->setFocus();
    if (plan.isEmpty())
        return;
    // Each macro's echo settings are queued as a look when it is sent; macroSent and macroReply
    // use the front one, macroDone pops it, so a macro echoes as the controls stood when it was
    // sent.
    m_macroLooks.push_back({singleView(), localEcho(), displayMode(), m_crlf->isChecked()});
    send({true, 0, plan});
}

// --- The line

void TerminalWorkspace::send(TerminalOutbox::Item item, std::function<void()> effect)
{
    // Only keys carry an effect, one per key in sending order, matched to keySent reports; macros
    // show through macroSent and macroReply.
    if (!item.isMacro)
        m_keyEffects.push_back(std::move(effect));
    // A running session takes the item at once; otherwise it waits in m_waitingForOpen and the
    // line is opened.
    if (m_outbox) {
        if (item.isMacro)
            m_outbox->putMacro(std::move(item.macro));
        else
            m_outbox->putKey(item.key);
        return;
    }
    m_waitingForOpen.append(std::move(item));
    autoOpen();
}

// Typing, a function key or a macro finding the line closed opens it first; what they
// send waits for the open and goes out only if it succeeded.
void TerminalWorkspace::autoOpen()
{
    // At most one open at a time, and none while a session runs.
    if (m_outbox || m_opening)
        return;
    m_connect->setText(QStringLiteral("Disconnect"));
    open(false);
}

void TerminalWorkspace::open(bool fromConnect)
{
    m_opening = true;
    // The epoch taken now lets a later Connect, settings choice or workspace change void this
    // callback.
    const quint64 epoch = m_epoch;
    console().applyLineSettings(true, [this, epoch, fromConnect](bool opened) {
        if (epoch != m_epoch)
            return;
        m_opening = false;
        // A failed open drops what waited, but the waiting keys' effects still run, so typed keys
        // are echoed and logged.
        if (!opened) {
            m_waitingForOpen.clear();
            m_macroLooks.clear();
            runWaitingEffects();
            return;
        }
        if (fromConnect)
            m_connect->setText(QStringLiteral("Disconnect"));
        startSession();
    });
}

void TerminalWorkspace::startSession()
{
    // Each session gets its own outbox and inbox, shared with the line thread; what waited for the
    // open goes in first, in the order it was sent.
    auto outbox = std::make_shared<TerminalOutbox>();
    auto inbox = std::make_shared<TerminalInbox>();
    for (TerminalOutbox::Item &item : m_waitingForOpen) {
        if (item.isMacro)
            outbox->putMacro(std::move(item.macro));
        else
            outbox->putKey(item.key);
    }
    m_waitingForOpen.clear();
    m_outbox = outbox;
    m_inbox = inbox;

    const quint64 epoch = m_epoch;
    // Reports count only while both the epoch and the outbox are those of this session; a stopped
    // or replaced session's reports are ignored.
    auto current = [this, epoch, outbox] { return epoch == m_epoch && m_outbox == outbox; };
    TerminalSession::Reports reports;
    reports.keySent = [this, current] {
        if (current())
            keySent();
    };
    reports.arrived = [this, current] {
        if (current())
            wakeTick();
    };
    reports.macroSent = [this, current](const QByteArray &bytes) {
        if (current())
            macroSent(bytes);
    };
    reports.macroReply = [this, current](const QByteArray &reply) {
        if (current())
            macroReply(reply);
    };
    reports.macroDone = [this, current] {
        if (current() && !m_macroLooks.empty())
            m_macroLooks.pop_front();
    };
    reports.lineLost = [this, current] {
        if (current())
            lineLost();
    };
    console().mainPort().line().post(
        [outbox, inbox, reports](LineContext &ctx) { TerminalSession::run(ctx, *outbox, *inbox, reports); },
        [this, outbox] {
            if (m_outbox != outbox)
                return;
            takeInbox();   // what came before the session ended, its loss among it
            if (m_outbox == outbox) {
                m_outbox.reset();
                m_inbox.reset();
            }
        });
}

// A session that ends takes the keys it had not sent yet with it: what they show and log
// follows at once, as it does for keys typed while the port would not open.
void TerminalWorkspace::stopSession()
{
    if (m_outbox) {
        // The stop ends the session's waits; the inbox is then taken before it is dropped.
        m_outbox->stop();
        takeInbox();   // what arrived before the stop is shown and logged as it would have been
        m_outbox.reset();
        m_inbox.reset();
    }
    m_macroLooks.clear();
    runWaitingEffects();
}

void TerminalWorkspace::keySent()
{
    // A keySent with no effect waiting is ignored.
    if (m_keyEffects.empty())
        return;
    const std::function<void()> effect = std::move(m_keyEffects.front());
    m_keyEffects.pop_front();
    if (effect)
        effect();
}

void TerminalWorkspace::runWaitingEffects()
{
    std::deque<std::function<void()>> effects;
    // Swapped out first, so an effect that adds to m_keyEffects adds to a fresh queue, not to the
    // one being run.
    effects.swap(m_keyEffects);
    for (const std::function<void()> &effect : effects) {
        if (effect)
            effect();
    }
}

// The session's reports run in their place among the received bytes; a report that ends
// the session (the line lost) leaves the rest to the next session's reports, which they
// are not.
void TerminalWorkspace::takeInbox()
{
    const std::shared_ptr<TerminalInbox> inbox = m_inbox;
    if (!inbox)
        return;
    for (const TerminalInbox::Item &item : inbox->takeAll()) {
        if (m_inbox != inbox)
            break;
        if (item.report)
            item.report();
        else
            received(item);
    }
}

// Each read of the line is cut into batches, each ending at a carriage return or after
// BatchLimit bytes; the batches of one take are formatted into one text, shown as one
// piece and logged at once.
void TerminalWorkspace::received(const TerminalInbox::Item &item)
{
    const DisplayMode mode = displayMode();
    const bool crlf = m_crlf->isChecked();
    QByteArray text;
    // Room for one character a byte in plain mode, three in hex and four in decimal; plain text
    // may end up shorter, as carriage returns can be dropped.
    text.reserve(item.bytes.size() * (mode == DisplayMode::Plain ? 1 : mode == DisplayMode::Hex ? 3 : 4));
    qsizetype start = 0;
    // readEnds holds the end offset of each read, so batches never span two reads: 10 bytes with
    // ends {4, 10} are cut as [0, 4) and [4, 10), then each at carriage returns.
    for (const qsizetype end : item.readEnds) {
        TerminalText::forEachBatch(QByteArrayView(item.bytes).sliced(start, end - start), [&](QByteArrayView batch) {
            TerminalText::appendReceived(text, batch, mode, crlf);
        });
        start = end;
    }
    if (text.isEmpty())
        return;
    (singleView() ? m_single : m_receive)->add(QString::fromLatin1(text), colourOf(m_settings.receivedColour));
    if (m_log.active())
        m_log.write(text);
}

void TerminalWorkspace::macroSent(const QByteArray &bytes)
{
    // With no look queued, a default-constructed one is used.
    const MacroLook look = m_macroLooks.empty() ? MacroLook{} : m_macroLooks.front();
    TerminalPane *pane = look.singleView ? m_single : m_typed;
    const QColor tx = colourOf(m_settings.transmittedColour);
    for (char byte : bytes) {
        if (look.localEcho)
            pane->add(TerminalText::macroEcho(byte, look.mode, look.crlf, look.singleView), tx);
        if (m_log.active())
            m_log.write(byte);
    }
}

void TerminalWorkspace::macroReply(const QByteArray &reply)
{
    const MacroLook look = m_macroLooks.empty() ? MacroLook{} : m_macroLooks.front();
    const QString text = TerminalText::fromBytes(reply);
    const QColor rx = colourOf(m_settings.receivedColour);
    // In split view the reply is its own line in the receive pane, shown whatever the echo
    // setting; in single view it shows only with local echo.
    if (!look.singleView)
        m_receive->addLine(text, rx);
    else if (look.localEcho)
        m_single->add(text, rx);
    if (m_log.active())
        m_log.write(reply);
}

// A choice in the status bar's menus closes the port: the session ends and the next key or
// Connect opens the port again, with the new settings.
void TerminalWorkspace::lineSettingsChosen()
{
    m_waitingForOpen.clear();
    stopSession();
    // A new epoch voids any open in progress, so the next key or Connect opens with the new
    // settings.
    ++m_epoch;
    m_opening = false;
    m_connect->setText(QStringLiteral("Connect"));
}

// The serial layer has closed the port and said so in the connection field; the next key
// or Connect opens it again.
void TerminalWorkspace::lineLost()
{
    m_waitingForOpen.clear();
    stopSession();
    m_connect->setText(QStringLiteral("Connect"));
}

// --- Controls

void TerminalWorkspace::TermTimerTimer()
{
    // Once a tick, in order: the session's reports and bytes, the board's reply, then one flush
    // for each pane.
    takeInbox();
    if (const std::optional<QString> reply = m_board.step())
        m_single->add(*reply, VirtualBoardColour);
    for (TerminalPane *pane : {m_single, m_typed, m_receive})
        pane->flush();
    // Nothing arrived, nothing to show, the board has nothing to take: no tick until
    // something comes (the inbox tells, a pane or the board wakes it).
    if (!m_board.waiting() && (!m_inbox || m_inbox->idleIfEmpty()))
        timer()->stop();
}

void TerminalWorkspace::wakeTick()
{
    // The tick runs only while the workspace is shown.
    if (m_shown && !timer()->isActive())
        timer()->start();
}

void TerminalWorkspace::ConnectClick()
{
    m_waitingForOpen.clear();
    stopSession();
    ++m_epoch;
    // The caption tells the state: a Disconnect closes the port; otherwise the port is opened and
    // the caption changes only once the open succeeds.
    if (m_connect->text() == QLatin1String("Disconnect")) {
        m_opening = false;
        console().applyLineSettings(false);
        m_connect->setText(QStringLiteral("Connect"));
    } else {
        open(true);
    }
    typingPane()->setFocus();
}

void TerminalWorkspace::SplitComClick()
{
    const bool split = m_split->isChecked();
    m_single->setVisible(!split);
    m_typed->setVisible(split);
    m_receive->setVisible(split);
}

void TerminalWorkspace::Button4Click()
{
    for (TerminalPane *pane : {m_single, m_typed, m_receive})
        pane->empty();
    typingPane()->setFocus();
}

void TerminalWorkspace::HexIOClick()
{
    // Checking one of Hex and Dec unchecks the other; unchecking leaves plain mode.
    if (m_hex->isChecked())
        m_dec->setChecked(false);
}

void TerminalWorkspace::DecIOClick()
{
    if (m_dec->isChecked())
        m_hex->setChecked(false);
}

void TerminalWorkspace::CheckBox1Click()
{
    // m_virtual exists only after installConfigurationPages.
    m_board.setEnabled(m_virtual && m_virtual->isChecked());
}

void TerminalWorkspace::BitBtn7Click()
{
    // The tick is stopped while the font dialog is open and started again after it, whether a font
    // was chosen or not.
    timer()->stop();
    OperatorPrompt::FontChoice current{terminalFont(), colourOf(m_settings.colour)};
    if (const auto chosen = console().prompt().chooseFont(QStringLiteral("Font"), current)) {
        m_settings.font = chosen->font.family();
        m_settings.size = chosen->font.pointSize();
        m_settings.colour = bgrOf(chosen->colour);
        m_settings.bold = chosen->font.bold();
        applyViews();
        // A copy of the settings goes into the write.
        const TerminalSettings s = m_settings;
        // A failed write has shown its box; the chosen font stays in effect.
        console().saveSettings([&s](SettingsFile &file) {
            write(file, key::TermFont, s.font);
            write(file, key::TermSize, s.size);
            write(file, key::TermColor, s.colour);
            write(file, key::FontBold, s.bold);
        });
    }
    timer()->start();
}

bool TerminalWorkspace::chooseColour(QColor &colour, const char *swatch)
{
    const std::optional<QColor> chosen = console().prompt().chooseColour(QString::fromLatin1(swatch), colour);
    if (chosen)
        colour = *chosen;
    return chosen.has_value();
}

void TerminalWorkspace::Shape1MouseDown()
{
    QColor colour = colourOf(m_settings.receivedColour);
    // The RX swatch's colour is written under key TxColor, whether or not a new colour was chosen.
    if (chooseColour(colour, "RX")) {
        m_settings.receivedColour = bgrOf(colour);
        applyColours();
    }
    const int value = m_settings.receivedColour;
    console().saveSettings([value](SettingsFile &file) { write(file, key::TxColor, value); });
}

void TerminalWorkspace::Shape2MouseDown()
{
    QColor colour = colourOf(m_settings.transmittedColour);
    // The TX swatch's colour is written under key RxColor, as readColours reads it.
    if (chooseColour(colour, "TX")) {
        m_settings.transmittedColour = bgrOf(colour);
        applyColours();
    }
    const int value = m_settings.transmittedColour;
    console().saveSettings([value](SettingsFile &file) { write(file, key::RxColor, value); });
}
