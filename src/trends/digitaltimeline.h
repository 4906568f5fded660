// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class DigitalStore;
class OperatorPrompt;
class QCheckBox;
class QLabel;
class QTimer;
class TimelineView;
class TrendBar;

// The Digital Timeline window (DigitalTimeline): the Digital Monitor's 24 inputs and the
// 24 outputs it writes as the rows of a logic analyser, with the time of each change and a
// change count per bit, over a window of 10 s to 24 h. Follows the present or is scrolled
// back; the cursor shows every port's value at its time and, for the row clicked, when the
// bit last changed. Its CSV export lists the changes.
class DigitalTimeline : public QWidget
{
    Q_OBJECT
public:
    DigitalTimeline(const DigitalStore &store, OperatorPrompt &prompt, QWidget *parent = nullptr);

    TrendBar *bar() const { return m_bar; }
    TimelineView *view() const { return m_view; }
    void redraw();
    void setCursor(std::optional<qint64> timeMs, int row = -1);
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

private:
    void tick();
    void draw();
    qint64 present() const;
    void showRows();
    void showCursorText();
    void exportCsv();

    const DigitalStore &m_store;
    OperatorPrompt &m_prompt;
    std::function<qint64()> m_clock;
    TrendBar *m_bar = nullptr;
    TimelineView *m_view = nullptr;
    QCheckBox *m_inputs = nullptr;    // TimelineInputs
    QCheckBox *m_outputs = nullptr;   // TimelineOutputs
    QLabel *m_cursorText = nullptr;   // TimelineCursor
    QTimer *m_timer = nullptr;
    std::optional<qint64> m_cursor;
    int m_cursorRow = -1;
    QString m_folder;
    quint64 m_drawnRevision = 0;
    qint64 m_drawnPresent = 0;
    bool m_drawn = false;
};
