// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/tsiocommport.h"
#include "serial/tsiodevice.h"
#include "serial/tsioopenjob.h"
#include "updater/programminglink.h"

#include <QString>

#include <memory>

// The updater's programming port on the threaded serial port: the port's reader and writer
// do the waiting on their own threads, and what the reader read reaches the updater as one
// received() per read, carried by the port's own signal. The updater's opens happen on a
// pool thread too, so a network line that does not answer never holds the window.
//
// Lives on the thread that owns the updater (the user-interface thread), like its port.
class ThreadedProgrammingLink : public ProgrammingLink
{
    Q_OBJECT
public:
    // devices finds COM<n> (the console's threadedDevices()); reporter shows the writer's
    // "writefile error : " box and returns once it is closed.
    ThreadedProgrammingLink(TSIODeviceOpener devices, TSIOCommPort::ErrorReporter reporter,
                            QObject *parent = nullptr);
    ~ThreadedProgrammingLink() override;

    bool openPort(int comNumber, int rate) override;
    // The device opens on a pool thread (TSIOOpenJob); the port takes it up here.
    void startOpen(int comNumber, int rate) override;
    void closePort() override;
    bool isOpen() const override;
    void sendBytes(const QByteArray &bytes) override;
    QString deviceLocation() const override;

    const TSIOCommPort &port() const { return *m_port; }

private:
    void abandonOpen();

    std::unique_ptr<TSIOCommPort> m_port;
    std::shared_ptr<TSIOOpenJob> m_opening;   // an open under way; null when none
};
