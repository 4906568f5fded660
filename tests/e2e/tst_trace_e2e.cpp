// SPDX-License-Identifier: GPL-3.0-or-later
// The line trace of the console against the simulated bus: a scan, a Digital RUN tick, a
// sequence step and a firmware line each appear in order with their directions, bytes and
// decoded meaning; the trace's times agree with the simulated line's own record; a pulled
// adapter shows as an event; the window opens from the status bar. With VANTOR_SHOT_DIR
// set, a picture of the trace window beside the running Digital Monitor is written there
// as trace-digital.png.

#include "app/mainwindow.h"
#include "boardsim/boards.h"
#include "boardsim/loaders.h"
#include "boardsim/simline.h"
#include "monitors/monitorstate.h"
#include "serial/mainport.h"
#include "startconsole.h"
#include "testfiles.h"
#include "trace/linetracewindow.h"
#include "trace/tracemodel.h"
#include "trace/tracestore.h"
#include "updater/flashupdater.h"
#include "updater/updaterworkspace.h"
#include "widgetfind.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr int LongWait = 20000;

struct Packet
{
    quint64 seq = 0;
    QString dir;
    QByteArray bytes;
    QString meaning;
};

// The rows of the trace from seq on, with the store's direction names.
QList<Packet> rows(const TraceStore &store, quint64 from = 0)
{
    QList<Packet> list;
    for (quint64 seq = std::max(from, store.firstSeq()); seq < store.endSeq(); ++seq) {
        const TraceStore::Row &r = store.row(seq);
        static const char *names[] = {"sent", "received", "event", "note"};
        list.append({seq, QString::fromLatin1(names[int(r.kind)]), r.kind == TraceStore::RowKind::Event ? QByteArray() : store.bytes(seq),
                     store.meaning(seq)});
    }
    return list;
}

// True when every expected (dir, bytes, meaning prefix) appears in rows, in this order.
bool inOrder(const QList<Packet> &rows, const QList<Packet> &expected, QString &why)
{
    qsizetype at = 0;
    for (const Packet &e : expected) {
        while (at < rows.size()
               && !(rows[at].dir == e.dir && (e.bytes.isNull() || rows[at].bytes == e.bytes) && rows[at].meaning.startsWith(e.meaning)))
            ++at;
        if (at == rows.size()) {
            why = QStringLiteral("missing %1 \"%2\" \"%3\"").arg(e.dir, QString::fromLatin1(e.bytes), e.meaning);
            return false;
        }
        ++at;
    }
    return true;
}

QString dump(const QList<Packet> &rows)
{
    QString text;
    for (const Packet &p : rows.mid(std::max<qsizetype>(0, rows.size() - 25)))
        text += QStringLiteral("\n%1 %2 %3").arg(p.dir, QString::fromLatin1(p.bytes.toHex(' ')), p.meaning);
    return text;
}

} // namespace

class TestTraceEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<boardsim::SimLine> m_line;
    std::unique_ptr<TForm1> m_window;

    template<typename T>
    T *find(const char *name) const
    {
        return ::find<T>(m_window.get(), QString::fromLatin1(name));
    }
    TraceStore &store() const { return *m_window->traceStore(); }

    void startLine(std::shared_ptr<boardsim::Responder> responder, int baud = 0)
    {
        m_line = std::make_unique<boardsim::SimLine>();
        m_line->setResponder(std::move(responder));
        m_line->setBaud(baud);
        QVERIFY2(m_line->open(m_dir.filePath(QStringLiteral("COM1"))), qPrintable(m_line->errorString()));
    }
    QByteArray ports() const { return "[Ports]\r\nCOM1=" + m_line->linkPath().toLocal8Bit() + "\r\n[Tester]\r\nNagScreen=1\r\n"; }

    void settle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_window->mainPort().line().idle(), LongWait);
        QTest::qWait(50);
        store().pull(LineRecorder::monotonicNowUs() + 1000000);
    }

private Q_SLOTS:
    void cleanup()
    {
        m_window.reset();
        m_line.reset();
    }

    // Scan 00 to 02 with a digital board at 01, RUN, then the adapter pulled.
    void scanRunAndPulledAdapter()
    {
        auto bus = std::make_shared<boardsim::ResponderChain>();
        bus->add(0x01, boardsim::makeBoard(QStringLiteral("01:digital"), boardsim::Board::DefaultLatency));
        startLine(bus, 9600);
        const QString ini = m_dir.filePath(QStringLiteral("trace.INI"));
        writeFile(ini, ports() + "HideDM=0\r\nHideAM=0\r\nHideRC=0\r\nStartProg=Digital Monitor\r\nFirstAddr=00\r\nLastAddr=02\r\n");
        m_window = startConsole(ini);
        QTRY_VERIFY_WITH_TIMEOUT(!find<QTimer>("VantorTimer")->isActive(), 2000);
        settle();

        m_line->clearRecord();
        const quint64 scanStart = store().endSeq();
        find<QPushButton>("Button1")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->findChild<MonitorState *>()->ScanRequested, 2000);
        // The tick after the scan closes the port and stops the timer.
        QTRY_VERIFY_WITH_TIMEOUT(!find<QTimer>("VantorTimer")->isActive(), LongWait);
        settle();
        QString why;
        const QList<Packet> scan = rows(store(), scanStart);
        // A reply may come in two packets where the machine is slow to read it: the
        // decoder joins them, and the bytes are checked against the line's record below.
        QVERIFY2(inOrder(scan, {{0, "event", {}, "port opened"},
                                {0, "sent", "L00", "select board 00"},
                                {0, "note", {}, "select board 00: no reply, 1 read time-out"},
                                {0, "sent", "L01", "select board 01"},
                                {0, "received", {}, "board 01 answers, rate code 0 (9600)"},
                                {0, "sent", "U", "type query"},
                                {0, "received", {}, "type of board 01 = Q516"},
                                {0, "sent", "L02", "select board 02"},
                                {0, "note", {}, "select board 02: no reply before the port closed"},
                                {0, "event", {}, "port closed"}},
                         why),
                 qPrintable(why + dump(scan)));

        const QList<boardsim::RecordedByte> record = m_line->recorded();

        // RUN: the first tick reads identity and outputs, then the tick proper.
        QListWidget *boards = find<QListWidget>("Boards");
        QCOMPARE(boards->count(), 1);
        QTest::mouseClick(boards->viewport(), Qt::LeftButton, {}, boards->visualItemRect(boards->item(0)).center());
        QTRY_VERIFY_WITH_TIMEOUT(!find<QTimer>("VantorTimer")->isActive(), 2000);
        const quint64 runStart = store().endSeq();
        find<QPushButton>("Button2")->click();
        QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>("SB5")->text(), QStringLiteral("RUNNING"), LongWait);
        QTest::qWait(400);
        store().pull();
        const QList<Packet> run = rows(store(), runStart);
        QVERIFY2(inOrder(run, {{0, "sent", "L01", "select board 01"},
                               {0, "received", {}, "board 01 answers"},
                               {0, "sent", "R5E", "read register 5E"},
                               {0, "received", {}, "5E of board 01 = 00"},
                               {0, "sent", "M00", "write 00"},
                               {0, "received", {}, "5E of board 01 = 00"},
                               {0, "sent", "R5A", "read register 5A"},
                               {0, "received", {}, "5A of board 01 = "},
                               {0, "sent", "R5C", "read register 5C"},
                               {0, "sent", "R5D", "read register 5D"}},
                         why),
                 qPrintable(why + dump(run)));

        // The window from the status bar, beside the running monitor.
        find<QPushButton>("TraceButton")->click();
        LineTraceWindow *trace = m_window->lineTrace();
        QVERIFY(trace && trace->isVisible());
        QCOMPARE(trace->windowTitle(), QStringLiteral("Line Trace"));
        auto *view = ::find<QTableView>(trace, QStringLiteral("TraceView"));
        QTRY_VERIFY(view->model()->rowCount() > 20);
        const QString shots = qEnvironmentVariable("VANTOR_SHOT_DIR");
        if (!shots.isEmpty()) {
            trace->resize(860, m_window->height());
            QTest::qWait(300);
            const QPixmap console = m_window->grab();
            const QPixmap window = trace->grab();
            QImage both(console.width() + window.width() + 8, std::max(console.height(), window.height()), QImage::Format_RGB32);
            both.fill(QColor(0x30, 0x30, 0x30));
            QPainter painter(&both);
            painter.drawPixmap(0, 0, console);
            painter.drawPixmap(console.width() + 8, 0, window);
            painter.end();
            QVERIFY(both.save(QDir(shots).filePath(QStringLiteral("trace-digital.png"))));
        }

        // The adapter pulled while RUN goes on: the loss is a row of its own.
        m_line->dropDevice();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                store().pull();
                const QList<Packet> all = rows(store(), runStart);
                return std::any_of(all.begin(), all.end(), [](const Packet &p) { return p.meaning == QLatin1String("line lost"); });
            }(),
            LongWait);
        // The trace's times against the simulated line's record of the same bytes: the
        // first byte of every packet, each direction, after one common offset.
        {
            QList<qint64> offsets;
            qsizetype byte = 0;
            for (const Packet &p : scan) {
                if (p.dir != QLatin1String("sent") && p.dir != QLatin1String("received"))
                    continue;
                QVERIFY(byte + p.bytes.size() <= record.size());
                QCOMPARE(record[byte].direction == boardsim::Direction::ToBoard, p.dir == QLatin1String("sent"));
                QCOMPARE(record[byte].byte, p.bytes[0]);
                offsets.append(store().row(p.seq).monoUs - std::chrono::duration_cast<std::chrono::microseconds>(record[byte].at).count());
                byte += p.bytes.size();
            }
            QCOMPARE(byte, record.size());
            QList<qint64> sorted = offsets;
            std::sort(sorted.begin(), sorted.end());
            const qint64 median = sorted[sorted.size() / 2];
            // Both sides stamp on threads the machine schedules: the simulated line when its
            // thread takes or gives a byte, the console when the device call returns. On a
            // loaded machine either can be late now and then, so all but one in ten (rounded
            // up) must agree within 5 ms and none may be off by more than a scheduling slice.
            const auto close = std::count_if(offsets.begin(), offsets.end(), [&](qint64 o) { return qAbs(o - median) < 5000; });
            const qint64 worst = std::max(qAbs(sorted.front() - median), qAbs(sorted.back() - median));
            QVERIFY2(close >= offsets.size() - (offsets.size() + 9) / 10 && worst < 50000,
                     qPrintable(QStringLiteral("%1 of %2 within 5 ms, worst %3 us; offsets %4").arg(close).arg(offsets.size()).arg(worst).arg(
                         [&] { QStringList l; for (qint64 o : offsets) l += QString::number(o - median); return l.join(QLatin1Char(' ')); }())));
        }

        find<QPushButton>("Button2")->click();
    }

    // A sequence step's bytes and the board's answer.
    void sequenceStep()
    {
        startLine(std::make_shared<boardsim::ScriptedResponder>(QList<boardsim::ScriptStep>{{"L01", "8080"}}, true));
        const QString sequence = m_dir.filePath(QStringLiteral("steps.txt"));
        writeFile(sequence, "\"1\" \"100\" \"L01[4]\" \"1\" \r\n");
        const QString ini = m_dir.filePath(QStringLiteral("seq.INI"));
        writeFile(ini, ports() + "StartProg=Sequencer\r\nLoadLastSeqFile=1\r\nAutoStart=1\r\nLastFile=" + sequence.toLocal8Bit() + "\r\n");
        m_window = startConsole(ini);
        QVERIFY(QTest::qWaitFor([&] { return m_line->received().size() >= 6; }, 5000));
        QTest::qWait(100);
        store().pull();
        QString why;
        const QList<Packet> all = rows(store());
        QVERIFY2(inOrder(all, {{0, "event", {}, "port opened"},
                               {0, "sent", "L01", "select board 01"},
                               {0, "received", {}, "board 80 answers to select board 01"},
                               {0, "sent", "L01", "select board 01"}},
                         why),
                 qPrintable(why + dump(all)));
    }

    // A firmware line on the updater's threaded port, acknowledged by the loader.
    void firmwareLine()
    {
        auto bus = std::make_shared<boardsim::ResponderChain>();
        bus->add(0x11, boardsim::makeLoader(QStringLiteral("11:loader")));
        startLine(bus);
        const QString folder = m_dir.filePath(QStringLiteral("firmware"));
        QVERIFY(QDir().mkpath(folder));
        writeFile(QDir(folder).filePath(QStringLiteral("tiny.hex")), ":020000040000FA\r\n:00000001FF\r\n");
        const QString ini = m_dir.filePath(QStringLiteral("flash.INI"));
        writeFile(ini, ports() + "StartProg=Flash Updater\r\nBAUDAX=7\r\nBAUDX=3\r\nSTARTIN=" + folder.toLocal8Bit() + "\r\n");
        m_window = startConsole(ini);
        UpdaterWorkspace &workspace = *m_window->findChild<UpdaterWorkspace *>();
        QTRY_VERIFY_WITH_TIMEOUT(workspace.availablePorts().contains(QStringLiteral("COM1")), LongWait);
        find<QPushButton>("Button34")->click();
        auto *grid = find<QTableWidget>("PrgFileList");
        QTRY_VERIFY(grid->rowCount() > 0);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
        const quint64 start = store().endSeq();
        find<QPushButton>("Button16")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!workspace.updater().busy(), LongWait);
        store().pull(LineRecorder::monotonicNowUs() + 1000000);
        QString why;
        const QList<Packet> all = rows(store(), start);
        QVERIFY2(inOrder(all, {{0, "event", {}, "port opened"},
                               {0, "sent", "\r", "loader test"},
                               {0, "received", "\x06", "acknowledgement"},
                               {0, "sent", ":020000040000FA\r", "firmware line, 15 characters"},
                               {0, "received", "\x06", "acknowledgement"},
                               {0, "sent", ":00000001FF\r", "firmware line, 11 characters"},
                               {0, "received", "\x06", "acknowledgement"},
                               {0, "event", {}, "port closed"}},
                         why),
                 qPrintable(why + dump(all)));
    }
};

QTEST_MAIN(TestTraceEndToEnd)
#include "tst_trace_e2e.moc"
