// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/portenumerator.h"

#include "serial/serialdevice.h"
#include "serial/tsiocommport.h"

namespace {

// Only the first nine probe results show their failures; beyond them a menu of 126 ports
// would be mostly "NA".
constexpr qsizetype ShownFailures = 9;

} // namespace

// Opens ports 1 to count-1 in turn (count itself is not probed) and tries 9600 8N1 on each. Each
// port gives one entry, "COMn" when usable or "xCOMn" when not, and buildPortMenu() reads that
// prefix.
QStringList probePorts(SerialDriver &driver, int count)
{
    LineConfig probe;   // 9600 8N1, no flow control
    QStringList result;
    for (int n = 1; n < count; ++n) {
        OpenError error = OpenError::None;
        QString detail;
        std::unique_ptr<SerialDevice> device = driver.open(n, error, detail);
        // A port that opens but refuses the settings counts as unusable all the same.
        const bool usable = device && device->configure(probe);
        if (device) {
            // DTR and RTS are lowered on every device that opened, whether usable or not, before
            // it is closed.
            device->setDtr(false);
            device->setRts(false);
        }
        device.reset();   // closed before the next one opens
        result << (usable ? QStringLiteral("COM%1") : QStringLiteral("xCOM%1")).arg(n);
    }
    return result;
}

QStringList probeThreadedPorts(const TSIODeviceOpener &opener, int count, const QSet<int> &networkPorts)
{
    constexpr qint32 ProbeRate = 9600;
    TSIOCommPort port(opener);
    QStringList result;
    for (int n = 1; n < count; ++n) {
        // Network ports are listed as usable without being opened here.
        if (networkPorts.contains(n)) {
            result << QStringLiteral("COM%1").arg(n);
            continue;
        }
        const bool opened = port.OpenPort(n, ProbeRate);
        port.ClosePort();   // before the next one opens
        result << (opened ? QStringLiteral("COM%1") : QStringLiteral("xCOM%1")).arg(n);
    }
    return result;
}

LineThread::Job portProbeJob(TSIODeviceOpener opener, int count, std::shared_ptr<PortProbeResult> result,
                             QSet<int> networkPorts)
{
    // ran is set only after probed holds the full list.
    return [opener = std::move(opener), count, result = std::move(result), networkPorts = std::move(networkPorts)](LineContext &) {
        result->probed = probeThreadedPorts(opener, count, networkPorts);
        result->ran = true;
    };
}

PortMenuModel buildPortMenu(const QStringList &probed)
{
    PortMenuModel model;
    for (qsizetype i = 0; i < probed.size(); ++i) {
        const QString &entry = probed.at(i);
        // The "x" prefix marks a failure. Failures at the first nine positions (ports 1 to 9) show
        // as disabled items such as "COM3 NA", and later ones are left out. Only usable ports go
        // into model.ports.
        if (entry.startsWith(u'x')) {
            if (i < ShownFailures)
                model.items.append({entry.mid(1) + QStringLiteral(" NA"), false});
        } else {
            model.items.append({entry, true});
            model.ports << entry;
        }
    }
    // Rescan is always the last item and always enabled.
    model.items.append({QStringLiteral("Rescan"), true});
    return model;
}

PortMenuModel initialPortMenu()
{
    PortMenuModel model;
    // Before any probe, COM1 to COM8 are offered as enabled items, and model.ports stays empty.
    for (int n = 1; n <= 8; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        model.items.append({name, true});
    }
    return model;
}
