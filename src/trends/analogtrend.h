// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class OperatorPrompt;
class QCheckBox;
class QComboBox;
class QCPAxis;
class QCPAxisRect;
class QCPGraph;
class QCPMarginGroup;
class QCPItemStraightLine;
class QCPRange;
class QCustomPlot;
class QDoubleSpinBox;
class QLabel;
class QTimer;
class TrendBar;
class TrendStore;

// The Analog Trend window (AnalogTrend): the Analog Monitor's channels as curves over a
// window of 10 s to 24 h, each in the unit it was shown in. Every unit in view has a band
// of its own, one above the other on the same time axis, so no axis ever holds two units.
// It reads the monitor's store and draws only what is visible: one minimum and one maximum
// per pixel column and channel (TrendStore::envelope), never the readings themselves.
// While shown it draws again at most 20 times a second, when something new was read or
// the present has moved by a column.
//
// Mouse: drag pans, the wheel zooms (both stop following the present), a click sets the
// cursor, whose time and every channel's value there show in the list beside the plot.
class AnalogTrend : public QWidget
{
    Q_OBJECT
public:
    AnalogTrend(const TrendStore &store, const QStringList &channelNames, OperatorPrompt &prompt,
                QWidget *parent = nullptr);

    TrendBar *bar() const { return m_bar; }
    // Draws the view now and paints it at once (the live view paints on its timer).
    void redraw();
    void setCursorTime(std::optional<qint64> timeMs);
    std::optional<qint64> cursorTime() const { return m_cursor; }
    // The present that "Follow" keeps at the right edge: the clock, or the last reading
    // when that is later. Tests and benchmarks set a clock of their own.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // What the last drawing gave a channel in a unit: its points (a gap counts as one).
    int pointsDrawn(int channel, quint8 unit) const;
    // The band of a unit as drawn: shown, and its value axis's range.
    struct AxisShown
    {
        bool visible = false;
        double lower = 0;
        double upper = 0;
    };
    AxisShown axisShown(quint8 unit) const;

private:
    struct Scale
    {
        bool autoscale = true;
        double lower = 0;
        double upper = 100;
    };

    void buildSide(QWidget *side);
    void tick();
    void draw();
    qint64 present() const;
    int plotColumns() const;   // the pixel columns of the time axis
    struct Band
    {
        QCPAxisRect *rect = nullptr;
        QCPItemStraightLine *cursor = nullptr;
    };
    QCPGraph *graph(int channel, quint8 unit);
    Band &band(int unit);   // -1: the empty band shown when no curve is
    void arrangeBands(const std::vector<int> &units);
    QCPAxisRect *bandAt(const QPoint &pos) const;
    void showCursorValues();
    void exportCsv();
    void scaleUnitChosen();
    void scaleEdited();
    void plotRangeMoved(const QCPRange &range);
    void watchTimeAxis(QCPAxis *axis);

    const TrendStore &m_store;
    QStringList m_names;
    OperatorPrompt &m_prompt;
    std::function<qint64()> m_clock;
    TrendBar *m_bar = nullptr;
    QCustomPlot *m_plot = nullptr;
    QCPMarginGroup *m_margins = nullptr;
    QTimer *m_timer = nullptr;
    std::vector<QCheckBox *> m_shown;    // TrendChannel1..
    std::vector<QLabel *> m_values;      // TrendValue1..
    QLabel *m_cursorText = nullptr;      // TrendCursorTime
    QComboBox *m_scaleUnit = nullptr;    // TrendScaleUnit
    QCheckBox *m_autoscale = nullptr;    // TrendAutoscale
    QDoubleSpinBox *m_lower = nullptr;   // TrendMin
    QDoubleSpinBox *m_upper = nullptr;   // TrendMax
    std::map<int, QCPGraph *> m_graphs;  // by channel * 16 + unit
    std::map<int, Band> m_bands;         // by unit
    std::vector<int> m_arranged;         // the units whose bands are laid out, top to bottom
    std::vector<Scale> m_scales;         // by unit
    std::map<int, int> m_points;         // by channel * 16 + unit
    std::optional<qint64> m_cursor;
    QString m_folder;
    quint64 m_drawnRevision = 0;
    qint64 m_drawnPresent = 0;
    bool m_drawn = false;
    bool m_applying = false;   // the view sets the plot's range itself
    QPoint m_pressedAt;
};
