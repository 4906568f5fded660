// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/clilines.h"

#include "serial/deviceopener.h"
#include "serial/linetap.h"
#include "serial/portmap.h"
#include "serial/qtserialdriver.h"
#include "settings/settingsfile.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

std::optional<int> comNumberOf(const QString &p)
{
    // Accepts "COM7", "com7" or " 7 ", one to three digits. "COM0" and "COM300" fit the form but
    // fail the 1-255 check below.
    static const QRegularExpression form(QStringLiteral("^(?:COM)?([0-9]{1,3})$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(p.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int n = m.captured(1).toInt();
    if (n < 1 || n > 255)
        return std::nullopt;
    return n;
}

QString identity(const QString &path)
{
    // The canonical path resolves links, so two names for one device compare equal. A path that
    // does not exist gives an empty result and so keeps its own text.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

QString stateOf(OpenError error)
{
    // SettingsRefused and Other fall out of the switch to the generic text below.
    switch (error) {
    case OpenError::None: return QStringLiteral("free");
    case OpenError::Busy: return QStringLiteral("held");
    case OpenError::NoSuchDevice: return QStringLiteral("absent");
    case OpenError::PermissionDenied: return QStringLiteral("no permission");
    case OpenError::SettingsRefused:
    case OpenError::Other: break;
    }
    return QStringLiteral("cannot be opened");
}

// The console's driver, noting why an open failed.
class NotingDriver : public SerialDriver
{
public:
    NotingDriver(std::shared_ptr<const DeviceOpener> opener, std::shared_ptr<OpenFailureNote> note)
        : m_driver(std::move(opener)), m_note(std::move(note))
    {
    }
    // Forwards to the Qt driver and records only failed opens, so the note keeps the most recent
    // failure.
    std::unique_ptr<SerialDevice> open(int comNumber, OpenError &error, QString &detail) override
    {
        std::unique_ptr<SerialDevice> device = m_driver.open(comNumber, error, detail);
        if (!device)
            m_note->note(error, detail);
        return device;
    }

private:
    QtSerialDriver m_driver;
    const std::shared_ptr<OpenFailureNote> m_note;
};

std::shared_ptr<const DeviceOpener> openerFor(const CliPort &port)
{
    // Each call makes a new opener over the port's shared map and tap, so both kinds of driver see
    // the same entries and the same trace.
    return std::make_shared<const DeviceOpener>(port.map, port.tap);
}

} // namespace

void OpenFailureNote::note(OpenError error, const QString &detail)
{
    // The lock keeps a note written on one thread from overlapping a read on another.
    const std::lock_guard<std::mutex> hold(m_lock);
    m_failed = true;
    m_error = error;
    m_detail = detail;
}

// The return value says whether any failure was noted; when none was, error and detail receive the
// defaults held by the note.
bool OpenFailureNote::last(OpenError &error, QString &detail) const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    error = m_error;
    detail = m_detail;
    return m_failed;
}

QString CliPort::shown() const
{
    // When the name is a COM name that differs from the location, both are shown, with the
    // location in brackets; otherwise only the location is shown.
    if (name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) && name != location)
        return QStringLiteral("%1 (%2)").arg(portText(), location);
    return location;
}

bool isNetworkLine(const QString &location)
{
    // Any text containing "://" counts as a network line; its scheme is checked in resolvePort.
    return location.contains(QLatin1String("://"));
}

std::optional<CliPort> resolvePort(const QString &p, const SettingsFile &settings, PortRefusal &refusal)
{
    PortMap configured;
    configured.load(settings);

    CliPort port;
    port.name = p;
    // A text that is blank or blanks only is refused with status 2.
    if (p.trimmed().isEmpty()) {
        refusal = {QStringLiteral("--port needs a COM number, a device path or a URL"), 2};
        return std::nullopt;
    }
    if (const std::optional<int> n = comNumberOf(p)) {
        port.comNumber = *n;
        port.name = QStringLiteral("COM%1").arg(*n);
        port.location = configured.devicePath(*n);
        if (port.location.isEmpty()) {
            // A COM number without a [Ports] entry is refused with status 3, so it is told apart
            // from usage errors.
            refusal = {QStringLiteral("COM%1 has no entry in the [Ports] section of %2").arg(*n).arg(settings.path()), 3};
            return std::nullopt;
        }
    } else {
        port.location = p;
        // A path [Ports] names keeps its number, so messages name the port as the window
        // does; any other gets the lowest number [Ports] leaves free.
        const QMap<int, QString> entries = configured.entries();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            // Network lines compare by trimmed text, while device paths compare by identity, so a
            // link and its target count as the same port.
            const bool same = isNetworkLine(p) || isNetworkLine(it.value()) ? it.value().trimmed() == p.trimmed()
                                                                             : identity(it.value()) == identity(p);
            if (same) {
                port.comNumber = it.key();
                break;
            }
        }
        // Takes the lowest unused number: with entries 1, 2 and 4 the result is 3, and the loop
        // stops there because comNumber is no longer 0.
        for (int free = 1; port.comNumber == 0 && free <= 255; ++free)
            if (!entries.contains(free))
                port.comNumber = free;
        if (port.comNumber == 0) {
            refusal = {QStringLiteral("%1: every COM number is taken in %2").arg(p, settings.path()), 2};
            return std::nullopt;
        }
    }

    if (isNetworkLine(port.location)) {
        const QString scheme = port.location.section(QLatin1String("://"), 0, 0).toLower();
        if (scheme != QLatin1String("rfc2217") && scheme != QLatin1String("tcp")) {
            refusal = {QStringLiteral("%1: unknown kind of line \"%2://\" (rfc2217:// and tcp:// are network lines)")
                           .arg(port.location, scheme),
                       2};
            return std::nullopt;
        }
    }

    // The other entries stay, so a sequence's "CP=" reaches them as it does in the window.
    QMap<int, QString> entries = configured.entries();
    // The resolved port replaces any entry already stored under its number.
    entries.insert(port.comNumber, port.location);
    port.map = std::make_shared<PortMap>();
    port.map->setEntries(entries);
    return port;
}

std::unique_ptr<SerialDriver> mainPortDriver(const CliPort &port)
{
    return std::make_unique<NotingDriver>(openerFor(port), port.failure);
}

TSIODeviceOpener threadedPortDevices(const CliPort &port)
{
    // Notes failures the same way NotingDriver does, but for the threaded port's devices.
    return [devices = qtTSIODevices(openerFor(port)), note = port.failure](int comNumber, OpenError &error,
                                                                            QString &detail) {
        std::unique_ptr<TSIODevice> device = devices(comNumber, error, detail);
        if (!device)
            note->note(error, detail);
        return device;
    };
}

OpenError probePort(const QString &location, QString &detail)
{
    if (isNetworkLine(location)) {
        detail = QStringLiteral("%1 is a network line, not probed").arg(location);
        return OpenError::Other;
    }
    OpenError error = OpenError::None;
    // Opening the device is the probe itself. The device is released when the function returns.
    std::unique_ptr<SerialDevice> device = QtSerialDriver::openPath(location, error, detail);
    return device ? OpenError::None : error;
}

QList<PortListing> listPorts(const SettingsFile &settings, const QStringList &systemDevices)
{
    PortMap configured;
    configured.load(settings);
    QList<PortListing> out;
    QStringList known;
    const QMap<int, QString> entries = configured.entries();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        PortListing listing{it.key(), it.value(), {}};
        if (isNetworkLine(it.value())) {
            listing.state = QStringLiteral("network line (not probed)");
        } else {
            QString detail;
            listing.state = stateOf(probePort(it.value(), detail));
            // Only device paths are remembered, so a system device matching a configured path is
            // not listed twice.
            known << identity(it.value());
        }
        out << listing;
    }
    for (const QString &device : systemDevices) {
        if (known.contains(identity(device)))
            continue;
        QString detail;
        // A device missing from [Ports] is listed with number 0.
        out << PortListing{0, device, stateOf(probePort(device, detail))};
    }
    return out;
}

QString openFailureMessage(const CliPort &port, OpenError error, const QString &detail)
{
    const QString where = port.shown();
    if (isNetworkLine(port.location)) {
        // The server is another machine's: its own words say more than a device's error kinds.
        const QString why = detail.isEmpty() ? QString() : QStringLiteral(": ") + detail;
        if (error == OpenError::Busy)
            return QStringLiteral("%1 is held by another client%2").arg(where, why);
        return QStringLiteral("%1 could not be opened%2").arg(where, why);
    }
    // Local devices get a message for each error kind, naming the likely remedy where the kind
    // points to one.
    switch (error) {
    case OpenError::Busy:
        return QStringLiteral("%1 is held by another program (only one program can use a port at a time)").arg(where);
    case OpenError::NoSuchDevice: return QStringLiteral("%1 does not exist").arg(where);
    case OpenError::PermissionDenied:
        return QStringLiteral("%1 may not be opened by this user (join the dialout group)").arg(where);
    case OpenError::SettingsRefused:
        return QStringLiteral("%1 refused the line settings%2").arg(where, detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
    case OpenError::None:
    case OpenError::Other: break;
    }
    // The detail is appended only when it is not empty.
    return QStringLiteral("%1 could not be opened%2").arg(where, detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
}
