// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

struct CliContext;

// The subcommands. Each takes the words after its name and returns the exit status.
int portsCommand(CliContext &context, const QStringList &args);
int scanCommand(CliContext &context, const QStringList &args);
int runCommand(CliContext &context, const QStringList &args);
int flashCommand(CliContext &context, const QStringList &args);

// Why an open of the port failed, as the opener said it (or, for a device, found by trying
// it once more), as a message; for the subcommands whose engine only says that it failed.
struct CliPort;
QString whyNotOpened(const CliPort &port);
