// SPDX-License-Identifier: GPL-3.0-or-later
// The trace window offscreen, found by object name: its table and columns, pause and
// follow, clear, the filters, find, and export through the console's prompt.

#include "scriptedprompt.h"
#include "trace/linerecorder.h"
#include "trace/linetracewindow.h"
#include "trace/tracemodel.h"
#include "trace/tracestore.h"
#include "widgetfind.h"

#include <QComboBox>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

class TestLineTraceWindow : public QObject
{
    Q_OBJECT

    std::shared_ptr<LineRecorder> m_recorder;
    // The window holds references to *m_store and *m_prompt, so it must be destroyed before either
    // of them. Declaring it last, and resetting it first in cleanup, keeps that order.
    std::unique_ptr<TraceStore> m_store;
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<LineTraceWindow> m_window;

    // n exchanges on COM1 ("R5E" / "8012") and one on COM2, pulled into the store.
    void traffic(int n)
    {
        // Each round adds two COM1 rows, and the two COM2 chunks after the loop add two more:
        // traffic(3) yields 8 rows. Direction and port changes cut each chunk into its own packet.
        for (int i = 0; i < n; ++i) {
            m_recorder->bytes(QStringLiteral("COM1"), QStringLiteral("/dev/pts/1"), LineDirection::Sent, "R5E", 3);
            m_recorder->bytes(QStringLiteral("COM1"), QStringLiteral("/dev/pts/1"), LineDirection::Received, "8012", 4);
        }
        m_recorder->bytes(QStringLiteral("COM2"), QStringLiteral("/dev/pts/2"), LineDirection::Sent, ":00\r", 4);
        m_recorder->bytes(QStringLiteral("COM2"), QStringLiteral("/dev/pts/2"), LineDirection::Received, "\x06", 1);
        // Pulling at a time 100 ms past now treats the line as quiet, so the last open packet is
        // closed and given its meaning.
        m_store->pull(LineRecorder::monotonicNowUs() + 100000);
    }

    // Widgets are looked up by object name, so these names are part of what the window must keep.
    QTableView *view() const { return find<QTableView>(m_window.get(), QStringLiteral("TraceView")); }
    int rows() const { return view()->model()->rowCount(); }
    QString cell(int row, int column) const { return view()->model()->index(row, column).data().toString(); }

private Q_SLOTS:
    // Each test function starts with a fresh recorder, store, prompt and shown window.
    void init()
    {
        m_recorder = std::make_shared<LineRecorder>();
        m_store = std::make_unique<TraceStore>(m_recorder);
        m_prompt = std::make_unique<ScriptedPrompt>();
        m_window = std::make_unique<LineTraceWindow>(*m_store, *m_prompt);
        m_window->show();
    }
    // The window goes first because it refers to the store.
    void cleanup()
    {
        m_window.reset();
        m_store.reset();
    }

    void tableShowsTheRows()
    {
        QCOMPARE(m_window->objectName(), QStringLiteral("LineTrace"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Line Trace"));
        QVERIFY(!m_window->isModal());
        QStringList headers;
        for (int c = 0; c < view()->model()->columnCount(); ++c)
            headers += view()->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"Time", "Port", "Dir", "Hex", "Text", "Meaning"}));

        traffic(3);
        // 3 × 2 COM1 rows plus 2 COM2 rows.
        QCOMPARE(rows(), 8);
        // Hex is upper case and space-separated, and sent rows read "sent".
        QCOMPARE((QStringList{cell(0, 1), cell(0, 2), cell(0, 3), cell(0, 4), cell(0, 5)}),
                 (QStringList{"COM1", "sent", "52 35 45", "R5E", "read register 5E"}));
        QCOMPARE(cell(1, 5), QStringLiteral("5E = 8012"));
        // Row 7 is the COM2 acknowledgement, shown by its control name.
        QCOMPARE(cell(7, 4), QStringLiteral("<ACK>"));
        // Sent and received in two colours.
        QVERIFY(view()->model()->index(0, 0).data(Qt::ForegroundRole) != view()->model()->index(1, 0).data(Qt::ForegroundRole));
        // Time relative to the previous row starts at zero.
        auto *time = find<QComboBox>(m_window.get(), QStringLiteral("TraceTime"));
        time->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt sends only on user choice, so it is
        // emitted by hand. The filter tests do the same.
        Q_EMIT time->activated(1);
        // The first row has no row before it, so its relative time is zero, printed to
        // microseconds.
        QCOMPARE(cell(0, 0), QStringLiteral("+0.000000 s"));
        QVERIFY(cell(1, 0).startsWith(QLatin1Char('+')));
    }

    void pauseKeepsTheViewWhileRecordingGoesOn()
    {
        traffic(2);
        auto *pause = find<QPushButton>(m_window.get(), QStringLiteral("TracePause"));
        // Pausing changes the button to offer "Follow".
        pause->click();
        QCOMPARE(pause->text(), QStringLiteral("Follow"));
        traffic(2);
        // The view keeps its 6 rows while the store goes on to 12.
        QCOMPARE(rows(), 6);
        QCOMPARE(m_store->endSeq(), quint64(12));
        pause->click();
        // Following again brings in the 6 rows recorded during the pause.
        QCOMPARE(rows(), 12);
        // Following again shows the tail.
        QCoreApplication::processEvents();
        QCOMPARE(view()->verticalScrollBar()->value(), view()->verticalScrollBar()->maximum());
    }

    void clearEmptiesTheView()
    {
        traffic(2);
        find<QPushButton>(m_window.get(), QStringLiteral("TraceClear"))->click();
        QCOMPARE(rows(), 0);
        traffic(1);
        // After clearing, only the 4 new rows appear.
        QCOMPARE(rows(), 4);
    }

    void filterByPortAndDirection()
    {
        // traffic(5) gives 12 rows: 5 sent and 5 received on COM1, plus one of each on COM2.
        traffic(5);
        auto *port = find<QComboBox>(m_window.get(), QStringLiteral("TracePort"));
        auto *direction = find<QComboBox>(m_window.get(), QStringLiteral("TraceDirection"));
        QCOMPARE(port->count(), 3);   // all, COM1, COM2
        direction->setCurrentIndex(1);
        Q_EMIT direction->activated(1);
        // Index 1 keeps sent rows only: 5 R5E plus the COM2 line.
        QCOMPARE(rows(), 6);
        port->setCurrentIndex(2);
        Q_EMIT port->activated(2);
        // Port index 2 is COM2, which leaves its single sent row.
        QCOMPARE(rows(), 1);
        QCOMPARE(cell(0, 3), QStringLiteral("3A 30 30 0D"));
        // New rows pass the same filter.
        traffic(1);
        // The new COM2 sent row passes the still-active filters.
        QCOMPARE(rows(), 2);
    }

    void findTextAndBytes()
    {
        traffic(3);
        auto *field = find<QLineEdit>(m_window.get(), QStringLiteral("TraceFind"));
        field->setText(QStringLiteral("06"));
        find<QCheckBox>(m_window.get(), QStringLiteral("TraceFindHex"))->setChecked(true);
        // TraceFindClick returns whether a match was found. Hex "06" matches the acknowledgement
        // in row 7.
        QVERIFY(m_window->TraceFindClick());
        QCOMPARE(view()->currentIndex().row(), 7);
        // A find pauses the model, so new rows cannot move the row it selected.
        QVERIFY(m_window->model().paused());
        find<QCheckBox>(m_window.get(), QStringLiteral("TraceFindHex"))->setChecked(false);
        field->setText(QStringLiteral("8012"));
        QVERIFY(m_window->TraceFindClick());
        // Row 1 is the first received "8012".
        QCOMPARE(view()->currentIndex().row(), 1);
        field->setText(QStringLiteral("nowhere"));
        QVERIFY(!m_window->TraceFindClick());
    }

    // Export of all or of the selection; the file type follows the extension; an existing
    // file is replaced only after the question.
    void exportAsksAndWrites()
    {
        traffic(2);
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("t.csv"));
        // ScriptedPrompt answers the save dialog with the queued path.
        m_prompt->saveFiles = {csv};
        find<QPushButton>(m_window.get(), QStringLiteral("TraceExport"))->click();
        QCOMPARE(m_prompt->choosers.last().title, QStringLiteral("Save Line Trace"));
        QFile written(csv);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // A header plus 6 rows, each ending in CRLF.
        QCOMPARE(written.readAll().count("\r\n"), 1 + 6);
        written.close();

        // Two rows selected, the file there: No keeps it, Yes replaces it with those rows.
        view()->selectionModel()->select(view()->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view()->selectionModel()->select(view()->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_prompt->saveFiles = {csv};
        // The prompt answers No to the overwrite question.
        m_prompt->answers = {OperatorPrompt::Answer::No};
        find<QPushButton>(m_window.get(), QStringLiteral("TraceExport"))->click();
        QCOMPARE(m_prompt->questions.last().title, QStringLiteral("File Exists"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Answering No leaves the earlier file of 7 lines untouched.
        QCOMPARE(written.readAll().count("\r\n"), 7);
        written.close();
        m_prompt->saveFiles = {csv};
        m_prompt->answers = {OperatorPrompt::Answer::Yes};
        find<QPushButton>(m_window.get(), QStringLiteral("TraceExport"))->click();
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = written.readAll().split('\n');
        // A header and the 2 selected rows, plus the empty piece after the final newline.
        QCOMPARE(lines.size(), 1 + 2 + 1);
        QVERIFY(lines[1].contains(",R5E,"));
        // Selected rows 0 and 3 are the first sent R5E and the second received 8012.
        QVERIFY(lines[2].contains(",8012,"));
        written.close();

        const QString pcap = dir.filePath(QStringLiteral("t.pcapng"));
        m_prompt->saveFiles = {pcap};
        // The new path exists nowhere, so no question is asked and no answer is queued.
        find<QPushButton>(m_window.get(), QStringLiteral("TraceExport"))->click();
        QFile capture(pcap);
        QVERIFY(capture.open(QIODevice::ReadOnly));
        // A pcapng file opens with the Section Header Block type, 0x0A0D0D0A.
        QCOMPARE(capture.read(4), QByteArray("\x0A\x0D\x0D\x0A"));
    }

    // A million rows: the model takes them in one insertion, and a filter is one pass.
    void millionRows()
    {
        // A ring that holds them all: what is under test is the table, not the cap.
        m_window.reset();
        // A 160 MiB cap keeps all million rows, so nothing falls off the ring.
        m_store = std::make_unique<TraceStore>(m_recorder, 160 * 1024 * 1024);
        m_window = std::make_unique<LineTraceWindow>(*m_store, *m_prompt);
        m_window->show();
        // 10 rounds × 50000 exchanges × 2 rows = 1,000,000 rows, pulled once per round.
        for (int round = 0; round < 10; ++round) {
            for (int i = 0; i < 50000; ++i) {
                m_recorder->bytes(QStringLiteral("COM1"), QString(), LineDirection::Sent, "R5E", 3);
                m_recorder->bytes(QStringLiteral("COM1"), QString(), LineDirection::Received, "8012", 4);
            }
            m_store->pull(LineRecorder::monotonicNowUs() + 100000);
        }
        QCOMPARE(rows(), 1000000);
        auto *direction = find<QComboBox>(m_window.get(), QStringLiteral("TraceDirection"));
        direction->setCurrentIndex(2);
        Q_EMIT direction->activated(2);
        // Index 2 keeps received rows only, exactly half of them.
        QCOMPARE(rows(), 500000);
        // The last received row is still a reply "8012".
        QCOMPARE(cell(rows() - 1, 4), QStringLiteral("8012"));
    }
};

// QTEST_MAIN, unlike the other files, because the window needs a widget application.
QTEST_MAIN(TestLineTraceWindow)
#include "tst_linetracewindow.moc"
