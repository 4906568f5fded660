// SPDX-License-Identifier: GPL-3.0-or-later
// "scan" and "ports": the Digital Monitor's bus scan on the port given, and the ports
// this machine has.

#include "cli/clicommands.h"
#include "cli/clicontext.h"

#include "monitors/boardjobs.h"
#include "bus/busscan.h"
#include "serial/mainport.h"
#include "serial/portmap.h"
#include "settings/settingsfile.h"
#include "settings/settingskeys.h"

#include <QEventLoop>

// The failure the port recorded when it tried to open comes first; only when none was recorded is
// the location probed again. A result of None still becomes Other here, because the port did not
// open and the message needs a reason.
QString whyNotOpened(const CliPort &port)
{
    QString detail;
    OpenError error = OpenError::Other;
    if (!port.failure->last(error, detail))
        error = probePort(port.location, detail);
    return openFailureMessage(port, error == OpenError::None ? OpenError::Other : error, detail);
}

// Only --settings, which takes a value, is accepted. A parse error or any plain word ends the
// command with ExitUsage before any port is listed.
int portsCommand(CliContext &context, const QStringList &args)
{
    QString error;
    const std::optional<ParsedArguments> parsed = parseArguments(args, {{QStringLiteral("settings"), true}}, error);
    if (!parsed || !parsed->plain.isEmpty()) {
        context.message(parsed ? QStringLiteral("ports takes no argument %1").arg(parsed->plain.first()) : error);
        return ExitUsage;
    }
    const QList<PortListing> ports = listPorts(SettingsFile(context.settingsPath), PortMap::systemDevices());
    for (const PortListing &p : ports) {
        // The number column is padded to six characters so locations line up: comNumber 3 gives
        // "COM3  ", and 0 or less gives "-     ".
        const QString number = p.comNumber > 0 ? QStringLiteral("COM%1").arg(p.comNumber) : QStringLiteral("-");
        context.out << number.leftJustified(6) << ' ' << p.location << '\t' << p.state << Qt::endl;
    }
    return ExitPassed;
}

// The scan's inputs come from the settings file and the options. The scan job runs on the main
// port's line thread while this thread blocks in a local event loop, and each board found is
// printed as soon as the sink hears of it.
int scanCommand(CliContext &context, const QStringList &args)
{
    QString error;
    QList<OptionSpec> specs = portOptions();
    specs << OptionSpec{QStringLiteral("range"), true};
    const std::optional<ParsedArguments> parsed = parseArguments(args, specs, error);
    if (!parsed || !parsed->plain.isEmpty()) {
        context.message(parsed ? QStringLiteral("scan takes no argument %1").arg(parsed->plain.first()) : error);
        return ExitUsage;
    }
    const SettingsFile settings(context.settingsPath);
    // The window's scan range unless the command names one.
    int first = scanAddressValue(read(settings, key::FirstAddr));
    int last = scanAddressValue(read(settings, key::LastAddr));
    // --range replaces both addresses from the settings. A value the parser rejects ends the
    // command with ExitUsage before any port is touched.
    if (parsed->values.contains(QStringLiteral("range"))) {
        const auto range = parseAddressRange(parsed->value(QStringLiteral("range")));
        if (!range) {
            context.message(QStringLiteral("--range %1: give two hexadecimal addresses, the first not above the last (00-FF)")
                                .arg(parsed->value(QStringLiteral("range"))));
            return ExitUsage;
        }
        std::tie(first, last) = *range;
    }
    int status = ExitPassed;
    // On failure portFromOptions has already set status to the exit code, so that code is returned
    // unchanged.
    const std::optional<CliPort> port = portFromOptions(context, *parsed, status);
    if (!port)
        return status;

    MainPort mainPort(mainPortDriver(*port));
    BoardJobs::ScanInputs inputs;
    inputs.request = lineRequestFromSettings(settings, *port, parsed->value(QStringLiteral("baud")));
    inputs.first = first;
    inputs.last = [last] { return last; };

    bool openFailed = false;
    bool cutShort = false;
    int found = 0;
    BoardJobs::ScanSink sink;
    // Calling an empty std::function throws std::bad_function_call, so each callback gets at least
    // a no-op.
    sink.closed = [] {};
    sink.openFailed = [&] { openFailed = true; };
    sink.opened = [] {};
    sink.probing = [](int) {};
    // The count feeds the summary line, and each entry is printed the moment it arrives.
    sink.found = [&](const QString &entry) {
        ++found;
        context.out << entry << Qt::endl;
    };
    sink.listed = [](const QString &) {};
    sink.firstBoardAnswered = [](const QByteArray &) {};
    sink.cutShort = [&] { cutShort = true; };
    sink.finished = [] {};

    // Nothing here ever sets stopped, so the scan runs to its own end. The completion callback
    // given to post quits the loop, which then lets the code below run.
    QEventLoop loop;
    const auto stopped = std::make_shared<std::atomic<bool>>(false);
    mainPort.line().post(BoardJobs::onLine(stopped, BoardJobs::scan(mainPort, inputs, std::move(sink))),
                         [&loop] { loop.quit(); });
    loop.exec();
    // The sink's lambdas capture this function's locals by reference. The port is closed and the
    // line is given up to ShutdownBound to go idle before they go out of scope.
    mainPort.close();
    mainPort.line().waitIdle(int(LineThread::ShutdownBound.count()));

    // An open failure is reported alone, with no count, and exits with ExitPortTrouble.
    if (openFailed) {
        context.message(whyNotOpened(*port));
        return ExitPortTrouble;
    }
    // Two upper-case hex digits each: first 0x10 and last 0x2F give "10-2F".
    const QString range = QString::asprintf("%02X-%02X", first, last);
    // A line lost mid-scan still prints the partial count, but it exits with ExitPortTrouble, not
    // ExitPassed.
    if (cutShort) {
        context.out << found << (found == 1 ? " board" : " boards") << " found on " << port->shown() << ", "
                    << range << ", before the line went away" << Qt::endl;
        context.message(QStringLiteral("%1 went away during the scan; the list may be incomplete").arg(port->shown()));
        return ExitPortTrouble;
    }
    // The plural follows the count: "1 board", while 0 and 2 give "boards".
    context.out << found << (found == 1 ? " board" : " boards") << " found on " << port->shown() << ", " << range
                << Qt::endl;
    return ExitPassed;
}
