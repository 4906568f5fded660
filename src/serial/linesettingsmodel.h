// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/linesettings.h"

#include <QObject>

// The operator's line settings, below the shell: the port, rate and format texts (what SB1,
// SB2 and SB3 show, and what the next open derives its port and rate from), the TCom codes
// as they stand, flow control and the power lines of the Communications page. The status
// bar and the Configuration Menu show it and edit it; every open of the main port takes a
// copy of it (request()), so nothing that opens the port reads a control.
//
// The rules of which text wins stay with the handlers that change it: a rate text written
// here (a menu choice, a sequence's "BR=") changes the rate of the next open through the
// text; only a menu choice also sets the code at once.
//
// User-interface thread only. changed() follows every setter that changed anything.
class LineSettingsModel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Everything, as one open of the main port takes it.
    const LineOpenRequest &request() const { return m_value; }
    const LineSettings &codes() const { return m_value.settings; }

    void setPortText(const QString &text);   // SB1
    void setBaudText(const QString &text);   // SB2
    void setSpecText(const QString &text);   // SB3
    void setCodes(const LineSettings &codes);
    void setFlowEnabled(bool enabled);       // EnableFlowCtl
    void setFlow(FlowChoice flow);           // FlowNONE .. FlowDTR
    void setPowerEnabled(bool enabled);      // EnableCtlrPower
    void setDtr(bool on);                    // DTRCtrl
    void setRts(bool on);                    // RTSCtrl

Q_SIGNALS:
    void changed();

private:
    template<typename T>
    void assign(T &field, const T &value);

    LineOpenRequest m_value = initial();
    static LineOpenRequest initial();
};
