// SPDX-License-Identifier: GPL-3.0-or-later
#include "sequencer/sequencerunner.h"

#include "sequencer/sequencefile.h"
#include "sequencer/sequencejobs.h"

#include "workspace/console.h"
#include "settings/settingsfile.h"
#include "settings/settingskeys.h"
#include "serial/linesettings.h"
#include "serial/mainport.h"

#include <QPointer>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// The first tick of a run, or of an entry with the one-time load pending, comes 1 ms after the
// timer starts. SeqTimerTimer then swaps in the delay of the step that is about to run.
constexpr std::chrono::milliseconds RunStartInterval{1};
// Rewind and a row click leave the timer at 10 ms, so a running sequence goes on almost at once
// from the step they chose. The tick that follows sets the step's own delay.
constexpr std::chrono::milliseconds ResumeInterval{10};

} // namespace

// Only a timer made here is parented to the runner. A timer passed in is reused as it is. Either
// way it is stopped and reconfigured, so whatever interval or mode its maker gave it is replaced.
SequenceRunner::SequenceRunner(Console &console, QTimer *timer, QObject *parent)
    : QObject(parent), m_console(console), m_timer(timer)
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setObjectName(QStringLiteral("SeqTimer"));
    }
    m_timer->stop();
    m_timer->setSingleShot(false);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(100ms);
    connect(m_timer, &QTimer::timeout, this, &SequenceRunner::SeqTimerTimer);
    // The scale is derived from the default slider position of 50, so scaleLabel has a value
    // before the slider reports for the first time.
    m_timeScale = timeScaleForSlider(m_sliderPosition);
}

SequenceRunner::~SequenceRunner() = default;

QString SequenceRunner::scaleLabel() const
{
    return timeScaleLabel(m_timeScale);
}

bool SequenceRunner::isRunning() const
{
    // While the one-time load is pending, the timer also ticks (at 1 ms) to trigger that load. An
    // active timer alone therefore does not mean a run, and m_startupLoadDone tells the two cases
    // apart.
    return m_startupLoadDone && m_timer->isActive();
}

// --- One-time load and the workspace.

void SequenceRunner::armStartupLoad(bool loadLastSeqFile, bool autoStartAtLoad)
{
    // With the flag cleared, the first tick after the next enterWorkspace performs the load
    // instead of running a step.
    m_startupLoadDone = false;
    m_loadLastSeqFile = loadLastSeqFile;
    m_autoStartAtLoad = autoStartAtLoad;
}

void SequenceRunner::enterWorkspace()
{
    m_runStarted = false;
    m_tickMissed = false;
    m_timer->setInterval(RunStartInterval);
    // The timer starts only for a pending load; otherwise the sequence waits for Run.
    // runningChanged(false) is sent in both cases, because isRunning is false while the load is
    // pending.
    if (!m_startupLoadDone)
        m_timer->start();
    Q_EMIT runningChanged(false);
}

void SequenceRunner::leaveWorkspace()
{
    // This is read before the stop, because isRunning looks at the timer's state.
    const bool wasRunning = isRunning();
    m_timer->stop();
    m_tickMissed = false;
    if (wasRunning)
        Q_EMIT runningChanged(false);
}

void SequenceRunner::performStartupLoad()
{
    // If the stored file cannot be read, loadFile returns false and the old steps stay. The flag
    // below is still set, so the load is never tried again.
    if (m_loadLastSeqFile)
        loadFile(read(SettingsFile(m_console.settingsPath()), key::LastFile));
    m_startupLoadDone = true;
    // This ends the 1 ms load tick. The timer restarts only through run(), which also refuses an
    // empty sequence.
    m_timer->stop();
    if (m_autoStartAtLoad)
        run();
}

// --- Running.

void SequenceRunner::SeqTimerTimer()
{
    if (!m_startupLoadDone) {
        performStartupLoad();
        return;
    }
    // A tick that falls due while a step's job is on the line is recorded, not queued. However
    // many ticks come, m_tickMissed holds just one, and stepJobDone runs a single step for them.
    if (m_busy) {
        m_tickMissed = true;
        return;
    }
    // value() gives an empty QString for an index outside EvTime instead of failing. The current
    // step's delay, scaled by the slider, becomes the time until the next tick.
    const QString delay = m_sequence.EvTime.value(m_currentStep);
    const auto interval = stepInterval(delay, m_timeScale);
    // Setting an interval restarts the timer; leaving an unchanged one alone keeps the
    // precise timer on its own schedule, so equal delays never drift.
    if (m_timer->intervalAsDuration() != interval)
        m_timer->setInterval(interval);
    ExecuteStep();
}

void SequenceRunner::ExecuteStep()
{
    if (m_busy)
        return;
    // Before any step has begun, and with no row selected, a run starts at step 0 whatever
    // CurrentStep holds. For example, after appendNewStep, with nothing selected, step 0 runs.
    // Once beginStep sets RunStarted, or a row is selected, CurrentStep is used.
    const int stepToRun = !m_runStarted && m_selectedStep < 0 ? 0 : m_currentStep;
    startStepJob(stepToRun);
}

void SequenceRunner::startStepJob(int stepToRun)
{
    // Everything the line thread needs is copied into the job, including both epochs. That lets
    // finishStep compare them with the values current when the results arrive.
    SequenceJobs::StepInputs job;
    job.step = stepToRun;
    job.command = m_sequence.EvCommand.value(stepToRun);
    job.next = m_sequence.EvNextSeq.value(stepToRun);
    job.stepCount = m_sequence.size();
    job.language = m_language;
    job.printEnabled = m_printEnabled;
    job.portIsOpen = m_console.mainPort().portIsOpen();
    job.request = m_console.lineOpenRequest();
    job.epoch = m_operatorEpoch;
    job.layoutEpoch = m_layoutEpoch;

    // m_busy stays set until stepJobDone. Until then ExecuteStep returns at once, and ticks are
    // only recorded as missed.
    m_busy = true;
    Q_EMIT busyChanged(true);

    const QPointer<SequenceRunner> self(this);
    SequenceJobs::StepSink sink;
    // The begin report is dropped once the operator epoch has moved. After a click, an edit, Pause
    // or Rewind, the step no longer moves CurrentStep or the selection.
    sink.began = [self](int step, quint64 epoch) {
        if (self && self->m_operatorEpoch == epoch)
            self->beginStep(step);
    };
    sink.activity = [self](const QString &text) {
        if (self)
            self->m_console.setActivityText(text);
    };
    sink.baudField = [self](const QString &text) {
        if (self)
            self->m_console.setBaudField(text);
    };
    sink.portField = [self](const QString &text) {
        if (self)
            self->m_console.setPortField(text);
    };
    sink.sliderMoved = [self](int position) {
        if (self)
            self->setSliderPosition(position);
    };
    // This callback is not filtered by epoch. finishStep needs the result in every case, for
    // PrintEnabled and to stop a run after a refused rate or a failed check.
    sink.finished = [self](const SequenceJobs::StepResult &result) {
        if (self)
            self->finishStep(result);
    };

    MainPort &port = m_console.mainPort();
    // The completion callback is what clears m_busy, after the sink's finished report.
    port.line().post(SequenceJobs::step(std::move(job), port, std::move(sink)), [self] {
        if (self)
            self->stepJobDone();
    });
}

void SequenceRunner::beginStep(int step)
{
    // RunStarted is set before the range check. CurrentStep takes the step even when it lies
    // outside the sequence; only a valid step is selected and scrolled into view.
    m_runStarted = true;
    setCurrentStep(step);
    if (step < 0 || step >= m_sequence.size())
        return;
    setSelectedStep(step);
    // An off-screen step becomes the window's top row. For example, with top 0 and bottom 9, step
    // 12 makes the top 12.
    if (step < m_window.top || step > m_window.bottom) {
        m_window.top = step;
        redraw();
    }
    Q_EMIT selectionChanged(step);
}

void SequenceRunner::finishStep(const SequenceJobs::StepResult &result)
{
    m_printEnabled = result.outcome.printEnabled;
    // The response is stored only if the job ran, no Clear, Rewind, load, insert or delete has
    // happened since it began, and the index is still inside the sequence. The text is compared
    // first, so responseChanged reports only real changes.
    if (result.ran && result.layoutEpoch == m_layoutEpoch && result.step < m_sequence.size()) {
        const QString response = QString::fromLatin1(result.outcome.response);
        if (m_sequence.ResponseLB.at(result.step) != response) {
            m_sequence.ResponseLB[result.step] = response;
            Q_EMIT responseChanged(result.step, response);
        }
    }
    // The steps after a refused rate would all go to a closed port: the run stops at this
    // step, and SB5 says why (the connection field's tool tip says it too). A failed check
    // (FAIL=) ends the run at its step too; SB5 shows its message already.
    if (!result.refusal.isEmpty() || result.outcome.failed) {
        if (!result.refusal.isEmpty())
            m_console.setActivityText(result.refusal);
        // A single Step that fails finds the timer already off, so only a run is stopped and
        // reported.
        if (isRunning()) {
            m_timer->stop();
            m_tickMissed = false;
            Q_EMIT runningChanged(false);
        }
        Q_EMIT stepFinished(result.step, result.outcome, -1);
        return;
    }
    // The operator's clicks and edits since the step began come after it, as they would
    // have on a window the step had kept busy: they decide where the run goes on.
    if (result.epoch != m_operatorEpoch) {
        // The operator's CurrentStep is reported as the next step, and neither Next Seq nor a jump
        // from the step is applied.
        Q_EMIT stepFinished(result.step, result.outcome, m_currentStep);
        return;
    }

    int next = m_currentStep;
    // A jump from the step's outcome wins over its Next Seq field. A step whose job did not run
    // leaves CurrentStep where it is.
    if (result.ran)
        next = result.outcome.jumpTo ? *result.outcome.jumpTo : nextStepIndex(result.next);
    const int count = m_sequence.size();
    // Past the end, the run wraps to step 0 with the window at the top. For example, with 5 steps,
    // next 5 becomes 0. A negative index also becomes 0, but without scrolling.
    if (next >= count) {
        next = 0;
        m_window.top = 0;
        redraw();
    } else if (next < 0) {
        next = 0;
    }
    setCurrentStep(next);

    if (next != m_selectedStep) {
        setSelectedStep(next);
        // A next step below the last shown row turns a whole page. For example, with top 0 and
        // bottom 9, step 10 makes the top 10.
        if (next > m_window.bottom) {
            m_window.top = m_window.bottom + 1;
            redraw();
        }
        Q_EMIT selectionChanged(next);
    }
    Q_EMIT stepFinished(result.step, result.outcome, next);
}

void SequenceRunner::stepJobDone()
{
    m_busy = false;
    Q_EMIT busyChanged(false);
    // A tick that fell due while the step ran comes now, once, and the timer's schedule
    // starts again from here.
    if (m_tickMissed && isRunning()) {
        m_tickMissed = false;
        const auto interval = stepInterval(m_sequence.EvTime.value(m_currentStep), m_timeScale);
        m_timer->start(interval);
        ExecuteStep();
    }
    // This clears a tick that was recorded while the run was being stopped, so it cannot fire
    // later.
    m_tickMissed = false;
}

void SequenceRunner::cancelRunningStep()
{
    if (!m_busy)
        return;
    // Its reports are dropped: a stopped step changes nothing but the bytes it had sent.
    m_console.mainPort().line().cancelAll();
    ++m_operatorEpoch;
}

void SequenceRunner::run()
{
    if (m_sequence.isEmpty() || isRunning())
        return;
    m_tickMissed = false;
    m_timer->setInterval(RunStartInterval);
    m_timer->start();
    Q_EMIT runningChanged(true);
}

void SequenceRunner::pause()
{
    if (m_sequence.isEmpty())
        return;
    // Pause while not running still cancels a job started by Step. runningChanged(false) is sent
    // either way.
    if (isRunning()) {
        m_timer->stop();
        m_tickMissed = false;
        cancelRunningStep();
        m_console.applyLineSettings(false);
    } else {
        cancelRunningStep();
    }
    Q_EMIT runningChanged(false);
}

void SequenceRunner::rewind()
{
    // isActive is used here, not isRunning, so the timer comes back exactly as it was before the
    // rewind.
    const bool wasActive = m_timer->isActive();
    m_timer->stop();
    m_tickMissed = false;
    cancelRunningStep();
    m_console.applyLineSettings(false);
    // Both epochs move, so a job still in flight neither moves the run nor writes its response
    // into the cleared list.
    m_printEnabled = true;
    operatorChangedState();
    ++m_layoutEpoch;
    setCurrentStep(0);
    if (!m_sequence.isEmpty()) {
        setSelectedStep(0);
        m_window.top = 0;
        Q_EMIT selectionChanged(0);
    }
    m_sequence.clearResponses();
    redraw();
    m_timer->setInterval(ResumeInterval);
    if (wasActive)
        m_timer->start();
}

void SequenceRunner::step()
{
    if (m_sequence.isEmpty())
        return;
    // The timer is left alone. A click while a step's job runs is dropped by the busy check.
    ExecuteStep();
}

void SequenceRunner::clearResponses()
{
    TimerHold hold(*this);
    // This drops the response of a job still in flight, so it is not written into the emptied
    // list.
    ++m_layoutEpoch;
    m_sequence.clearResponses();
    redraw();
}

void SequenceRunner::setSliderPosition(int position)
{
    // The position is clamped to 0..100. sliderPositionChanged is sent only for a real move, but
    // timeScaleChanged is sent every time, so the label is refreshed even when the value is
    // unchanged.
    position = std::clamp(position, 0, 100);
    const bool moved = position != m_sliderPosition;
    m_sliderPosition = position;
    m_timeScale = timeScaleForSlider(position);
    if (moved)
        Q_EMIT sliderPositionChanged(position);
    Q_EMIT timeScaleChanged(m_timeScale, scaleLabel());
}

// --- The sequence and its file.

bool SequenceRunner::loadFile(const QString &path)
{
    std::optional<Sequence> loaded = SequenceFile::load(path);
    // Only a failed SequenceFile::load aborts, and it leaves everything as it was.
    if (!loaded)
        return false;
    m_console.setActivityText(path);
    replaceSequence(*loaded);
    Q_EMIT sequenceLoaded(path);
    return true;
}

void SequenceRunner::replaceSequence(const Sequence &sequence)
{
    m_sequence = sequence;
    setSequenceModified(false);
    operatorChangedState();
    ++m_layoutEpoch;
    // The selection is cleared but CurrentStep is kept. The window returns to the top.
    m_selectedStep = -1;
    m_window.top = 0;
    redraw();
    Q_EMIT selectionChanged(-1);
}

void SequenceRunner::newSequence()
{
    operatorChangedState();
    ++m_layoutEpoch;
    m_sequence.clear();
    m_window.top = 0;
    m_runStarted = false;
    m_selectedStep = -1;
    setCurrentStep(0);
    setSequenceModified(false);
    redraw();
    Q_EMIT selectionChanged(-1);
    Q_EMIT sequenceCleared();
}

void SequenceRunner::setSequenceModified(bool modified)
{
    // The signal fires only on a real change.
    if (m_modified == modified)
        return;
    m_modified = modified;
    Q_EMIT modifiedChanged(modified);
}

// --- The editor's commands.

void SequenceRunner::chooseStep(int step)
{
    if (step < 0 || step >= m_sequence.size())
        return;
    TimerHold hold(*this);
    operatorChangedState();
    setSelectedStep(step);
    setCurrentStep(step);
    // TimerHold restarts a running timer with this interval when it goes out of scope, so the run
    // continues with the chosen step after 10 ms. The epoch bump keeps the step in flight from
    // moving it on.
    m_timer->setInterval(ResumeInterval);
    Q_EMIT selectionChanged(step);
}

void SequenceRunner::selectStep(int step)
{
    // Indices past the end and all negative ones become -1, meaning no selection.
    if (step >= m_sequence.size())
        step = -1;
    operatorChangedState();
    setSelectedStep(std::max(step, -1));
    Q_EMIT selectionChanged(m_selectedStep);
}

void SequenceRunner::editField(int step, StepField field, const QString &text)
{
    // Unchanged text and the Index column are ignored. There is no epoch bump, so a running step's
    // results still apply.
    if (stepField(m_sequence, step, field) == text || field == StepField::Index)
        return;
    TimerHold hold(*this);
    setStepField(m_sequence, step, field, text);
    markModified();
    redraw();
}

void SequenceRunner::appendNewStep()
{
    TimerHold hold(*this);
    markModified();
    operatorChangedState();
    ++m_layoutEpoch;
    m_sequence.appendNewStep(m_newEntryTime);
    if (m_window.top > 0)
        ++m_window.top;
    // After an edit changes the steps, the next Run or Step starts at step 0 unless a row is
    // selected.
    m_runStarted = false;
    setCurrentStep(0);
    redraw();
    Q_EMIT stepsEdited();
}

int SequenceRunner::insertBefore(int step)
{
    TimerHold hold(*this);
    markModified();
    operatorChangedState();
    ++m_layoutEpoch;
    const int inserted = m_sequence.insertBefore(step);
    m_runStarted = false;
    setCurrentStep(0);
    redraw();
    Q_EMIT stepsEdited();
    return inserted;
}

int SequenceRunner::insertAfter(int step)
{
    TimerHold hold(*this);
    markModified();
    operatorChangedState();
    ++m_layoutEpoch;
    const int inserted = m_sequence.insertAfter(step);
    m_runStarted = false;
    setCurrentStep(0);
    redraw();
    setSelectedStep(inserted);
    // A step inserted below the window, and after its top row, scrolls the window by one row so
    // that it shows.
    if (m_window.rowOf(inserted, m_sequence.size()) < 0 && inserted > m_window.top) {
        ++m_window.top;
        redraw();
    }
    Q_EMIT stepsEdited();
    Q_EMIT selectionChanged(inserted);
    return inserted;
}

void SequenceRunner::deleteStep(int step)
{
    TimerHold hold(*this);
    markModified();
    operatorChangedState();
    if (step < 0 || step >= m_sequence.size()) {
        setCurrentStep(0);
        return;
    }
    ++m_layoutEpoch;
    // removeStep returns the step that becomes current and selected after the removal.
    const int current = m_sequence.removeStep(step);
    if (m_sequence.isEmpty()) {
        setCurrentStep(0);
        setSelectedStep(-1);
        redraw();
        Q_EMIT selectionChanged(-1);
        Q_EMIT stepsEdited();
        return;
    }
    setCurrentStep(current);
    setSelectedStep(current);
    if (m_window.top > 0)
        --m_window.top;
    redraw();
    Q_EMIT selectionChanged(current);
    Q_EMIT stepsEdited();
}

void SequenceRunner::setWindowRows(int rows)
{
    // There is always at least one row.
    m_window.rows = std::max(rows, 1);
    redraw();
}

void SequenceRunner::setWindowTop(int top)
{
    // The top is clamped to 0..count-1, and to 0 for an empty sequence.
    m_window.top = std::clamp(top, 0, std::max(m_sequence.size() - 1, 0));
    redraw();
}

bool SequenceRunner::scrollDown()
{
    if (!m_window.scrollDown(m_sequence.size()))
        return false;
    operatorChangedState();
    Q_EMIT windowChanged();
    // CurrentStep follows the row that scrolled into view: the bottom row going down, the top row
    // going up (below).
    setCurrentStep(m_window.bottom);
    return true;
}

bool SequenceRunner::scrollUp()
{
    if (!m_window.scrollUp(m_sequence.size()))
        return false;
    operatorChangedState();
    Q_EMIT windowChanged();
    setCurrentStep(m_window.top);
    return true;
}

SequenceRunner::TimerHold::TimerHold(SequenceRunner &runner)
    : m_runner(runner), m_wasActive(runner.m_timer->isActive())
{
    m_runner.m_timer->stop();
}

SequenceRunner::TimerHold::~TimerHold()
{
    if (m_wasActive) {
        // A tick recorded before the hold is dropped. start() uses whatever interval is set by
        // then.
        m_runner.m_tickMissed = false;
        m_runner.m_timer->start();
    }
}

// --- Helpers.

void SequenceRunner::setCurrentStep(int step)
{
    if (m_currentStep == step)
        return;
    m_currentStep = step;
    Q_EMIT currentStepChanged(step);
}

void SequenceRunner::setSelectedStep(int step)
{
    // No signal is sent from here. Callers send selectionChanged once the window has moved, so the
    // row they name is the one shown.
    m_selectedStep = step;
}

void SequenceRunner::redraw()
{
    // The window's bottom row is recomputed from the step count before the workspace refills its
    // columns.
    m_window.refill(m_sequence.size());
    Q_EMIT windowChanged();
}

void SequenceRunner::markModified()
{
    setSequenceModified(true);
}

void SequenceRunner::operatorChangedState()
{
    // Every operator action that should override a step in flight goes through here.
    ++m_operatorEpoch;
}
