// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/cliprompt.h"

#include "serial/linesettings.h"
#include "serial/mainport.h"
#include "workspace/console.h"

#include <functional>
#include <memory>

// What the sequence runner is lent by the shell instead of the window: the main port on the
// port given, the status-bar fields as plain texts, boxes that ask nobody, and a settings file
// that is read and never written.
class CliConsole : public Console
{
public:
    CliConsole(std::unique_ptr<SerialDriver> driver, QString settingsPath, LineOpenRequest request,
               std::function<void(const QString &)> say);

    OperatorPrompt &prompt() override { return m_prompt; }
    QString settingsPath() const override { return m_settingsPath; }
    bool settingsLoaded() const override { return true; }
    // Nothing is written: the shell leaves the console's settings as they are.
    bool saveSettings(const std::function<void(SettingsFile &)> &edit) override;
    MainPort &mainPort() override { return m_port; }
    void applyLineSettings(bool open, std::function<void(bool)> done = {}) override;
    LineOpenRequest lineOpenRequest() const override { return m_request; }
    void setPortField(const QString &text) override { m_request.portText = text; }
    void setBaudField(const QString &text) override { m_request.baudText = text; }
    void setActivityText(const QString &text) override { m_activity = text; }
    QString activityText() const override { return m_activity; }
    void setConnectedText(const QString &text) override { m_connected = text; }

    QString connectedText() const { return m_connected; }

private:
    QString m_settingsPath;
    LineOpenRequest m_request;
    CliPrompt m_prompt;
    MainPort m_port;
    QString m_activity;
    QString m_connected;
};
