// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/workspacetabs.h"

namespace WorkspaceTabs {

// Builds the workspace strip's captions from six hide flags. tabList and chooseStart both walk the
// hideable captions in order and always append the configuration caption last.
QStringList hideableCaptions()
{
    return {QStringLiteral("Digital Monitor"), QStringLiteral("Analog Monitor"), QStringLiteral("Relay Control"),
            QStringLiteral("Terminal Emulator"), QStringLiteral("Sequencer"), QStringLiteral("Flash Updater")};
}

QString configurationCaption()
{
    return QStringLiteral("Configuration Menu");
}

QStringList startProgItems()
{
    QStringList items = hideableCaptions();
    items.append(QStringLiteral("Configure"));
    return items;
}

QStringList tabList(const HiddenFlags &hidden)
{
    const QStringList captions = hideableCaptions();
    QStringList tabs;
    // Flag i belongs to captions[i].
    for (int i = 0; i < Hideable; ++i) {
        if (!hidden[size_t(i)])
            tabs.append(captions[i]);
    }
    tabs.append(configurationCaption());
    return tabs;
}

StartChoice chooseStart(const HiddenFlags &hidden, const QString &startProg)
{
    StartChoice choice;
    const QStringList captions = hideableCaptions();
    // Counts only the tabs shown, so tabIndex is a position on the strip. With Digital Monitor
    // hidden and startProg "Relay Control", tabIndex is 1 and startProgItem is 2.
    int counter = 0;
    for (int i = 0; i < Hideable; ++i) {
        if (hidden[size_t(i)])
            continue;
        choice.tabs.append(captions[i]);
        if (captions[i] == startProg) {
            choice.tabIndex = counter;
            choice.startProgItem = i;
        }
        ++counter;
    }
    choice.tabs.append(configurationCaption());
    // A hidden or unknown startProg leaves tab 0 and item -1; "Configure" picks the last tab and
    // item 6, the last start choice.
    if (startProg == QLatin1String("Configure")) {
        choice.tabIndex = int(choice.tabs.size()) - 1;
        choice.startProgItem = Hideable;
    }
    return choice;
}

} // namespace WorkspaceTabs
