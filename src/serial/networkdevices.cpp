// SPDX-License-Identifier: GPL-3.0-or-later
// The device classes of a network line, one per port: the line's descriptor carries the
// serial data both ways, and its control calls set the far end's line.

#include "serial/deviceopener.h"
#include "serial/networkline.h"
#include "serial/tappoint.h"

#include <QDeadlineTimer>
#include <QSet>

#include <mutex>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <poll.h>
#include <unistd.h>

namespace {

// The network lines this program holds: a second open of one, by either port, is refused as
// a held device's is, whatever the far end would allow.
std::mutex heldMutex;
QSet<QString> heldLocations;

int sliceMs(const QDeadlineTimer &deadline, std::chrono::milliseconds longest)
{
    const qint64 left = std::max<qint64>(0, deadline.remainingTime());
    return int(std::min<qint64>(left, longest.count()));
}

// The settings the far end may leave unconfirmed, asked for as a device would set them.
void applyConfig(NetworkLine &line, const LineConfig &c)
{
    line.setBaudRate(c.baudRate);
    line.setDataBits(c.dataBits);
    line.setParity(c.parity);
    line.setStopBits(c.stopBits);
    line.setFlow(c.flow);
}

// The main port's device on a network line: blocking reads and writes as TCom makes them,
// done with poll on the line's descriptor, bounded by the caller's time-outs and the abort flag.
class NetworkSerialDevice : public SerialDevice
{
public:
    NetworkSerialDevice(std::unique_ptr<NetworkHold> hold, std::unique_ptr<NetworkLine> line, TapPoint tap)
        : m_hold(std::move(hold)), m_line(std::move(line)), m_fd(m_line->descriptor()), m_tap(std::move(tap))
    {
    }

    ~NetworkSerialDevice() override
    {
        m_line.reset();
        m_tap.event(LineEvent::Closed);
    }

    bool configure(const LineConfig &c) override
    {
        if (m_lost)
            return false;
        applyConfig(*m_line, c);
        if (!m_reported)
            m_tap.event(LineEvent::Opened, TapPoint::describe(c) + QStringLiteral(", over ") + m_line->location(), c.baudRate);
        else if (c.baudRate != m_config.baudRate)
            m_tap.event(LineEvent::RateChanged, QString::number(c.baudRate), c.baudRate);
        LineConfig rest = c;
        rest.baudRate = m_config.baudRate;
        if (m_reported && rest != m_config)
            m_tap.event(LineEvent::SettingsChanged, TapPoint::describe(c), c.baudRate);
        m_reported = true;
        m_config = c;
        // A far end that does not confirm a setting is no refusal: the line works, and the
        // connection field's tool tip names what it left unconfirmed.
        return true;
    }

    LineConfig config() const override { return m_config; }

    qint64 write(const char *data, qint64 size, std::chrono::milliseconds timeout) override
    {
        qint64 done = 0;
        const QDeadlineTimer deadline(timeout);
        while (done < size && !m_lost && !aborted()) {
            const ssize_t n = m_line->write(data + done, size_t(size - done));
            if (n > 0) {
                m_tap.bytes(LineDirection::Sent, data + done, qint64(n));
                done += qint64(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN) {
                markLost(QString::fromLocal8Bit(strerror(errno)));
                break;
            }
            if (deadline.hasExpired())
                break;
            pollfd fd{m_fd, POLLOUT, 0};
            ::poll(&fd, 1, sliceMs(deadline, AbortSlice));
        }
        return done;
    }

    int readByte(std::chrono::milliseconds timeout) override
    {
        if (m_rx.isEmpty() && !waitForInput(timeout, nullptr))
            return -1;
        if (m_rx.isEmpty())
            return -1;
        const char c = m_rx.front();
        m_rx.remove(0, 1);
        m_tap.bytes(LineDirection::Received, &c, 1);
        return static_cast<unsigned char>(c);
    }

    int bytesAvailable() override
    {
        fill();
        return int(std::min<qsizetype>(m_rx.size(), std::numeric_limits<int>::max()));
    }

    bool waitForInput(std::chrono::milliseconds timeout, const InputWake *wake) override
    {
        const QDeadlineTimer deadline(timeout);
        for (;;) {
            fill();
            if (!m_rx.isEmpty())
                return true;
            if (m_lost || aborted())
                return false;
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {wake ? wake->fd() : -1, POLLIN, 0}};
            const int ready = ::poll(fds, wake && wake->fd() >= 0 ? 2 : 1, sliceMs(deadline, wake && wake->fd() < 0 ? std::chrono::milliseconds(1) : AbortSlice));
            if (ready < 0 && errno != EINTR)
                return false;
            if (wake && (wake->woken() || (fds[1].revents & POLLIN)))
                return false;
            if (fds[0].revents == 0 && deadline.hasExpired())
                return false;
        }
    }

    qint64 readAvailable(char *data, qint64 size) override
    {
        fill();
        const qint64 count = std::min<qint64>(size, m_rx.size());
        std::copy_n(m_rx.constData(), count, data);
        m_rx.remove(0, qsizetype(count));
        m_tap.bytes(LineDirection::Received, data, count);
        return count;
    }

    bool setDtr(bool on) override
    {
        if (m_lost)
            return false;
        m_line->setDtr(on);
        m_tap.event(LineEvent::DtrChanged, on ? QStringLiteral("on") : QStringLiteral("off"));
        return true;
    }

    bool setRts(bool on) override
    {
        if (m_lost)
            return false;
        m_line->setRts(on);
        m_tap.event(LineEvent::RtsChanged, on ? QStringLiteral("on") : QStringLiteral("off"));
        return true;
    }

    bool lost() const override { return m_lost; }
    QString location() const override { return m_line->location(); }
    QStringList unconfirmedSettings() override
    {
        m_line->waitForConfirmations(NetworkLine::ConfirmationWait);
        return m_line->unconfirmedSettings();
    }

private:
    // Takes what the descriptor holds without waiting; an end of file is the lost line.
    void fill()
    {
        if (m_lost)
            return;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n > 0) {
                m_rx.append(chunk, qsizetype(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0)
                markLost(m_line->lossReason());
            else if (errno != EAGAIN)
                markLost(QString::fromLocal8Bit(strerror(errno)));
            return;
        }
    }

    void markLost(const QString &why)
    {
        if (m_lost)
            return;
        m_lost = true;
        m_tap.event(LineEvent::Lost, why);
    }

    std::unique_ptr<NetworkHold> m_hold;   // released after the line has closed
    std::unique_ptr<NetworkLine> m_line;
    const int m_fd;
    const TapPoint m_tap;
    QByteArray m_rx;   // read from the descriptor, not yet taken
    LineConfig m_config;
    bool m_lost = false;
    bool m_reported = false;
};

// The threaded port's device on a network line: its workers use the descriptor as they
// use a serial device's.
class NetworkTSIODevice : public TSIODevice
{
public:
    NetworkTSIODevice(std::unique_ptr<NetworkHold> hold, std::unique_ptr<NetworkLine> line, TapPoint tap)
        : m_hold(std::move(hold)), m_line(std::move(line)), m_tap(std::move(tap))
    {
    }

    ~NetworkTSIODevice() override
    {
        m_line.reset();
        m_tap.event(LineEvent::Closed);
    }

    bool configure(const TSIOLineSetup &setup) override
    {
        LineConfig c;
        c.baudRate = setup.baudRate;
        applyConfig(*m_line, c);
        m_line->setDtr(false);
        m_line->setRts(false);
        if (!m_reported)
            m_tap.event(LineEvent::Opened,
                        QStringLiteral("%1 8N1, no flow, DTR off, RTS off, over %2").arg(c.baudRate).arg(m_line->location()),
                        c.baudRate);
        else
            m_tap.event(LineEvent::RateChanged, QString::number(c.baudRate), c.baudRate);
        m_reported = true;
        return true;
    }

    void purge() override
    {
        m_line->purge();
        m_tap.event(LineEvent::Purged);
    }

    qint32 baudRate() const override { return m_line->requestedConfig().baudRate; }
    int descriptor() const override { return m_line->descriptor(); }
    ssize_t write(const char *data, size_t size) override { return m_line->write(data, size); }
    QString location() const override { return m_line->location(); }
    TapPoint tapPoint() const override { return m_tap; }

private:
    std::unique_ptr<NetworkHold> m_hold;
    std::unique_ptr<NetworkLine> m_line;
    const TapPoint m_tap;
    bool m_reported = false;
};

} // namespace

NetworkHold::NetworkHold(const QString &location)
    : m_location(location)
{
    std::lock_guard lock(heldMutex);
    m_taken = !heldLocations.contains(location);
    if (m_taken)
        heldLocations.insert(location);
}

NetworkHold::~NetworkHold()
{
    if (!m_taken)
        return;
    std::lock_guard lock(heldMutex);
    heldLocations.remove(m_location);
}

std::unique_ptr<SerialDevice> networkSerialDevice(std::unique_ptr<NetworkHold> hold, std::unique_ptr<NetworkLine> line,
                                                  TapPoint tap)
{
    return std::make_unique<NetworkSerialDevice>(std::move(hold), std::move(line), std::move(tap));
}

std::unique_ptr<TSIODevice> networkTSIODevice(std::unique_ptr<NetworkHold> hold, std::unique_ptr<NetworkLine> line,
                                              TapPoint tap)
{
    return std::make_unique<NetworkTSIODevice>(std::move(hold), std::move(line), std::move(tap));
}
