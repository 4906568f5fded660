// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/linetapdevices.h"

#include "serial/linetappoint.h"

namespace {

QString comName(int number)
{
    return QStringLiteral("COM%1").arg(number);
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// Passes every call through to the wrapped device and reports to the tap point only after the
// inner device has acted. The reports therefore carry the real outcome, such as the bytes actually
// written or whether a control line change took.
class TappedSerialDevice : public SerialDevice
{
public:
    TappedSerialDevice(std::unique_ptr<SerialDevice> inner, LineTapPoint point)
        : m_inner(std::move(inner)), m_point(std::move(point))
    {
    }

    // The inner device is destroyed first, so Closed is reported only once the port has really
    // been released.
    ~TappedSerialDevice() override
    {
        m_inner.reset();
        m_point.event(LineEvent::Closed);
    }

    // The first configure call is reported as Opened with the full settings; later calls report
    // only what changed, and a rate change wins over other changes. Example: a first call at 9600
    // 8N1 gives Opened "9600 8N1, no flow control"; a repeat with the same settings gives nothing;
    // a call at 115200 gives RateChanged "115200", even if the framing changed as well.
    bool configure(const LineConfig &config) override
    {
        const bool ok = m_inner->configure(config);
        QString detail = describeLine(config);
        if (!ok)
            detail += QStringLiteral(" (refused by the device)");
        if (!m_configured)
            m_point.event(LineEvent::Opened, detail, config.baudRate);
        else if (config.baudRate != m_config.baudRate)
            m_point.event(LineEvent::RateChanged, QString::number(config.baudRate), config.baudRate);
        else if (!(config == m_config))
            m_point.event(LineEvent::SettingsChanged, detail, config.baudRate);
        // A configure the device refused is still kept as the settings to compare against next
        // time.
        m_configured = true;
        m_config = config;
        return ok;
    }
    LineConfig config() const override { return m_inner->config(); }

    // Only the count the inner device returns is reported; LineTapPoint drops counts of zero or
    // less, so a write that moved nothing leaves no chunk.
    qint64 write(const char *data, qint64 size, std::chrono::milliseconds timeout) override
    {
        const qint64 written = m_inner->write(data, size, timeout);
        m_point.bytes(LineDirection::Sent, data, written);
        return written;
    }
    int readByte(std::chrono::milliseconds timeout) override
    {
        // A negative value carries no byte, so only real bytes are reported, each read as its own
        // one-byte chunk.
        const int byte = m_inner->readByte(timeout);
        if (byte >= 0) {
            const char c = static_cast<char>(byte);
            m_point.bytes(LineDirection::Received, &c, 1);
        }
        return byte;
    }
    int bytesAvailable() override { return m_inner->bytesAvailable(); }
    bool waitForInput(std::chrono::milliseconds timeout, const InputWake *wake) override
    {
        return m_inner->waitForInput(timeout, wake);
    }
    qint64 readAvailable(char *data, qint64 size) override
    {
        // The chunk reported is the count actually read, not the buffer size asked for.
        const qint64 count = m_inner->readAvailable(data, size);
        m_point.bytes(LineDirection::Received, data, count);
        return count;
    }
    bool setDtr(bool on) override
    {
        // Reported only when the inner device accepted the change, so the trace never shows a
        // control line state the device refused.
        const bool ok = m_inner->setDtr(on);
        if (ok)
            m_point.event(LineEvent::DtrChanged, onOff(on));
        return ok;
    }
    bool setRts(bool on) override
    {
        const bool ok = m_inner->setRts(on);
        if (ok)
            m_point.event(LineEvent::RtsChanged, onOff(on));
        return ok;
    }
    bool lost() const override
    {
        // lost() may be polled many times; the mutable flag makes each wrapper report Lost once at
        // most.
        const bool gone = m_inner->lost();
        if (gone && !m_lostReported) {
            m_lostReported = true;
            m_point.event(LineEvent::Lost, QStringLiteral("the device went away"));
        }
        return gone;
    }
    QString location() const override { return m_inner->location(); }
    void setAbortFlag(const std::atomic<bool> *flag) override
    {
        // Kept in this wrapper's base and also passed on, because the inner device is the one that
        // does the reads and writes.
        SerialDevice::setAbortFlag(flag);
        m_inner->setAbortFlag(flag);
    }

private:
    std::unique_ptr<SerialDevice> m_inner;
    const LineTapPoint m_point;
    LineConfig m_config;
    bool m_configured = false;
    mutable bool m_lostReported = false;
};

class TappedSerialDriver : public SerialDriver
{
public:
    TappedSerialDriver(std::unique_ptr<SerialDriver> inner, std::shared_ptr<LineTap> tap)
        : m_inner(std::move(inner)), m_tap(std::move(tap))
    {
    }

    // A failed open has no device to give a location, so it is reported under the COM name with an
    // empty location and the driver's detail. A successful open takes the location once and gives
    // it to the wrapper's tap point.
    std::unique_ptr<SerialDevice> open(int comNumber, OpenError &error, QString &detail) override
    {
        std::unique_ptr<SerialDevice> device = m_inner->open(comNumber, error, detail);
        if (!device) {
            LineTapPoint{m_tap, comName(comNumber), QString()}.event(LineEvent::OpenFailed, detail);
            return nullptr;
        }
        LineTapPoint point{m_tap, comName(comNumber), device->location()};
        return std::make_unique<TappedSerialDevice>(std::move(device), std::move(point));
    }

private:
    std::unique_ptr<SerialDriver> m_inner;
    std::shared_ptr<LineTap> m_tap;
};

// Reports opens, rate changes, purges and the close; the bytes on its descriptor are reported by
// the threaded port's reader and writer through tapPoint().
class TappedTSIODevice : public TSIODevice
{
public:
    TappedTSIODevice(std::unique_ptr<TSIODevice> inner, LineTapPoint point)
        : m_inner(std::move(inner)), m_point(std::move(point))
    {
    }
    ~TappedTSIODevice() override
    {
        m_inner.reset();
        m_point.event(LineEvent::Closed);
    }

    // The setup carries only a rate, so the Opened detail is built from a LineConfig that has that
    // rate and otherwise default values, with both control lines given as off. Later calls report
    // only a change of rate.
    bool configure(const TSIOLineSetup &setup) override
    {
        const bool ok = m_inner->configure(setup);
        if (!m_configured) {
            LineConfig config;
            config.baudRate = setup.baudRate;
            QString detail = describeLine(config) + QStringLiteral(", DTR off, RTS off");
            if (!ok)
                detail += QStringLiteral(" (refused by the device)");
            m_point.event(LineEvent::Opened, detail, setup.baudRate);
        } else if (setup.baudRate != m_rate) {
            m_point.event(LineEvent::RateChanged, QString::number(setup.baudRate), setup.baudRate);
        }
        m_configured = true;
        m_rate = setup.baudRate;
        return ok;
    }
    void purge() override
    {
        m_inner->purge();
        m_point.event(LineEvent::Purged);
    }
    qint32 baudRate() const override { return m_inner->baudRate(); }
    int descriptor() const override { return m_inner->descriptor(); }
    void handOver() override { m_inner->handOver(); }
    void takeBack() override { m_inner->takeBack(); }
    QString location() const override { return m_inner->location(); }
    // Handed out by value, so each thread that uses the descriptor holds its own tap and names.
    LineTapPoint tapPoint() const override { return m_point; }

private:
    std::unique_ptr<TSIODevice> m_inner;
    const LineTapPoint m_point;
    bool m_configured = false;
    qint32 m_rate = 0;
};

} // namespace

QString describeLine(const LineConfig &c)
{
    // The parity value's position in the letter string picks the letter shown after the data bits.
    const char parity = "NEOSM"[static_cast<int>(c.parity)];
    QString flow;
    switch (c.flow) {
    case FlowMode::None: flow = QStringLiteral("no flow control"); break;
    case FlowMode::XonXoff: flow = QStringLiteral("XON/XOFF"); break;
    case FlowMode::DtrDsr: flow = QStringLiteral("DTR/DSR"); break;
    case FlowMode::CtsRts: flow = QStringLiteral("RTS/CTS"); break;
    }
    return QStringLiteral("%1 %2%3%4, %5").arg(c.baudRate).arg(c.dataBits).arg(QLatin1Char(parity)).arg(c.stopBits).arg(flow);
}

std::unique_ptr<SerialDriver> tapSerialDriver(std::unique_ptr<SerialDriver> driver, std::shared_ptr<LineTap> tap)
{
    // With no tap or no driver, the driver comes back as it was, with no wrapper.
    if (!tap || !driver)
        return driver;
    return std::make_unique<TappedSerialDriver>(std::move(driver), std::move(tap));
}

TSIODeviceOpener tapTSIODevices(TSIODeviceOpener opener, std::shared_ptr<LineTap> tap)
{
    if (!tap || !opener)
        return opener;
    // The opener gives no reason for a failure, so the OpenFailed detail is a fixed text naming
    // the port.
    return [opener = std::move(opener), tap = std::move(tap)](int portNumber) -> std::unique_ptr<TSIODevice> {
        std::unique_ptr<TSIODevice> device = opener(portNumber);
        if (!device) {
            LineTapPoint{tap, comName(portNumber), QString()}.event(
                LineEvent::OpenFailed, QStringLiteral("COM%1 is absent or held").arg(portNumber));
            return nullptr;
        }
        LineTapPoint point{tap, comName(portNumber), device->location()};
        return std::make_unique<TappedTSIODevice>(std::move(device), std::move(point));
    };
}
