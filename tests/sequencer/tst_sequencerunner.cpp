// SPDX-License-Identifier: GPL-3.0-or-later
// The runner's state: the timer and its interval rule, Run, Pause, Rewind, Step and
// Clear, the one-time load, the step window, and what happens when the operator acts
// while a step is on the line. On the in-memory driver.

#include "fakeconsole.h"
#include "testfiles.h"

#include "settings/settingskeys.h"
#include "sequencer/sequencefile.h"
#include "sequencer/sequencerunner.h"
#include "serial/fakeserialdriver.h"
#include "serial/linesettings.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Builds one runner over a console whose in-memory driver has a single port 1, with the settings
// file inside the fixture's temporary folder.
struct Fixture
{
    QTemporaryDir dir;
    // Shared with the driver, so the test can feed bytes and read what was written after the
    // driver has been handed to the console.
    std::shared_ptr<FakeLine> line;
    std::unique_ptr<FakeConsole> console;
    std::unique_ptr<SequenceRunner> runner;

    Fixture()
    {
        auto driver = std::make_unique<FakeSerialDriver>();
        line = driver->addPort(1);
        // The console takes the driver over, while line still reaches the same port.
        console = std::make_unique<FakeConsole>(std::move(driver), dir.filePath(QStringLiteral("test.INI")));
        // The runner is built on a reference to the console.
        runner = std::make_unique<SequenceRunner>(*console);
    }

    ~Fixture()
    {
        // The runner is destroyed first because it refers to the console.
        runner.reset();
        console.reset();
    }

    // Without next, step i links to i+2: each step to the one below, and the last one past the
    // end.
    void steps(const QList<std::pair<QString, QString>> &delayAndCommand, const QStringList &next = {})
    {
        Sequence s;
        for (int i = 0; i < delayAndCommand.size(); ++i)
            s.append(delayAndCommand[i].first, delayAndCommand[i].second,
                     next.isEmpty() ? QString::number(i + 2) : next.at(i));
        runner->replaceSequence(s);
    }

    // Spins the event loop for up to 10 s until no step is on the line; false means that never
    // happened.
    bool idle() { return QTest::qWaitFor([&] { return !runner->busy(); }, 10000); }
    // step() can return while its step is still running, so this waits for the step to finish.
    bool step()
    {
        runner->step();
        return idle();
    }
    QTimer &timer() { return *runner->timer(); }
};

} // namespace

// Each test builds its own Fixture, so no runner, port or settings carry over from one test to the
// next.
class TestSequenceRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theTimerIsPreciseAndNamed()
    {
        Fixture f;
        // The timer is named SeqTimer and is precise, and it does not start until something runs.
        QCOMPARE(f.timer().objectName(), QStringLiteral("SeqTimer"));
        QCOMPARE(f.timer().timerType(), Qt::PreciseTimer);
        QVERIFY(!f.timer().isActive());
        QCOMPARE(f.runner->scaleLabel(), QStringLiteral("1.00"));

        // A timer the workspace made is taken over as it is.
        QTimer own;
        own.setObjectName(QStringLiteral("SeqTimer"));
        // A runner given a timer keeps that very object and makes it precise; a QTimer is created
        // coarse by default.
        SequenceRunner second(*f.console, &own);
        QCOMPARE(second.timer(), &own);
        QCOMPARE(own.timerType(), Qt::PreciseTimer);
    }

    void eachTickSetsTheIntervalFromTheCurrentStep_data()
    {
        QTest::addColumn<QString>("delay");
        QTest::addColumn<int>("slider");
        QTest::addColumn<int>("interval");
        // The row name gives a scale of 0.50 at slider 25: 250 * 0.50 = 125, and the interval
        // comes out one higher, at 126.
        QTest::newRow("250 at 0.50") << "250" << 25 << 126;
        QTest::newRow("100 at slider 75") << "100" << 75 << 551;
        QTest::newRow("1000 at slider 0") << "1000" << 0 << 10;
        // A zero delay still yields a 1 ms interval, so the timer is never set to 0.
        QTest::newRow("0") << "0" << 100 << 1;
    }

    void eachTickSetsTheIntervalFromTheCurrentStep()
    {
        QFETCH(QString, delay);
        QFETCH(int, slider);
        Fixture f;
        f.steps({{delay, QStringLiteral("A")}, {delay, QStringLiteral("B")}});
        f.runner->setSliderPosition(slider);
        // Both steps share one delay, so whichever step is current after B gives the same expected
        // interval.
        f.runner->chooseStep(1);
        f.runner->run();
        // The first tick of a run comes after 1 ms, whatever the step's delay.
        QCOMPARE(f.timer().interval(), 1);
        QVERIFY(f.runner->isRunning());
        // The interval is read only after B has gone out, so a tick has already set it from a
        // step's delay.
        QVERIFY(QTest::qWaitFor([&] { return f.line->written().contains('B'); }, 5000));
        QTEST(f.timer().interval(), "interval");
        f.runner->pause();
        QVERIFY(f.idle());
    }

    void runPauseStepAndClear()
    {
        Fixture f;
        QSignalSpy running(f.runner.get(), &SequenceRunner::runningChanged);

        // Nothing to run in an empty sequence.
        f.runner->run();
        QVERIFY(!f.timer().isActive());
        QCOMPARE(running.count(), 0);

        // A links to step 2 and B[1] links back to step 1, so a run cycles A, B, A, B.
        f.steps({{QStringLiteral("20"), QStringLiteral("A")}, {QStringLiteral("20"), QStringLiteral("B[1]")}},
                {QStringLiteral("2"), QStringLiteral("1")});
        // Stepping with nothing selected sends step 1. Current and selection then both move to its
        // link, index 1, and the run counts as started.
        QVERIFY(f.step());
        QCOMPARE(f.line->written(), QByteArray("A"));
        QCOMPARE(f.runner->currentStep(), 1);
        QCOMPARE(f.runner->selectedStep(), 1);
        QVERIFY(f.runner->runStarted());

        // Step 2 reads the fed byte, and its response comes back with a trailing blank. Step 1's
        // response is empty, and link 1 brings current back to 0.
        f.line->feed("x");
        QVERIFY(f.step());
        QCOMPARE(f.runner->sequence().ResponseLB, QStringList({"", "x "}));
        QCOMPARE(f.runner->currentStep(), 0);

        // A hundred bytes, so each B[1] of the loop finds something to read.
        f.line->feed(QByteArray(100, 'y'));
        f.runner->run();
        QCOMPARE(running.count(), 1);
        // Eight bytes written means about four rounds of A and B.
        QVERIFY(QTest::qWaitFor([&] { return f.line->written().size() >= 8; }, 5000));
        // Pause stops the timer and emits runningChanged(false). Once the step and the line are
        // idle, the port is closed.
        f.runner->pause();
        QVERIFY(!f.timer().isActive());
        QVERIFY(!f.runner->isRunning());
        QCOMPARE(running.last().at(0).toBool(), false);
        QVERIFY(f.idle());
        QVERIFY(f.console->mainPort().line().waitIdle(2000));
        QCOMPARE(f.console->connected, QStringLiteral("Port Closed"));
        QVERIFY(!f.line->isOpen());

        // Clearing sets every response to a single blank.
        f.runner->clearResponses();
        QCOMPARE(f.runner->sequence().ResponseLB, QStringList({" ", " "}));
    }

    // A run that reaches FAIL= ends at that step: nothing after it is sent, SB5 and the
    // step's response show the message, and the runner says the run stopped there. A PASS=
    // on the way is shown and the run goes on.
    void aFailedCheckEndsTheRun()
    {
        Fixture f;
        // The special language is switched on so the braces in the commands are read as PASS= and
        // FAIL=.
        StepLanguage language;
        language.specialEnabled = true;
        f.runner->setLanguage(language);
        f.steps({{QStringLiteral("0"), QStringLiteral("A{PASS=FIRST}")},
                 {QStringLiteral("0"), QStringLiteral("B{FAIL=NO ACK FROM RELAY 3}C")},
                 {QStringLiteral("0"), QStringLiteral("D")}});
        QSignalSpy finished(f.runner.get(), &SequenceRunner::stepFinished);
        f.runner->run();
        QVERIFY(QTest::qWaitFor([&] { return !f.runner->isRunning() && !f.runner->busy(); }, 5000));
        // Only A and B go out: the C after FAIL= in step 2 and all of step 3 are never sent.
        QCOMPARE(f.line->written(), QByteArray("AB"));
        QCOMPARE(f.runner->sequence().ResponseLB.mid(0, 2),
                 QStringList({"PASS: FIRST ", "FAIL: NO ACK FROM RELAY 3 "}));
        QCOMPARE(f.console->activity, QStringLiteral("FAIL: NO ACK FROM RELAY 3"));
        // Current stays on the failed step, index 1.
        QCOMPARE(f.runner->currentStep(), 1);
        QCOMPARE(finished.count(), 2);
        // The third argument of stepFinished is 1 after the passing step and -1 after the failing
        // one.
        QCOMPARE(finished.at(0).at(2).toInt(), 1);
        QCOMPARE(finished.at(1).at(2).toInt(), -1);
        QVERIFY(!f.timer().isActive());
    }

    void rewindDuringARunGoesOnFromStepOne()
    {
        Fixture f;
        // Step 2's delay of 100000 ms holds the run on the timer after A and B, with current back
        // at 0, so the rewind comes at a known point.
        f.steps({{QStringLiteral("10"), QStringLiteral("A#")}, {QStringLiteral("100000"), QStringLiteral("B[1]")}},
                {QStringLiteral("2"), QStringLiteral("1")});
        // One byte is fed for B[1] to read.
        f.line->feed("z");
        f.runner->run();
        QVERIFY(QTest::qWaitFor([&] { return f.runner->currentStep() == 0 && f.line->written() == "AB"; }, 5000));
        // Print is off while the run is under way.
        QVERIFY(!f.runner->printEnabled());
        // A response edited by hand is cleared by the rewind like the others.
        f.runner->editField(1, StepField::Response, QStringLiteral("kept?"));

        f.runner->rewind();
        QCOMPARE(f.runner->currentStep(), 0);
        QCOMPARE(f.runner->selectedStep(), 0);
        QCOMPARE(f.runner->window().top, 0);
        QVERIFY(f.runner->printEnabled());
        QCOMPARE(f.runner->sequence().ResponseLB, QStringList({" ", " "}));
        // The timer keeps going with step 1's delay of 10 ms, so the run goes on.
        QCOMPARE(f.timer().interval(), 10);
        QVERIFY(f.timer().isActive());
        // The port is closed and opened again by the next step, which is step 1.
        QVERIFY(QTest::qWaitFor([&] { return f.line->written() == "ABA"; }, 5000));
        // events() records a close, so the rewind closed the port before step 1 opened it again.
        QVERIFY(f.line->events().contains(QStringLiteral("close")));
        f.runner->pause();
        QVERIFY(f.idle());
    }

    void rewindWhenStoppedStaysStopped()
    {
        Fixture f;
        f.steps({{QStringLiteral("10"), QStringLiteral("A")}, {QStringLiteral("10"), QStringLiteral("B")}});
        QVERIFY(f.step());
        f.runner->rewind();
        // When stopped, rewind only resets current to 0 and starts nothing.
        QVERIFY(!f.timer().isActive());
        QCOMPARE(f.runner->currentStep(), 0);
    }

    // Ticks that fall due while a step waits on the line are not queued up: one comes as
    // soon as the step is over.
    void ticksDuringAStepDoNotAccumulate()
    {
        Fixture f;
        // Delays of 100000 ms keep the timer from firing on its own, so only the direct calls
        // below tick.
        f.steps({{QStringLiteral("100000"), QStringLiteral("A[1]")},
                 {QStringLiteral("100000"), QStringLiteral("B")},
                 {QStringLiteral("100000"), QStringLiteral("C")}});
        f.runner->run();
        QVERIFY(QTest::qWaitFor([&] { return f.line->written() == "A"; }, 5000));
        // A[1] waits to read one byte, so the step is still busy.
        QVERIFY(f.runner->busy());
        // Five ticks fall due while the step waits.
        for (int i = 0; i < 5; ++i)
            f.runner->SeqTimerTimer();
        f.line->feed("r");
        QVERIFY(QTest::qWaitFor([&] { return f.line->written() == "AB"; }, 5000));
        QVERIFY(f.idle());
        // After a further 100 ms only one more step has been sent: the five ticks became one.
        QTest::qWait(100);
        QCOMPARE(f.line->written(), QByteArray("AB"));
        QCOMPARE(f.runner->currentStep(), 2);
        // Current is now step 3, index 2, and its 100000 ms delay gives an interval of 100001.
        QCOMPARE(f.timer().interval(), 100001);
        f.runner->pause();
    }

    // What the operator does while a step is on the line comes after the step.
    void theOperatorWinsOverARunningStep()
    {
        Fixture f;
        f.steps({{QStringLiteral("10"), QStringLiteral("A[1]")},
                 {QStringLiteral("10"), QStringLiteral("B")},
                 {QStringLiteral("10"), QStringLiteral("C")},
                 {QStringLiteral("10"), QStringLiteral("D")}});
        f.runner->step();
        // Waits until A has been written, so the step is on the line before the operator acts.
        QVERIFY(f.line->waitForWritten(1, 2s));
        // Step 4 is chosen and the responses are cleared while A[1] still waits.
        f.runner->chooseStep(3);
        f.runner->clearResponses();
        f.line->feed("r");
        QVERIFY(f.idle());
        // When the step ends, its link to step 2 is not applied over the choice: current and
        // selection stay 3. The byte read for step 1 does not overwrite the cleared blank.
        QCOMPARE(f.runner->currentStep(), 3);
        QCOMPARE(f.runner->selectedStep(), 3);
        QCOMPARE(f.runner->sequence().ResponseLB.at(0), QStringLiteral(" "));
    }

    // Pause stops a step that waits on a silent board at its next read.
    void pauseStopsAWaitingStep()
    {
        Fixture f;
        // A[4]B waits for four bytes that never come, so B could go out only if the wait ended.
        f.steps({{QStringLiteral("10"), QStringLiteral("A[4]B")}, {QStringLiteral("10"), QStringLiteral("C")}});
        f.runner->run();
        QVERIFY(QTest::qWaitFor([&] { return !f.line->written().isEmpty(); }, 2000));
        // Waits until the step is actually blocked on the line before pausing.
        QVERIFY(f.line->waitForReader(2s));
        f.runner->pause();
        QVERIFY(QTest::qWaitFor([&] { return !f.runner->busy(); }, 1000));
        QVERIFY(f.console->mainPort().line().waitIdle(2000));
        // B was never sent.
        QCOMPARE(f.line->written(), QByteArray("A"));
        // The stopped step did not finish, so it is the one that runs next.
        QCOMPARE(f.runner->currentStep(), 0);
    }

    void theWindowFollowsTheRun_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("top");
        // With a 3-row window over five steps, link 6 from step 5 names no step. The run goes to
        // step 1 and the window back to the top.
        QTest::newRow("past the end: step 1 and the window at the top") << 4 << "6" << 0 << 0;
        // Step 5 (index 4) lies below the window's rows 0..2, so the window moves down to top 3.
        QTest::newRow("below the window: a page forward") << 0 << "5" << 4 << 3;
        QTest::newRow("inside the window") << 0 << "3" << 2 << 0;
        // A link of 0 is treated as step 1.
        QTest::newRow("next 0 is step 1") << 1 << "0" << 0 << 0;
    }

    void theWindowFollowsTheRun()
    {
        QFETCH(int, from);
        QFETCH(QString, next);
        Fixture f;
        f.steps({{"10", "A"}, {"10", "B"}, {"10", "C"}, {"10", "D"}, {"10", "E"}});
        f.runner->setWindowRows(3);
        // The sequence is copied, one link is changed, and the whole copy is handed back.
        Sequence s = f.runner->sequence();
        s.EvNextSeq[from] = next;
        f.runner->replaceSequence(s);
        f.runner->chooseStep(from);
        // The spy starts after chooseStep, so only selection changes caused by the step are seen.
        QSignalSpy selection(f.runner.get(), &SequenceRunner::selectionChanged);
        QVERIFY(f.step());
        QTEST(f.runner->currentStep(), "current");
        QTEST(f.runner->window().top, "top");
        QCOMPARE(f.runner->selectedStep(), f.runner->currentStep());
        QVERIFY(!selection.isEmpty());
        QCOMPARE(selection.last().at(0).toInt(), f.runner->currentStep());
    }

    void theFirstStepOfARunWithNothingSelectedIsStepOne()
    {
        Fixture f;
        f.steps({{"10", "A"}, {"10", "B"}, {"10", "C"}});
        // CurrentStep left at 2 by a load, nothing selected.
        f.runner->chooseStep(2);
        // replaceSequence keeps current at 2 but clears the selection, as a load does.
        f.runner->replaceSequence(f.runner->sequence());
        QCOMPARE(f.runner->currentStep(), 2);
        QCOMPARE(f.runner->selectedStep(), -1);
        QVERIFY(f.step());
        // With nothing selected, the step sent is step 1, not the current one.
        QCOMPARE(f.line->written(), QByteArray("A"));
    }

    void theOneTimeLoadAndAutoStart_data()
    {
        QTest::addColumn<bool>("loadLast");
        QTest::addColumn<bool>("autoStart");
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("running");
        QTest::newRow("load and start") << true << true << 2 << true;
        QTest::newRow("load only") << true << false << 2 << false;
        QTest::newRow("start without a load: nothing to run") << false << true << 0 << false;
    }

    void theOneTimeLoadAndAutoStart()
    {
        QFETCH(bool, loadLast);
        QFETCH(bool, autoStart);
        Fixture f;
        const QString path = f.dir.filePath(QStringLiteral("last.txt"));
        Sequence s;
        s.append(QStringLiteral("10"), QStringLiteral("A"), QStringLiteral("2"));
        s.append(QStringLiteral("10"), QStringLiteral("B"), QStringLiteral("1"));
        QVERIFY(SequenceFile::save(path, s).ok);
        // The saved path is stored as the last file in the console's settings, which the startup
        // load reads.
        QVERIFY(f.console->saveSettings([&](SettingsFile &file) { write(file, key::LastFile, path); }));

        // Arming only records what to do; nothing loads until the workspace is entered.
        f.runner->armStartupLoad(loadLast, autoStart);
        QVERIFY(!f.runner->startupLoadDone());
        f.runner->enterWorkspace();
        // Right after entering, the timer runs at 1 ms, and the load is then waited for.
        QVERIFY(f.timer().isActive());
        QCOMPARE(f.timer().interval(), 1);
        QVERIFY(QTest::qWaitFor([&] { return f.runner->startupLoadDone(); }, 2000));
        QTEST(f.runner->sequence().size(), "steps");
        QTEST(f.runner->isRunning(), "running");
        // A load reports the loaded path as the activity.
        if (loadLast)
            QCOMPARE(f.console->activity, path);
        // B links back to step 1, so a started run sends A, B and then A again.
        if (f.runner->isRunning())
            QVERIFY(QTest::qWaitFor([&] { return f.line->written().startsWith("ABA"); }, 5000));

        // Leaving and coming back neither loads nor starts anything again.
        f.runner->leaveWorkspace();
        // The port is closed by hand, so the next entry starts from a closed line.
        f.console->mainPort().stopAndClose();
        QVERIFY(f.idle());
        // On the second entry the load and the auto-start were used up by the first, so the timer
        // stays off.
        f.runner->enterWorkspace();
        QVERIFY(!f.timer().isActive());
        QVERIFY(!f.runner->isRunning());
    }

    void editingThroughTheRunner()
    {
        Fixture f;
        QSignalSpy modified(f.runner.get(), &SequenceRunner::modifiedChanged);
        // The new-entry time is what appendNewStep gives the new step.
        f.runner->setNewEntryTime(QStringLiteral("250"));
        f.runner->appendNewStep();
        QCOMPARE(f.runner->sequence().EvTime, QStringList{"250"});
        QVERIFY(f.runner->sequenceModified());
        // One edit, one modifiedChanged.
        QCOMPARE(modified.count(), 1);

        f.runner->insertAfter(0);
        f.runner->insertBefore(0);
        // Both inserts renumber the links as Sequence does, giving 2, 3, 4 over three steps, and
        // an edit does not start a run.
        QCOMPARE(f.runner->sequence().EvNextSeq, QStringList({"2", "3", "4"}));
        QCOMPARE(f.runner->currentStep(), 0);
        QVERIFY(!f.runner->runStarted());

        f.runner->editField(1, StepField::Command, QStringLiteral("L01"));
        QCOMPARE(f.runner->sequence().EvCommand.at(1), QStringLiteral("L01"));

        // Deleting the last of three rows moves current to the new last row, index 1.
        f.runner->deleteStep(2);
        QCOMPARE(f.runner->sequence().size(), 2);
        QCOMPARE(f.runner->currentStep(), 1);
        f.runner->deleteStep(0);
        f.runner->deleteStep(0);
        QVERIFY(f.runner->sequence().isEmpty());
        // With every step gone nothing is selected.
        QCOMPARE(f.runner->selectedStep(), -1);

        // A new sequence is unmodified.
        f.runner->newSequence();
        QVERIFY(!f.runner->sequenceModified());
    }

    // "BR=" to any rate the driver has goes on at that rate; a text that names no rate
    // stops the run at its step and says why where the operator looks.
    void aRateChangeInARun_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<bool>("runs");
        // 14400 is not a menu entry, but the driver takes it, so the run goes on at 14400.
        QTest::newRow("14400, not in the menu") << "14400" << true;
        QTest::newRow("1843200") << "1843200" << true;
        QTest::newRow("12345") << "12345" << false;
        // 600 is in the menu, yet the run stops, so the menu does not decide which rates are
        // accepted.
        QTest::newRow("600, in the menu") << "600" << false;
    }

    void aRateChangeInARun()
    {
        QFETCH(QString, rate);
        QFETCH(bool, runs);
        Fixture f;
        StepLanguage language;
        language.specialEnabled = true;
        f.runner->setLanguage(language);
        // Step 1 changes the rate and then sends A; step 2 sends L01.
        f.steps({{QStringLiteral("5"), QStringLiteral("{BR=%1}A").arg(rate)}, {QStringLiteral("5"), QStringLiteral("L01")}});
        QSignalSpy running(f.runner.get(), &SequenceRunner::runningChanged);
        f.runner->run();

        if (runs) {
            QVERIFY(QTest::qWaitFor([&] { return f.line->written().contains("AL01"); }, 5000));
            // The line is reconfigured, and the status line names the new rate.
            QCOMPARE(f.line->config().baudRate, rate.toInt());
            QCOMPARE(f.console->connected, QStringLiteral("Port Open - COM1,%1,N-8-1,NO FLOW").arg(rate));
            QVERIFY(f.runner->isRunning());
            f.runner->pause();
            QVERIFY(f.idle());
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return !f.runner->isRunning(); }, 5000));
        QVERIFY(f.idle());
        // runningChanged fired twice: on, then off.
        QCOMPARE(running.count(), 2);
        QCOMPARE(running.at(1).at(0).toBool(), false);
        // The refused text is shown in the baud field, the status says Port Closed with
        // rateRefusalHint as its tooltip, and the activity begins with the rate and "baud is not a
        // rate".
        QCOMPARE(f.console->baudField, rate);
        QCOMPARE(f.console->connected, QStringLiteral("Port Closed"));
        QCOMPARE(f.console->connectedToolTip, rateRefusalHint(rate));
        QVERIFY2(f.console->activity.startsWith(rate + QStringLiteral(" baud is not a rate")), qPrintable(f.console->activity));
        QVERIFY(!f.line->isOpen());
        QCOMPARE(f.line->written(), QByteArray());   // not even the step's own "A"
        // Current stays on the refusing step.
        QCOMPARE(f.runner->currentStep(), 0);
        // After a 50 ms wait nothing has been written by a later tick, and the timer is off.
        QTest::qWait(50);
        QCOMPARE(f.line->written(), QByteArray());
        QVERIFY(!f.timer().isActive());
    }

    void aFileThatCannotBeReadChangesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        // The path is absent, a folder, or a named pipe with no writer; in each case the load must
        // fail and return.
        QTest::newRow("missing") << "missing";
        QTest::newRow("folder") << "folder";
        // Opened the usual way, a pipe nobody writes to held the window for good.
        QTest::newRow("named pipe") << "pipe";
    }
    void aFileThatCannotBeReadChangesNothing()
    {
        QFETCH(QString, kind);
        Fixture f;
        f.steps({{"10", "A"}});
        const QString path = f.dir.filePath(QStringLiteral("last.txt"));
        // A folder is made under the file's name, or a named pipe at the path.
        if (kind == u"folder")
            QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("last.txt")));
        else if (kind == u"pipe")
            QVERIFY(makeNamedPipe(path));
        // The failed load keeps the one-step sequence that was already there.
        QVERIFY(!f.runner->loadFile(path));
        QCOMPARE(f.runner->sequence().size(), 1);

        // Remembered as the last file, it is what the first entry would load.
        QVERIFY(f.console->saveSettings([&](SettingsFile &file) { write(file, key::LastFile, path); }));
        // Armed to load, but not to start.
        f.runner->armStartupLoad(true, false);
        f.runner->enterWorkspace();
        QVERIFY(QTest::qWaitFor([&] { return f.runner->startupLoadDone(); }, 2000));
        QCOMPARE(f.runner->sequence().size(), 1);
        // The activity does not show the path, as it would after a successful load.
        QVERIFY(f.console->activity != path);
    }
};

QTEST_GUILESS_MAIN(TestSequenceRunner)
#include "tst_sequencerunner.moc"
