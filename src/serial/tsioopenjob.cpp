// SPDX-License-Identifier: GPL-3.0-or-later
// run() is the pool thread's; the rest belongs to the receiver's thread.
#include "serial/tsioopenjob.h"

#include "serial/threadhandoff.h"

TSIOOpenJob::TSIOOpenJob(TSIODeviceOpener opener, int port, QObject *receiver, Done done)
    : m_opener(std::move(opener)), m_port(port), m_receiver(receiver), m_done(std::move(done))
{
}

std::shared_ptr<TSIOOpenJob> TSIOOpenJob::start(TSIODeviceOpener opener, int port, QObject *receiver, Done done)
{
    auto job = std::make_shared<TSIOOpenJob>(std::move(opener), port, receiver, std::move(done));
    startOnPool([job] { job->run(); });
    return job;
}

void TSIOOpenJob::cancel()
{
    const std::lock_guard guard(m_lock);
    m_receiver = nullptr;
}

bool TSIOOpenJob::cancelled() const
{
    const std::lock_guard guard(m_lock);
    return m_receiver == nullptr;
}

void TSIOOpenJob::run()
{
    // Shared: a std::function is copied, a device is not.
    auto opened = std::make_shared<TSIOCommPort::OpenedDevice>(TSIOCommPort::openDevice(m_opener, m_port));
    const std::lock_guard guard(m_lock);
    if (!m_receiver)
        return;   // the device, if any, closes here, on the thread that opened it
    handOff(m_receiver, [self = shared_from_this(), opened] {
        // The owner may have cancelled since the post.
        if (!self->cancelled())
            self->m_done(std::move(*opened));
    });
}
