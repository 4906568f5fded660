// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <optional>
#include <vector>

class DigitalStore;

// The rows of a logic analyser (TimelineView): one row per bit of the shown groups, its
// name and change count on the left, high and low drawn as levels over the time range,
// unknown stretches (nothing read) hatched. Each row is drawn from DigitalStore::columns,
// one entry per pixel column; where the changes are far enough apart their times are
// written beside the edges. Drag pans, the wheel zooms, a click sets the cursor.
class TimelineView : public QWidget
{
    Q_OBJECT
public:
    explicit TimelineView(const DigitalStore &store, QWidget *parent = nullptr);

    void setRange(qint64 fromMs, qint64 toMs);
    void setRows(std::vector<int> bits);
    const std::vector<int> &rows() const { return m_rows; }
    void setCursorTime(std::optional<qint64> timeMs);
    std::optional<qint64> cursorTime() const { return m_cursor; }

    // Where things are drawn, for the mouse and for tests.
    int laneLeft() const { return LabelWidth; }
    int laneWidth() const { return std::max(1, width() - LabelWidth - 8); }
    qint64 timeAtX(int x) const;
    int xAtTime(qint64 timeMs) const;
    int rowAtY(int y) const;   // -1 outside the rows
    // The change times written beside the edges in the last painting, per row.
    int timesWritten(int row) const;

    static constexpr int LabelWidth = 118;
    static constexpr int AxisHeight = 22;

Q_SIGNALS:
    void cursorChosen(qint64 timeMs, int row);
    void panned(qint64 endMs);
    void zoomed(qint64 spanMs, qint64 endMs);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    int rowHeight() const;
    void paintRow(class QPainter &painter, int row, int top, int height);
    void paintAxis(class QPainter &painter, int top);

    const DigitalStore &m_store;
    qint64 m_from = 0;
    qint64 m_to = 1;
    std::vector<int> m_rows;
    std::vector<int> m_written;
    std::optional<qint64> m_cursor;
    std::optional<QPoint> m_pressedAt;
    qint64 m_pressedEnd = 0;
    bool m_dragging = false;
};
