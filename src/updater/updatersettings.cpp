// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/updatersettings.h"

#include "settings/settingsfile.h"
#include "settings/settingskeys.h"

#include <QDir>
#include <QFileInfo>

void UpdaterSettings::readRates(const SettingsFile &file)
{
    // A value outside a group's range leaves that group's buttons as they are.
    const int programming = read(file, key::BAUDX);
    if (programming >= 0 && programming <= 3)
        programmingRate = programming;
    // Unlike the programming index, an out-of-range discovery index empties discoveryRate. Then no
    // discovery button is checked and no BAUDAX is written at close. For example, 9 does this,
    // while 5 checks 38400.
    const int discovery = read(file, key::BAUDAX);
    if (discovery >= 0 && discovery <= 7)
        discoveryRate = discovery;
    else
        discoveryRate.reset();
}

void UpdaterSettings::readStartIn(const SettingsFile &file)
{
    const QString folder = read(file, key::STARTIN);
    const QFileInfo info(folder);
    // The folder is kept exactly as read; only whether it is a readable directory is checked.
    startIn = (info.isDir() && info.isReadable()) ? folder : QDir::toNativeSeparators(QDir::rootPath());
}

void UpdaterSettings::readProgrammingPort(const SettingsFile &file)
{
    programmingPort = read(file, key::PROGPORT);
}
