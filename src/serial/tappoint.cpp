// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/tappoint.h"

#include "serial/serialdevice.h"

// Builds a line's names for the trace and formats line settings as text. Each point built here
// gets its own ordering mutex, which its copies share, so one line's records never interleave.
// describe writes rate, data bits, parity letter and stop bits, then flow, for example "19200 7E1,
// XON/XOFF".
TapPoint::TapPoint(std::shared_ptr<LineTap> tap, int comNumber, QString location)
    : m_tap(std::move(tap)), m_portName(QStringLiteral("COM%1").arg(comNumber)), m_location(std::move(location)),
      m_order(std::make_shared<std::mutex>())
{
}

QString TapPoint::describe(const LineConfig &config)
{
    QChar parity = u'N';
    switch (config.parity) {
    case Parity::None: parity = u'N'; break;
    case Parity::Even: parity = u'E'; break;
    case Parity::Odd: parity = u'O'; break;
    case Parity::Space: parity = u'S'; break;
    case Parity::Mark: parity = u'M'; break;
    }
    QString flow;
    switch (config.flow) {
    case FlowMode::None: flow = QStringLiteral("no flow"); break;
    case FlowMode::XonXoff: flow = QStringLiteral("XON/XOFF"); break;
    case FlowMode::CtsRts: flow = QStringLiteral("CTS/RTS"); break;
    case FlowMode::DtrDsr: flow = QStringLiteral("DTR/DSR"); break;
    }
    return QStringLiteral("%1 %2%3%4, %5").arg(config.baudRate).arg(config.dataBits).arg(parity).arg(config.stopBits).arg(flow);
}
