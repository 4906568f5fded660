// SPDX-License-Identifier: GPL-3.0-or-later
// "run": a sequence file played by the Sequencer's own runner and step job against the port
// given, step after step with the runner's timing, until the passes asked for are done or a
// check fails; each step and the verdict go to the shell.

#include "cli/clicommands.h"
#include "cli/cliconsole.h"
#include "cli/clicontext.h"
#include "cli/junit.h"

#include "sequencer/sequencefile.h"
#include "sequencer/sequencerunner.h"
#include "sequencer/sequencersettings.h"
#include "settings/settingsfile.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cmath>

namespace {

// Step bound used when --max-steps is not given, so a sequence that branches in a loop still ends.
constexpr int DefaultMaxSteps = 10000;

// The slider position whose time scale is nearest to the factor asked for.
int sliderPositionForScale(double scale)
{
    // Tries all 101 positions. The comparison is strict, so among equally near positions the one
    // held first (50 at the start) is kept.
    int best = 50;
    for (int p = 0; p <= 100; ++p)
        if (std::abs(double(timeScaleForSlider(p)) - scale) < std::abs(double(timeScaleForSlider(best)) - scale))
            best = p;
    return best;
}

std::optional<double> parsePositive(const QString &text, double low, double high)
{
    // Refuses text that is not a number, infinity or NaN, and values outside [low, high]
    // inclusive. For example, a timeout of "0" fails because low is 0.001.
    bool isNumber = false;
    const double value = text.toDouble(&isNumber);
    if (!isNumber || !std::isfinite(value) || value < low || value > high)
        return std::nullopt;
    return value;
}

// One notation character from an option: empty switches the notation off.
bool notationOption(const CliContext &context, const ParsedArguments &args, const QString &name, QString &target)
{
    // An absent option keeps the character read from the settings file. "--escape=" gives an empty
    // value and switches the escape off, while "--escape ab" is refused.
    if (!args.values.contains(name))
        return true;
    const QString value = args.value(name);
    if (value.size() > 1) {
        context.message(QStringLiteral("--%1 %2: give one character (or nothing, to switch it off)").arg(name, value));
        return false;
    }
    target = value;
    return true;
}

std::optional<QByteArray> readSequenceText(const QString &name, QString &error)
{
    // "-" reads standard input, anything else is a file name. On failure, error carries QFile's
    // own text.
    QFile file;
    const bool opened = name == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                   : (file.setFileName(name), file.open(QIODevice::ReadOnly));
    if (!opened) {
        error = file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

// The first line that is not whole steps of four quoted fields (1-based), or 0. The window
// reads such a line leniently, filling in what is missing; a bench is told, so that a typing
// slip in a test sequence never passes as a different test.
int firstBrokenLine(const QByteArray &content)
{
    // A line passes when its quote count is a non-zero multiple of eight, so it holds whole steps
    // of four quoted fields each. For example, "1" "100" "L01[4]" has six quotes and is reported.
    // Blank lines are skipped, and trimmed() drops a trailing CR.
    const QList<QByteArray> lines = content.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype quotes = line.count('"');
        if (quotes == 0 || quotes % 8 != 0)
            return int(i) + 1;
    }
    return 0;
}

} // namespace

// Parses and checks every option, builds the step notation from the settings file with options
// overriding it, reads and checks the sequence, and resolves the port. It then runs an event loop
// until stop() quits it, and turns the tallies into the exit status.
int runCommand(CliContext &context, const QStringList &args)
{
    QString error;
    QList<OptionSpec> specs = portOptions();
    for (const char *name : {"scale", "passes", "max-steps", "timeout", "junit", "comment", "escape", "print-on",
                             "print-off", "special-start", "special-end"})
        specs << OptionSpec{QString::fromLatin1(name), true};
    specs << OptionSpec{QStringLiteral("allow-short"), false} << OptionSpec{QStringLiteral("special-functions"), false};
    const std::optional<ParsedArguments> parsed = parseArguments(args, specs, error);
    if (!parsed) {
        context.message(error);
        return ExitUsage;
    }
    // Exactly one plain argument, the sequence file or "-", is accepted.
    if (parsed->plain.size() != 1) {
        context.message(parsed->plain.isEmpty() ? QStringLiteral("run needs a sequence file (or - for standard input)")
                                                : QStringLiteral("run takes one sequence file, not %1").arg(parsed->plain.join(QLatin1Char(' '))));
        return ExitUsage;
    }
    int passes = 1;
    int maxSteps = DefaultMaxSteps;
    std::optional<double> timeout;
    int slider = 50;
    if (parsed->values.contains(QStringLiteral("passes"))) {
        const auto n = parseWhole(parsed->value(QStringLiteral("passes")), 1, 100000000);
        if (!n) {
            context.message(QStringLiteral("--passes %1: give a whole number from 1").arg(parsed->value(QStringLiteral("passes"))));
            return ExitUsage;
        }
        passes = *n;
    }
    if (parsed->values.contains(QStringLiteral("max-steps"))) {
        const auto n = parseWhole(parsed->value(QStringLiteral("max-steps")), 1, 1000000000);
        if (!n) {
            context.message(QStringLiteral("--max-steps %1: give a whole number from 1").arg(parsed->value(QStringLiteral("max-steps"))));
            return ExitUsage;
        }
        maxSteps = *n;
    }
    if (parsed->values.contains(QStringLiteral("timeout"))) {
        timeout = parsePositive(parsed->value(QStringLiteral("timeout")), 0.001, 1e7);
        if (!timeout) {
            context.message(QStringLiteral("--timeout %1: give seconds above 0").arg(parsed->value(QStringLiteral("timeout"))));
            return ExitUsage;
        }
    }
    if (parsed->values.contains(QStringLiteral("scale"))) {
        const auto scale = parsePositive(parsed->value(QStringLiteral("scale")), 0.01, 10.0);
        if (!scale) {
            context.message(QStringLiteral("--scale %1: give the time scale from 0.01 to 10 (1 runs the delays as written)")
                                .arg(parsed->value(QStringLiteral("scale"))));
            return ExitUsage;
        }
        // The runner takes only a slider position, so the scale asked for is mapped to the nearest
        // one.
        slider = sliderPositionForScale(*scale);
    }

    const SettingsFile settings(context.settingsPath);
    SequencerSettings saved;
    saved.readSpecials(settings);
    saved.readCharacters(settings);
    StepLanguage language;
    language.commentChar = saved.commentChar;
    language.escapeChar = saved.escapeChar;
    language.printOn = saved.printOn;
    language.printOff = saved.printOff;
    // Special functions are on when either the settings file or the --special-functions flag
    // enables them.
    language.specialEnabled = saved.specialEnabled || parsed->has(QStringLiteral("special-functions"));
    language.specialStart = saved.specialStart;
    language.specialEnd = saved.specialEnd;
    // The chain stops at the first bad notation option, so only that one is reported.
    if (!notationOption(context, *parsed, QStringLiteral("comment"), language.commentChar)
        || !notationOption(context, *parsed, QStringLiteral("escape"), language.escapeChar)
        || !notationOption(context, *parsed, QStringLiteral("print-on"), language.printOn)
        || !notationOption(context, *parsed, QStringLiteral("print-off"), language.printOff)
        || !notationOption(context, *parsed, QStringLiteral("special-start"), language.specialStart)
        || !notationOption(context, *parsed, QStringLiteral("special-end"), language.specialEnd))
        return ExitUsage;
    const bool allowShort = parsed->has(QStringLiteral("allow-short"));

    const QString sequenceName = parsed->plain.first();
    const std::optional<QByteArray> content = readSequenceText(sequenceName, error);
    if (!content) {
        context.message(QStringLiteral("%1: the sequence file cannot be read (%2)").arg(sequenceName, error));
        return ExitUsage;
    }
    const QString shownName = sequenceName == QLatin1String("-") ? QStringLiteral("standard input") : sequenceName;
    // Checked before parsing, because the parser fills in missing fields and a malformed line
    // would otherwise run as a different step.
    if (const int broken = firstBrokenLine(*content)) {
        context.message(QStringLiteral("%1, line %2: a step is four quoted fields (\"1\" \"100\" \"L01[4]\" \"2\")")
                            .arg(shownName)
                            .arg(broken));
        return ExitUsage;
    }
    const Sequence sequence = SequenceFile::parse(*content);
    if (sequence.isEmpty()) {
        context.message(QStringLiteral("%1: no steps (a step is a line of four quoted fields: \"1\" \"100\" \"L01[4]\" \"2\")")
                            .arg(shownName));
        return ExitUsage;
    }
    // Class name for every JUnit case: the file's base name, or "stdin".
    const QString className = sequenceName == QLatin1String("-") ? QStringLiteral("stdin") : QFileInfo(sequenceName).fileName();

    int status = ExitPassed;
    // On failure, portFromOptions has already set status, which is returned as it stands.
    const std::optional<CliPort> port = portFromOptions(context, *parsed, status);
    if (!port)
        return status;

    CliConsole console(mainPortDriver(*port), context.settingsPath,
                       lineRequestFromSettings(settings, *port, parsed->value(QStringLiteral("baud"))),
                       [&context](const QString &line) { context.message(line); });
    SequenceRunner runner(console);
    runner.setLanguage(language);
    runner.setSliderPosition(slider);
    runner.replaceSequence(sequence);

    QList<JunitCase> cases;
    int passed = 0;
    int failed = 0;
    int stepsRun = 0;
    int passesDone = 0;
    bool closing = false;
    bool portTrouble = false;
    QString portMessage;
    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    QElapsedTimer sinceCheck;
    sinceCheck.start();

    // Each case's time runs from the previous record, so the case times add up to the run.
    auto record = [&](const QString &name, bool ok, const QString &failure, const QString &output) {
        (ok ? passed : failed) += 1;
        cases << JunitCase{name, className, ok, failure, output, double(sinceCheck.elapsed()) / 1000.0};
        sinceCheck.restart();
    };
    // Runs at most once, guarded by closing. A running runner is paused; otherwise
    // console.applyLineSettings(false) is called. Quitting the loop returns control after
    // loop.exec().
    auto stop = [&] {
        if (closing)
            return;
        closing = true;
        if (runner.isRunning())
            runner.pause();
        else
            console.applyLineSettings(false);
        loop.quit();
    };

    bool everOpen = false;
    QObject::connect(&console.mainPort(), &MainPort::connectionChanged, [&](const QString &text, const QString &) {
        if (text.startsWith(QLatin1String("Port Open")))
            everOpen = true;
        if (closing || text != QLatin1String("Port Closed"))
            return;
        // Closed without being asked: the device went away (the loss may be noticed first by
        // the next step's reopen), or the port never opened. The runner would retry forever.
        portTrouble = true;
        // If the port was lost or had once opened, it went away mid-run; otherwise it never
        // opened, and whyNotOpened gives the reason.
        portMessage = console.mainPort().lastLoss() || everOpen
            ? QStringLiteral("%1 went away during the run").arg(port->shown())
            : whyNotOpened(*port);
        stop();
    });
    // step and next are 0-based and printed 1-based; a negative next means the sequence ended. For
    // example, step 0 with next 3 prints "step 1: ... -> 4".
    QObject::connect(&runner, &SequenceRunner::stepFinished, [&](int step, const StepOutcome &outcome, int next) {
        ++stepsRun;
        QStringList receives;
        for (const StepCheck &check : outcome.checks)
            if (check.kind == StepCheck::Kind::Receive)
                receives << (check.passed ? QStringLiteral("RXOK") : QStringLiteral("RXCNT"));
        const QString where = next < 0 ? QStringLiteral("end") : QString::number(next + 1);
        const QString line = QStringLiteral("step %1: sent \"%2\" got \"%3\"%4 -> %5%6")
                                 .arg(step + 1)
                                 .arg(escapedForTerminal(outcome.sent), escapedForTerminal(outcome.response),
                                      receives.isEmpty() ? QString() : QLatin1Char(' ') + receives.join(QLatin1Char(' ')),
                                      where, outcome.jumpTo && next >= 0 ? QStringLiteral(" (branch)") : QString());
        context.out << line << Qt::endl;

        // Each Pass or Fail check becomes a case. Receive-count checks become cases only without
        // --allow-short, and then fail when fewer characters came than were asked.
        for (const StepCheck &check : outcome.checks) {
            switch (check.kind) {
            case StepCheck::Kind::Pass: record(check.name, true, QString(), line); break;
            case StepCheck::Kind::Fail: record(check.name, false, check.name, line); break;
            case StepCheck::Kind::Receive:
                if (!allowShort)
                    record(QStringLiteral("step %1 %2").arg(step + 1).arg(check.name), check.passed,
                           QStringLiteral("got %1 of %2 characters").arg(check.got).arg(check.asked), line);
                break;
            }
        }
        // A refused rate counts as a failed case and is also told on standard error.
        if (outcome.rateRefused) {
            record(QStringLiteral("step %1 rate").arg(step + 1), false, console.activityText(), line);
            context.message(console.activityText());
        }
        if (next < 0) {
            stop();
            return;
        }
        // Any step leading back to step 0 counts as one finished pass. With --passes 2, the second
        // return to step 0 stops the run.
        if (next == 0 && ++passesDone >= passes) {
            stop();
            return;
        }
        // Checked after the pass count, so a run whose last pass ends on exactly the step limit
        // ends without this failure.
        if (stepsRun >= maxSteps) {
            const QString why = QStringLiteral("stopped after %1 steps, %2 of %3 passes done").arg(stepsRun).arg(passesDone).arg(passes);
            context.message(why + QStringLiteral(" (--max-steps)"));
            record(QStringLiteral("max-steps"), false, why, QString());
            stop();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        const QString why = QStringLiteral("timed out after %1 s, %2 of %3 passes done").arg(*timeout).arg(passesDone).arg(passes);
        context.message(why + QStringLiteral(" (--timeout)"));
        record(QStringLiteral("timeout"), false, why, QString());
        stop();
    });
    if (timeout)
        deadline.start(std::chrono::milliseconds(qint64(*timeout * 1000.0)));

    // run() starts the steps and exec() blocks until stop() quits the loop. The timer and signal
    // handlers do all the work in between.
    runner.run();
    loop.exec();
    // The step that was on the line is stopped at its next read; the port closes behind it.
    console.mainPort().line().waitIdle(int(LineThread::ShutdownBound.count()));

    // Told after the loop, once the line is idle, so it follows the last step line.
    if (portTrouble)
        context.message(portMessage);
    // If the JUnit file cannot be written, the tallies are still printed, but the status is
    // ExitUsage, whatever the checks gave.
    if (parsed->values.contains(QStringLiteral("junit"))) {
        QString junitError;
        if (!writeJunit(parsed->value(QStringLiteral("junit")), QStringLiteral("run %1").arg(className), cases,
                        double(elapsed.elapsed()) / 1000.0, junitError)) {
            context.message(QStringLiteral("--junit %1: %2").arg(parsed->value(QStringLiteral("junit")), junitError));
            context.out << passed << " passed, " << failed << " failed" << Qt::endl;
            return ExitUsage;
        }
    }
    context.out << passed << " passed, " << failed << " failed" << Qt::endl;
    // Port trouble takes precedence over failed checks in the exit status.
    if (portTrouble)
        return ExitPortTrouble;
    return failed == 0 ? ExitPassed : ExitFailed;
}
