// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/faketsiodevice.h"

#include "serial/fakeserialdriver.h"

#include <QDeadlineTimer>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The program's end of a fake threaded-port device. m_near is one end of a socket pair, and it is
// what descriptor() hands out for polling and reading. The other end sits on the shared
// FakeTSIOLine for the test. m_rate starts at 9600 and changes only when configure() accepts a
// setup.
class FakeTSIODevice : public TSIODevice
{
public:
    FakeTSIODevice(std::shared_ptr<FakeTSIOLine> line, int near, int portNumber)
        : m_line(std::move(line)), m_near(near), m_portNumber(portNumber)
    {
    }

    // Closes both ends and resets m_farEnd under the line's mutex. After this, isOpen() is false,
    // feed() fails, takeWritten() stops, and the opener, which refuses while m_farEnd >= 0, can
    // open the port again.
    ~FakeTSIODevice() override
    {
        ::close(m_near);
        std::lock_guard lock(m_line->m_mutex);
        if (m_line->m_farEnd >= 0)
            ::close(m_line->m_farEnd);
        m_line->m_farEnd = -1;
    }

    bool configure(const TSIOLineSetup &setup) override
    {
        std::lock_guard lock(m_line->m_mutex);
        // The setup is recorded before the refusal check, so setups() also lists requests that
        // were refused. A refused setup leaves m_rate unchanged.
        m_line->m_setups.append(setup);
        if (m_line->m_refuseConfigure)
            return false;
        m_rate = setup.baudRate;
        return true;
    }

    void purge() override
    {
        char drain[256];
        // The near end is non-blocking, so once nothing is buffered read() returns -1 and the loop
        // ends instead of blocking. A closed peer ends it with 0.
        while (::read(m_near, drain, sizeof drain) > 0) {
        }
    }

    qint32 baudRate() const override { return m_rate; }
    int descriptor() const override { return m_near; }
    QString location() const override { return QStringLiteral("fake:COM%1").arg(m_portNumber); }

private:
    std::shared_ptr<FakeTSIOLine> m_line;
    const int m_near;
    const int m_portNumber;
    qint32 m_rate = 9600;
};

FakeTSIOLine::~FakeTSIOLine() = default;

void FakeTSIOLine::setRefuseConfigure(bool refuse)
{
    std::lock_guard lock(m_mutex);
    m_refuseConfigure = refuse;
}

void FakeTSIOLine::setHeld(bool held)
{
    std::lock_guard lock(m_mutex);
    m_held = held;
}

bool FakeTSIOLine::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_farEnd >= 0;
}

int FakeTSIOLine::opens() const
{
    std::lock_guard lock(m_mutex);
    return m_opens;
}

QList<TSIOLineSetup> FakeTSIOLine::setups() const
{
    std::lock_guard lock(m_mutex);
    return m_setups;
}

bool FakeTSIOLine::feed(const QByteArray &bytes)
{
    std::lock_guard lock(m_mutex);
    if (m_farEnd < 0)
        return false;
    // One write() call: a partial write into a full socket buffer returns false, and the bytes
    // already written stay sent.
    return ::write(m_farEnd, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

QByteArray FakeTSIOLine::takeWritten(qsizetype count, std::chrono::milliseconds timeout)
{
    QByteArray taken;
    // With a zero timeout the deadline has already expired, so the result is empty. Each read
    // takes up to 512 bytes, so the result can hold more than count.
    const QDeadlineTimer deadline(timeout);
    while (taken.size() < count && !deadline.hasExpired()) {
        int fd = -1;
        {
            std::lock_guard lock(m_mutex);
            // The descriptor is copied under the lock and polled outside it. This keeps feed() and
            // the device's destructor from waiting on the poll.
            fd = m_farEnd;
        }
        if (fd < 0)
            break;
        pollfd p{fd, POLLIN, 0};
        // Polls in slices of at most 20 ms, so a close is noticed soon. A poll that times out or
        // fails just goes round again until the deadline.
        if (::poll(&p, 1, int(std::min<qint64>(deadline.remainingTime(), 20))) <= 0)
            continue;
        char buffer[512];
        std::lock_guard lock(m_mutex);
        // Checked again under the lock, because the device may have closed the far end during the
        // poll.
        if (m_farEnd < 0)
            break;
        const ssize_t n = ::read(m_farEnd, buffer, sizeof buffer);
        if (n > 0)
            taken.append(buffer, qsizetype(n));
    }
    return taken;
}

FakeTSIOPorts::FakeTSIOPorts(const FakeSerialDriver *mainPorts)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->mainPorts = mainPorts;
}

std::shared_ptr<FakeTSIOLine> FakeTSIOPorts::addPort(int portNumber)
{
    std::lock_guard lock(m_shared->mutex);
    // operator[] inserts an empty pointer for a new number, so the first call creates the line and
    // later calls return that same line.
    auto &line = m_shared->lines[portNumber];
    if (!line)
        line = std::make_shared<FakeTSIOLine>();
    return line;
}

std::shared_ptr<FakeTSIOLine> FakeTSIOPorts::line(int portNumber) const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->lines.value(portNumber);
}

TSIODeviceOpener FakeTSIOPorts::opener() const
{
    // The lambda captures the shared state by value, so an opener keeps working after the
    // FakeTSIOPorts that made it is gone. Busy and its detail are preset, so every early nullptr
    // below reports them.
    return [shared = m_shared](int portNumber, OpenError &error, QString &detail) -> std::unique_ptr<TSIODevice> {
        std::shared_ptr<FakeTSIOLine> line;
        error = OpenError::Busy;
        detail = QStringLiteral("COM%1 is held").arg(portNumber);
        {
            std::lock_guard lock(shared->mutex);
            line = shared->lines.value(portNumber);
            // The main-port check comes before the lookup check, so a port the main driver holds
            // open reports Busy even when it was never added here.
            if (shared->mainPorts) {
                const auto mainLine = shared->mainPorts->line(portNumber);
                if (mainLine && mainLine->isOpen())
                    return nullptr;
            }
        }
        if (!line) {
            error = OpenError::NoSuchDevice;
            detail = QStringLiteral("COM%1 is not assigned to a device").arg(portNumber);
            return nullptr;
        }
        std::lock_guard lock(line->m_mutex);
        // A held line or one already open gives Busy.
        if (line->m_held || line->m_farEnd >= 0)
            return nullptr;
        int fds[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
            // A failed socketpair gives Other.
            error = OpenError::Other;
            return nullptr;
        }
        error = OpenError::None;
        detail.clear();
        // The far end goes to the line and the near end to the device. m_opens counts only
        // successful opens.
        line->m_farEnd = fds[1];
        ++line->m_opens;
        return std::make_unique<FakeTSIODevice>(line, fds[0], portNumber);
    };
}
