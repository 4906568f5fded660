// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QByteArray>

#include <deque>
#include <vector>

class TraceStore;

// The trace's rows for a table: one row per packet, event or note of the store that the
// filter lets through, in line order. The model holds only the sequence numbers of the
// rows it shows (eight bytes each); every cell is made from the store when it is drawn, so
// a million rows cost a few megabytes and a filter is one pass over the store's row
// headers. New rows arrive in one insertion per pull of the store; paused, the model
// shows what it had and takes the rest on resuming.
class TraceModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { TimeColumn, PortColumn, DirColumn, HexColumn, TextColumn, MeaningColumn, ColumnCount };
    enum class TimeMode { Absolute, SincePrevious, SinceChosen };
    enum class Direction { Both, Sent, Received };
    static constexpr int AllPorts = -1;

    explicit TraceModel(TraceStore &store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setPaused(bool paused);
    bool paused() const { return m_paused; }
    // port: an index of the store's ports, or AllPorts. Events and notes pass the
    // direction filter only when both directions are shown.
    void setFilter(int port, Direction direction);
    void setTimeMode(TimeMode mode);
    TimeMode timeMode() const { return m_timeMode; }
    // The row times are measured from in SinceChosen mode.
    void setReferenceRow(int row);

    quint64 seqAt(int row) const { return m_rows[size_t(row)]; }
    std::vector<quint64> shownSeqs() const { return {m_rows.begin(), m_rows.end()}; }
    // The next shown row after from (before it, backwards) whose bytes hold needle,
    // wrapping around; -1 when none does.
    int find(const QByteArray &needle, int from, bool forward = true) const;

private:
    bool passes(quint64 seq) const;
    void rebuild();
    void takeAppended(quint64 first, quint64 end);
    void dropBefore(quint64 first);
    QString timeText(int row) const;

    TraceStore &m_store;
    std::deque<quint64> m_rows;
    quint64 m_shownEnd = 0;   // the store's rows before this have been looked at
    bool m_paused = false;
    int m_port = AllPorts;
    Direction m_direction = Direction::Both;
    TimeMode m_timeMode = TimeMode::Absolute;
    quint64 m_reference = 0;
};
