// SPDX-License-Identifier: GPL-3.0-or-later
// iovantor-cli: the console's bus scan, sequence runner and firmware download from a shell.
// A QtCore program: it needs no display and never waits for a key.

#include "cli/clicommands.h"
#include "cli/clicontext.h"

#include "settings/settingslocation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

// Printed to standard error with ExitUsage when no command is given or the command is unknown, and
// to standard output for the help forms.
const char *const Usage =
    "usage: iovantor-cli COMMAND [OPTIONS]\n"
    "  ports\n"
    "  scan  --port P [--baud N] [--range 00-FF] [--trace FILE]\n"
    "  run   --port P [--baud N] [--scale X] [--passes N] [--max-steps N] [--timeout S]\n"
    "        [--junit FILE] [--allow-short] [--special-functions] [--trace FILE] SEQUENCE-FILE|-\n"
    "  flash --port P --file F [--address AA] [--discovery-baud N] [--search RANGE] [--junit FILE]\n"
    "        [--trace FILE]\n"
    "  flash --port P --search RANGE [--trace FILE]\n"
    "Every command takes --settings FILE (default: the console's own settings file), which is\n"
    "read and never written. P is a COM number of the file's [Ports] section, a device path,\n"
    "or a network line (rfc2217://host:port, tcp://host:port). --trace FILE writes the line\n"
    "trace of the command to FILE: pcapng for FILE.pcapng, CSV for FILE.csv, text otherwise.\n"
    "Exit status: 0 passed, 1 a check failed, 2 usage or file error, 3 port could not be opened or went away.\n"
    "See iovantor-cli(1).\n";

// --settings FILE, wherever it stands among the words; the console's own file otherwise.
QString settingsPathFrom(const QStringList &args, bool &given)
{
    // Every word is checked and later matches overwrite earlier ones, so the last --settings wins.
    // A trailing "--settings" with no value after it is ignored. The words are not removed, so
    // each command's own parser sees them too.
    given = false;
    QString path;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--settings") && i + 1 < args.size()) {
            path = args.at(i + 1);
            given = true;
        } else if (args.at(i).startsWith(QLatin1String("--settings="))) {
            // "--settings=" is 11 characters long: "--settings=a.ini" gives "a.ini".
            path = args.at(i).mid(11);
            given = true;
        }
    }
    return given ? path : settingsFilePathOf(QStringLiteral("iovantor"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("iovantor-cli"));

    QTextStream out(stdout);
    QTextStream err(stderr);
    // The program name is dropped, so args holds the command first.
    QStringList args = QCoreApplication::arguments().mid(1);
    // An empty command line counts as a usage error; --help, -h and help count as success.
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")
        || args.first() == QLatin1String("help")) {
        (args.isEmpty() ? err : out) << Usage;
        out.flush();
        return args.isEmpty() ? ExitUsage : ExitPassed;
    }
    // The command word is removed, so the commands get only their options and files.
    const QString command = args.takeFirst();

    bool given = false;
    // The flag records whether standard error is a terminal, not standard output.
    CliContext context{out, err, settingsPathFrom(args, given), ::isatty(STDERR_FILENO) == 1, {}};
    // Only a file named with --settings must exist; the default path is not checked here.
    if (given && !QFileInfo(context.settingsPath).isFile()) {
        context.message(QStringLiteral("--settings %1: no such file").arg(context.settingsPath));
        return ExitUsage;
    }

    // Starts at ExitUsage, so an unknown command ends with the usage status.
    int status = ExitUsage;
    if (command == QLatin1String("ports"))
        status = portsCommand(context, args);
    else if (command == QLatin1String("scan"))
        status = scanCommand(context, args);
    else if (command == QLatin1String("run"))
        status = runCommand(context, args);
    else if (command == QLatin1String("flash"))
        status = flashCommand(context, args);
    else {
        context.message(QStringLiteral("unknown command \"%1\"").arg(command));
        err << Usage;
    }
    // Every command's last word, whichever way it ended: its trace, when it kept one.
    status = finishTrace(context, status);
    out.flush();
    err.flush();
    return status;
}
