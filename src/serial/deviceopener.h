// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/serialdevice.h"
#include "serial/tappoint.h"
#include "serial/tsiodevice.h"

#include <QSerialPort>
#include <QString>

#include <memory>

class LineTap;
class PortMap;

// The one way a COM number becomes an open line, for both ports: the number is looked up
// in the port map, the line is opened and held exclusively, and a failure is told the same
// way whichever port asked (NoSuchDevice for a number without an entry or a device that is
// not there, Busy for one this program or another holds). Every line it opens reports to
// the tap (the line trace) where its bytes cross and its state changes; a failed open is
// reported there too.
//
// Threads: open on the thread that is to own the device (the line thread for the main
// port, the updater's thread for the threaded port). The object itself is immutable and
// may be shared between them.
class DeviceOpener
{
public:
    explicit DeviceOpener(std::shared_ptr<const PortMap> portMap, std::shared_ptr<LineTap> tap = {});

    // For the main port (TCom), on Qt Serial Port in its blocking form.
    std::unique_ptr<SerialDevice> openSerial(int comNumber, OpenError &error, QString &detail) const;
    // For the threaded port (TSIOCommPort): a pollable descriptor its workers read and write.
    std::unique_ptr<TSIODevice> openThreaded(int comNumber, OpenError &error, QString &detail) const;

    // Opens a serial device by its path, exclusively: the lock file is named after the device
    // itself, so a link and its target cannot be held twice. Null, with error and detail set,
    // when it does not open.
    static std::unique_ptr<QSerialPort> lockDevice(const QString &path, OpenError &error, QString &detail);
    // Why an open failed, from Qt's error and what the device node allows. Qt reports a held
    // lock and a node we may not open alike, as a permission error; only the node tells them apart.
    static OpenError classifyOpenError(QSerialPort::SerialPortError error, bool deviceExists, bool deviceAccessible);

private:
    // Where COM<comNumber> leads; empty, with NoSuchDevice, when the map has no entry.
    QString locate(int comNumber, OpenError &error, QString &detail) const;
    void reportFailure(int comNumber, const QString &location, OpenError error, const QString &detail) const;

    std::shared_ptr<const PortMap> m_portMap;
    std::shared_ptr<LineTap> m_tap;
};

// The device classes behind the opener, one per port. Each takes a port opened by lockDevice.
std::unique_ptr<SerialDevice> qtSerialDevice(std::unique_ptr<QSerialPort> port, const QString &location, TapPoint tap);
std::unique_ptr<TSIODevice> qtTSIODevice(std::unique_ptr<QSerialPort> port, const QString &location, TapPoint tap);
