// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/portmap.h"

#include "settings/settingsfile.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QSerialPortInfo>

#include <algorithm>

namespace {

// Keeps the map from COM numbers to device paths behind one mutex: load fills it from the settings
// section, assignDiscovered adds numbers for new devices and writes each new entry into the file,
// and devicePath and entries read it. Keys count only as "COM" plus one to three digits within 1
// to 255. Two paths that resolve to the same file count as one device.
constexpr int FirstPort = 1;
constexpr int LastPort = 255;

// "COM3" (any case) -> 3; 0 for anything else.
int numberOfKey(const QString &key)
{
    if (!key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return 0;
    const QStringView digits = QStringView(key).mid(3);
    // Example: "COM03" gives 3; "COM0255" fails here with four digits; "COM256" passes here but
    // fails the range check below.
    if (digits.isEmpty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
        return 0;
    const int n = digits.toInt();
    return n >= FirstPort && n <= LastPort ? n : 0;
}

// Two names of one device (a link and its target) count as the same device.
QString identity(const QString &path)
{
    // canonicalFilePath is empty for a path that does not exist, so such a path is its own
    // identity.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

} // namespace

void PortMap::load(const SettingsFile &file)
{
    const QString section = QString::fromLatin1(Section);
    // Keyed by number, so two keys giving the same number (such as "COM3" and "com3") keep
    // whichever keysIn lists last.
    QMap<int, QString> entries;
    for (const QString &key : file.keysIn(section)) {
        const int n = numberOfKey(key);
        if (n == 0)
            continue;
        const QString path = file.readStringIn(section, key, QString()).trimmed();
        if (!path.isEmpty())
            entries.insert(n, path);
    }
    // The whole map is swapped under the lock, so a reader never sees it half loaded.
    setEntries(entries);
}

bool PortMap::assignDiscovered(const QStringList &devicePaths, SettingsFile &file)
{
    QMutexLocker lock(&m_mutex);
    QStringList known;
    for (const QString &path : std::as_const(m_entries))
        known << identity(path);

    bool added = false;
    // candidate only rises: numbers below it are taken. Example: entries 1, 2 and 4 with two new
    // devices give 3, then 5.
    int candidate = FirstPort;
    for (const QString &path : devicePaths) {
        const QString id = identity(path);
        // known grows with each number given, so a repeat in the list, or a link to a device just
        // numbered, is skipped.
        if (path.isEmpty() || known.contains(id))
            continue;
        while (candidate <= LastPort && m_entries.contains(candidate))
            ++candidate;
        if (candidate > LastPort)
            break;   // every number is taken; the rest stay without one
        m_entries.insert(candidate, path);
        known << id;
        file.writeStringIn(QString::fromLatin1(Section), QStringLiteral("COM%1").arg(candidate), path);
        added = true;
    }
    return added;
}

QString PortMap::devicePath(int comNumber) const
{
#ifdef Q_OS_WIN
    if (comNumber < FirstPort || comNumber > LastPort)
        return QString();
    return QStringLiteral("\\\\.\\COM%1").arg(comNumber);
#else
    QMutexLocker lock(&m_mutex);
    // value() gives an empty string for a number without an entry.
    return m_entries.value(comNumber);
#endif
}

QMap<int, QString> PortMap::entries() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries;
}

void PortMap::setEntries(const QMap<int, QString> &entries)
{
    QMutexLocker lock(&m_mutex);
    m_entries = entries;
}

QStringList PortMap::systemDevices()
{
    QStringList paths;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        paths << info.systemLocation();
    // Sorted so the same set of devices gets the same numbers from run to run.
    paths.sort();
    return paths;
}
