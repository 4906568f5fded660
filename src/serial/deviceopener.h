// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/serialdevice.h"
#include "serial/tappoint.h"
#include "serial/tsiodevice.h"

#include <QSerialPort>
#include <QString>

#include <memory>

class LineTap;
class NetworkLine;
class PortMap;

// The one way a COM number becomes an open line, for both ports: the number is looked up
// in the port map, the line is opened and held exclusively, and a failure is told the same
// way whichever port asked. An entry "rfc2217://host:port" or "tcp://host:port" leads to a
// network line (NetworkLine), opened through the same calls and shown to the ports as a
// device; only its location tells the kind (NoSuchDevice for a number without an entry or a device that is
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
    // Connects a network location (blocking, at most the line's connect time); null with
    // error and detail in the operator's words.
    std::unique_ptr<NetworkLine> connect(int comNumber, const QString &location, OpenError &error, QString &detail) const;
    // Both ports open the same way; only the device class made at the end differs.
    template<typename Device, typename FromPort, typename FromLine>
    std::unique_ptr<Device> open(int comNumber, OpenError &error, QString &detail, FromPort fromPort,
                                 FromLine fromLine) const;

    std::shared_ptr<const PortMap> m_portMap;
    std::shared_ptr<LineTap> m_tap;
};

// A network line this program holds, by its location: while one exists, another open of the
// same location, by either port, is refused as Busy, as a held device's is.
class NetworkHold
{
public:
    explicit NetworkHold(const QString &location);
    ~NetworkHold();
    NetworkHold(const NetworkHold &) = delete;
    NetworkHold &operator=(const NetworkHold &) = delete;
    bool taken() const { return m_taken; }

private:
    const QString m_location;
    bool m_taken = false;
};

// The device classes behind the opener, one per port and kind of line. The serial ones take
// a port opened by lockDevice, the network ones a connected line and its hold.
std::unique_ptr<SerialDevice> qtSerialDevice(std::unique_ptr<QSerialPort> port, const QString &location, TapPoint tap);
std::unique_ptr<TSIODevice> qtTSIODevice(std::unique_ptr<QSerialPort> port, const QString &location, TapPoint tap);
std::unique_ptr<SerialDevice> networkSerialDevice(std::unique_ptr<NetworkHold> hold, std::unique_ptr<NetworkLine> line,
                                                  TapPoint tap);
std::unique_ptr<TSIODevice> networkTSIODevice(std::unique_ptr<NetworkHold> hold, std::unique_ptr<NetworkLine> line,
                                              TapPoint tap);
