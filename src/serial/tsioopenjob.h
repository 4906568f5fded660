// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/tsiocommport.h"
#include "serial/tsiodevice.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

// One open of a threaded port's device, made on a thread of the global pool instead of the
// owner's: a network line whose host never answers holds an open for its whole connect time
// (seconds), which the user-interface thread must never wait out. The result reaches the
// owner's thread through the one hand-off, where TSIOCommPort::adoptDevice takes it up.
//
//   m_job = TSIOOpenJob::start(port.opener(), 3, this, [this](TSIOCommPort::OpenedDevice d) {
//       port.adoptDevice(3, 115200, std::move(d));
//   });
//
// Threads: start() and cancel() belong to the receiver's thread, and done runs there. The
// open itself (tsioopenjob.cpp's run()) runs on the pool thread.
class TSIOOpenJob : public std::enable_shared_from_this<TSIOOpenJob>
{
public:
    using Done = std::function<void(TSIOCommPort::OpenedDevice opened)>;

    // Starts opening COM<port>; done follows on receiver's thread unless cancel() comes first.
    static std::shared_ptr<TSIOOpenJob> start(TSIODeviceOpener opener, int port, QObject *receiver, Done done);

    // done will not run. A device the open still gives is closed by the pool thread, or
    // where the hand-off already carrying it is dropped. Call it before receiver goes.
    void cancel();

    TSIOOpenJob(TSIODeviceOpener opener, int port, QObject *receiver, Done done);

private:
    void run();
    bool cancelled() const;

    const TSIODeviceOpener m_opener;
    const int m_port;
    // Guards m_receiver: held while the result is posted, so the receiver cannot go between
    // the test and the post.
    mutable std::mutex m_lock;
    QObject *m_receiver;
    Done m_done;
};
