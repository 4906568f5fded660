// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminalsettings.h"

#include "settings/settingsfile.h"
#include "settings/settingskeys.h"

// The received colour is read from key TxColor and the transmitted one from RxColor, matching the
// keys Shape1MouseDown and Shape2MouseDown write.
void TerminalSettings::readColours(const SettingsFile &file)
{
    receivedColour = read(file, key::TxColor);
    transmittedColour = read(file, key::RxColor);
}

// Fields are overwritten with whatever the file gives; only crlf is reduced to a yes or no.
void TerminalSettings::readViews(const SettingsFile &file)
{
    font = read(file, key::TermFont);
    size = read(file, key::TermSize);
    colour = read(file, key::TermColor);
    // Only the value 1 checks the box; anything else unchecks it.
    crlf = read(file, key::CRLF) == 1;
    bold = read(file, key::FontBold);
}

// The remembered log drive and folder, each a string.
void TerminalSettings::readLocations(const SettingsFile &file)
{
    logsDir = read(file, key::LOGSDIR);
    logsDrive = read(file, key::LOGSDRIVE);
}

void TerminalSettings::readLocalEcho(const SettingsFile &file)
{
    localEcho = read(file, key::LocalEchoCheck);
}
