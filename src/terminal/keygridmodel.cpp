// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/keygridmodel.h"

#include "terminal/functionkeys.h"

// Every row starts with empty texts and unedited, and no set is held until load runs.
KeyGridModel::KeyGridModel(FunctionKeyTable &keys, QObject *parent)
    : QAbstractTableModel(parent), m_keys(keys), m_rows(Rows), m_edited(Rows, false)
{
}

int KeyGridModel::rowCount(const QModelIndex &parent) const
{
    // The model is a flat table: an index with a valid parent has no rows.
    return parent.isValid() ? 0 : Rows;
}

int KeyGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant KeyGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const KeyText &text = m_rows.at(index.row());
    // The cell lays out what it shows; editing and the tables take the whole text.
    const auto shown = [role](const QString &whole) {
        return role == Qt::DisplayRole ? FunctionKeyTable::shownText(whole) : whole;
    };
    switch (index.column()) {
    // The key column comes from the row alone, so row 0 shows F1 whatever set is loaded.
    case KeyColumn: return QStringLiteral("F%1").arg(index.row() + 1);
    case LabelColumn: return shown(text.label);
    case DataColumn: return shown(text.data);
    default: return {};
    }
}

bool KeyGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The key column and any role but EditRole refuse edits.
    if (!index.isValid() || role != Qt::EditRole || index.column() == KeyColumn)
        return false;
    KeyText &text = m_rows[index.row()];
    (index.column() == LabelColumn ? text.label : text.data) = value.toString();
    // Marking the row edited is what makes commit look at it.
    m_edited[size_t(index.row())] = true;
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags KeyGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return index.column() == KeyColumn ? flags : flags | Qt::ItemIsEditable;
}

QVariant KeyGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case KeyColumn: return QStringLiteral("     KEY #");
    case LabelColumn: return QStringLiteral(" KEY LABEL");
    case DataColumn: return QStringLiteral(" KEY DATA (TX when button is pressed)");
    default: return {};
    }
}

void KeyGridModel::setRow(int r, const KeyText &text)
{
    m_rows[r - 1] = text;
    // Rows set here are marked edited too, so the next commit stores them.
    m_edited[size_t(r - 1)] = true;
    rowsChanged(r, r);
}

void KeyGridModel::forget()
{
    // -1 stands for no set: commit and storeAllRows return without touching the table.
    m_set = -1;
}

void KeyGridModel::load()
{
    // m_set is taken first because keyOfRow reads it.
    m_set = m_keys.currentKeySet();
    for (int r = 1; r <= Rows; ++r)
        m_rows[r - 1] = {m_keys.label(keyOfRow(r)), m_keys.data(keyOfRow(r))};
    // Uncommitted edits are discarded here, so callers that must keep them commit first.
    std::fill(m_edited.begin(), m_edited.end(), false);
    rowsChanged(1, Rows);
}

bool KeyGridModel::commit()
{
    if (m_set < 0)
        return false;
    bool changed = false;
    for (int r = 1; r <= Rows; ++r) {
        if (!m_edited[size_t(r - 1)])
            continue;
        // The mark is cleared even when nothing differs, so the row is not compared again.
        m_edited[size_t(r - 1)] = false;
        const int n = keyOfRow(r);
        const KeyText &text = m_rows.at(r - 1);
        // A row equal to the table's texts is not stored, so its key is not marked changed and
        // writeChangedKeys skips it.
        if (text.label == m_keys.label(n) && text.data == m_keys.data(n))
            continue;
        m_keys.setKey(n, text.label, text.data);
        changed = true;
    }
    // True only if at least one key was stored.
    return changed;
}

void KeyGridModel::switchSet(int set)
{
    // The undo belongs to the old set, so it is dropped before the set changes.
    dropUndo();
    commit();
    m_keys.setCurrentKeySet(set);
    load();
}

void KeyGridModel::moveRow(int from, int to)
{
    // Rows count 1..Rows; a move onto its own row, or out of range, does nothing.
    if (from == to || from < 1 || to < 1 || from > Rows || to > Rows)
        return;
    // The move overwrites rather than swaps: moving row 3 to row 7 gives row 7 row 3's texts and
    // empties row 3, and row 7's old texts are kept only here for the undo.
    m_undo = {from, to, row(from), row(to)};
    setRow(to, m_undo.fromText);
    setRow(from, KeyText());
    // The move reaches the table at once, without a further edit.
    commit();
    Q_EMIT undoAvailableChanged(true);
}

void KeyGridModel::undoMove()
{
    if (!canUndo())
        return;
    // The record is copied because dropUndo clears m_undo.
    const MoveUndo undo = m_undo;
    dropUndo();
    setRow(undo.from, undo.fromText);
    setRow(undo.to, undo.toText);
    commit();
}

void KeyGridModel::dropUndo()
{
    const bool had = canUndo();
    m_undo = MoveUndo();
    if (had)
        Q_EMIT undoAvailableChanged(false);
}

int KeyGridModel::takePendingCaption()
{
    // 0 means no row is pending; the next call returns 0 unless a row is noted again.
    const int r = m_pendingCaption;
    m_pendingCaption = 0;
    return r;
}

void KeyGridModel::clearSet()
{
    for (KeyText &text : m_rows)
        text = KeyText();
    rowsChanged(1, Rows);
    // All rows go to the table, each key marked changed, even those already empty.
    storeAllRows();
}

void KeyGridModel::takeSubset(const QList<KeyText> &keys)
{
    // QList::value gives an empty KeyText past the list's end, so a shorter list leaves the
    // remaining rows empty.
    for (int r = 1; r <= Rows; ++r)
        m_rows[r - 1] = keys.value(r - 1);
    rowsChanged(1, Rows);
    storeAllRows();
}

int KeyGridModel::keyOfRow(int r) const
{
    // For set 2, row 5 is key 2 * 64 + 5 = 133.
    return FunctionKeyTable::keyNumber(m_set, r);
}

void KeyGridModel::rowsChanged(int first, int last)
{
    // Rows are given 1-based; model indexes are 0-based, hence first - 1 and last - 1.
    Q_EMIT dataChanged(index(first - 1, 0), index(last - 1, Columns - 1), {Qt::DisplayRole, Qt::EditRole});
}

// Every key of the shown set takes its row and is marked changed, equal or not.
void KeyGridModel::storeAllRows()
{
    // After forget, nothing is stored until a set is loaded.
    if (m_set < 0)
        return;
    for (int r = 1; r <= Rows; ++r)
        m_keys.setKey(keyOfRow(r), m_rows.at(r - 1).label, m_rows.at(r - 1).data);
    std::fill(m_edited.begin(), m_edited.end(), false);
}
