// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/clicontext.h"

#include "settings/settingsfile.h"
#include "settings/settingskeys.h"

void CliContext::message(const QString &text) const
{
    err << "iovantor-cli: " << text << Qt::endl;
}

std::optional<CliPort> portFromOptions(const CliContext &context, const ParsedArguments &args, int &status)
{
    if (!args.values.contains(QStringLiteral("port"))) {
        context.message(QStringLiteral("--port is missing: give a COM number of [Ports], a device path or a URL"));
        status = ExitUsage;
        return std::nullopt;
    }
    const QString baud = args.value(QStringLiteral("baud"));
    if (!baud.isEmpty() && !baudCodeForText(baud)) {
        context.message(QStringLiteral("--baud %1: %2").arg(baud, rateRefusalHint(baud)));
        status = ExitUsage;
        return std::nullopt;
    }
    PortRefusal refusal;
    const std::optional<CliPort> port = resolvePort(args.value(QStringLiteral("port")), SettingsFile(context.settingsPath), refusal);
    if (!port) {
        context.message(refusal.message);
        status = refusal.exitStatus;
    }
    return port;
}

LineOpenRequest lineRequestFromSettings(const SettingsFile &file, const CliPort &port, const QString &baudText)
{
    LineOpenRequest request;
    request.portText = port.portText();
    request.baudText = baudText.isEmpty() ? read(file, key::BAUD) : baudText;
    request.specText = read(file, key::COMSPEC);
    request.settings.port = port.comNumber;
    if (const auto code = baudCodeForText(request.baudText))
        request.settings.baudCode = *code;
    ParseComSpec(request.specText, request.settings);

    request.flowEnabled = read(file, key::FLOWEN);
    const QString flow = read(file, key::FLOWCTL);
    if (flow == QLatin1String("FLOWXON"))
        request.flow = FlowChoice::XonXoff;
    else if (flow == QLatin1String("FLOWCTS"))
        request.flow = FlowChoice::CtsRts;
    else if (flow == QLatin1String("FLOWDTR"))
        request.flow = FlowChoice::DtrDsr;
    request.powerEnabled = read(file, key::POWERCTL);
    request.dtr = read(file, key::DTRACTIVE);
    request.rts = read(file, key::RTSACTIVE);
    return request;
}
