// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/tsiocommport.h"

#include "serial/tsioread.h"
#include "serial/tsiowrite.h"

#include "serial/threadhandoff.h"

#include <QMetaMethod>
#include <QtDebug>

TSIOCommPort::TSIOCommPort(TSIODeviceOpener opener, QObject *parent)
    : QObject(parent), m_opener(std::move(opener))
{
}

TSIOCommPort::~TSIOCommPort()
{
    ClosePort();
}

bool TSIOCommPort::OpenPort(int port, qint32 rate)
{
    if (isOpen())
        ClosePort();
    return adoptDevice(port, rate, openDevice(m_opener, port));
}

TSIOCommPort::OpenedDevice TSIOCommPort::openDevice(const TSIODeviceOpener &opener, int port)
{
    OpenedDevice opened;
    if (opener)
        opened.device = opener(port, opened.error, opened.detail);
    if (!opened.device) {
        if (opened.error == OpenError::None)
            opened.error = OpenError::Other;
        return opened;
    }
    opened.device->purge();
    // Parked: the thread that takes it up may not be this one.
    opened.device->handOver();
    return opened;
}

bool TSIOCommPort::adoptDevice(int port, qint32 rate, OpenedDevice opened)
{
    if (isOpen())
        ClosePort();
    m_portNumber = port;
    m_lost = false;
    m_openError = opened.error;
    m_openDetail = opened.detail;
    m_device = std::move(opened.device);
    if (!m_device)
        return false;
    m_device->takeBack();
    ConfigurePort(rate);
    return true;
}

void TSIOCommPort::ClosePort()
{
    if (m_device) {
        stopWorkers();
        m_device.reset();
    }
    m_configured = false;
    m_portNumber = 0;
    m_rate = 0;
}

bool TSIOCommPort::ConfigurePort(qint32 rate)
{
    stopWorkers();
    m_configured = false;
    if (!m_device)
        return false;
    // Every rate of the updater's lists, and any other, is kept as asked.
    m_rate = rate;
    const TSIOLineSetup setup{rate == 0 ? DefaultRate : rate};
    if (!m_device->configure(setup))
        return false;
    startWorkers();
    m_configured = m_reader != nullptr;
    return m_configured;
}

void TSIOCommPort::startWorkers()
{
    auto transmit = std::make_shared<InputWake>();
    if (transmit->fd() < 0)
        return;
    m_transmit = std::move(transmit);
    m_link = makeOwnerLink();
    // From here until stopWorkers() the device is the workers'.
    m_device->handOver();
    const TapPoint tap = m_device->tapPoint();
    m_reader = std::make_unique<TSIORead>(m_device->descriptor(), m_link, m_transmit, tap, m_keepText);
    // A device left to running workers by a stop that timed out is never destroyed.
    auto write = [device = m_device.get()](const char *data, size_t size) { return device->write(data, size); };
    m_writer = std::make_unique<TSIOWrite>(m_device->descriptor(), std::move(write), m_link, m_transmit, tap);
}

void TSIOCommPort::stopWorkers()
{
    if (!m_reader && !m_writer)
        return;
    ++m_session;
    m_link->cutOff();
    m_reader->StopThread();
    m_writer->StopThread();
    const bool readerEnded = joinWithin(*m_reader, CloseBound, "threaded port: reader");
    const bool writerEnded = joinWithin(*m_writer, CloseBound, "threaded port: writer");
    if (readerEnded && writerEnded) {
        // Taken after the joins: an order a thread checker sees, which QThread::wait() is not.
        { std::lock_guard handedOver(*m_handOff); }
        m_reader.reset();
        m_writer.reset();
        m_device->takeBack();
    } else {
        // Destroying a running QThread aborts; closing the descriptor under it could hand
        // the number to another file. Both are left as they are.
        (void)m_reader.release();
        (void)m_writer.release();
        (void)m_device.release();
    }
    m_link.reset();
    m_transmit.reset();
}

std::shared_ptr<TSIOOwnerLink> TSIOCommPort::makeOwnerLink()
{
    const quint64 session = m_session;
    // Runs fn on this port's thread if the workers that asked are still this port's.
    // Called by a worker while it holds the link's lock, which the call takes again when
    // it arrives.
    auto onOwner = [this, session, handOffLock = m_handOff](std::function<void()> fn) {
        handOff(this, [this, session, handOffLock, fn = std::move(fn)] {
            { std::lock_guard received(*handOffLock); }
            if (session == m_session)
                fn();
        });
    };
    auto notify = [this, onOwner](int message, qint64 wParam, qint64 lParam) {
        // NoReply also carries the typed signal; the others only the numbered one.
        if (message != NoReply && !m_notificationsHeard.load(std::memory_order_relaxed))
            return;
        onOwner([this, message, wParam, lParam] {
            Q_EMIT notification(message, wParam, lParam);
            if (message == NoReply)
                Q_EMIT noReply(wParam != 0);
        });
    };
    auto received = [this, onOwner](const QByteArray &bytes, qint64 count, qint64 total) {
        onOwner([this, bytes, count, total] {
            Q_EMIT notification(DataReceived, count, total);
            Q_EMIT bytesReceived(bytes);
        });
    };
    auto showBox = [this, onOwner, session](const QString &text, std::function<void()> closed) {
        onOwner([this, session, text, closed = std::move(closed)] {
            if (m_reporter)
                m_reporter(text);
            else
                qWarning("threaded port COM%d: %s", m_portNumber, qPrintable(text));
            // The box ran an event loop of its own; the port may have closed meanwhile,
            // and then the writer no longer waits.
            if (session == m_session)
                closed();
        });
    };
    auto lost = [this, onOwner] {
        onOwner([this] {
            if (m_lost)
                return;
            m_lost = true;
            LineLoss loss;
            loss.comNumber = m_portNumber;
            loss.device = location();
            loss.at = QDateTime::currentDateTime();
            Q_EMIT lineLost(loss);
        });
    };
    return std::make_shared<TSIOOwnerLink>(m_handOff, std::move(notify), std::move(received), std::move(showBox),
                                           std::move(lost));
}

void TSIOCommPort::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&TSIOCommPort::notification))
        m_notificationsHeard.store(true, std::memory_order_relaxed);
}

void TSIOCommPort::disconnectNotify(const QMetaMethod &signal)
{
    // Asked again from the event loop: here Qt may still hold the lock that
    // isSignalConnected takes. An invalid method means everything was disconnected at once.
    // Until then the workers keep posting, which only costs the wakes.
    if (signal.isValid() && signal != QMetaMethod::fromSignal(&TSIOCommPort::notification))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_notificationsHeard.store(isSignalConnected(QMetaMethod::fromSignal(&TSIOCommPort::notification)),
                                       std::memory_order_relaxed);
        },
        Qt::QueuedConnection);
}

bool TSIOCommPort::SendBytes(const QByteArray &bytes)
{
    return SendBytes(bytes.constData(), bytes.size());
}

bool TSIOCommPort::SendBytes(const char *bytes, qsizetype length)
{
    if (!m_writer || m_lost || length > BlockLimit)
        return false;
    return m_writer->StageBytes(bytes, length);
}

qsizetype TSIOCommPort::ReceivedLength() const
{
    return m_reader ? m_reader->ReceivedLength() : 0;
}

QByteArray TSIOCommPort::TakeReceived(qsizetype &count)
{
    if (!m_reader) {
        count = 0;
        return {};
    }
    return m_reader->TakeReceived(count);
}

QByteArray TSIOCommPort::TakeReceived()
{
    qsizetype count = 0;
    return TakeReceived(count);
}

void TSIOCommPort::setErrorReporter(ErrorReporter reporter)
{
    m_reporter = std::move(reporter);
}

qint32 TSIOCommPort::lineRate() const
{
    // While the workers own the device, the rate is the one it was configured with.
    if (!m_device)
        return 0;
    if (m_configured)
        return m_rate == 0 ? DefaultRate : m_rate;
    return m_device->baudRate();
}

QString TSIOCommPort::location() const
{
    return m_device ? m_device->location() : QString();
}
