// SPDX-License-Identifier: GPL-3.0-or-later
// "flash": the Flash Updater's search and download, driven by the updater's own engine on
// the threaded port, with its 20 ms wait tick; what its panel would show goes to the shell.

#include "cli/clicommands.h"
#include "cli/clicontext.h"
#include "cli/cliprompt.h"
#include "cli/junit.h"
#include "cli/progress.h"

#include "settings/settingsfile.h"
#include "updater/firmwarefile.h"
#include "updater/flashupdater.h"
#include "updater/loadercommands.h"
#include "updater/threadedprogramminglink.h"
#include "updater/updatersettings.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <array>

namespace {

// The updater's discovery rates, in the order of its rate buttons.
constexpr std::array<int, 8> DiscoveryRates{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// The interval of flashTimer; each tick calls FlashPrgTimerTimer once, so the engine's waits are
// counted in steps of this size.
constexpr std::chrono::milliseconds Tick{20};

std::optional<int> discoveryIndexOf(const QString &text)
{
    // The text must be a whole number from 1 to 1000000 and also one of DiscoveryRates: "9600"
    // gives index 3, while "9601" gives nullopt.
    const std::optional<int> rate = parseWhole(text, 1, 1000000);
    if (!rate)
        return std::nullopt;
    for (std::size_t i = 0; i < DiscoveryRates.size(); ++i)
        if (DiscoveryRates.at(i) == *rate)
            return int(i);
    return std::nullopt;
}

} // namespace

int flashCommand(CliContext &context, const QStringList &args)
{
    QString error;
    const QList<OptionSpec> specs{{QStringLiteral("settings"), true},       {QStringLiteral("port"), true},
                                  {QStringLiteral("file"), true},           {QStringLiteral("address"), true},
                                  {QStringLiteral("discovery-baud"), true}, {QStringLiteral("search"), true},
                                  {QStringLiteral("junit"), true},          {QStringLiteral("trace"), true}};
    const std::optional<ParsedArguments> parsed = parseArguments(args, specs, error);
    // Loose words are refused as well as bad options, because the firmware file is taken only from
    // --file.
    if (!parsed || !parsed->plain.isEmpty()) {
        context.message(parsed ? QStringLiteral("flash takes no argument %1 (the file is given with --file)").arg(parsed->plain.first())
                               : error);
        return ExitUsage;
    }
    const bool download = parsed->values.contains(QStringLiteral("file"));
    const bool search = parsed->values.contains(QStringLiteral("search"));
    if (!download && !search) {
        context.message(QStringLiteral("flash needs --file F (a download), --search RANGE (a board search), or both"));
        return ExitUsage;
    }
    std::optional<int> address;
    if (parsed->values.contains(QStringLiteral("address"))) {
        address = parseAddress(parsed->value(QStringLiteral("address")));
        if (!address) {
            context.message(QStringLiteral("--address %1: give a board address as one or two hexadecimal digits")
                                .arg(parsed->value(QStringLiteral("address"))));
            return ExitUsage;
        }
    }
    // Without --search the range stays 0-0 and is never scanned; scanFirst and scanLast then
    // return 0.
    std::pair<int, int> range{0, 0};
    if (search) {
        const auto parsedRange = parseAddressRange(parsed->value(QStringLiteral("search")));
        if (!parsedRange) {
            context.message(QStringLiteral("--search %1: give two hexadecimal addresses, the first not above the last (10-1F)")
                                .arg(parsed->value(QStringLiteral("search"))));
            return ExitUsage;
        }
        range = *parsedRange;
    }
    const SettingsFile settings(context.settingsPath);
    UpdaterSettings saved;
    saved.readRates(settings);
    // Starts from the rate index saved in the settings file; --discovery-baud, when given,
    // replaces it.
    std::optional<int> discoveryIndex = saved.discoveryRate;
    if (parsed->values.contains(QStringLiteral("discovery-baud"))) {
        discoveryIndex = discoveryIndexOf(parsed->value(QStringLiteral("discovery-baud")));
        if (!discoveryIndex) {
            context.message(QStringLiteral("--discovery-baud %1: the discovery rates are 1200, 2400, 4800, 9600, 19200, "
                                           "38400, 57600 and 115200")
                                .arg(parsed->value(QStringLiteral("discovery-baud"))));
            return ExitUsage;
        }
    }
    const QString path = parsed->value(QStringLiteral("file"));
    QStringList lines;
    if (download) {
        // The file is read before the port is opened, so an unreadable file is a usage error that
        // never touches the line. lines is used afterwards only to tally lines when no loader
        // answers.
        const std::optional<QStringList> read = Firmware::readLines(path);
        if (!read) {
            context.message(QStringLiteral("--file %1: the file cannot be read").arg(path));
            return ExitUsage;
        }
        lines = *read;
    }
    int status = ExitPassed;
    const std::optional<CliPort> port = portFromOptions(context, *parsed, status);
    if (!port)
        return status;

    CliProgress progress(context.err, context.errIsTerminal);
    // Each box message first clears the progress line, so the message does not run into it on
    // standard error.
    CliPrompt prompt([&](const QString &text) {
        progress.clear();
        context.message(text);
    });
    // Every link the updater makes opens the port through the same noting opener, so whyNotOpened
    // can report the last failure the open met.
    const TSIODeviceOpener devices = threadedPortDevices(*port);
    FlashUpdater updater(
        [devices, &prompt] {
            return std::make_unique<ThreadedProgrammingLink>(
                devices, [&prompt](const QString &text) { prompt.showMessage(QStringLiteral("I/O VANTOR"), text); });
        },
        prompt);
    updater.portText = port->portText();
    updater.discoveryRateIndex = discoveryIndex;
    updater.scanFirst = [range] { return range.first; };
    updater.scanLast = [range] { return range.second; };
    QString chosenEntry;
    // The updater reads the chosen entry through this lambda. The entry stays empty unless
    // --address fills it further down.
    updater.selectedBoardEntry = [&chosenEntry] { return chosenEntry; };

    bool portFailed = false;
    bool lineLost = false;
    bool loaderMissing = false;
    QStringList found;
    QList<JunitCase> cases;
    int acknowledged = 0;
    int missed = 0;
    const QString fileName = QFileInfo(path).fileName();

    // Each status line goes to standard output; a missing loader is recognised only by this exact
    // text.
    QObject::connect(&updater, &FlashUpdater::progStatusAdded, [&](const QString &line) {
        progress.clear();
        context.out << line << Qt::endl;
        if (line == QLatin1String("ERROR LOADER NOT FOUND!!"))
            loaderMissing = true;
    });
    // A failed open and a lost line are recognised only by these exact status texts. The flags
    // steer the exit status further down.
    QObject::connect(&updater, &FlashUpdater::connectedText, [&](const QString &text) {
        if (text == QLatin1String("Status: Error Opening Port"))
            portFailed = true;
        else if (text == QLatin1String("Status: Port Closed, The Device Went Away"))
            lineLost = true;
    });
    QObject::connect(&updater, &FlashUpdater::boardEntryAdded, [&](const QString &entry) {
        found << entry;
        context.out << entry << Qt::endl;
    });
    QObject::connect(&updater, &FlashUpdater::progressRange,
                     [&](int maximum) { progress.start(maximum, fileName); });
    // A position of 0 does not move the bar; only positions above zero advance it.
    QObject::connect(&updater, &FlashUpdater::progressPosition, [&](int position) {
        if (position > 0)
            progress.setPosition(position);
    });
    // Each tallied line adds to exactly one of the two counts, and adds one JUnit case named by
    // its line number.
    QObject::connect(&updater, &FlashUpdater::lineTallied, [&](int lineNumber, bool ack) {
        (ack ? acknowledged : missed) += 1;
        JunitCase c;
        c.name = QStringLiteral("line %1").arg(lineNumber);
        c.className = fileName;
        c.passed = ack;
        if (!ack)
            c.failure = QStringLiteral("line %1 was not acknowledged").arg(lineNumber);
        cases << c;
    });

    QEventLoop loop;
    QTimer flashTimer;   // FlashPrgTimer: counts the updater's waits down
    // A precise timer keeps the ticks close to 20 ms, so the waits the engine counts in ticks take
    // about their intended time.
    flashTimer.setTimerType(Qt::PreciseTimer);
    flashTimer.setInterval(Tick);
    QObject::connect(&flashTimer, &QTimer::timeout, [&] {
        updater.FlashPrgTimerTimer();
        // A port that cannot be opened ends the command at once: the engine would go on
        // testing for a loader it cannot reach.
        if (!updater.busy() || portFailed)
            loop.quit();
    });
    // The engine can ask for its tick phase to restart; start() on a running QTimer begins a fresh
    // interval.
    QObject::connect(&updater, &FlashUpdater::tickPhaseRestarted, &flashTimer, [&flashTimer] { flashTimer.start(); });
    flashTimer.start();
    QElapsedTimer elapsed;
    elapsed.start();

    // When the engine is already idle, the loop is skipped; otherwise the next tick quits it once
    // busy() turns false.
    auto runToEnd = [&] {
        if (updater.busy())
            loop.exec();
    };

    if (search) {
        updater.PgmrSearchRangeClick();
        runToEnd();
        if (portFailed) {
            context.message(whyNotOpened(*port));
            return ExitPortTrouble;
        }
        // The count is printed before the lost-line check, so the boards that were found are
        // reported even then: "2 boards found on COM3, 10-1F".
        context.out << found.size() << (found.size() == 1 ? " board" : " boards") << " found on " << port->shown()
                    << QString::asprintf(", %02X-%02X", range.first, range.second) << Qt::endl;
        if (lineLost) {
            context.message(QStringLiteral("%1 went away during the search").arg(port->shown()));
            return ExitPortTrouble;
        }
        if (!download)
            return ExitPassed;
    }

    if (address) {
        const QByteArray wanted = LoaderCommands::address(*address);
        if (search) {
            // The entry the search listed for the address, as the operator would click it:
            // its type is checked against the file's.
            for (const QString &entry : std::as_const(found))
                if (entry.left(2).toLatin1() == wanted)
                    chosenEntry = entry;
            if (chosenEntry.isEmpty()) {
                context.message(QStringLiteral("no board or loader answered at %1 in the search").arg(QString::fromLatin1(wanted)));
                return ExitFailed;
            }
            updater.ListBox1Click(chosenEntry);
        } else {
            // No search: the address alone, as an entry the loader request can be made from.
            chosenEntry = QString::fromLatin1(wanted) + QLatin1Char(':');
        }
    }

    // With the file chosen, this click starts the engine's work, and busy() then tells whether the
    // engine accepted it.
    updater.Button16Click(FlashUpdater::FileChoice{path, fileName});
    if (!updater.busy()) {
        // The engine refused before sending anything: a box said why.
        context.message(QStringLiteral("nothing was sent"));
        return ExitUsage;
    }
    runToEnd();
    progress.finish();
    // elapsed was started before any search, so the time written to the JUnit file covers the
    // search as well as the download.
    const double seconds = double(elapsed.elapsed()) / 1000.0;

    if (portFailed) {
        context.message(whyNotOpened(*port));
        return ExitPortTrouble;
    }
    if (loaderMissing) {
        // Nothing went out: every line of the file counts as not acknowledged.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (Firmware::isComment(lines.at(i)))
                continue;
            ++missed;
            cases << JunitCase{QStringLiteral("line %1").arg(i + 1), fileName, false,
                               QStringLiteral("no loader answered"), QString(), 0};
        }
    }
    if (parsed->values.contains(QStringLiteral("junit"))) {
        QString junitError;
        if (!writeJunit(parsed->value(QStringLiteral("junit")), QStringLiteral("flash %1").arg(fileName), cases, seconds,
                        junitError)) {
            // The counts are still printed, so the outcome of the download is not lost when the
            // report cannot be written.
            context.message(QStringLiteral("--junit %1: %2").arg(parsed->value(QStringLiteral("junit")), junitError));
            context.out << acknowledged << " passed, " << missed << " failed" << Qt::endl;
            return ExitUsage;
        }
    }
    if (lineLost)
        context.message(QStringLiteral("%1 went away during the download").arg(port->shown()));
    else if (loaderMissing)
        context.message(QStringLiteral("no loader answered on %1").arg(port->shown()));
    context.out << acknowledged << " passed, " << missed << " failed" << Qt::endl;
    // A lost line takes precedence and gives ExitPortTrouble; otherwise any missed line or a
    // missing loader gives ExitFailed.
    if (lineLost)
        return ExitPortTrouble;
    return missed == 0 && !loaderMissing ? ExitPassed : ExitFailed;
}
