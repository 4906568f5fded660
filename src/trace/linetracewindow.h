// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class OperatorPrompt;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TraceModel;
class TraceStore;

// The trace window: a table of the line's packets, events and notes, following the tail
// while recording goes on, with filters, find, and export. Non-modal, a window of its own,
// so it stays open beside the workspace that makes the traffic. Its boxes and the save
// chooser go through the console's prompt.
class LineTraceWindow : public QWidget
{
    Q_OBJECT
public:
    LineTraceWindow(TraceStore &store, OperatorPrompt &prompt, QWidget *parent = nullptr);

    TraceModel &model() { return *m_model; }
    void TracePauseClick();
    void TraceClearClick();
    void TraceExportClick();
    // Finds the next row whose bytes hold the find field's text (or, with "hex" checked,
    // its bytes); selects it and pauses the view there. False when none does.
    bool TraceFindClick();
    // The operator's folder for the next save chooser.
    void setExportFolder(const QString &folder) { m_exportFolder = folder; }

private:
    void applyFilter();
    void followTail();
    void showCounts();

    TraceStore &m_store;
    OperatorPrompt &m_prompt;
    TraceModel *m_model = nullptr;
    QTableView *m_view = nullptr;
    QPushButton *m_pause = nullptr;
    QComboBox *m_port = nullptr;
    QComboBox *m_direction = nullptr;
    QComboBox *m_time = nullptr;
    QLineEdit *m_find = nullptr;
    QCheckBox *m_findHex = nullptr;
    QDoubleSpinBox *m_gap = nullptr;
    QLabel *m_counts = nullptr;
    QString m_exportFolder;
    size_t m_portsListed = 0;
};
