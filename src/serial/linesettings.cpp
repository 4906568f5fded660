// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/linesettings.h"

#include "serial/networkline.h"
#include "serial/tcom.h"

#include <algorithm>

namespace {

// CtrlFlowLines codes.
constexpr unsigned long RaiseRts = 3;
constexpr unsigned long LowerRts = 4;
constexpr unsigned long RaiseDtr = 5;
constexpr unsigned long LowerDtr = 6;

} // namespace

QStringList baudMenuItems()
{
    return {QStringLiteral("300"),   QStringLiteral("600"),    QStringLiteral("1200"),   QStringLiteral("2400"),
            QStringLiteral("4800"),  QStringLiteral("9600"),   QStringLiteral("19200"),  QStringLiteral("38400"),
            QStringLiteral("57600"), QStringLiteral("115200"), QStringLiteral("230400"), QStringLiteral("460800"),
            QStringLiteral("921600")};
}

QStringList comSpecMenuItems()
{
    return {QStringLiteral("N-8-1"), QStringLiteral("N-8-2"), QStringLiteral("E-8-1"), QStringLiteral("E-8-2"),
            QStringLiteral("O-8-1"), QStringLiteral("O-8-2"), QStringLiteral("N-7-1"), QStringLiteral("N-7-2"),
            QStringLiteral("E-7-1"), QStringLiteral("E-7-2"), QStringLiteral("O-7-1"), QStringLiteral("O-7-2")};
}

std::optional<int> baudCodeForText(const QString &text)
{
    // The text as the menu and the settings file write a rate: plain decimal digits.
    for (int code = 0; code < TCom::BaudOrdinals; ++code) {
        // Compares exact text with each code's rate as written by QString::number, so a leading
        // zero, a sign or a blank never matches: "09600" gives nullopt. The first code whose rate
        // matches wins.
        if (text == QString::number(TCom::rateOfBaud(code)))
            return code;
    }
    return std::nullopt;
}

QString rateRefusalHint(const QString &baudText)
{
    return QStringLiteral("%1 baud is not a rate this console can set. Choose another rate from the rate menu.")
        .arg(baudText);
}

std::optional<int> portNumberFromText(const QString &text)
{
    // mid(3) skips the first three characters whatever they are: "COM12" gives "12", and any text
    // shorter than four characters gives an empty view and so nullopt.
    const QStringView digits = QStringView(text).mid(3);
    // Each character is checked as an ASCII digit here, so toInt never sees a sign or a blank.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const int n = digits.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;   // too long for a number
    return n;
}

void ParseComSpec(const QString &text, LineSettings &settings)
{
    // at() gives a null QChar past the end, so "E" sets only the parity code, and the other
    // positions fall to default and keep their codes.
    auto at = [&](qsizetype i) { return i < text.size() ? text.at(i) : QChar(); };
    switch (at(0).unicode()) {
    // Parity codes are N 0, E 1, O 2; data bits are 8 → 1, 7 → 0; stop bits are 1 → 0, 2 → 1. For
    // example, "E-7-2" gives parity 1, data bits 0, stop bits 1.
    case u'N': settings.parityCode = 0; break;
    case u'E': settings.parityCode = 1; break;
    case u'O': settings.parityCode = 2; break;
    default: break;
    }
    switch (at(2).unicode()) {
    case u'8': settings.dataBitsCode = 1; break;
    case u'7': settings.dataBitsCode = 0; break;
    default: break;
    }
    switch (at(4).unicode()) {
    case u'1': settings.stopBitsCode = 0; break;
    case u'2': settings.stopBitsCode = 1; break;
    default: break;
    }
}

LineOpenResult openMainPort(TCom &com, const LineOpenRequest &request)
{
    LineOpenResult result;
    result.settings = request.settings;

    // On either parse failure, result.settings stays as the request's codes, and TCom is given no
    // new port or rate.
    const std::optional<int> port = portNumberFromText(request.portText);
    if (!port) {
        com.comClose();
        result.error = OpenError::NoSuchDevice;
        result.errorDetail = QStringLiteral("\"%1\" does not name a port").arg(request.portText);
        return result;
    }
    // Opening at another rate than the one shown would mislead the operator.
    const std::optional<int> code = baudCodeForText(request.baudText);
    if (!code) {
        com.comClose();
        result.error = OpenError::SettingsRefused;
        result.errorDetail = rateRefusalHint(request.baudText);
        return result;
    }
    // Port and rate codes are written only after both texts parse, and they reach TCom before
    // comOpen().
    result.settings.port = *port;
    result.settings.baudCode = *code;
    com.setCOMport(result.settings.port);
    com.setBaud(result.settings.baudCode);

    // Flow code 3 (none) is the default, so flow disabled or FlowChoice::None gives ",NO FLOW".
    // Otherwise XON/XOFF is 0, DTR/DSR 1 and CTS/RTS 2.
    result.settings.flowCode = 3;
    result.flowText = QStringLiteral(",NO FLOW");
    if (request.flowEnabled) {
        switch (request.flow) {
        case FlowChoice::None: break;
        case FlowChoice::DtrDsr:
            result.settings.flowCode = 1;
            result.flowText = QStringLiteral(",DTR");
            break;
        case FlowChoice::CtsRts:
            result.settings.flowCode = 2;
            result.flowText = QStringLiteral(",CTS");
            break;
        case FlowChoice::XonXoff:
            result.settings.flowCode = 0;
            result.flowText = QStringLiteral(",XON");
            break;
        }
    }

    com.setFlowCtl(result.settings.flowCode);
    com.setStopBits(result.settings.stopBitsCode);
    com.setDataBits(result.settings.dataBitsCode);
    com.setParity(result.settings.parityCode);
    if (com.comOpen() != 0) {
        // A device refusing the settings is still held; nothing may stay held after a
        // failed open.
        com.comClose();
        result.error = com.lastOpenError();
        result.errorDetail = com.lastOpenDetail();
        return result;
    }
    result.opened = true;

    // Without power control the lines stay as the open left them.
    if (request.powerEnabled) {
        // DTR is driven before RTS, and each line is lowered when its flag is off. powerText is
        // "{DTR}" for DTR alone, "{RTS}" for RTS alone, "{DTR,RTS}" for both, and empty for
        // neither.
        com.CtrlFlowLines(request.dtr ? RaiseDtr : LowerDtr);
        if (request.dtr)
            result.powerText = QStringLiteral("{DTR}");
        com.CtrlFlowLines(request.rts ? RaiseRts : LowerRts);
        if (request.rts)
            result.powerText = request.dtr ? QStringLiteral("{DTR,RTS}") : QStringLiteral("{RTS}");
    }
    const QString location = com.comLocation();
    if (isNetworkLocation(location))
        result.networkNote = networkLineNote(request.portText, location, com.comUnconfirmedSettings());
    return result;
}

QString networkLineNote(const QString &portText, const QString &location, const QStringList &unconfirmed)
{
    if (!isNetworkLocation(location))
        return QString();
    const NetworkAddress address = parseNetworkAddress(location);
    // For raw TCP the unconfirmed list is not mentioned, since the settings belong to the far end.
    if (address.kind == NetworkAddress::Kind::Tcp)
        return QStringLiteral("%1 is the network line to %2 (raw TCP): the line settings are the far end's.")
            .arg(portText, address.hostPort());
    QString note = QStringLiteral("%1 is the network line to %2 (RFC 2217).").arg(portText, address.hostPort());
    // For example, unconfirmed {"baud", "parity"} appends " The far end did not confirm: baud,
    // parity. ..." to the RFC 2217 note.
    if (!unconfirmed.isEmpty())
        note += QStringLiteral(" The far end did not confirm: %1. The line works; check those settings at the far end.")
                    .arg(unconfirmed.join(QStringLiteral(", ")));
    return note;
}

int openPortFromSettings(TCom &com, const LineSettings &settings)
{
    com.setCOMport(settings.port);
    com.setBaud(settings.baudCode);
    com.setFlowCtl(settings.flowCode);
    com.setStopBits(settings.stopBitsCode);
    com.setDataBits(settings.dataBitsCode);
    com.setParity(settings.parityCode);
    // Unlike openMainPort(), nothing here closes the port when comOpen() fails.
    return com.comOpen();
}

QString portOpenText(const LineOpenRequest &request, const LineOpenResult &result)
{
    if (!result.opened)
        return QStringLiteral("Port Closed");
    // powerText comes before flowText: "Port Open - COM1,9600,N-8-1{DTR},DTR" when DTR power and
    // DTR/DSR flow are on.
    return QStringLiteral("Port Open - ") + request.portText + u',' + request.baudText + u',' + request.specText
        + result.powerText + result.flowText;
}

QString openFailureHint(const QString &portText, OpenError error, const QString &detail)
{
    QString hint;
    switch (error) {
    // None gives an empty hint even when a detail is present.
    case OpenError::None: return QString();
    case OpenError::NoSuchDevice:
        hint = QStringLiteral("%1: no such device. Choose Rescan in the port menu to list the ports of this computer.")
                   .arg(portText);
        break;
    case OpenError::Busy:
        hint = QStringLiteral("%1 is held by another program. Close that program, or choose another port.").arg(portText);
        break;
    case OpenError::PermissionDenied:
#ifdef Q_OS_WIN
        hint = QStringLiteral("%1: permission denied.").arg(portText);
#else
        hint = QStringLiteral("%1: permission denied. Join the dialout group "
                              "(sudo usermod -aG dialout $USER), then log in again.")
                   .arg(portText);
#endif
        break;
    case OpenError::SettingsRefused:
        hint = QStringLiteral("%1 refused the line settings. Choose another rate or format.").arg(portText);
        break;
    case OpenError::Other:
        hint = QStringLiteral("%1 could not be opened.").arg(portText);
        break;
    }
    if (!detail.isEmpty())
        hint += QStringLiteral(" (%1)").arg(detail);
    return hint;
}
