// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settingslocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
constexpr auto OwnFolder = "keldan";
constexpr auto FallbackName = "iovantor.INI";
#ifdef IOVANTOR_PACKAGED
constexpr bool PackagedBuild = true;
#else
constexpr bool PackagedBuild = false;
#endif
}

QString chooseSettingsFilePath(const SettingsLocationInput &input)
{
    // For example, programDir "/opt/x" and programName "iovantor" give "/opt/x/iovantor.INI"; a
    // packaged build never takes this branch.
    if (input.programDirWritable && !input.alwaysUserFolder)
        return input.programDir + QLatin1Char('/') + input.programName + QStringLiteral(".INI");

    QString configHome = input.xdgConfigHome;
    // An XDG value such as "cfg" is relative, so it is ignored like an unset one, and the home
    // folder's ".config" is used instead.
    if (configHome.isEmpty() || QDir::isRelativePath(configHome))
        configHome = input.homeDir + QStringLiteral("/.config");
    return configHome + QLatin1Char('/') + QLatin1String(OwnFolder) + QLatin1Char('/')
        + QLatin1String(FallbackName);
}

namespace {

SettingsLocationInput locationInput(const QString &programName)
{
    SettingsLocationInput input;
    input.programDir = QCoreApplication::applicationDirPath();
    input.programName = programName;
    input.alwaysUserFolder = PackagedBuild;
    // In a packaged build the folder is not probed at all, and writable stays false.
    input.programDirWritable = !PackagedBuild && QFileInfo(input.programDir).isWritable();
    input.xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    input.homeDir = QDir::homePath();
    return input;
}

} // namespace

QString settingsFilePath()
{
    // The program file's own name, as the original took its path and changed the
    // extension; an application name set for display must not move the file.
    const SettingsLocationInput input =
        locationInput(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    const QString path = chooseSettingsFilePath(input);
    // A false programDirWritable means the path lies under the configuration folder, so that
    // folder is created, together with any missing parents such as ".config".
    if (!input.programDirWritable)
        QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

QString settingsFilePathOf(const QString &programName)
{
    // Nothing is created here, so the folder of the returned path may not exist yet.
    return chooseSettingsFilePath(locationInput(programName));
}
