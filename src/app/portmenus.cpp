// SPDX-License-Identifier: GPL-3.0-or-later
// The three status-bar menus (port, rate, format), the port enumeration that fills the
// port menu, and ApplyLineSettings.

#include "app/mainwindow.h"

#include "app/configurationmenu.h"
#include "settings/settingsfile.h"
#include "settings/settingskeys.h"
#include "app/statusbar.h"
#include "serial/mainport.h"
#include "serial/networkline.h"
#include "serial/portmap.h"
#include "serial/portenumerator.h"

#include <QMenu>

LineOpenRequest TForm1::lineOpenRequest() const
{
    return m_mainPort->settings().request();
}

void TForm1::setPortField(const QString &text)
{
    m_mainPort->settings().setPortText(text);
}

void TForm1::setBaudField(const QString &text)
{
    m_mainPort->settings().setBaudText(text);
}

void TForm1::showLineSettings()
{
    // The three fields are views of the line settings.
    const LineOpenRequest &now = m_mainPort->settings().request();
    m_status->SB1->setText(now.portText);
    m_status->SB2->setText(now.baudText);
    m_status->SB3->setText(now.specText);
}

void TForm1::applyLineSettings(bool open, std::function<void(bool)> done)
{
    if (!open) {
        m_mainPort->close();
        if (done)
            done(false);
        return;
    }
    m_mainPort->open(lineOpenRequest(), std::move(done));
}

void TForm1::showMenuUnder(QMenu *menu, QWidget *field)
{
    // At the bottom of the window, under the clicked field.
    const QPoint corner = mapToGlobal(QPoint(m_status->x() + field->x(), height()));
    menu->popup(corner);
}

void TForm1::SB1Click()
{
    showMenuUnder(m_portMenu, m_status->SB1);
}

void TForm1::SB2Click()
{
    showMenuUnder(m_baudMenu, m_status->SB2);
}

void TForm1::SB3Click()
{
    showMenuUnder(m_specMenu, m_status->SB3);
}

void TForm1::setPortMenuItems(const QList<PortMenuItem> &items)
{
    m_portMenu->clear();
    for (const PortMenuItem &item : items) {
        QAction *action = m_portMenu->addAction(item.caption, this, [this, caption = item.caption] { PortSel(caption); });
        action->setEnabled(item.enabled);
    }
}

void TForm1::EnumeratePorts(int count, std::function<void()> done)
{
    // A line job: off this thread, and in order with the main port's own opens and
    // closes, so a probe never meets the main port half-way through an open (a port the
    // main port holds is simply not available). The result comes back with done, which
    // runs even when a workspace change cancelled the job: a job dropped before it ran is
    // posted again, one that ran is shown.
    auto result = std::make_shared<PortProbeResult>();
    QSet<int> networkPorts;
    const QMap<int, QString> entries = m_portMap->entries();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (isNetworkLocation(it.value()))
            networkPorts.insert(it.key());
    }
    m_mainPort->line().post(
        portProbeJob(m_threadedDevices, count, result, std::move(networkPorts)),
        [this, count, result, done = std::move(done)]() mutable {
            if (!result->ran) {
                EnumeratePorts(count, std::move(done));
                return;
            }
            showEnumeration(result->probed);
            if (done)
                done();
        });
}

void TForm1::showEnumeration(const QStringList &probed)
{
    const PortMenuModel menu = buildPortMenu(probed);
    setPortMenuItems(menu.items);
    for (Workspace *workspace : std::as_const(m_workspaces))
        workspace->portsEnumerated(menu.ports);
    Q_EMIT portsEnumerated(menu.ports);
}

void TForm1::showPortChoice(const QString &text)
{
    m_mainPort->settings().setPortText(text);
    for (Workspace *workspace : std::as_const(m_workspaces))
        workspace->portFieldChanged(text);
}

void TForm1::PortSel(const QString &caption)
{
    LineSettingsModel &settings = m_mainPort->settings();
    settings.setPortText(caption);
    tellLineSettingsChosen();
    if (caption == QLatin1String("Rescan")) {
        // Nothing may hold the line while the probes wait for it: what runs on it stops,
        // what is queued goes, and the port closes before the first probe.
        m_mainPort->stopAndClose();
        settings.setPortText(QStringLiteral("Scanning"));
        m_status->SB1->repaint();
        discoverPorts();
        EnumeratePorts(127, [this] {
            showPortChoice(read(SettingsFile(m_settingsPath), key::PORT));
        });
        return;
    }
    if (const auto number = portNumberFromText(caption)) {
        LineSettings codes = settings.codes();
        codes.port = *number;
        settings.setCodes(codes);
    }
    showPortChoice(caption);
    applyLineSettings(false);
    saveSettings([&](SettingsFile &file) { write(file, key::PORT, caption); });
}

void TForm1::tellLineSettingsChosen()
{
    for (Workspace *workspace : std::as_const(m_workspaces))
        workspace->lineSettingsChosen();
}

void TForm1::BaudSel(const QString &caption)
{
    LineSettingsModel &settings = m_mainPort->settings();
    settings.setBaudText(caption);
    if (const auto code = baudCodeForText(caption)) {
        LineSettings codes = settings.codes();
        codes.baudCode = *code;
        settings.setCodes(codes);
    }
    if (!saveSettings([&](SettingsFile &file) { write(file, key::BAUD, caption); }))
        return;
    tellLineSettingsChosen();
    applyLineSettings(false);
}

void TForm1::ComSpecClick(const QString &caption)
{
    LineSettingsModel &settings = m_mainPort->settings();
    settings.setSpecText(caption);
    LineSettings codes = settings.codes();
    ParseComSpec(caption, codes);
    settings.setCodes(codes);
    saveSettings([&](SettingsFile &file) { write(file, key::COMSPEC, caption); });
    tellLineSettingsChosen();
    applyLineSettings(false);
}
