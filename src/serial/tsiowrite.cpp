// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/tsiowrite.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

TSIOWrite::TSIOWrite(int descriptor, DeviceWrite write, std::shared_ptr<TSIOOwnerLink> owner,
                     std::shared_ptr<InputWake> transmit, TapPoint tap)
    : TSIOCommControl(descriptor, std::move(owner), std::move(tap)), m_write(std::move(write)), m_transmit(std::move(transmit))
{
    // The thread starts inside the constructor, after the initializer list has already set m_write
    // and m_transmit, so run() never sees them unset.
    start(QThread::HighestPriority);
}

TSIOWrite::~TSIOWrite() = default;

bool TSIOWrite::StageBytes(const char *bytes, qsizetype length)
{
    if (length < 0 || length > BufferSize)
        return false;
    {
        std::lock_guard lock(m_lock);
        // A block staged while an earlier one is still untaken overwrites it, so only the latest
        // block goes out.
        std::memcpy(m_buffer.data(), bytes, size_t(length));
        m_length = length;
    }
    m_signal.wake();
    return true;
}

void TSIOWrite::StopThread()
{
    {
        std::lock_guard lock(m_lock);
        // Clearing the staged length first means a wake that comes after the stop finds nothing to
        // send.
        m_length = 0;
    }
    TSIOCommControl::StopThread();
    // Waking only after the base stop lets the loop, once poll returns, see terminated() and
    // leave.
    m_signal.wake();
}

void TSIOWrite::run()
{
    while (!terminated()) {
        pollfd fd{m_signal.fd(), POLLIN, 0};
        if (::poll(&fd, 1, -1) < 0 && errno != EINTR)
            break;
        m_signal.consume();
        // m_wake is drained here as well, so a wake left from earlier does not end the next wait
        // in writeAll at once.
        m_wake.consume();
        if (terminated())
            break;
        // The block is copied out under the lock and written without it, so StageBytes can stage
        // the next block during a slow write.
        const QByteArray block = takeStaged();
        if (!block.isEmpty())
            transmit(block);
    }
}

QByteArray TSIOWrite::takeStaged()
{
    std::lock_guard lock(m_lock);
    if (m_length == 0)
        return {};
    std::memcpy(m_transmitBuffer.data(), m_buffer.constData(), size_t(m_length));
    return m_transmitBuffer.left(std::exchange(m_length, 0));
}

void TSIOWrite::transmit(const QByteArray &block)
{
    m_owner->notify(TransmitStarting, 0, 0);
    m_transmit->wake();
    writeAll(block.constData(), block.size());
    // Sent whether writeAll finished, failed or was stopped.
    m_owner->notify(TransmitDone, 0, 0);
}

bool TSIOWrite::writeAll(const char *data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        // The reader records on its own thread: the write and its record are one step.
        const ssize_t n = m_tap.sent(data + done, [&] { return m_write(data + done, size_t(size - done)); });
        if (n > 0) {
            done += qsizetype(n);
            continue;
        }
        // An interrupted write retries; a zero count or EAGAIN falls through to the wait below.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            // errno is saved before ReportError, which may change it.
            const int error = errno;
            ReportError(QStringLiteral("writefile error : %1").arg(error));
            return false;
        }
        // The device's queue is full: wait until it takes more, or the thread is stopped.
        pollfd fds[2] = {{m_device, POLLOUT, 0}, {m_wake.fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return false;
        if (terminated())
            return false;
        m_wake.consume();
    }
    return true;
}
