// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/clicommands.h"
#include "cli/clicontext.h"

int runCommand(CliContext &context, const QStringList &)
{
    context.message(QStringLiteral("run: not built yet"));
    return ExitUsage;
}
