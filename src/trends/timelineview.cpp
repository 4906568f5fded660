// SPDX-License-Identifier: GPL-3.0-or-later
#include "trends/timelineview.h"

#include "trends/digitalstore.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// HighColour also draws the edges and the solid bars of columns that hold both levels.
const QColor HighColour(0, 140, 60);
const QColor LowColour(0, 90, 170);
const QColor UnknownColour(170, 170, 170);
const QColor CursorColour(200, 0, 0);

// Steps for the axis ticks, so that labels stand at least a label's width apart.
constexpr std::array<qint64, 19> TickSteps{100,     200,     500,     1'000,     2'000,     5'000,     10'000,
                                           15'000,  30'000,  60'000,  120'000,   300'000,   600'000,   900'000,
                                           1'800'000, 3'600'000, 7'200'000, 10'800'000, 21'600'000};

// Shows the time in local time; withMs adds milliseconds.
QString clockText(qint64 timeMs, bool withMs)
{
    return QDateTime::fromMSecsSinceEpoch(timeMs).toString(withMs ? QStringLiteral("hh:mm:ss.zzz")
                                                                   : QStringLiteral("hh:mm:ss"));
}

} // namespace

TimelineView::TimelineView(const DigitalStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("TimelineView"));
    setMinimumSize(500, 300);
    // Auto-fill with the white palette gives a white ground even before paintEvent, which fills
    // white as well.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setCursor(Qt::CrossCursor);
}

void TimelineView::setRange(qint64 fromMs, qint64 toMs)
{
    m_from = fromMs;
    // Keeps the range at least 1 ms wide, so the divisions by m_to - m_from in the mapping, the
    // axis and the wheel zoom never divide by zero.
    m_to = std::max(toMs, fromMs + 1);
    update();
}

void TimelineView::setRows(std::vector<int> bits)
{
    m_rows = std::move(bits);
    update();
}

void TimelineView::setCursorTime(std::optional<qint64> timeMs)
{
    m_cursor = timeMs;
    update();
}

qint64 TimelineView::timeAtX(int x) const
{
    // A linear map over the lane. With from 0, to 600 000 and a lane 874 px wide, x = laneLeft +
    // 437 gives 300 000. Points left of the lane give times before m_from.
    return m_from + qint64(std::llround(double(x - laneLeft()) * double(m_to - m_from) / laneWidth()));
}

int TimelineView::xAtTime(qint64 timeMs) const
{
    // The inverse of timeAtX, rounded to the nearest pixel. Times outside the range give x outside
    // the lane.
    return laneLeft() + int(std::lround(double(timeMs - m_from) * laneWidth() / double(m_to - m_from)));
}

int TimelineView::rowHeight() const
{
    if (m_rows.empty())
        return 16;
    // Rows share the height above the axis, at 10 to 40 px each. With 300 px and 48 rows, 274 / 48
    // = 5 is raised to 10, so the rows run past the bottom.
    return std::clamp((height() - AxisHeight - 4) / int(m_rows.size()), 10, 40);
}

int TimelineView::rowAtY(int y) const
{
    // Rows start 2 px down. The y >= 2 test matters because integer division truncates toward
    // zero, so y = 1 would otherwise give row 0.
    const int row = (y - 2) / rowHeight();
    return y >= 2 && row < int(m_rows.size()) ? row : -1;
}

int TimelineView::timesWritten(int row) const
{
    // Rows outside the last painting's list read as zero.
    return row >= 0 && row < int(m_written.size()) ? m_written[size_t(row)] : 0;
}

void TimelineView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const int h = rowHeight();
    // Reset on every paint; paintRow counts into it the times it writes for each row.
    m_written.assign(m_rows.size(), 0);
    QFont small = font();
    // The font is half the row height, held between 6.5 and 8 points.
    small.setPointSizeF(std::max(6.5, std::min(8.0, h * 0.5)));
    painter.setFont(small);
    for (size_t row = 0; row < m_rows.size(); ++row)
        paintRow(painter, int(row), 2 + int(row) * h, h);
    paintAxis(painter, 2 + int(m_rows.size()) * h);
    // The cursor line is drawn only when its time lies in the range. It spans the rows but not the
    // axis.
    if (m_cursor && *m_cursor >= m_from && *m_cursor <= m_to) {
        painter.setPen(QPen(CursorColour, 1, Qt::DashLine));
        const int x = xAtTime(*m_cursor);
        painter.drawLine(x, 0, x, 2 + int(m_rows.size()) * h);
    }
}

void TimelineView::paintRow(QPainter &painter, int row, int top, int height)
{
    const int bit = m_rows[size_t(row)];
    const bool output = bit >= DigitalStore::BitsPerGroup;
    // Bands: every port's eight rows share a shade, so ports read apart at a glance.
    const int port = (bit % DigitalStore::BitsPerGroup) / DigitalStore::BitsPerPort;
    if (port % 2 == 1)
        painter.fillRect(0, top, width(), height, QColor(246, 246, 250));
    painter.setPen(output ? QColor(120, 60, 0) : Qt::black);
    const QRect label(4, top, LabelWidth - 50, height);
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, DigitalStore::bitName(bit));
    painter.setPen(QColor(90, 90, 90));
    // The change count is right-aligned in the 46 px just left of the lane.
    painter.drawText(QRect(LabelWidth - 52, top, 46, height), Qt::AlignVCenter | Qt::AlignRight,
                     QString::number(m_store.changeCount(bit)));

    const int width = laneWidth();
    const int left = laneLeft();
    const int highY = top + 2;
    const int lowY = top + height - 3;
    // One entry per lane pixel. The loop reads columns[x] for every x below width, so the store
    // must return at least width entries.
    const std::vector<DigitalStore::Column> columns = m_store.columns(bit, m_from, m_to, width);
    // Runs of one state become one line; a column with both levels is an edge (or many).
    enum class Kind { None, Low, High, Both, Unknown };
    // A column with any level read never counts as Unknown. Hatching shows only where no level was
    // read at all.
    auto kindOf = [](const DigitalStore::Column &c) {
        if (c.low && c.high)
            return Kind::Both;
        if (c.high)
            return Kind::High;
        if (c.low)
            return Kind::Low;
        return c.unknown ? Kind::Unknown : Kind::None;
    };
    const QPen highPen(HighColour, 1.5);
    const QPen lowPen(LowColour, 1.5);
    int start = 0;
    Kind previous = Kind::None;
    // Draws the run from start to end in lane pixels. High fills a light band under its top line,
    // low is a bottom line, Both is a solid bar at least 1 px wide, and Unknown is hatched.
    auto flush = [&](int end, Kind kind) {
        const int x0 = left + start;
        const int x1 = left + end;
        switch (kind) {
        case Kind::High:
            painter.fillRect(QRect(x0, highY, x1 - x0, lowY - highY), QColor(225, 245, 230));
            painter.setPen(highPen);
            painter.drawLine(x0, highY, x1, highY);
            break;
        case Kind::Low:
            painter.setPen(lowPen);
            painter.drawLine(x0, lowY, x1, lowY);
            break;
        case Kind::Both:
            painter.fillRect(QRect(x0, highY, std::max(1, x1 - x0), lowY - highY + 1), HighColour);
            break;
        case Kind::Unknown:
            painter.fillRect(QRect(x0, highY, x1 - x0, lowY - highY), QBrush(UnknownColour, Qt::BDiagPattern));
            break;
        case Kind::None: break;
        }
    };
    // Runs up to x == width, where the None sentinel forces the last run to be flushed.
    for (int x = 0; x <= width; ++x) {
        const Kind kind = x < width ? kindOf(columns[size_t(x)]) : Kind::None;
        if (x > 0 && kind != previous) {
            flush(x, previous);
            // A level change between two runs: the edge.
            if ((previous == Kind::High && kind == Kind::Low) || (previous == Kind::Low && kind == Kind::High)) {
                painter.setPen(QPen(HighColour, 1));
                painter.drawLine(left + x, highY, left + x, lowY);
            }
            start = x;
        }
        previous = kind;
    }

    // The time of each change, where there is room for it before the next one.
    const std::vector<DigitalStore::Change> changes = m_store.changes(bit, m_from, m_to);
    // Times are written only when there is at most one change per 40 px. A lane of 874 px allows
    // 21 changes; with more, the row gets no times at all.
    if (changes.size() > size_t(width / 40))
        return;
    // Milliseconds are shown for spans up to 10 minutes.
    const bool withMs = m_to - m_from <= 10 * 60 * 1000;
    const QFontMetrics metrics(painter.font());
    painter.setPen(QColor(60, 60, 60));
    // Only changes between two known levels: a level first read (at the start, after a
    // gap) is no change.
    DigitalStore::Level before = changes.empty() ? DigitalStore::Unknown : m_store.levelAt(bit, changes[0].time - 1);
    for (size_t i = 0; i < changes.size(); ++i) {
        const bool known = before != DigitalStore::Unknown && changes[i].level != DigitalStore::Unknown;
        // before takes each change's level even when that change is skipped. So a change into
        // unknown, and the first change out of it, both go unwritten.
        before = changes[i].level;
        if (!known)
            continue;
        const QString text = clockText(changes[i].time, withMs);
        const int x = xAtTime(changes[i].time) + 3;
        // The room runs to the next change's x, or to the lane's right end for the last change.
        // The text needs its width plus 4 px.
        const int room = (i + 1 < changes.size() ? xAtTime(changes[i + 1].time) : left + width) - x;
        const int textWidth = metrics.horizontalAdvance(text);
        if (textWidth + 4 > room)
            continue;
        // On a light ground, so the trace under it does not cross the digits.
        const QRect box(x - 1, top + (height - metrics.height()) / 2, textWidth + 2, metrics.height());
        painter.fillRect(box, QColor(255, 255, 255, 215));
        painter.drawText(box, Qt::AlignCenter, text);
        // Counted per row for timesWritten.
        ++m_written[size_t(row)];
    }
}

void TimelineView::paintAxis(QPainter &painter, int top)
{
    painter.setPen(QColor(80, 80, 80));
    painter.drawLine(laneLeft(), top, laneLeft() + laneWidth(), top);
    const qint64 span = m_to - m_from;
    const QFontMetrics metrics(painter.font());
    // The axis shows milliseconds only for spans up to 10 s.
    const bool withMs = span <= 10'000;
    // The label width is measured on the first time, plus 16 px of gap.
    const int labelWidth = metrics.horizontalAdvance(clockText(m_from, withMs)) + 16;
    qint64 step = TickSteps.back();
    // Takes the smallest step whose tick spacing in pixels reaches the label width. With 600 000
    // ms over 874 px and a 60 px label, 30 s gives 44 px and 60 s gives 87 px, so ticks fall every
    // minute. If no step fits, the 6 h step stays.
    for (qint64 candidate : TickSteps) {
        if (double(candidate) * laneWidth() / double(span) >= labelWidth) {
            step = candidate;
            break;
        }
    }
    // Ticks on whole steps of local time.
    const qint64 offset = qint64(QDateTime::fromMSecsSinceEpoch(m_from).offsetFromUtc()) * 1000;
    // Starts at the first whole step after m_from in local time. The offset shifts the time into
    // local time, which is rounded down and advanced one step, then shifted back. With hour steps
    // and a +1 h offset, ticks land on local full hours.
    for (qint64 t = ((m_from + offset) / step + 1) * step - offset; t <= m_to; t += step) {
        const int x = xAtTime(t);
        // Stops before a centred label would run past the widget's right edge.
        if (x + labelWidth / 2 > width())
            break;
        painter.setPen(QColor(230, 230, 230));
        painter.drawLine(x, 2, x, top);
        painter.setPen(QColor(80, 80, 80));
        painter.drawLine(x, top, x, top + 4);
        painter.drawText(QRect(x - labelWidth / 2, top + 4, labelWidth, AxisHeight - 4), Qt::AlignHCenter | Qt::AlignTop,
                         clockText(t, withMs));
    }
}

void TimelineView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Remembers the press point and the right edge at that moment. The pan is measured from these,
    // not from the range as it moves.
    m_pressedAt = event->pos();
    m_pressedEnd = m_to;
    m_dragging = false;
}

void TimelineView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressedAt)
        return;
    const int dx = event->pos().x() - m_pressedAt->x();
    // Moves of 3 px or less stay a click. Once past that, the gesture stays a drag even if the
    // mouse comes back.
    if (!m_dragging && std::abs(dx) <= 3)
        return;
    m_dragging = true;
    // Converts the pixel distance into time at the current span. Dragging right gives a positive
    // shift and an earlier end, which moves back in time.
    const qint64 shift = qint64(std::llround(double(dx) * double(m_to - m_from) / laneWidth()));
    Q_EMIT panned(m_pressedEnd - shift);
}

void TimelineView::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a click without a drag, inside the lane, sets the cursor. A release below the rows
    // still sets the time, with row -1.
    if (m_pressedAt && !m_dragging && event->pos().x() >= laneLeft())
        Q_EMIT cursorChosen(timeAtX(event->pos().x()), rowAtY(event->pos().y()));
    m_pressedAt.reset();
    m_dragging = false;
}

void TimelineView::wheelEvent(QWheelEvent *event)
{
    // One notch is 120 units, so deltas below a full notch are ignored.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0)
        return;
    // Zooms around the time under the mouse.
    const qint64 at = timeAtX(int(event->position().x()));
    // Each notch up multiplies the span by 0.8; each notch down divides it by 0.8.
    const double factor = std::pow(0.8, steps);
    const qint64 span = qint64(double(m_to - m_from) * factor);
    // Keeps the time under the mouse at the same fraction of the range. For range 0..1000, the
    // mouse at 250 and one notch up, the span is 800 and the end is 250 + 0.75 × 800 = 850. The
    // range becomes 50..850, and 250 is still a quarter of the way in.
    const double share = double(m_to - at) / double(m_to - m_from);
    Q_EMIT zoomed(span, at + qint64(share * double(span)));
}
