// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/threadhandoff.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>
#include <QtDebug>

#include <mutex>

namespace {

// Posts calls to another thread's event loop or to Qt's global pool. One process-wide mutex is
// held across the post and taken again on arrival, so a thread checker sees the hand-off as a lock
// order. joinWithin bounds how long a caller waits for a thread to end.
std::mutex &handOffLock()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

void handOff(QObject *receiver, std::function<void()> fn)
{
    std::lock_guard posting(handOffLock());
    QMetaObject::invokeMethod(
        receiver,
        [fn = std::move(fn)] {
            { std::lock_guard arrived(handOffLock()); }
            fn();
        },
        Qt::QueuedConnection);
}

void startOnPool(std::function<void()> work)
{
    std::lock_guard queueing(handOffLock());
    QThreadPool::globalInstance()->start([work = std::move(work)] {
        { std::lock_guard arrived(handOffLock()); }
        work();
    });
}

bool joinWithin(QThread &thread, std::chrono::milliseconds bound, const char *what)
{
    if (thread.wait(QDeadlineTimer(bound)))
        return true;
    qCritical("%s: a thread did not stop within %lld ms; leaving it running", what,
              static_cast<long long>(bound.count()));
    return false;
}
