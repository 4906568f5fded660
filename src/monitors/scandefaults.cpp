// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitors/scandefaults.h"

#include "monitors/monitorstate.h"
#include "monitors/monitorwidgets.h"
#include "workspace/console.h"
#include "settings/settingsfile.h"
#include "settings/settingskeys.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// Builds one row at height y: a caption 200 wide at x 16, and beside it at x 220 a two-character,
// upper-case edit in the terminal font.
QLineEdit *addressEdit(const char *name, const QString &caption, QWidget *parent, int y)
{
    auto *label = new QLabel(caption, parent);
    label->setGeometry(16, y, 200, 24);
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(220, y, 44, 24);
    edit->setMaxLength(2);
    edit->setFont(MonitorLook::terminalFont(11));
    MonitorLook::makeUpperCase(edit);
    return edit;
}

} // namespace

ScanDefaults::ScanDefaults(Console &console, ScanRange &range, QWidget *page, QObject *parent)
    : QObject(parent), m_console(console), m_range(range)
{
    auto *group = new QGroupBox(QStringLiteral("Bus Scan"), page);
    group->setGeometry(16, 16, 300, 104);
    m_first = addressEdit("FSCANADR", QStringLiteral("FIRST ADDRESS TO SCAN"), group, 28);
    m_last = addressEdit("LSCANADR", QStringLiteral("LAST ADDRESS TO SCAN"), group, 62);
    // The edits are filled from the range before their handlers are connected. Filling them here
    // therefore neither writes back into the range nor saves anything.
    m_first->setText(range.firstText());
    m_last->setText(range.lastText());
    connect(m_first, &QLineEdit::textChanged, this, &ScanDefaults::FSCANADRChange);
    connect(m_last, &QLineEdit::textChanged, this, &ScanDefaults::LSCANADRChange);
}

void ScanDefaults::readSettings(const SettingsFile &file)
{
    // Each setText fires the edit's change handler, so the range takes the loaded texts, last
    // address first.
    m_last->setText(read(file, key::LastAddr));
    m_first->setText(read(file, key::FirstAddr));
}

void ScanDefaults::setFirstText(const QString &text)
{
    m_first->setText(text);
}

void ScanDefaults::setLastText(const QString &text)
{
    m_last->setText(text);
}

void ScanDefaults::FSCANADRChange()
{
    const QString text = m_first->text();
    // The range takes the text before the settings check, so scans see it even when saving is
    // skipped or fails.
    m_range.setFirstText(text);
    if (!m_console.settingsLoaded())
        return;
    // If the save fails, the handler returns here and the last address is not raised.
    if (!m_console.saveSettings([&](SettingsFile &file) { write(file, key::FirstAddr, text); }))
        return;
    // When the new first address lies above the last, the last edit gets the same text. Its
    // handler then stores it and saves it. For example, a first of 40 over a last of 20 makes both
    // 40.
    if (m_range.last() < m_range.first())
        m_last->setText(text);
}

void ScanDefaults::LSCANADRChange()
{
    const QString text = m_last->text();
    m_range.setLastText(text);
    if (!m_console.settingsLoaded())
        return;
    // No correction is made here: a last address below the first stays as typed.
    m_console.saveSettings([&](SettingsFile &file) { write(file, key::LastAddr, text); });
}
