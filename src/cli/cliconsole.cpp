// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cliconsole.h"

CliConsole::CliConsole(std::unique_ptr<SerialDriver> driver, QString settingsPath, LineOpenRequest request,
                       std::function<void(const QString &)> say)
    : m_settingsPath(std::move(settingsPath)), m_request(std::move(request)), m_prompt(std::move(say)),
      m_port(std::move(driver))
{
    // The port's settings take the request's codes here, so they already hold when the first open
    // comes.
    m_port.settings().setCodes(m_request.settings);
    // The port's own connection text is kept, so connectedText shows what the port last reported
    // unless setConnectedText overwrites it.
    QObject::connect(&m_port, &MainPort::connectionChanged,
                     [this](const QString &text, const QString &) { m_connected = text; });
}

bool CliConsole::saveSettings(const std::function<void(SettingsFile &)> &)
{
    return false;
}

void CliConsole::applyLineSettings(bool open, std::function<void(bool)> done)
{
    // A close still calls done, with false, so a caller waiting on done is answered either way.
    if (!open) {
        m_port.close();
        if (done)
            done(false);
        return;
    }
    m_port.open(m_request, std::move(done));
}
