// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/serialdevice.h"
#include "serial/tsiodevice.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class LineTap;
class PortMap;
class SettingsFile;

// Every port iovantor-cli opens is opened through here: the port the operator named is
// resolved once, and the engines get a driver (the main port's TCom) or a device opener
// (the threaded port) that reach that one port and nothing else, both through the console's
// one DeviceOpener, so device paths and network lines open alike and report to the same
// tap. The serial layer is the console's own; this file only chooses what it is given.

// The last open of the port that failed, as the opener told it: the engines only say that
// the open failed, and asking again would connect to a network line a second time.
class OpenFailureNote
{
public:
    void note(OpenError error, const QString &detail);
    // False when no open has failed; else the error and detail of the last one.
    bool last(OpenError &error, QString &detail) const;

private:
    mutable std::mutex m_lock;   // the main port opens on its line thread
    bool m_failed = false;
    OpenError m_error = OpenError::None;
    QString m_detail;
};

// The port named on the command line, resolved.
struct CliPort
{
    QString name;        // as the operator wrote it: "COM3", "/dev/ttyUSB0"
    int comNumber = 0;   // the number the engines open it by ("COM<n>" in their texts)
    QString location;    // where it leads: a device path, or a network line's URL
    // The map the engines' drivers read: the [Ports] entries, and this port at comNumber.
    std::shared_ptr<PortMap> map;
    // Where the opened line reports its bytes and events (the line trace); none by default.
    std::shared_ptr<LineTap> tap;
    std::shared_ptr<OpenFailureNote> failure = std::make_shared<OpenFailureNote>();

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
// "tcp://host:port"). A COM number without an entry, or a URL of another kind, is refused
// with a message saying so. Nothing is opened or connected here.
std::optional<CliPort> resolvePort(const QString &p, const SettingsFile &settings, PortRefusal &refusal);

bool isNetworkLine(const QString &location);

// The main port's driver (TCom) for the port, and the threaded port's device opener; both
// note a failed open in port.failure.
std::unique_ptr<SerialDriver> mainPortDriver(const CliPort &port);
TSIODeviceOpener threadedPortDevices(const CliPort &port);

// Opens the port exclusively and closes it at once: OpenError::None when it is free, Busy
// when another program holds it. detail says what the system said. A network line is not
// connected to (its server would take it as a client's session, and a silent host costs
// the connect time): Other, with detail saying it was not probed.
OpenError probePort(const QString &location, QString &detail);

// One line of the ports listing.
struct PortListing
{
    int comNumber = 0;   // 0 for a device of this machine that [Ports] does not name
    QString location;
    QString state;       // "free", "held", "absent", "no permission", "network line (not probed)", ...
};
// The [Ports] entries in number order, then the serial devices of the machine that no
// entry names, each device probed (network lines are not). Nothing is written to the
// settings file.
QList<PortListing> listPorts(const SettingsFile &settings, const QStringList &systemDevices);

// What an open failure means, in the operator's words, for the port.
QString openFailureMessage(const CliPort &port, OpenError error, const QString &detail);
