// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/keygridview.h"

#include "terminal/functionkeys.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

constexpr int KeyColumnWidth = 54;
constexpr int LabelColumnWidth = 144;
constexpr int DataColumnWidth = 625;

// Reports every character typed into a cell editor, as the grid's own key press does.
class KeyCellDelegate : public QStyledItemDelegate
{
public:
    explicit KeyCellDelegate(KeyGridView *view) : QStyledItemDelegate(view), m_view(view) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Only line edits are hooked. textEdited fires on the operator's typing and not on the
        // setText of setEditorData, so opening an editor does not count as typing in the row.
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            const int row = index.row() + 1;
            // The 1-based row is captured when the editor is made, since each editor serves one
            // cell.
            QObject::connect(line, &QLineEdit::textEdited, m_view, [view = m_view, row] { Q_EMIT view->typedInRow(row); });
        }
        return editor;
    }

    // A line edit holds at most FunctionKeyTable::EditLength characters and lays out all it
    // holds: a longer text is given cut, and written back only when it was edited, so an
    // editor opened and closed on it never cuts the text in the table.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (!line) {
            QStyledItemDelegate::setEditorData(editor, index);
            return;
        }
        line->setText(FunctionKeyTable::editableText(index.data(Qt::EditRole).toString()));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *line = qobject_cast<QLineEdit *>(editor);
        // Opening and closing the editor on a long text gives back the same cut text, so the model
        // keeps the whole text. Any other editor always goes through the base.
        if (line && line->text() == FunctionKeyTable::editableText(index.data(Qt::EditRole).toString()))
            return;
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    KeyGridView *m_view;
};

} // namespace

// Every row number in a signal is the model row plus one, so 0 is free to mean no row, as in
// topSelectedRow and m_dragFrom.
KeyGridView::KeyGridView(QWidget *parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("FKeyGrid"));
    setItemDelegate(new KeyCellDelegate(this));
    // ContiguousSelection with SelectItems gives one block of cells; topSelectedRow takes the top
    // of it.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // AnyKeyPressed lets a typed character open the editor; keyPressEvent reports it as typing
    // before the base starts that edit.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    verticalHeader()->hide();
    // Rows keep RowHeight, which followDragEdge measures its edge zones in. In the default
    // per-item scroll mode the vertical scroll bar counts rows, which scrollRowToTop and the drag
    // timer rely on.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    horizontalHeader()->setFixedHeight(RowHeight);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);

    // Each 100 ms tick while a drag holds at an edge moves the scroll bar by m_dragScrollStep (-1
    // or 1). followDragEdge starts and stops it, and endDrag stops it.
    m_dragScroll = new QTimer(this);
    m_dragScroll->setInterval(100ms);
    connect(m_dragScroll, &QTimer::timeout, this,
            [this] { verticalScrollBar()->setValue(verticalScrollBar()->value() + m_dragScrollStep); });
}

void KeyGridView::setModel(QAbstractItemModel *model)
{
    QTableView::setModel(model);
    setColumnWidth(0, KeyColumnWidth);
    setColumnWidth(1, LabelColumnWidth);
    setColumnWidth(2, DataColumnWidth);
}

int KeyGridView::topSelectedRow() const
{
    // With no model there is no selection model, and the answer is 0.
    if (!selectionModel())
        return 0;
    int top = 0;
    // The smallest top of all ranges wins: a block of model rows 4..6 gives 5.
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        const int row = range.top() + 1;
        if (top == 0 || row < top)
            top = row;
    }
    return top;
}

void KeyGridView::scrollRowToTop(int r)
{
    // setValue clamps to the bar's range, so rows near the end stop wherever the grid can scroll
    // no further.
    verticalScrollBar()->setValue(r - 1);
}

void KeyGridView::keyPressEvent(QKeyEvent *event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    const int row = topSelectedRow();
    // Ctrl+C, Ctrl+V and Enter never reach the base, even with nothing selected; they are reported
    // only for a selected row.
    if (control && event->key() == Qt::Key_C) {
        if (row > 0)
            Q_EMIT rowCopyRequested(row);
        return;
    }
    if (control && event->key() == Qt::Key_V) {
        if (row > 0)
            Q_EMIT rowPasteRequested(row);
        return;
    }
    // This is Enter on the grid itself. Enter inside an open editor goes to the editor, and
    // closeEditor reports it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (row > 0)
            Q_EMIT enterPressed(row);
        return;
    }
    // Only printable characters without Control count as typing, and they are reported for the top
    // selected row before the base acts on the key.
    if (!control && row > 0 && !event->text().isEmpty() && event->text().at(0).isPrint())
        Q_EMIT typedInRow(row);
    QTableView::keyPressEvent(event);
}

void KeyGridView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A left press on column 0 starts a drag instead. Skipping the base keeps the selection and
    // current cell as they were.
    if (event->button() == Qt::LeftButton && index.isValid() && index.column() == 0) {
        m_dragFrom = index.row() + 1;
        viewport()->setCursor(Qt::SizeVerCursor);
        setFocus(Qt::MouseFocusReason);
        return;
    }
    QTableView::mousePressEvent(event);
}

void KeyGridView::mouseMoveEvent(QMouseEvent *event)
{
    // While a drag is on, a move only drives the edge scrolling; it selects nothing.
    if (m_dragFrom > 0) {
        followDragEdge(event->position().toPoint().y());
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void KeyGridView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragFrom == 0) {
        QTableView::mouseReleaseEvent(event);
        return;
    }
    // Kept before endDrag, which sets m_dragFrom back to 0.
    const int from = m_dragFrom;
    endDrag();
    const QModelIndex index = indexAt(event->position().toPoint());
    // The drop row is the row under the mouse at release, after any edge scrolling: press F3,
    // release on F10 gives rowMoved(3, 10). A release on the same row or outside the rows moves
    // nothing.
    if (index.isValid() && index.row() + 1 != from)
        Q_EMIT rowMoved(from, index.row() + 1);
}

// A drag held at the top or the bottom edge scrolls a row at a time, so any row can be reached.
void KeyGridView::followDragEdge(int y)
{
    // The zones reach half a row from each edge. In a viewport 400 high, y 5 scrolls up, y 395
    // scrolls down and y 200 stops.
    m_dragScrollStep = 0;
    if (y < RowHeight / 2)
        m_dragScrollStep = -1;
    else if (y > viewport()->height() - RowHeight / 2)
        m_dragScrollStep = 1;
    // A running timer is left alone, so its 100 ms rhythm is not reset by every move.
    if (m_dragScrollStep == 0)
        m_dragScroll->stop();
    else if (!m_dragScroll->isActive())
        m_dragScroll->start();
}

void KeyGridView::endDrag()
{
    m_dragFrom = 0;
    m_dragScrollStep = 0;
    m_dragScroll->stop();
    viewport()->unsetCursor();
}

void KeyGridView::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    Q_EMIT exited();
}

void KeyGridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The base commits an open editor first, so the caption that follows sees the edit.
    QTableView::currentChanged(current, previous);
    Q_EMIT cellSelected();
}

void KeyGridView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The row is read before the base closes the editor, because some end hints move the current
    // cell. An invalid current index gives row 0, which reports nothing.
    const int row = currentIndex().row() + 1;
    QTableView::closeEditor(editor, hint);
    // The delegate ends an edit with this hint only for Enter, after committing it.
    if (hint == QAbstractItemDelegate::SubmitModelCache && row > 0)
        Q_EMIT enterPressed(row);
}
