// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/tsiocommcontrol.h"
#include "serial/tsiodevice.h"

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class TSIORead;
class TSIOWrite;
class TSIOOwnerLink;
class InputWake;

// The threaded serial port of the flash updater and of the port enumeration.
//
// A reader and a writer, each on its own thread, do the blocking work; the thread that
// creates the port owns it: it makes every call below and receives every notification and
// signal, as a queued call, between its other events. A port owned by a thread without an
// event loop (the enumeration's) simply never hears them.
//
//   TSIOCommPort port(qtTSIODevices(opener));
//   connect(&port, &TSIOCommPort::bytesReceived, ...);   // the bytes, as they came
//   port.setErrorReporter([&](const QString &text) { prompt.showMessage(title, text); });
//   if (port.OpenPort(3, 115200)) port.SendBytes(")*L05");
//   port.ClosePort();
//
// The notifications (message, wParam, lParam), numbered as TSIOMessages numbers them:
//   3024 NoReply          0: no byte came within ReplyWatch after a transmission began,
//                         1: that wait failed; either way the receive text was cleared
//   3025 DataReceived     bytes just read, total since the open: data was added
//   3026 EmptyRead        a read found nothing
//   3027 TransmitStarting a block is about to go out
//   3028 TransmitDone     it has gone (or its write failed)
// The typed signals come with the same hand-off: bytesReceived right after its 3025, noReply
// right after its 3024, lineLost once when the device goes away. While nothing is connected to
// notification, the workers do not post 3026, 3027 and 3028 at all: nobody would hear them.
class TSIOCommPort : public QObject, public TSIOMessages
{
    Q_OBJECT
public:
    // The most one SendBytes takes.
    static constexpr qsizetype BlockLimit = 2048;
    // The rate a request for rate 0 runs at.
    static constexpr qint32 DefaultRate = 38400;
    static constexpr std::chrono::milliseconds ReplyWatch{1000};
    // How long ClosePort waits for each worker. Both wake at once from every wait of
    // theirs, so this bound only guards against a fault; a worker that outlives it is left
    // running with its device, never closed under it.
    static constexpr std::chrono::milliseconds CloseBound{5000};

    // Shows the writer's error text to the operator and returns once the box is closed;
    // runs on the owner's thread while the writer waits.
    using ErrorReporter = std::function<void(const QString &text)>;

    explicit TSIOCommPort(TSIODeviceOpener opener, QObject *parent = nullptr);
    ~TSIOCommPort() override;   // ClosePort

    // Closes an open port first. Opens COM<port> exclusively, purges both queues and
    // configures it (ConfigurePort). True when the device opened, whatever the
    // configuration gave (configured() tells); false when it does not exist or is held
    // (lastOpenError() says which, as the main port's driver says it).
    // The port number is kept in either case.
    bool OpenPort(int port, qint32 rate);

    // OpenPort in two halves, for an owner that must not wait on the open itself (a network
    // line whose host does not answer holds it for its whole connect time): openDevice()
    // opens and purges COM<port> on any thread, a worker's, and leaves the device parked for
    // another thread to take up; adoptDevice() takes that result on the owner's thread and
    // goes on as OpenPort does, with the same result. OpenPort(port, rate) is
    // adoptDevice(port, rate, openDevice(opener, port)).
    struct OpenedDevice
    {
        std::unique_ptr<TSIODevice> device;   // null when it did not open
        OpenError error = OpenError::None;
        QString detail;
    };
    static OpenedDevice openDevice(const TSIODeviceOpener &opener, int port);
    bool adoptDevice(int port, qint32 rate, OpenedDevice opened);
    const TSIODeviceOpener &opener() const { return m_opener; }
    OpenError lastOpenError() const { return m_openError; }
    QString lastOpenDetail() const { return m_openDetail; }
    // Stops both workers, waits for them (CloseBound each) and closes the device.
    void ClosePort();
    // Sets the open device to the rate (0: DefaultRate), 8N1, no flow control, DTR and RTS
    // off, and starts the workers; stops them first when they run. The result is also
    // configured().
    bool ConfigurePort(qint32 rate);

    // Replaces the staged block and returns at once: a second call before the writer has
    // taken the first sends only the second. False, sending nothing, when the port has no
    // workers, its line is lost, or the block is longer than BlockLimit.
    bool SendBytes(const QByteArray &bytes);
    bool SendBytes(const char *bytes, qsizetype length);

    // Whether received bytes also stay in the receive text until taken (the default). An
    // owner that takes them from bytesReceived turns it off, so nothing piles up there.
    // Takes effect at the next open.
    void setKeepsReceiveText(bool keep) { m_keepText = keep; }

    qsizetype ReceivedLength() const;
    // The whole receive text, whatever count asks for (count becomes its length), and
    // empties it. Empty when the port has no reader.
    QByteArray TakeReceived(qsizetype &count);
    QByteArray TakeReceived();

    void setErrorReporter(ErrorReporter reporter);

    bool isOpen() const { return m_device != nullptr; }
    // Reader and writer are running: the port is open and configured.
    bool configured() const { return m_configured; }
    int portNumber() const { return m_portNumber; }
    // The rate asked for by the last open (0 when closed); the line runs at lineRate().
    qint32 rate() const { return m_rate; }
    qint32 lineRate() const;
    // The line went away while open (lineLost() was emitted); cleared by the next open.
    bool lost() const { return m_lost; }
    QString location() const;

Q_SIGNALS:
    void notification(int message, qint64 wParam, qint64 lParam);
    // What the reader just read, in order; the same bytes its 3025 counts.
    void bytesReceived(const QByteArray &bytes);
    // No byte came within ReplyWatch after a transmission began (failed: that wait failed).
    void noReply(bool failed);
    // The device went away under the open port (an adapter pulled): the reader has ended,
    // nothing more is received and SendBytes refuses. Emitted once; the port stays open
    // until the owner closes it.
    void lineLost(const LineLoss &loss);

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    void startWorkers();
    void stopWorkers();
    std::shared_ptr<TSIOOwnerLink> makeOwnerLink();

    const TSIODeviceOpener m_opener;
    ErrorReporter m_reporter;
    std::unique_ptr<TSIODevice> m_device;
    std::shared_ptr<InputWake> m_transmit;
    std::shared_ptr<TSIOOwnerLink> m_link;
    const std::shared_ptr<std::mutex> m_handOff = std::make_shared<std::mutex>();
    std::unique_ptr<TSIORead> m_reader;
    std::unique_ptr<TSIOWrite> m_writer;
    // Bumped whenever the workers stop: what they posted before arrives stale and is dropped.
    quint64 m_session = 0;
    int m_portNumber = 0;
    qint32 m_rate = 0;
    bool m_configured = false;
    bool m_lost = false;
    bool m_keepText = true;
    // Whether anything listens to notification. Each post wakes this thread: three wakes a
    // line of a download where only the one with the bytes is heard, and on a busy machine
    // the others compete with the writer for a processor. Read by the workers under the
    // hand-off lock; set wherever a connection is made or dropped.
    std::atomic<bool> m_notificationsHeard{false};
    OpenError m_openError = OpenError::None;
    QString m_openDetail;
};
