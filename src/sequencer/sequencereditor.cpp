// SPDX-License-Identifier: GPL-3.0-or-later
// The Sequencer's editor: selection across the five columns, the in-place editors, new,
// insert and delete with their link renumbering, scrolling the step window, the arrows
// beside it and the font of the columns.

#include "sequencer/sequencerworkspace.h"

#include "sequencer/sequencerunner.h"

#include "workspace/console.h"
#include "workspace/operatorprompt.h"
#include "settings/settingsfile.h"
#include "settings/settingskeys.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

// Grey used for the text of the column whose cell is open in an editor; commitCellEdit puts back
// sequencerColour().
const QColor EditedColumnColour(128, 128, 128);

// Colours are stored as 0x00BBGGRR.
int storedColour(const QColor &colour)
{
    // Each component is 0..255, so the three bytes never overlap and alpha is dropped: red 0x12,
    // green 0x34, blue 0x56 give 0x563412.
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

} // namespace

// --- Selecting.

void SequencerWorkspace::SeqListMouseDown(StepColumn *column, Qt::MouseButton button, QPoint position)
{
    // Read before the hold is taken; during a run a right click neither selects nor opens an
    // editor.
    const bool running = m_runner->isRunning();
    // The hold lasts to the end of the handler, whichever return is taken.
    SequenceRunner::TimerHold hold(*m_runner);
    // While a cell editor is open, presses on the columns are ignored; the edit ends through
    // commitCellEdit.
    if (CellEditActive)
        return;
    // rowAt gives a row of the visible window, negative when the point is on none; the step is
    // window top plus this row.
    const int row = column->rowAt(position.y());
    if (button == Qt::LeftButton) {
        // The drag starts even off the rows; COL3MouseMove follows it until COL3MouseUp clears the
        // flag.
        RowDragActive = true;
        if (row >= 0)
            m_runner->chooseStep(m_runner->window().top + row);
        return;
    }
    if (button != Qt::RightButton || running || row < 0)
        return;
    selectVisibleRow(row);
    // Only the delay, command and next-step columns have an editor; a right click on any other
    // column only selects.
    if (fieldFor(column))
        beginCellEdit(column, row);
}

void SequencerWorkspace::EvCommandClick(int row)
{
    SequenceRunner::TimerHold hold(*m_runner);
    // An open edit is stored before the step changes, so it lands on the step it was opened on.
    commitCellEdit();
    const int step = m_runner->window().top + row;
    // A click below the last step is ignored: top 10, row 3 and 12 steps give step 13, which is
    // not below 12.
    if (row < 0 || step >= m_runner->sequence().size())
        return;
    // The editing buttons follow the run button: they are enabled only while Run is.
    if (m_run->isEnabled())
        setEditingButtons(true);
    // A running sequence goes on with the clicked step after 10 ms.
    m_runner->chooseStep(step);
    updateUpDown();
}

void SequencerWorkspace::COL3MouseMove(int row)
{
    if (RowDragActive)
        selectVisibleRow(row);
}

void SequencerWorkspace::COL3MouseUp()
{
    RowDragActive = false;
}

void SequencerWorkspace::COL3Enter()
{
    m_keyHint->show();
}

void SequencerWorkspace::COL3Exit()
{
    m_keyHint->hide();
}

// --- In-place editing.

std::optional<StepField> SequencerWorkspace::fieldFor(const StepColumn *column) const
{
    if (column == m_delays)
        return StepField::Delay;
    if (column == m_commands)
        return StepField::Command;
    if (column == m_nextSteps)
        return StepField::Next;
    return std::nullopt;
}

QLineEdit *SequencerWorkspace::editorFor(const StepColumn *column) const
{
    if (column == m_delays)
        return m_delayEdit;
    if (column == m_commands)
        return m_commandEdit;
    if (column == m_nextSteps)
        return m_nextEdit;
    return nullptr;
}

void SequencerWorkspace::beginCellEdit(StepColumn *column, int row)
{
    QLineEdit *editor = editorFor(column);
    CellEditActive = true;
    EditColumn = column;
    // The edit keeps the absolute step, not the visible row, so scrolling while it is open still
    // commits to the step that was opened.
    EditRow = m_runner->window().top + row;

    const int rowHeight = column->rowHeight();
    // The editor covers the cell, 4 px in from the left, 2 px down and 6 px narrower; with rows of
    // 20 px, row 2 sits at the column's y plus 42.
    editor->setGeometry(column->x() + 4, column->y() + row * rowHeight + 2, column->width() - 6, rowHeight);
    // The text comes from the sequence itself, not from what the column draws.
    editor->setText(stepField(m_runner->sequence(), EditRow, *fieldFor(column)));
    editor->show();
    editor->raise();
    column->setTextColour(EditedColumnColour);
    editor->setFocus(Qt::OtherFocusReason);
    // Passes -1, the same no-step value that DeleteaClick hands to deleteStep.
    m_runner->selectStep(-1);
}

void SequencerWorkspace::commitCellEdit()
{
    // With no edit open this does nothing, which lets every handler call it first.
    if (!CellEditActive)
        return;
    StepColumn *column = EditColumn;
    QLineEdit *editor = editorFor(column);
    // The state is cleared and the editor hidden before editField; the text is still read from the
    // hidden editor.
    CellEditActive = false;
    EditColumn = nullptr;
    editor->hide();
    column->setTextColour(sequencerColour());
    m_runner->editField(EditRow, *fieldFor(column), editor->text());
}

void SequencerWorkspace::Edit1KeyPress()
{
    SequenceRunner::TimerHold hold(*m_runner);
    commitCellEdit();
}

// --- New, insert, delete.

void SequencerWorkspace::NewaClick()
{
    SequenceRunner::TimerHold hold(*m_runner);
    commitCellEdit();
    // The sequence now holds a step, so the run buttons are enabled.
    m_runner->appendNewStep();
    setRunButtons(true);
    updateUpDown();
}

void SequencerWorkspace::InsertButtonaClick()
{
    SequenceRunner::TimerHold hold(*m_runner);
    commitCellEdit();
    // The target is the window top plus the row selected in the step-number column.
    m_runner->insertBefore(m_runner->window().top + m_stepNumbers->currentRow());
    setRunButtons(true);
    updateUpDown();
}

void SequencerWorkspace::InsertAfterBtnClick()
{
    SequenceRunner::TimerHold hold(*m_runner);
    commitCellEdit();
    m_runner->insertAfter(m_runner->window().top + m_stepNumbers->currentRow());
    setRunButtons(true);
    updateUpDown();
}

void SequencerWorkspace::DeleteaClick()
{
    SequenceRunner::TimerHold hold(*m_runner);
    commitCellEdit();
    // Only a selected step is deleted: with no row selected nothing is, wherever the window stands.
    const int row = m_nextSteps->currentRow();
    m_runner->deleteStep(row < 0 ? -1 : m_runner->window().top + row);
    // Once the last step is gone, Delete and both Inserts are disabled; New stays available.
    if (m_runner->sequence().isEmpty()) {
        for (QToolButton *button : {m_delete, m_insertBefore, m_insertAfter})
            button->setEnabled(false);
    }
    updateUpDown();
}

// --- Scrolling.

bool SequencerWorkspace::ScrollStepWindow(bool down)
{
    return down ? m_runner->scrollDown() : m_runner->scrollUp();
}

// One row towards the end (or the start), then the edge row selected, so the selection
// follows the steps out of the window.
void SequencerWorkspace::scrollAndSelect(bool down)
{
    // Its result is ignored: at the edge the window stays where it is and the edge row is still
    // selected.
    ScrollStepWindow(down);
    const StepWindow &window = m_runner->window();
    const int row = down ? window.rows - 1 : 0;
    m_runner->selectStep(window.top + row);
    selectVisibleRow(row);
}

void SequencerWorkspace::COL3KeyDown(StepColumn *column, int key)
{
    SequenceRunner::TimerHold hold(*m_runner);
    const StepWindow &window = m_runner->window();
    const int lastRow = window.rows - 1;
    switch (key) {
    case Qt::Key_PageUp:
        // Half a window: with 10 rows, five single-row scrolls, each selecting the new top row.
        for (int i = 0; i < window.rows / 2; ++i)
            scrollAndSelect(false);
        updateUpDown();
        break;
    case Qt::Key_PageDown:
        // The count is checked on each pass, so an empty column never scrolls down.
        for (int i = 0; i < window.rows / 2 && column->count() > 0; ++i)
            scrollAndSelect(true);
        updateUpDown();
        break;
    case Qt::Key_Up:
        // Only the first row scrolls the window; on other rows this handler does nothing.
        if (column->currentRow() == 0)
            scrollAndSelect(false);
        break;
    case Qt::Key_Down:
        if (column->currentRow() == lastRow && column->count() > 0)
            scrollAndSelect(true);
        break;
    default:
        break;
    }
}

void SequencerWorkspace::UpDown1Click(UpDownArrows::Arrow arrow)
{
    SequenceRunner::TimerHold hold(*m_runner);
    const int row = m_stepNumbers->currentRow();
    const int top = m_runner->window().top;
    // With nothing selected, an arrow only selects the first visible step, if there is one.
    if (row < 0) {
        if (m_stepNumbers->count() > 0) {
            m_runner->selectStep(top);
            selectVisibleRow(0);
        }
        return;
    }
    if (arrow == UpDownArrows::Arrow::Down) {
        // On the last visible row, Down acts like the Down key and scrolls; elsewhere it moves to
        // the next row only when that row holds a step.
        if (row >= m_runner->window().rows - 1)
            COL3KeyDown(m_stepNumbers, Qt::Key_Down);
        else if (row + 1 < m_stepNumbers->count())
            m_runner->chooseStep(top + row + 1);
    } else {
        if (row == 0)
            COL3KeyDown(m_stepNumbers, Qt::Key_Up);
        else
            m_runner->chooseStep(top + row - 1);
    }
    updateUpDown();
}

// --- The font.

void SequencerWorkspace::BitBtn5Click()
{
    SequenceRunner::TimerHold hold(*m_runner);
    const std::optional<OperatorPrompt::FontChoice> chosen =
        console().prompt().chooseFont(QStringLiteral("Font"), {sequencerFont(), sequencerColour()});
    if (!chosen)
        return;
    const QString family = chosen->font.family();
    // QFont::pointSize() is -1 for a font sized in pixels; the stored size is kept then.
    const int size = chosen->font.pointSize() > 0 ? chosen->font.pointSize() : m_settings.size;
    const int colour = storedColour(chosen->colour);
    // The file is written first; when the write fails, nothing in memory or on screen changes.
    if (!console().saveSettings([&](SettingsFile &file) {
            write(file, key::SeqFont, family);
            write(file, key::SeqSize, size);
            write(file, key::SeqColor, colour);
        }))
        return;
    m_settings.font = family;
    m_settings.size = size;
    m_settings.colour = colour;
    // The open edit is stored before the font changes the row height; the window then goes back to
    // the first step and is fitted again.
    commitCellEdit();
    applyFont();
    m_runner->setWindowTop(0);
    fitStepWindow();
}
