// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/serialdevice.h"
#include "serial/tappoint.h"

#include <QString>

#include <functional>
#include <memory>

#include <sys/types.h>

class DeviceOpener;
class PortMap;

// How the threaded port sets its line. Everything else is fixed: 8 data bits, no parity,
// 1 stop bit, no flow control, DTR and RTS off.
struct TSIOLineSetup
{
    qint32 baudRate = 9600;
};

// One open device of the threaded port (TSIOCommPort).
//
// Threads: the device is configured and destroyed on the thread that owns the port, and
// opened and purged there too, or on a worker that then parks it with handOver() for the
// owner to take up with takeBack() (TSIOCommPort::openDevice). Between handOver() and
// takeBack() the reader and the writer own it, and they use nothing but descriptor() and
// write(): poll, read and write on one descriptor are safe from two threads, while a
// QSerialPort is not. A device must not touch the descriptor itself in that time.
class TSIODevice
{
public:
    virtual ~TSIODevice() = default;

    // 8N1 at the rate, no flow control, DTR and RTS off; false when the device refuses.
    // Control lines a device cannot drive (a pseudo-terminal) are no failure.
    virtual bool configure(const TSIOLineSetup &setup) = 0;
    // Discards what waits in both directions.
    virtual void purge() = 0;
    // The rate the line runs at now; 0 when unknown.
    virtual qint32 baudRate() const = 0;

    // Pollable and non-blocking.
    virtual int descriptor() const = 0;
    // The writer's write: as ::write() on descriptor(), which is what it does unless the
    // device has a shorter way to the line.
    virtual ssize_t write(const char *data, size_t size);
    virtual void handOver() {}
    virtual void takeBack() {}

    // Where the device was opened ("/dev/ttyUSB0", a link as given).
    virtual QString location() const = 0;
    // Where the workers report the bytes they move (the line trace); empty for none.
    virtual TapPoint tapPoint() const { return {}; }
};

// Opens COM<portNumber> exclusively; null when it does not exist or is held, by this
// program's main port or by another program, with error and detail saying which, as the
// main port's driver says it.
using TSIODeviceOpener = std::function<std::unique_ptr<TSIODevice>(int portNumber, OpenError &error, QString &detail)>;

// The real devices: COM<n> through the console's one opener, as the main port finds them.
TSIODeviceOpener qtTSIODevices(std::shared_ptr<const DeviceOpener> opener);
// The same with an opener of its own on the port map, and no trace.
TSIODeviceOpener qtTSIODevices(std::shared_ptr<const PortMap> portMap);
