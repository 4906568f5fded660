// SPDX-License-Identifier: GPL-3.0-or-later
// The Analog Monitor's panel: the board list, the board's address and reply, and one column
// per channel with its value and its four mode selectors.

#include "monitors/analogmonitor.h"

#include "monitors/monitorwidgets.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace Analog;

namespace {

// Column geometry inside the channel group: column n starts at ColumnLeft + (n - 1) × ColumnPitch,
// so with a pitch of 55 and a width of 52 neighbouring columns sit 3 pixels apart.
constexpr int ColumnLeft = 70;
constexpr int ColumnPitch = 55;
constexpr int ColumnWidth = 52;
constexpr int ColumnTop = 84;
constexpr int ColumnHeight = 330;
// The four selectors of a column, top to bottom: HEX, temperature, 0 .. 5V, 0 .. 10V.
constexpr int SelectorTop[4] = {56, 128, 200, 272};
// The selectors are placed relative to their own column frame, not to the channel group.
constexpr int SelectorSize = 20;

// For example, channel 1 gives 70, channel 6 gives 345 and channel 11 gives 620. The last column
// then ends at 620 + 52 = 672, inside the 680-wide group.
int columnX(int channel)
{
    return ColumnLeft + (channel - 1) * ColumnPitch;
}

// A 20-pixel-high label centred in the box at x, y of the given width; its parent owns it.
QLabel *centred(const QString &text, QWidget *parent, int x, int y, int width)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(x, y, width, 20);
    return label;
}

QRadioButton *selector(QWidget *parent, int row)
{
    auto *button = new QRadioButton(parent);
    // Centred in the 52-wide column: (52 − 20) / 2 + 2 = 18 across, with the button box 24 wide.
    button->setGeometry((ColumnWidth - SelectorSize) / 2 + 2, SelectorTop[row], SelectorSize + 4, SelectorSize);
    return button;
}

} // namespace

// Every widget field the click handlers use is set here or in the column and cover builders.
// Nothing else creates them, so this has to run before any handler.
void AnalogMonitor::buildPanel()
{
    QFrame *root = frame();

    auto *listGroup = new QGroupBox(QStringLiteral("CA - UT"), root);
    listGroup->setGeometry(12, 8, 180, 548);
    m_boards = new BoardList(QStringLiteral("AnaBoards"), listGroup);
    m_boards->setGeometry(10, 24, 160, 466);
    // The list's click goes to the same handler the header names for board selection.
    connect(m_boards, &BoardList::operatorClicked, this, &AnalogMonitor::AnaBoardsClick);
    m_scan = new QPushButton(QStringLiteral("SCAN"), listGroup);
    m_scan->setObjectName(QStringLiteral("ANASCAN"));
    m_scan->setGeometry(10, 502, 160, 34);
    connect(m_scan, &QPushButton::clicked, this, &AnalogMonitor::ANASCANClick);

    auto *boardGroup = new QGroupBox(root);
    boardGroup->setGeometry(204, 8, 680, 64);
    auto *ca = new QLabel(QStringLiteral("CA"), boardGroup);
    ca->setGeometry(16, 20, 30, 24);
    m_scanStart = new QLineEdit(QStringLiteral("00"), boardGroup);
    m_scanStart->setObjectName(QStringLiteral("SCANSTART"));
    m_scanStart->setGeometry(46, 20, 44, 24);
    // SCANSTART takes two characters, matching the two hex digits the scan writes into it.
    m_scanStart->setMaxLength(2);
    auto *lxx = new QLabel(QStringLiteral("LXX"), boardGroup);
    lxx->setGeometry(112, 20, 34, 24);
    m_anaLoc = new QLineEdit(boardGroup);
    m_anaLoc->setObjectName(QStringLiteral("ANALOC"));
    m_anaLoc->setGeometry(148, 20, 64, 24);
    m_anaLoc->setMaxLength(4);
    // Both edits share the terminal font and upper-case entry.
    for (QLineEdit *edit : {m_scanStart, m_anaLoc}) {
        edit->setFont(MonitorLook::terminalFont(11));
        MonitorLook::makeUpperCase(edit);
    }
    m_run = new QPushButton(QStringLiteral("RUN"), boardGroup);
    m_run->setObjectName(QStringLiteral("ANARUN"));
    m_run->setGeometry(540, 14, 124, 38);
    connect(m_run, &QPushButton::clicked, this, &AnalogMonitor::ANARUNClick);
    buildTrendButton(boardGroup);
    // This loop dereferences m_trendButton, so buildTrendButton has to run just before it.
    for (QPushButton *button : {m_scan, m_run, m_trendButton}) {
        QFont bold = button->font();
        bold.setBold(true);
        bold.setPointSize(10);
        button->setFont(bold);
    }

    auto *channelGroup = new QGroupBox(root);
    channelGroup->setGeometry(204, 80, 680, 430);
    for (int channel = 1; channel <= Channels; ++channel)
        buildChannelColumn(channel, channelGroup, columnX(channel));

    // Row heads beside the selectors; the unit choice heads the temperature row.
    const int headTop = ColumnTop - 1;
    // headTop is ColumnTop − 1, so each row head lines up with its selectors. The HEX head sits at
    // 83 + 56 = 139, and the HEX selector at 84 + 56 = 140.
    centred(QStringLiteral("HEX"), channelGroup, 4, headTop + SelectorTop[0], 60);
    // C and F get their own parent widget because Qt's auto-exclusive radio buttons exclude only
    // siblings. That keeps the unit choice apart from the channel selectors.
    auto *unit = new QWidget(channelGroup);
    unit->setGeometry(4, headTop + SelectorTop[1] - 2, 62, 24);
    m_celciusButton = new QRadioButton(QStringLiteral("C"), unit);
    m_celciusButton->setObjectName(QStringLiteral("Celcius"));
    m_celciusButton->setGeometry(0, 2, 31, 20);
    // It is checked before the toggle is connected, so no CelciusClick runs at construction; this
    // matches m_celsius starting true.
    m_celciusButton->setChecked(true);
    m_farenButton = new QRadioButton(QStringLiteral("F"), unit);
    m_farenButton->setObjectName(QStringLiteral("Faren"));
    m_farenButton->setGeometry(31, 2, 31, 20);
    // toggled fires for the button that turns off as well as the one that turns on. Filtering on
    // `on` means only the newly chosen button calls its handler.
    connect(m_celciusButton, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            CelciusClick();
    });
    connect(m_farenButton, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            FarenClick();
    });
    centred(QStringLiteral("0 .. 5V"), channelGroup, 4, headTop + SelectorTop[2], 60);
    centred(QStringLiteral("0 .. 10V"), channelGroup, 4, headTop + SelectorTop[3], 60);

    // The cover is built after the columns, so as the later sibling it paints over channels 6 to
    // 11 when shown.
    buildCover(channelGroup);

    // Created hidden, with no geometry set here.
    m_temp = new QLabel(QStringLiteral("TEMP C"), channelGroup);
    m_temp->setObjectName(QStringLiteral("Temp"));
    m_temp->hide();
}

void AnalogMonitor::buildChannelColumn(int channel, QWidget *parent, int x)
{
    const int index = channel - 1;
    // The caption goes at y 20 and the value field at 42, both above the column frame at ColumnTop
    // 84.
    centred(QStringLiteral("AIN%1").arg(channel), parent, x, 20, ColumnWidth);
    // "XXXX" stays in the field until a reading replaces it.
    auto *value = new QLineEdit(QStringLiteral("XXXX"), parent);
    value->setObjectName(QStringLiteral("AIN%1").arg(channel));
    value->setGeometry(x, 42, ColumnWidth, 30);
    value->setFont(MonitorLook::terminalFont(9));
    value->setAlignment(Qt::AlignCenter);
    m_values[size_t(index)] = value;

    // One panel a column: its four selectors exclude each other and nothing else.
    auto *column = new QFrame(parent);
    column->setObjectName(QStringLiteral("AN%1").arg(channel));
    column->setFrameShape(QFrame::StyledPanel);
    column->setGeometry(x, ColumnTop, ColumnWidth, ColumnHeight);
    centred(QString::number(channel), column, 0, 8, ColumnWidth);
    static const char *const suffixes[4] = {"H", "C", "V1", "V2"};
    for (int mode = 0; mode < 4; ++mode) {
        QRadioButton *button = selector(column, mode);
        button->setObjectName(QStringLiteral("CH%1%2").arg(channel).arg(QLatin1String(suffixes[mode])));
        // This matches ModeClick's tag = 4 × (channel − 1) + mode. For example, channel 3 in
        // temperature mode is 4 × 2 + 1 = 9.
        const int tag = 4 * index + mode;
        m_selectors[size_t(tag)] = button;
        // tag is captured by value, so each lambda keeps its own selector's number.
        connect(button, &QRadioButton::toggled, this, [this, tag](bool on) {
            if (on)
                ModeClick(tag);
        });
    }
    // The HEX selector is checked after its toggle is connected, so ModeClick(4 × index) runs for
    // every column while the panel is being built.
    m_selectors[size_t(4 * index)]->setChecked(true);
    m_columns[size_t(index)] = column;
}

// A cover over the columns of channels 6 to 11 with selectors that cannot be chosen, shown
// for boards with five channels.
void AnalogMonitor::buildCover(QWidget *parent)
{
    m_cover = new QFrame(parent);
    m_cover->setObjectName(QStringLiteral("AD5PANEL"));
    // With FiveChannels at 5, left is columnX(6) = 345 and the cover is 620 + 52 − 345 = 327 wide,
    // spanning exactly columns 6 to 11.
    const int left = columnX(FiveChannels + 1);
    m_cover->setGeometry(left, ColumnTop, columnX(Channels) + ColumnWidth - left, ColumnHeight);
    // A filled background hides the live columns beneath the cover.
    m_cover->setAutoFillBackground(true);
    for (int channel = FiveChannels + 1; channel <= Channels; ++channel) {
        auto *column = new QFrame(m_cover);
        column->setFrameShape(QFrame::StyledPanel);
        // Positions are relative to the cover, so subtracting left puts each dummy column exactly
        // over the real one.
        column->setGeometry(columnX(channel) - left, 0, ColumnWidth, ColumnHeight);
        // The dummy columns are disabled, not connected and not stored, so their selectors cannot
        // change any mode.
        column->setEnabled(false);
        centred(QString::number(channel), column, 0, 8, ColumnWidth);
        for (int mode = 0; mode < 4; ++mode)
            selector(column, mode);
    }
    // The cover starts hidden.
    m_cover->hide();
}
