// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/clicontext.h"

#include "settings/settingsfile.h"
#include "settings/settingskeys.h"

void CliContext::message(const QString &text) const
{
    err << "iovantor-cli: " << text << Qt::endl;
}

std::optional<CliPort> portFromOptions(CliContext &context, const ParsedArguments &args, int &status)
{
    // The checks run in this order, and each of the first three fails with ExitUsage before the
    // settings file is read or a port is resolved.
    if (!args.values.contains(QStringLiteral("port"))) {
        context.message(QStringLiteral("--port is missing: give a COM number of [Ports], a device path or a URL"));
        status = ExitUsage;
        return std::nullopt;
    }
    const QString baud = args.value(QStringLiteral("baud"));
    // An empty --baud passes here; lineRequestFromSettings then takes the rate from the BAUD
    // setting.
    if (!baud.isEmpty() && !baudCodeForText(baud)) {
        context.message(QStringLiteral("--baud %1: %2").arg(baud, rateRefusalHint(baud)));
        status = ExitUsage;
        return std::nullopt;
    }
    if (args.values.contains(QStringLiteral("trace")) && args.value(QStringLiteral("trace")).isEmpty()) {
        context.message(QStringLiteral("--trace needs a file name (FILE.pcapng, FILE.csv or FILE.txt)"));
        status = ExitUsage;
        return std::nullopt;
    }
    PortRefusal refusal;
    // On refusal, resolvePort supplies both the message and the exit status, so this function
    // passes them on unchanged.
    std::optional<CliPort> port = resolvePort(args.value(QStringLiteral("port")), SettingsFile(context.settingsPath), refusal);
    if (!port) {
        context.message(refusal.message);
        status = refusal.exitStatus;
        return port;
    }
    // The trace starts only after the port has resolved, so a refused port leaves context.trace
    // empty and finishTrace has nothing to write.
    if (args.values.contains(QStringLiteral("trace"))) {
        context.trace = std::make_unique<CliTrace>(args.value(QStringLiteral("trace")));
        port->tap = context.trace->tap();
    }
    return port;
}

int finishTrace(CliContext &context, int status)
{
    if (!context.trace)
        return status;
    QString error;
    quint64 lost = 0;
    const bool written = context.trace->write(error, lost);
    // Lost records are reported even when the file was written, since such a trace is incomplete.
    if (lost > 0)
        context.message(QStringLiteral("--trace %1: %2 records of the trace were lost (the trace could not keep up or grew past its memory)")
                            .arg(context.trace->path())
                            .arg(lost));
    if (!written) {
        context.message(QStringLiteral("--trace %1: the trace could not be written: %2").arg(context.trace->path(), error));
        // A command that already failed keeps its own status, so a trace that cannot be written
        // never hides a port or board failure.
        if (status == ExitPassed)
            status = ExitUsage;
    }
    // After the reset, a second call finds no trace and returns the status it was given.
    context.trace.reset();
    return status;
}

LineOpenRequest lineRequestFromSettings(const SettingsFile &file, const CliPort &port, const QString &baudText)
{
    LineOpenRequest request;
    request.portText = port.portText();
    // An empty baudText falls back to the BAUD setting: baudText "" with BAUD 9600 gives 9600.
    request.baudText = baudText.isEmpty() ? read(file, key::BAUD) : baudText;
    request.specText = read(file, key::COMSPEC);
    request.settings.port = port.comNumber;
    // A rate text with no code leaves settings.baudCode as it was, while baudText still holds the
    // text.
    if (const auto code = baudCodeForText(request.baudText))
        request.settings.baudCode = *code;
    ParseComSpec(request.specText, request.settings);

    request.flowEnabled = read(file, key::FLOWEN);
    const QString flow = read(file, key::FLOWCTL);
    // Any other FLOWCTL text leaves request.flow at its default.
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
