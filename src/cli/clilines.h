// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/serialdevice.h"
#include "serial/tsiodevice.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class PortMap;
class SettingsFile;

// Every port iovantor-cli opens is opened through here: the port the operator named is
// resolved once, and the engines get a driver (the main port's TCom) or a device opener
// (the threaded port) that reach that one port and nothing else. The serial layer is the
// console's own; this file only chooses what it is given.

// The port named on the command line, resolved.
struct CliPort
{
    QString name;        // as the operator wrote it: "COM3", "/dev/ttyUSB0"
    int comNumber = 0;   // the number the engines open it by ("COM<n>" in their texts)
    QString location;    // where it leads: a device path, or a network line's URL
    // The map the engines' drivers read: the [Ports] entries, and this port at comNumber.
    std::shared_ptr<PortMap> map;

    // "COM3 (/dev/ttyUSB0)", or the path alone when the operator gave a path.
    QString shown() const;
    QString portText() const { return QStringLiteral("COM%1").arg(comNumber); }
};

// Why a port could not be resolved, and the exit status that goes with it.
struct PortRefusal
{
    QString message;
    int exitStatus = 2;
};

// P is a COM number from the settings file's [Ports] ("COM3", "com3" or "3"), a device
// path ("/dev/ttyUSB0", "./pty", anything with a "/"), or a network line ("rfc2217://host:port",
// "tcp://host:port"). A COM number without an entry, or a network line this build's serial
// layer cannot open, is refused with a message saying so.
std::optional<CliPort> resolvePort(const QString &p, const SettingsFile &settings, PortRefusal &refusal);

// Whether this build's serial layer opens network lines. Until it does, a URL given as P
// or found in [Ports] is refused as "not supported by this build".
bool networkLinesSupported();
bool isNetworkLine(const QString &location);

// The main port's driver (TCom) for the port, and the threaded port's device opener.
std::unique_ptr<SerialDriver> mainPortDriver(const CliPort &port);
TSIODeviceOpener threadedPortDevices(const CliPort &port);

// Opens the port exclusively and closes it at once: OpenError::None when it is free, Busy
// when another program holds it. detail says what the system said.
OpenError probePort(const QString &location, QString &detail);

// One line of the ports listing.
struct PortListing
{
    int comNumber = 0;   // 0 for a device of this machine that [Ports] does not name
    QString location;
    QString state;       // "free", "held", "absent", "no permission", "not supported by this build", ...
};
// The [Ports] entries in number order, then the serial devices of the machine that no
// entry names, each probed. Nothing is written to the settings file.
QList<PortListing> listPorts(const SettingsFile &settings, const QStringList &systemDevices);

// What an open failure means, in the operator's words, for the port.
QString openFailureMessage(const CliPort &port, OpenError error, const QString &detail);
