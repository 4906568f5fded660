// SPDX-License-Identifier: GPL-3.0-or-later
#include "sequencer/stepcolumn.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>

namespace {

// Text sits one pixel from the line above and below, as in a plain list box.
constexpr int LinePadding = 2;

} // namespace

// Single selection, no scroll bars, no edit triggers and uniform line heights: the workspace
// drives selection, scrolling and editing, and the column only draws and reports.
StepColumn::StepColumn(const QString &name, QWidget *parent)
    : QListWidget(parent)
{
    setObjectName(name);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    setSpacing(0);
    setTextElideMode(Qt::ElideNone);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A 2-pixel sunken frame: a column is its rows plus 4 pixels high.
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
}

int StepColumn::rowHeight() const
{
    // For example, a font 13 pixels high gives 15-pixel lines.
    return fontMetrics().height() + LinePadding;
}

int StepColumn::rowAt(int y) const
{
    // The y >= 0 test is needed because integer division truncates toward zero, so y = -5 would
    // give row 0. With 15-pixel lines, y = 31 gives row 2, or -1 when fewer than 3 lines are
    // shown.
    const int row = y / rowHeight();
    return y >= 0 && row < count() ? row : -1;
}

void StepColumn::setRows(const QStringList &texts)
{
    // Signals are blocked so clearing and refilling reports no selection change to the workspace.
    const QSignalBlocker quiet(this);
    clear();
    const QSize lineSize(0, rowHeight());
    for (const QString &text : texts) {
        auto *item = new QListWidgetItem(text, this);
        // Each line gets exactly rowHeight() so that item positions match the arithmetic in
        // rowAt().
        item->setSizeHint(lineSize);
    }
    // The view is kept at its top so the first item sits at y = 0, which rowAt() assumes.
    scrollToTop();
}

void StepColumn::selectRow(int row)
{
    const QSignalBlocker quiet(this);
    if (row >= 0 && row < count()) {
        setCurrentRow(row);
    } else {
        clearSelection();
        setCurrentItem(nullptr);
    }
    // setCurrentRow may scroll to the row; scrolling back keeps lines aligned with rowAt().
    scrollToTop();
}

void StepColumn::setTextColour(const QColor &colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, colour);
    setPalette(p);
}

void StepColumn::mousePressEvent(QMouseEvent *event)
{
    // Every button takes focus and sends pressed. Only the left button starts a click or drag,
    // recording the line under it, which may be -1.
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) {
        m_leftDown = true;
        m_pressRow = rowAt(event->position().toPoint().y());
    }
    Q_EMIT pressed(this, event->button(), event->position().toPoint());
}

void StepColumn::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_leftDown)
        return;
    // Clamping y to the viewport means a drag above or below the column keeps reporting the first
    // or last visible line. The dragged signal is sent only when the line changes.
    const int y = std::clamp(event->position().toPoint().y(), 0, viewport()->height() - 1);
    const int row = rowAt(y);
    if (row >= 0 && row != m_pressRow) {
        m_pressRow = row;
        Q_EMIT dragged(this, row);
    }
}

void StepColumn::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_leftDown)
        return;
    m_leftDown = false;
    Q_EMIT released(this);
    // Reports the line from the press or the last drag step, not the line under the release point.
    Q_EMIT rowClicked(this, m_pressRow);
}

void StepColumn::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click is two clicks here; the list's own double-click editing stays off.
    mousePressEvent(event);
}

void StepColumn::keyPressEvent(QKeyEvent *event)
{
    // keyDown goes out before the list moves its selection. rowClicked follows only if the key
    // moved the selection to a real line.
    Q_EMIT keyDown(this, event->key());
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    scrollToTop();
    const int after = currentRow();
    if (after != before && after >= 0)
        Q_EMIT rowClicked(this, after);
}

void StepColumn::focusInEvent(QFocusEvent *event)
{
    QListWidget::focusInEvent(event);
    Q_EMIT focusEntered();
}

void StepColumn::focusOutEvent(QFocusEvent *event)
{
    QListWidget::focusOutEvent(event);
    Q_EMIT focusLeft();
}

void StepColumn::wheelEvent(QWheelEvent *event)
{
    // The window moves through the sequence with the keys and the arrows, not the wheel.
    event->ignore();
}

UpDownArrows::UpDownArrows(QWidget *parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    setObjectName(QStringLiteral("UpDown1"));
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setObjectName(QStringLiteral("UpDown1Up"));
    m_down->setObjectName(QStringLiteral("UpDown1Down"));
    for (QToolButton *button : {m_up, m_down}) {
        // Holding an arrow repeats its clicks, and the arrows never take focus away from a column
        // or editor.
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { Q_EMIT clicked(Arrow::Up); });
    connect(m_down, &QToolButton::clicked, this, [this] { Q_EMIT clicked(Arrow::Down); });
}

void UpDownArrows::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // An inverted range collapses to its minimum: setRange(5, 2) gives 5..5. The stored position
    // is pulled into the new range, so position 12 with setRange(0, 10) becomes 10.
    m_maximum = std::max(minimum, maximum);
    m_position = std::clamp(m_position, m_minimum, m_maximum);
}

void UpDownArrows::setPosition(int position)
{
    m_position = std::clamp(position, m_minimum, m_maximum);
}

void UpDownArrows::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The lower arrow takes the odd pixel: a height of 21 gives the up arrow 10 pixels and the
    // down arrow 11.
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}
