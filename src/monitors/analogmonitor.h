// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "monitors/analoglogic.h"
#include "monitors/analogmodes.h"
#include "monitors/analogtrendfeed.h"
#include "monitors/boardworkspace.h"
#include "trends/trendstore.h"

#include <array>
#include <optional>

class AnalogTrend;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;
class SettingsFile;

// The Analog Monitor workspace (AnalogMonitor): shows up to eleven channels of one analog
// board, each in the display mode chosen for it, polled every 100 ms while RUN is on. Its
// timer AnaMonTimer runs the first phase whose flag is set: stop, scan, poll.
//
// RUN with no board selected in the list polls the address typed in SCANSTART as an
// eleven-channel board: the list is empty before a scan or after one that found nothing,
// and the operator who types an address means that board.
class AnalogMonitor : public BoardWorkspace
{
    Q_OBJECT
public:
    AnalogMonitor(Console &console, MonitorState &state, QObject *parent = nullptr);

    void enter() override;
    void workspaceChanging() override;

    // Start-up: a fresh mode table; A, B and C into the mode selectors, TEMP into the unit
    // buttons. Closing: the three mode words, which every selector change keeps up to date.
    void resetForStartup() override;
    void readSettings(const SettingsFile &file) override;
    void addClosingValues(ClosingGroup &group) const override;

    const AnalogChannelModes &channelModes() const { return m_modes; }
    bool celsius() const { return m_celsius; }

    void AnaMonTimerTimer();
    void ANASCANClick();
    void ANARUNClick();
    void AnaBoardsClick();
    void ModeClick(int tag);   // tag = 4 x (channel - 1) + mode
    void CelciusClick();
    void FarenClick();
    void ANATRENDClick();

    // What the poll has read, kept whether or not its window is open.
    const TrendStore &trend() const { return m_trend; }
    TrendStore &trend() { return m_trend; }

protected:
    void resetRunButtons() override;

private:
    void buildPanel();
    void buildChannelColumn(int channel, QWidget *parent, int x);
    void buildCover(QWidget *parent);

    void stopPhase() override;
    void scanPhase();
    void pollPhase();
    void startPoll();
    void stopPoll();
    // The list's click handling, also run by the scan for every board it finds.
    void boardSelected();
    std::optional<QString> selectedType() const;
    void setLayout(Analog::Layout layout);
    void showReadings(const QList<QByteArray> &readings, bool fiveChannels);
    void saveUnit(const QString &text);
    void checkMode(int channel, ChannelMode mode);
    void buildTrendButton(QWidget *parent);
    void trendStopped();   // the poll stopped: a gap in the trend

    AnalogChannelModes m_modes;
    bool m_celsius = true;   // CelsiusSelected

    BoardList *m_boards = nullptr;      // AnaBoards
    QPushButton *m_scan = nullptr;      // ANASCAN
    QPushButton *m_run = nullptr;       // ANARUN
    QLineEdit *m_scanStart = nullptr;   // SCANSTART
    QLineEdit *m_anaLoc = nullptr;      // ANALOC
    std::array<QLineEdit *, Analog::Channels> m_values{};   // AIN1..AIN11
    std::array<QWidget *, Analog::Channels> m_columns{};    // AN1..AN11
    std::array<QRadioButton *, Analog::Channels * 4> m_selectors{};   // by tag
    QRadioButton *m_celciusButton = nullptr;
    QRadioButton *m_farenButton = nullptr;
    QWidget *m_cover = nullptr;         // AD5PANEL
    QLabel *m_temp = nullptr;           // Temp

    TrendStore m_trend{Analog::Channels, AnalogTrendFeed::unitNames()};
    QPushButton *m_trendButton = nullptr;   // ANATREND
    AnalogTrend *m_trendWindow = nullptr;   // made at the first click
};
