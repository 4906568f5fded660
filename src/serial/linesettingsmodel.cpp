// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/linesettingsmodel.h"

// The codes are LineSettings' defaults, and every flag starts false with no flow.
LineOpenRequest LineSettingsModel::initial()
{
    // What the status bar shows before start-up has read the settings file.
    LineOpenRequest value;
    value.portText = QStringLiteral("COM1");
    value.baudText = QStringLiteral("9600");
    value.specText = QStringLiteral("N-8-1");
    return value;
}

template<typename T>
void LineSettingsModel::assign(T &field, const T &value)
{
    // Assigning the value a field already holds emits nothing, so a handler that writes back what
    // it was just shown does not trigger another changed().
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
}

void LineSettingsModel::setPortText(const QString &text) { assign(m_value.portText, text); }
void LineSettingsModel::setBaudText(const QString &text) { assign(m_value.baudText, text); }
void LineSettingsModel::setSpecText(const QString &text) { assign(m_value.specText, text); }
void LineSettingsModel::setFlowEnabled(bool enabled) { assign(m_value.flowEnabled, enabled); }
void LineSettingsModel::setFlow(FlowChoice flow) { assign(m_value.flow, flow); }
void LineSettingsModel::setPowerEnabled(bool enabled) { assign(m_value.powerEnabled, enabled); }
void LineSettingsModel::setDtr(bool on) { assign(m_value.dtr, on); }
void LineSettingsModel::setRts(bool on) { assign(m_value.rts, on); }

void LineSettingsModel::setCodes(const LineSettings &codes)
{
    const LineSettings &now = m_value.settings;
    // Compares all six codes. The whole set is replaced together, so one changed() covers a change
    // to several codes.
    if (now.port == codes.port && now.baudCode == codes.baudCode && now.flowCode == codes.flowCode
        && now.dataBitsCode == codes.dataBitsCode && now.stopBitsCode == codes.stopBitsCode
        && now.parityCode == codes.parityCode)
        return;
    m_value.settings = codes;
    Q_EMIT changed();
}
