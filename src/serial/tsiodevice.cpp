// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/tsiodevice.h"

#include "serial/deviceopener.h"

#include <QSerialPort>
#include <QThread>

#include <unistd.h>

ssize_t TSIODevice::write(const char *data, size_t size)
{
    return ::write(descriptor(), data, size);
}

namespace {

// Opened and configured through Qt Serial Port, which takes the lock file that keeps the
// device exclusive, and then parked: while the workers run, the QSerialPort belongs to no
// thread, so its read notifier never fires and Qt never reads the descriptor behind the
// reader's back. The owner pulls it back before closing it.
class QtTSIODevice : public TSIODevice
{
public:
    QtTSIODevice(std::unique_ptr<QSerialPort> port, const QString &path, TapPoint tap)
        : m_path(path), m_port(std::move(port)), m_tap(std::move(tap))
    {
        // An open raises both control lines; the converter must not be powered before the
        // port is configured.
        settleControlLines();
    }

    ~QtTSIODevice() override
    {
        takeBack();
        m_port->close();
        m_tap.event(LineEvent::Closed);
    }

    bool configure(const TSIOLineSetup &setup) override
    {
        bool ok = m_port->setBaudRate(setup.baudRate);
        ok = m_port->setDataBits(QSerialPort::Data8) && ok;
        ok = m_port->setParity(QSerialPort::NoParity) && ok;
        ok = m_port->setStopBits(QSerialPort::OneStop) && ok;
        ok = m_port->setFlowControl(QSerialPort::NoFlowControl) && ok;
        settleControlLines();
        m_port->clearError();
        const qint32 rate = m_port->baudRate();
        if (!m_reported)
            m_tap.event(LineEvent::Opened, QStringLiteral("%1 8N1, no flow, DTR off, RTS off").arg(rate), rate);
        else
            m_tap.event(LineEvent::RateChanged, QString::number(rate), rate);
        m_reported = true;
        return ok;
    }

    void purge() override
    {
        m_port->clear(QSerialPort::AllDirections);
        m_port->clearError();
        m_tap.event(LineEvent::Purged);
    }

    qint32 baudRate() const override { return m_port->baudRate(); }
    int descriptor() const override { return int(m_port->handle()); }

    void handOver() override
    {
        if (m_parked)
            return;
        m_port->moveToThread(nullptr);
        m_parked = true;
    }

    void takeBack() override
    {
        if (!m_parked)
            return;
        m_port->moveToThread(QThread::currentThread());
        m_parked = false;
    }

    QString location() const override { return m_path; }
    TapPoint tapPoint() const override { return m_tap; }

private:
    // A pseudo-terminal has no control lines: its refusal is no error of the line.
    void settleControlLines()
    {
        m_port->setDataTerminalReady(false);
        m_port->setRequestToSend(false);
        m_port->clearError();
    }

    const QString m_path;
    const std::unique_ptr<QSerialPort> m_port;
    const TapPoint m_tap;
    bool m_parked = false;
    bool m_reported = false;
};

} // namespace

std::unique_ptr<TSIODevice> qtTSIODevice(std::unique_ptr<QSerialPort> port, const QString &location, TapPoint tap)
{
    return std::make_unique<QtTSIODevice>(std::move(port), location, std::move(tap));
}

TSIODeviceOpener qtTSIODevices(std::shared_ptr<const DeviceOpener> opener)
{
    return [opener = std::move(opener)](int portNumber, OpenError &error, QString &detail) {
        return opener->openThreaded(portNumber, error, detail);
    };
}

TSIODeviceOpener qtTSIODevices(std::shared_ptr<const PortMap> portMap)
{
    return qtTSIODevices(std::make_shared<const DeviceOpener>(std::move(portMap)));
}
