// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitors/digitalmonitor.h"

#include "monitors/boardentry.h"
#include "monitors/monitorstate.h"
#include "monitors/monitorwidgets.h"
#include "workspace/console.h"
#include "serial/mainport.h"

#include <QLineEdit>
#include <QPushButton>

using namespace std::chrono_literals;
using namespace Digital;

namespace {

// The text of a port whose value is not known; the lamp and bit helpers draw it as eight "X"
// characters.
const QString Unknown = QStringLiteral("XX");

} // namespace

DigitalMonitor::DigitalMonitor(Console &console, MonitorState &state, QObject *parent)
    : BoardWorkspace(QStringLiteral("Digital Monitor"), QStringLiteral("PVantor"), console, state, parent)
{
    addTimer(QStringLiteral("VantorTimer"), 100ms);
    connect(timer(), &QTimer::timeout, this, &DigitalMonitor::VantorTimerTimer);
    buildPanel();
    // The three fields are made by buildPanel, so this call has to follow it.
    setScanControls(m_locxx, m_boards, m_baudTxt);
    // A typed address in any of the three workspaces is used as typed, not the list's.
    connect(&state, &MonitorState::addressTyped, this, [this] { m_boards->selectQuietly(-1); });
}

void DigitalMonitor::enter()
{
    panel()->show();
    // Starting the timer here lets the first tick serve the stop phase that the last workspace
    // change asked for.
    timer()->start();
    m_run->setText(QStringLiteral("RUN"));
    m_test->setText(QStringLiteral("TEST"));
    // Left during RUN, TEST would stay disabled although the entry's stop phase ends RUN.
    m_test->setEnabled(true);
}

void DigitalMonitor::resetForStartup()
{
    timer()->stop();
    state().ScanRequested = false;
}

void DigitalMonitor::workspaceChanging()
{
    resetOnWorkspaceChange();
    BoardWorkspace::workspaceChanging();
}

void DigitalMonitor::resetOnWorkspaceChange()
{
    MonitorState &s = state();
    s.TestMode = false;
    // Set on every workspace change, whichever workspace is entered; the tick then closes the line
    // and stops the timer.
    s.StopRequested = true;
    if (!s.AnalogRunning && !s.RunMode)
        console().setActivityText(QStringLiteral("READY"));
    m_test->setText(QStringLiteral("TEST"));
    m_run->setEnabled(true);
    s.IdentifyPending = false;
    showPortsUnknown();
    timelineStopped();
}

void DigitalMonitor::resetRunButtons()
{
    m_run->setText(QStringLiteral("RUN"));
    m_test->setText(QStringLiteral("TEST"));
    m_run->setEnabled(true);
    m_test->setEnabled(true);
}

void DigitalMonitor::showPortsUnknown()
{
    for (QLineEdit *field : m_inputs)
        field->setText(Unknown);
    // Each setText fires outputChanged, so the lamps of all three ports turn to "X" as well.
    m_outputs[Left]->setText(Unknown);
    m_outputs[Right]->setText(Unknown);
    m_outputs[Middle]->setText(Unknown);
}

// --- The operator's controls

void DigitalMonitor::Button1Click()
{
    // Waits for the running job, so the scan starts from what that job has left.
    whenIdle([this] { requestScan(m_locxx); });
}

void DigitalMonitor::Button2Click()
{
    // STOP acts at once: a tick still waiting on a silent board is abandoned.
    if (state().RunMode) {
        stopRun();
        return;
    }
    // The flag is read again when the click is served, so two clicks queued behind one job start
    // RUN and then stop it.
    whenIdle([this] { state().RunMode ? stopRun() : startRun(); });
}

void DigitalMonitor::Button3Click()
{
    if (state().TestMode) {
        stopTest();
        return;
    }
    // Same as RUN: the flag is read when the click is served, not when it was made.
    whenIdle([this] { state().TestMode ? stopTest() : startTest(); });
}

void DigitalMonitor::startRun()
{
    serveStopFirst();
    m_run->setText(QStringLiteral("STOP"));
    state().RunMode = true;
    // The first RUN tick then reads the board's type, version and outputs before writing them
    // back.
    state().IdentifyPending = true;
    timer()->start();
    // TEST stays disabled while RUN is on; stopRun enables it again.
    m_test->setEnabled(false);
    timer()->setInterval(100ms);
}

void DigitalMonitor::stopRun()
{
    // Jobs are stopped before the fields are reset, so reports of an abandoned tick cannot
    // overwrite the "XX" that afterStop shows.
    stopJobs();
    state().RunMode = false;
    m_run->setText(QStringLiteral("RUN"));
    m_test->setEnabled(true);
    afterStop();
}

void DigitalMonitor::startTest()
{
    serveStopFirst();
    m_test->setText(QStringLiteral("STOP"));
    state().TestMode = true;
    // Step 0 gives the "00" pattern with the identity read, so every TEST run begins with it.
    TestStep = 0;
    timer()->start();
    m_run->setEnabled(false);
    // Only the first interval; testPhase sets each pattern's own interval before posting its tick.
    timer()->setInterval(300ms);
}

void DigitalMonitor::stopTest()
{
    stopJobs();
    state().TestMode = false;
    m_test->setText(QStringLiteral("TEST"));
    m_run->setEnabled(true);
    afterStop();
}

// What STOP of RUN and of TEST share: "READY" unless another monitor still runs, the
// port fields back to "XX", and a stop phase on the next tick.
void DigitalMonitor::afterStop()
{
    MonitorState &s = state();
    // Each caller has cleared its own flag before this point, so only another running monitor
    // keeps the activity text.
    if (!s.AnalogRunning && !s.RunMode && !s.TestMode)
        console().setActivityText(QStringLiteral("READY"));
    s.IdentifyPending = false;
    showPortsUnknown();
    s.StopRequested = true;
    timelineStopped();
}

void DigitalMonitor::BoardsClick()
{
    whenIdle([this] {
        const std::optional<QString> entry = m_boards->selectedEntry();
        // Without a selected entry the address field is emptied; either way the next RUN tick
        // reads the identity again.
        m_locxx->setText(entry ? BoardEntry::address(*entry) : QString());
        state().IdentifyPending = true;
    });
}

void DigitalMonitor::LampClick(int tag)
{
    BitLamp *lamp = m_lamps[size_t(tag)];
    // The lamp is toggled first, and its new text decides below whether the bit is set or cleared.
    lamp->setText(toggledLampText(lamp->text()));
    QLineEdit *field = m_outputs[size_t(portOfTag(tag))];
    // Setting the field fires outputChanged, which redraws all eight lamps of the port from the
    // new value.
    field->setText(outputAfterLampClick(field->text(), bitOfTag(tag), lamp->text() == QLatin1String("1")));
}

void DigitalMonitor::outputChanged(int port)
{
    const std::optional<QString> lamps = outputLampTexts(m_outputs[size_t(port)]->text());
    // A text of one character while typing leaves the lamps as they are.
    if (!lamps)
        return;
    for (int lamp = 0; lamp < BitsPerPort; ++lamp)
        m_lamps[size_t(lampTag(port, lamp))]->setText(lamps->at(lamp));
}

void DigitalMonitor::inputChanged(int port)
{
    m_inputBits[size_t(port)]->setText(inputBitsText(m_inputs[size_t(port)]->text()));
}

void DigitalMonitor::baudTextChanged()
{
    const std::optional<QString> rate = baudConvText(m_baudTxt->text());
    m_baudConv->setText(rate.value_or(QStringLiteral("    ")));
    // Without a known rate the label holds four blanks and is hidden.
    m_baudConv->setVisible(rate.has_value());
}

void DigitalMonitor::typeTextChanged()
{
    m_typeText->setText(TypeText(m_type->text()));
    m_typeText->setVisible(true);
}

// --- The timer

void DigitalMonitor::VantorTimerTimer()
{
    // Ticks are skipped while a job is queued or running, so at most one tick of this workspace is
    // on the line.
    if (jobRunning())
        return;
    const MonitorState &s = state();
    // The order sets the priority: a stop wins over a scan, and a scan wins over RUN and TEST.
    if (s.StopRequested)
        stopPhase();
    else if (s.ScanRequested)
        scanPhase();
    else if (s.RunMode)
        runPhase();
    else if (s.TestMode)
        testPhase();
}

void DigitalMonitor::stopPhase()
{
    console().applyLineSettings(false);
    MonitorState &s = state();
    s.StopRequested = false;
    s.RunMode = false;
    s.IdentifyPending = false;
    // No more ticks until a SCAN, RUN or TEST click starts the timer again.
    timer()->stop();
    console().setConnectedText(QStringLiteral("Port Closed"));
    timelineStopped();
}

void DigitalMonitor::scanPhase()
{
    ScanOptions options;
    options.closeFirst = true;
    // Runs after "Port Open" and before "SCANNING"; the three reply fields show "XXXX" until the
    // board answers.
    options.started = [this] {
        showPortsUnknown();
        for (QLineEdit *field : {m_baudTxt, m_type, m_version})
            field->setText(QStringLiteral("XXXX"));
    };
    runScanPhase(options);
}

DigitalJobs::TickInputs DigitalMonitor::tickInputs() const
{
    DigitalJobs::TickInputs in;
    // Copied on the window's thread when the tick starts; the job works only on these copies.
    in.portIsOpen = console().mainPort().portIsOpen();
    in.settings = console().mainPort().lineSettings();
    in.address = m_locxx->text();
    for (int port = 0; port < PortCount; ++port)
        in.outputs[size_t(port)] = m_outputs[size_t(port)]->text();
    return in;
}

DigitalJobs::Sink DigitalMonitor::tickSink()
{
    DigitalJobs::Sink sink;
    sink.reopened = [this](bool opened) { showReopened(opened); };
    sink.lineReplied = [this](const QByteArray &reply) { showReply(m_baudTxt, reply); };
    sink.typeRead = [this](const QByteArray &reply) { showReply(m_type, reply); };
    sink.versionRead = [this](const QByteArray &reply) { showReply(m_version, reply); };
    sink.outputRead = [this](int port, const QByteArray &value) { showReply(m_outputs[size_t(port)], value); };
    // Later ticks skip identifying until a new board or a new RUN sets the flag again.
    sink.identified = [this] { state().IdentifyPending = false; };
    sink.running = [this] {
        console().mainPort().setPortIsOpen(true);
        console().setActivityText(QStringLiteral("RUNNING"));
    };
    // The next digits typed into the output field then replace the value just written.
    sink.outputWritten = [this](int port) { selectWhole(m_outputs[size_t(port)]); };
    sink.inputRead = [this](int port, const QByteArray &value) { showReply(m_inputs[size_t(port)], value); };
    // TestStep moves on only when the job reports it, and the next testPhase waits for that job
    // through jobRunning, so it picks the next pattern.
    sink.testStepDone = [this](int next) { TestStep = next; };
    return sink;
}

void DigitalMonitor::runPhase()
{
    const DigitalJobs::TickInputs in = tickInputs();
    // IdentifyPending is read when the tick is posted; a click served later only affects the tick
    // after.
    postJob(DigitalJobs::runTick(in, state().IdentifyPending, timelineSink(in)));
}

void DigitalMonitor::testPhase()
{
    // Step 3 gives "FF" for 125 ms, with next step 0; the other steps stay for 250 ms.
    const TestPattern pattern = testPattern(TestStep);
    // Each pattern stays on the board for one interval: 250 ms, 125 ms for FF.
    timer()->setInterval(pattern.interval);
    const DigitalJobs::TickInputs in = tickInputs();
    postJob(DigitalJobs::testTick(in, pattern, timelineSink(in)));
}
