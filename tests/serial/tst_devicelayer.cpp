// SPDX-License-Identifier: GPL-3.0-or-later
// The one device layer under both ports, on pseudo-terminals played by the simulated bus:
// the same opener tells both ports alike why a line does not open, and shows every line's
// bytes and events to the tap.

#include "boardsim/responder.h"
#include "boardsim/scriptfile.h"
#include "boardsim/simline.h"
#include "serial/deviceopener.h"
#include "serial/linetap.h"
#include "serial/portmap.h"
#include "serial/qtserialdriver.h"
#include "serial/tappoint.h"
#include "serial/tcom.h"
#include "serial/tsiocommport.h"

#include <QSignalSpy>
#include <QTest>

#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int ArrivalMs = 5000;

// Keeps what the layer shows, from whichever thread it comes.
class RecordingTap : public LineTap
{
public:
    void bytes(const QString &portName, const QString &, LineDirection direction, const char *data, qint64 size) override
    {
        std::lock_guard lock(m_mutex);
        (direction == LineDirection::Sent ? m_sent : m_received)[portName].append(data, size);
        m_directions.append(direction);
    }
    void event(const QString &portName, const QString &location, LineEvent event, const QString &detail, qint32 rate) override
    {
        std::lock_guard lock(m_mutex);
        m_events.append({portName, location, event, detail, rate});
    }

    struct Event
    {
        QString portName;
        QString location;
        LineEvent event;
        QString detail;
        qint32 rate;
    };
    QByteArray sent(const QString &port) const { std::lock_guard lock(m_mutex); return m_sent.value(port); }
    QByteArray received(const QString &port) const { std::lock_guard lock(m_mutex); return m_received.value(port); }
    QList<Event> events(const QString &port) const
    {
        std::lock_guard lock(m_mutex);
        QList<Event> mine;
        for (const Event &e : m_events) {
            if (e.portName == port)
                mine << e;
        }
        return mine;
    }
    // Every chunk's direction, in the order recorded.
    QList<LineDirection> directions() const { std::lock_guard lock(m_mutex); return m_directions; }
    QList<LineEvent> kinds(const QString &port) const
    {
        QList<LineEvent> k;
        for (const Event &e : events(port))
            k << e.event;
        return k;
    }

private:
    mutable std::mutex m_mutex;
    QMap<QString, QByteArray> m_sent;
    QMap<QString, QByteArray> m_received;
    QList<Event> m_events;
    QList<LineDirection> m_directions;
};

struct Bus
{
    boardsim::SimLine sim;
    explicit Bus(const QByteArray &script = {})
    {
        if (!sim.open())
            qFatal("no pseudo-terminal: %s", qPrintable(sim.errorString()));
        sim.setBaud(0);
        if (!script.isEmpty())
            sim.setResponder(std::make_shared<boardsim::ScriptedResponder>(*boardsim::parseScript(script), false, 0us));
    }
};

} // namespace

class DeviceLayerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bothPortsTellAFailedOpenAlike_data();
    void bothPortsTellAFailedOpenAlike();
    void theTapSeesBothPorts();
    void anAnswerIsRecordedAfterWhatItAnswers();
};

void DeviceLayerTest::bothPortsTellAFailedOpenAlike_data()
{
    QTest::addColumn<int>("comNumber");
    QTest::addColumn<bool>("heldByTheOther");
    QTest::addColumn<OpenError>("expected");
    QTest::newRow("not in [Ports]") << 9 << false << OpenError::NoSuchDevice;
    QTest::newRow("mapped, device gone") << 2 << false << OpenError::NoSuchDevice;
    QTest::newRow("held by the other port") << 1 << true << OpenError::Busy;
}

void DeviceLayerTest::bothPortsTellAFailedOpenAlike()
{
    QFETCH(int, comNumber);
    QFETCH(bool, heldByTheOther);
    QFETCH(OpenError, expected);

    Bus bus;
    auto map = std::make_shared<PortMap>();
    map->setEntries({{1, bus.sim.devicePath()}, {2, QStringLiteral("/dev/no-such-vantor-line")}});
    auto tap = std::make_shared<RecordingTap>();
    const auto opener = std::make_shared<const DeviceOpener>(map, tap);

    // The main port's way in.
    std::unique_ptr<TSIODevice> threadedHolder;
    if (heldByTheOther) {
        OpenError e = OpenError::None;
        QString d;
        threadedHolder = opener->openThreaded(comNumber, e, d);
        QVERIFY(threadedHolder);
    }
    OpenError serialError = OpenError::None;
    QString serialDetail;
    QVERIFY(!opener->openSerial(comNumber, serialError, serialDetail));
    QCOMPARE(serialError, expected);
    threadedHolder.reset();

    // The threaded port's way in, through TSIOCommPort.
    std::unique_ptr<SerialDevice> serialHolder;
    if (heldByTheOther) {
        OpenError e = OpenError::None;
        QString d;
        serialHolder = opener->openSerial(comNumber, e, d);
        QVERIFY(serialHolder);
    }
    TSIOCommPort port(qtTSIODevices(opener));
    QVERIFY(!port.OpenPort(comNumber, 9600));
    QCOMPARE(port.lastOpenError(), expected);
    QCOMPARE(port.lastOpenDetail(), serialDetail);

    // Both failures reached the trace, in the operator's words.
    const QString name = QStringLiteral("COM%1").arg(comNumber);
    const auto events = tap->events(name);
    const auto failures = std::count_if(events.begin(), events.end(), [](const auto &e) { return e.event == LineEvent::OpenFailed; });
    QCOMPARE(failures, 2);
    QVERIFY(events.last().detail.startsWith(name));
}

void DeviceLayerTest::theTapSeesBothPorts()
{
    Bus mainBus("L05 => OK05\n");
    Bus updaterBus(")*L05 => \\x06\n");
    auto map = std::make_shared<PortMap>();
    map->setEntries({{1, mainBus.sim.devicePath()}, {2, updaterBus.sim.devicePath()}});
    auto tap = std::make_shared<RecordingTap>();
    const auto opener = std::make_shared<const DeviceOpener>(map, tap);

    // The main port: open, settings, control lines, bytes both ways, a rate change, close.
    {
        QtSerialDriver driver(opener);
        TCom com(driver);
        com.setCOMport(1);
        com.setBaud(6);   // 19200
        com.setFlowCtl(3);
        com.setDataBits(1);
        com.setParity(0);
        com.setStopBits(0);
        QCOMPARE(com.comOpen(), 0);
        QCOMPARE(com.comSendString("L05"), 1);
        QByteArray reply;
        for (int i = 0; i < 4; ++i)
            reply += char(com.comRxCharWait());
        QCOMPARE(reply, QByteArray("OK05"));
        com.setBaud(10);
        QCOMPARE(com.comOpen(), 0);
        com.comClose();
    }
    QCOMPARE(tap->sent("COM1"), QByteArray("L05"));
    QCOMPARE(tap->received("COM1"), QByteArray("OK05"));
    const auto mainEvents = tap->events("COM1");
    QVERIFY(!mainEvents.isEmpty());
    QCOMPARE(mainEvents.first().event, LineEvent::Opened);
    QCOMPARE(mainEvents.first().rate, 19200);
    QCOMPARE(mainEvents.first().location, mainBus.sim.devicePath());
    QVERIFY2(mainEvents.first().detail.startsWith("19200 8N1"), qPrintable(mainEvents.first().detail));
    const auto mainKinds = tap->kinds("COM1");
    QVERIFY(mainKinds.contains(LineEvent::DtrChanged));
    QVERIFY(mainKinds.contains(LineEvent::RtsChanged));
    QCOMPARE(mainKinds.count(LineEvent::Opened), 2);   // the reopen at 115200 is an open of its own
    QCOMPARE(mainKinds.count(LineEvent::Closed), 2);
    QCOMPARE(mainKinds.last(), LineEvent::Closed);

    // The threaded port: purge, open with its settings, the block out, the reply in, close.
    {
        TSIOCommPort port(qtTSIODevices(opener));
        QSignalSpy received(&port, &TSIOCommPort::bytesReceived);
        QVERIFY(port.OpenPort(2, 115200));
        QVERIFY(port.SendBytes(QByteArray(")*L05")));
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), ArrivalMs);
        QCOMPARE(received.first().first().toByteArray(), QByteArray("\x06"));
        port.ClosePort();
    }
    QCOMPARE(tap->sent("COM2"), QByteArray(")*L05"));
    QCOMPARE(tap->received("COM2"), QByteArray("\x06"));
    const auto threadedKinds = tap->kinds("COM2");
    QCOMPARE(threadedKinds.first(), LineEvent::Purged);
    QCOMPARE(threadedKinds.at(1), LineEvent::Opened);
    QCOMPARE(tap->events("COM2").at(1).rate, 115200);
    QCOMPARE(threadedKinds.last(), LineEvent::Closed);
}

// The threaded port reads on one thread and writes on another. A reader that records an
// answer the moment the write has returned, while the writer is held up before its own
// record (a busy machine), must still find the answer recorded after what it answers.
void DeviceLayerTest::anAnswerIsRecordedAfterWhatItAnswers()
{
    auto recording = std::make_shared<RecordingTap>();
    const TapPoint writer(recording, 1, QStringLiteral("/dev/ttyUSB0"));
    const TapPoint reader = writer;   // the copy that goes with the reading thread
    std::thread readThread;
    const qint64 written = writer.sent("L01", [&] {
        readThread = std::thread([&] { reader.bytes(LineDirection::Received, "\x06", 1); });
        std::this_thread::sleep_for(100ms);
        return qint64(3);
    });
    readThread.join();
    QCOMPARE(written, qint64(3));
    QCOMPARE(recording->directions(), (QList<LineDirection>{LineDirection::Sent, LineDirection::Received}));
    QCOMPARE(recording->sent(QStringLiteral("COM1")), QByteArray("L01"));
}

QTEST_GUILESS_MAIN(DeviceLayerTest)
#include "tst_devicelayer.moc"
