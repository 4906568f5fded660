// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/deviceopener.h"

#include "serial/linesettings.h"
#include "serial/networkline.h"
#include "serial/portmap.h"
#include "serial/tappoint.h"

#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

DeviceOpener::DeviceOpener(std::shared_ptr<const PortMap> portMap, std::shared_ptr<LineTap> tap)
    : m_portMap(std::move(portMap)), m_tap(std::move(tap))
{
}

QString DeviceOpener::locate(int comNumber, OpenError &error, QString &detail) const
{
    // Without a port map every COM number counts as unassigned.
    const QString location = m_portMap ? m_portMap->devicePath(comNumber) : QString();
    if (location.isEmpty()) {
        error = OpenError::NoSuchDevice;
        detail = QStringLiteral("COM%1 is not assigned to a device").arg(comNumber);
        // locate reports its own failure, so open() returns on an empty location without reporting
        // it a second time.
        reportFailure(comNumber, location, error, detail);
    }
    return location;
}

void DeviceOpener::reportFailure(int comNumber, const QString &location, OpenError error, const QString &detail) const
{
    TapPoint(m_tap, comNumber, location)
        .event(LineEvent::OpenFailed, openFailureHint(QStringLiteral("COM%1").arg(comNumber), error, detail));
}

std::unique_ptr<NetworkLine> DeviceOpener::connect(int comNumber, const QString &location, OpenError &error,
                                                   QString &detail) const
{
    const NetworkAddress address = parseNetworkAddress(location);
    // A location that does not parse counts as NoSuchDevice, with the parser's message as the
    // detail.
    if (!address.isValid()) {
        error = OpenError::NoSuchDevice;
        detail = address.error;
        reportFailure(comNumber, location, error, detail);
        return nullptr;
    }
    OpenError kind = OpenError::Other;
    QString why;
    std::unique_ptr<NetworkLine> line = NetworkLine::open(address, NetworkLine::DefaultConnectTimeout, why, &kind);
    if (!line) {
        // A failed connect that left the kind at None is reported as Other, so a null line always
        // comes with an error.
        error = kind == OpenError::None ? OpenError::Other : kind;
        detail = why;
        reportFailure(comNumber, location, error, detail);
        return nullptr;
    }
    error = OpenError::None;
    detail.clear();
    return line;
}

namespace {

// A second open of a network line this program holds: refused before any connection is made.
bool refuseHeld(const NetworkHold &hold, const QString &location, OpenError &error, QString &detail)
{
    // A taken hold means the location was free and now belongs to this open; an untaken one means
    // another line of this program holds it.
    if (hold.taken())
        return false;
    error = OpenError::Busy;
    detail = QStringLiteral("%1 is already open in this program").arg(location);
    return true;
}

} // namespace

template<typename Device, typename FromPort, typename FromLine>
std::unique_ptr<Device> DeviceOpener::open(int comNumber, OpenError &error, QString &detail, FromPort fromPort,
                                           FromLine fromLine) const
{
    const QString location = locate(comNumber, error, detail);
    if (location.isEmpty())
        return nullptr;
    if (isNetworkLocation(location)) {
        // The hold is made before connecting, so a second open during a slow connect already finds
        // the location held; on any failure the unique_ptr destroys it, and on success it passes
        // into the device and lasts as long as the device does.
        auto hold = std::make_unique<NetworkHold>(location);
        if (refuseHeld(*hold, location, error, detail)) {
            reportFailure(comNumber, location, error, detail);
            return nullptr;
        }
        std::unique_ptr<NetworkLine> line = connect(comNumber, location, error, detail);
        if (!line)
            return nullptr;
        return fromLine(std::move(hold), std::move(line), TapPoint(m_tap, comNumber, location));
    }
    std::unique_ptr<QSerialPort> port = lockDevice(location, error, detail);
    if (!port) {
        // lockDevice is static and does not report, so its failure is reported to the tap here.
        reportFailure(comNumber, location, error, detail);
        return nullptr;
    }
    return fromPort(std::move(port), location, TapPoint(m_tap, comNumber, location));
}

std::unique_ptr<SerialDevice> DeviceOpener::openSerial(int comNumber, OpenError &error, QString &detail) const
{
    return open<SerialDevice>(comNumber, error, detail, qtSerialDevice, networkSerialDevice);
}

std::unique_ptr<TSIODevice> DeviceOpener::openThreaded(int comNumber, OpenError &error, QString &detail) const
{
    return open<TSIODevice>(comNumber, error, detail, qtTSIODevice, networkTSIODevice);
}

std::unique_ptr<QSerialPort> DeviceOpener::lockDevice(const QString &path, OpenError &error, QString &detail)
{
    auto port = std::make_unique<QSerialPort>();
#ifdef Q_OS_WIN
    port->setPortName(path);
#else
    // The lock file is named after the path, so a link and its device would lock apart and
    // both open: lock the device itself, whatever name reaches it.
    const QString device = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty when the path does not resolve; the path as given is then used
    // and the open fails on it.
    port->setPortName(device.isEmpty() ? path : device);
#endif
    if (port->open(QIODevice::ReadWrite)) {
        error = OpenError::None;
        detail.clear();
        return port;
    }
#ifdef Q_OS_WIN
    // No node check is made on Windows: both flags are true, so a permission error classifies as
    // Busy there.
    const bool exists = true;
    const bool accessible = true;
#else
    // Qt's port name drops the folder ("pts/0"); the node is what access() must see.
    const bool exists = QFileInfo::exists(path);
    const bool accessible = exists && ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
#endif
    error = classifyOpenError(port->error(), exists, accessible);
    detail = QStringLiteral("%1: %2").arg(path, port->errorString());
    return nullptr;
}

OpenError DeviceOpener::classifyOpenError(QSerialPort::SerialPortError error, bool deviceExists, bool deviceAccessible)
{
    switch (error) {
    case QSerialPort::NoError: return OpenError::None;
    case QSerialPort::DeviceNotFoundError: return OpenError::NoSuchDevice;
    case QSerialPort::PermissionError:
        if (!deviceExists)
            return OpenError::NoSuchDevice;
        // A permission error on a node that exists and allows reading and writing means another
        // holder has the lock, hence Busy; a node that refuses access is PermissionDenied.
        return deviceAccessible ? OpenError::Busy : OpenError::PermissionDenied;
    default: return OpenError::Other;
    }
}
