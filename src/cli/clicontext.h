// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/clilines.h"
#include "cli/clioptions.h"
#include "cli/clitrace.h"
#include "serial/linesettings.h"

#include <QString>
#include <QTextStream>

#include <memory>
#include <optional>

class SettingsFile;

// What every subcommand shares: the two output streams (results on standard output,
// messages on standard error) and the settings file, which is read and never written.
struct CliContext
{
    QTextStream &out;
    QTextStream &err;
    QString settingsPath;
    bool errIsTerminal = false;
    // The command's line trace when --trace was given; written once the command is over.
    std::unique_ptr<CliTrace> trace;

    // "iovantor-cli: " and the message, on standard error.
    void message(const QString &text) const;
};

// The options every subcommand that talks to a port takes.
inline const QList<OptionSpec> &portOptions()
{
    static const QList<OptionSpec> specs{{QStringLiteral("settings"), true}, {QStringLiteral("port"), true},
                                         {QStringLiteral("baud"), true}, {QStringLiteral("trace"), true}};
    return specs;
}

// The port of --port, or a message and the exit status for it. With --trace, starts the
// command's line trace (context.trace) and gives the port its tap.
std::optional<CliPort> portFromOptions(CliContext &context, const ParsedArguments &args, int &status);

// Writes the command's line trace, if there is one, when the command is over: a trace that
// cannot be written is a message, and exit status 2 only when the command itself passed.
int finishTrace(CliContext &context, int status);

// The main port's open as the window makes it from its settings (BAUD, COMSPEC, the flow and
// power-line choices), on the given port, at the rate of baudText when it is not empty.
LineOpenRequest lineRequestFromSettings(const SettingsFile &file, const CliPort &port, const QString &baudText);
