// SPDX-License-Identifier: GPL-3.0-or-later
#include "trace/tracemodel.h"

#include "trace/tracestore.h"
#include "trace/tracetext.h"
#include "trace/traceexport.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontDatabase>

#include <algorithm>

namespace {

using Kind = TraceStore::RowKind;

const QColor SentColour(0x1F, 0x4E, 0xA8);       // blue
const QColor ReceivedColour(0x1B, 0x7A, 0x2E);   // green
const QColor EventColour(0x6B, 0x6B, 0x6B);      // grey
const QColor NoteColour(0xB0, 0x4A, 0x00);       // amber
const QColor SentBackground(0xEE, 0xF3, 0xFC);
const QColor ReceivedBackground(0xEF, 0xF8, 0xF0);
const QColor NoteBackground(0xFF, 0xF4, 0xE5);

// A cell shows this much of a long packet; the tool tip shows it whole.
constexpr int CellBytes = 64;

} // namespace

// The model keeps m_rows, the store sequence numbers of shown rows in ascending order. It also
// keeps m_shownEnd, the sequence number after the last one it has examined. The store's signals
// keep both in step.
TraceModel::TraceModel(TraceStore &store, QObject *parent)
    : QAbstractTableModel(parent), m_store(store)
{
    connect(&m_store, &TraceStore::rowsAppended, this, [this](quint64 first, quint64 end) {
        // While paused, appends are ignored and m_shownEnd stays put; setPaused(false) takes those
        // rows later.
        if (!m_paused)
            takeAppended(first, end);
    });
    connect(&m_store, &TraceStore::rowsDropped, this, &TraceModel::dropBefore);
    connect(&m_store, &TraceStore::rowChanged, this, [this](quint64 seq) {
        // Only a change to the last shown row is passed on, as a refresh of its whole line;
        // changes to other rows are not.
        if (m_rows.empty() || m_rows.back() != seq)
            return;
        const int row = int(m_rows.size()) - 1;
        Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    });
    connect(&m_store, &TraceStore::cleared, this, [this] {
        beginResetModel();
        m_rows.clear();
        // Appends after a clear continue from the store's end.
        m_shownEnd = m_store.endSeq();
        endResetModel();
    });
    rebuild();
}

int TraceModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TraceModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TraceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TimeColumn: return QStringLiteral("Time");
    case PortColumn: return QStringLiteral("Port");
    case DirColumn: return QStringLiteral("Dir");
    case HexColumn: return QStringLiteral("Hex");
    case TextColumn: return QStringLiteral("Text");
    case MeaningColumn: return QStringLiteral("Meaning");
    default: return {};
    }
}

QString TraceModel::timeText(int row) const
{
    // Since-previous subtracts the previous shown row, so under a filter it is the time since the
    // previous matching row. Relative times use monoUs, while clock time uses wallUs.
    const TraceStore::Row &r = m_store.row(seqAt(row));
    switch (m_timeMode) {
    case TimeMode::Absolute: return TraceText::clockTime(r.wallUs);
    case TimeMode::SincePrevious:
        return row == 0 ? TraceText::relativeTime(0) : TraceText::relativeTime(r.monoUs - m_store.row(seqAt(row - 1)).monoUs);
    case TimeMode::SinceChosen:
        // If the reference row is no longer in the store, clock time is shown instead.
        return m_store.contains(m_reference) ? TraceText::relativeTime(r.monoUs - m_store.row(m_reference).monoUs)
                                             : TraceText::clockTime(r.wallUs);
    }
    return {};
}

QVariant TraceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const quint64 seq = seqAt(index.row());
    // A row the store has dropped but the model has not yet removed shows empty.
    if (!m_store.contains(seq))
        return {};
    const TraceStore::Row &r = m_store.row(seq);
    const bool packet = r.kind == Kind::Sent || r.kind == Kind::Received;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        switch (index.column()) {
        // The time tool tip is always the full ISO time, whatever the mode.
        case TimeColumn: return role == Qt::ToolTipRole ? TraceText::isoTime(r.wallUs) : timeText(index.row());
        case PortColumn: {
            if (r.port >= m_store.ports().size())
                return {};
            const TraceStore::Port &port = m_store.ports()[r.port];
            return role == Qt::ToolTipRole ? port.name + QStringLiteral(" on ") + port.location : port.name;
        }
        case DirColumn: return TraceExport::directionName(m_store, seq);
        case HexColumn:
        case TextColumn: {
            if (!packet)
                return index.column() == TextColumn && r.kind == Kind::Event ? m_store.eventDetail(seq) : QVariant();
            QByteArray bytes = m_store.bytes(seq);
            // Only the display text is cut: 100 bytes show their first 64 and an ellipsis, while
            // the tool tip gets all 100.
            const bool cut = role == Qt::DisplayRole && bytes.size() > CellBytes;
            if (cut)
                bytes.truncate(CellBytes);
            const QString text = index.column() == HexColumn ? TraceText::hex(bytes) : TraceText::printable(bytes);
            return cut ? text + QStringLiteral(" …") : text;
        }
        case MeaningColumn: return m_store.meaning(seq);
        default: return {};
        }
    case Qt::ForegroundRole:
        switch (r.kind) {
        case Kind::Sent: return QBrush(SentColour);
        case Kind::Received: return QBrush(ReceivedColour);
        case Kind::Event: return QBrush(EventColour);
        case Kind::Note: return QBrush(NoteColour);
        }
        return {};
    case Qt::BackgroundRole:
        switch (r.kind) {
        case Kind::Sent: return QBrush(SentBackground);
        case Kind::Received: return QBrush(ReceivedBackground);
        case Kind::Note: return QBrush(NoteBackground);
        default: return {};
        }
    case Qt::FontRole:
        // Hex and text use the fixed-width system font, so columns of bytes line up.
        if (index.column() == HexColumn || index.column() == TextColumn)
            return QFontDatabase::systemFont(QFontDatabase::FixedFont);
        if (r.kind == Kind::Event || r.kind == Kind::Note) {
            QFont italic;
            italic.setItalic(true);
            return italic;
        }
        return {};
    default: return {};
    }
}

bool TraceModel::passes(quint64 seq) const
{
    const TraceStore::Row &r = m_store.row(seq);
    // The port test applies to every kind of row. The Sent and Received choices also hide events
    // and notes.
    if (m_port != AllPorts && r.port != m_port)
        return false;
    switch (m_direction) {
    case Direction::Both: return true;
    case Direction::Sent: return r.kind == Kind::Sent;
    case Direction::Received: return r.kind == Kind::Received;
    }
    return true;
}

void TraceModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    // While paused, this keeps the earlier end, capped at the store's end, so new rows stay
    // hidden. If every row before that end was dropped, it shows all rows. Example: paused at 500
    // with the store holding 100..800, the list is 100..499.
    m_shownEnd = m_paused && m_shownEnd > m_store.firstSeq() ? std::min(m_shownEnd, m_store.endSeq()) : m_store.endSeq();
    for (quint64 seq = m_store.firstSeq(); seq < m_shownEnd; ++seq) {
        if (passes(seq))
            m_rows.push_back(seq);
    }
    endResetModel();
}

void TraceModel::takeAppended(quint64 first, quint64 end)
{
    // Skips sequence numbers already examined or already dropped, so no row is added twice.
    first = std::max({first, m_shownEnd, m_store.firstSeq()});
    // m_shownEnd moves on even when nothing passes, so those rows are not checked again.
    m_shownEnd = end;
    qsizetype count = 0;
    // Counts first because beginInsertRows needs the exact range before any row is added.
    for (quint64 seq = first; seq < end; ++seq)
        count += passes(seq) ? 1 : 0;
    if (count == 0)
        return;
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at + int(count) - 1);
    for (quint64 seq = first; seq < end; ++seq) {
        if (passes(seq))
            m_rows.push_back(seq);
    }
    endInsertRows();
}

void TraceModel::dropBefore(quint64 first)
{
    // m_rows is ascending, so lower_bound finds the first kept row. With rows 3, 7, 12 and first
    // 8, rows 0 and 1 go.
    const auto end = std::lower_bound(m_rows.begin(), m_rows.end(), first);
    const int count = int(end - m_rows.begin());
    if (count == 0)
        return;
    beginRemoveRows({}, 0, count - 1);
    m_rows.erase(m_rows.begin(), end);
    endRemoveRows();
}

void TraceModel::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    // Takes everything appended while paused, in one insert.
    if (!paused)
        takeAppended(m_shownEnd, m_store.endSeq());
}

void TraceModel::setFilter(int port, Direction direction)
{
    m_port = port;
    m_direction = direction;
    // A filter change rebuilds from the store's first row.
    rebuild();
}

void TraceModel::setTimeMode(TimeMode mode)
{
    m_timeMode = mode;
    // Only the time column changes.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, TimeColumn), index(int(m_rows.size()) - 1, TimeColumn));
}

void TraceModel::setReferenceRow(int row)
{
    // An out-of-range row leaves the reference unchanged.
    if (row < 0 || row >= int(m_rows.size()))
        return;
    m_reference = seqAt(row);
    if (m_timeMode == TimeMode::SinceChosen && !m_rows.empty())
        Q_EMIT dataChanged(index(0, TimeColumn), index(int(m_rows.size()) - 1, TimeColumn));
}

int TraceModel::find(const QByteArray &needle, int from, bool forward) const
{
    const int count = int(m_rows.size());
    if (needle.isEmpty() || count == 0)
        return -1;
    for (int step = 1; step <= count; ++step) {
        // The search wraps in both directions, and the double modulo keeps negative rows in range.
        // Example: with 5 rows, forward from 3 tries 4, 0, 1, 2, 3; backward from 0 tries 4 first.
        const int row = ((forward ? from + step : from - step) % count + count) % count;
        // Rows already dropped from the store are skipped.
        if (m_store.contains(seqAt(row)) && m_store.rowContains(seqAt(row), needle))
            return row;
    }
    return -1;
}
