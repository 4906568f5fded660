// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitors/boardworkspace.h"

#include "monitors/boardjobs.h"
#include "monitors/monitorstate.h"
#include "monitors/monitorwidgets.h"
#include "workspace/console.h"
#include "bus/replyreaders.h"
#include "serial/mainport.h"

#include <QLineEdit>

using namespace std::chrono_literals;

BoardWorkspace::BoardWorkspace(const QString &caption, const QString &panelName, Console &console,
                               MonitorState &state, QObject *parent)
    : PanelWorkspace(caption, panelName, console, parent), m_state(state)
{
}

void BoardWorkspace::setScanControls(QLineEdit *address, BoardList *list, QLineEdit *lineReply)
{
    m_address = address;
    m_list = list;
    m_lineReply = lineReply;
    // Every keystroke in the address field emits addressTyped on the shared state.
    MonitorLook::watchKeys(address, [this] { Q_EMIT m_state.addressTyped(); });
}

void BoardWorkspace::stopTimers()
{
    PanelWorkspace::stopTimers();
    // Waiting actions are dropped with the timers, so none of them runs after a stop.
    m_waiting.clear();
}

void BoardWorkspace::postJob(Job job)
{
    // m_jobs counts posted jobs until their completion callback runs jobDone. Each job is wrapped
    // with the STOP flag current at posting.
    ++m_jobs;
    console().mainPort().line().post(BoardJobs::onLine(m_stopped, std::move(job)), [this] { jobDone(); });
}

void BoardWorkspace::jobDone()
{
    --m_jobs;
    // A waiting click may start line work of its own; the ones behind it wait for that.
    while (!jobRunning() && !m_waiting.empty()) {
        // The action is taken off the queue before it runs, so it can queue further actions.
        const std::function<void()> action = std::move(m_waiting.front());
        m_waiting.pop_front();
        action();
    }
    // idle is emitted only when no job is left after the waiting actions have run.
    if (!jobRunning())
        Q_EMIT idle();
}

void BoardWorkspace::whenIdle(std::function<void()> action)
{
    // With no job running, the action runs at once instead of being queued.
    if (jobRunning())
        m_waiting.push_back(std::move(action));
    else
        action();
}

void BoardWorkspace::stopJobs()
{
    // Every job posted so far holds the old flag and now sees it set. Jobs posted later get the
    // fresh, cleared flag and run normally.
    m_stopped->store(true);
    m_stopped = std::make_shared<std::atomic<bool>>(false);
}

void BoardWorkspace::showReopened(bool opened)
{
    // PortIsOpen first: an open port ends a standing loss, which the tool tip then no longer shows.
    if (opened)
        console().mainPort().setPortIsOpen(true);
    console().setConnectedText(opened ? QStringLiteral("Port Open") : QStringLiteral("Port Open Failed"));
}

// A field set to the text it shows would still be painted again (and lose the operator's
// selection): a running monitor sets the same replies ten times a second.
void BoardWorkspace::showReply(QLineEdit *field, const QByteArray &reply)
{
    const QString text = displayText(reply);
    if (field->text() != text)
        field->setText(text);
}

void BoardWorkspace::selectWhole(QLineEdit *field)
{
    // The field counts as selected only when its whole text is selected with the cursor at the
    // end. A repeated call leaves that selection alone, while an empty field is always selected
    // afresh.
    const bool selected = field->selectionStart() == 0 && field->selectionLength() == field->text().size()
                          && field->cursorPosition() == field->text().size();
    if (!selected || field->text().isEmpty())
        field->selectAll();
}

void BoardWorkspace::serveStopFirst()
{
    // A pending STOP is served before the scan state is set up.
    if (m_state.StopRequested)
        stopPhase();
}

void BoardWorkspace::requestScan(QLineEdit *waitingField)
{
    serveStopFirst();
    // The address field is reset to "00" and marked waiting, and run, test and identify are
    // cleared. The scan itself starts on a timer tick within 100 ms.
    waitingField->setText(QStringLiteral("00"));
    MonitorLook::showWaiting(waitingField);
    m_list->clear();
    m_state.ScanRequested = true;
    m_state.RunMode = false;
    m_state.TestMode = false;
    m_state.IdentifyPending = false;
    resetRunButtons();
    timer()->setInterval(100ms);
    timer()->start();
}

void BoardWorkspace::runScanPhase(const ScanOptions &options)
{
    // The flag is cleared first, so the next tick cannot start a second scan.
    m_state.ScanRequested = false;
    MainPort *port = &console().mainPort();
    BoardJobs::ScanInputs in;
    in.closeFirst = options.closeFirst;
    // The port state and range start are read here on the user-interface thread. last stays a
    // function that the job asks again before every probe.
    in.wasOpen = port->portIsOpen();
    in.addressFirstBoard = options.addressFirstBoard;
    in.request = console().lineOpenRequest();
    in.first = m_state.scanRange.first();
    in.last = m_state.scanRange.liveLast();

    BoardJobs::ScanSink sink;
    sink.closed = [port] { port->setPortIsOpen(false); };
    sink.openFailed = [this] { console().setConnectedText(QStringLiteral("Port Open Failed")); };
    sink.opened = [this, port, started = options.started] {
        console().setConnectedText(QStringLiteral("Port Open"));
        port->setPortIsOpen(true);
        if (started)
            started();
        console().setActivityText(QStringLiteral("SCANNING"));
    };
    // The probed address is shown as two hex digits; for example, address 10 shows as "0A".
    sink.probing = [this](int address) { m_address->setText(QString::asprintf("%2.2X", address)); };
    sink.found = [this, found = options.found](const QString &entry) {
        m_list->addItem(entry);
        if (found)
            found();
    };
    sink.listed = [this](const QString &address) {
        m_address->setText(address);
        MonitorLook::showFound(m_address);
        // The first board is selected quietly.
        m_list->selectQuietly(0);
    };
    sink.firstBoardAnswered = [this](const QByteArray &reply) { showReply(m_lineReply, reply); };
    sink.cutShort = [this, port] {
        port->addLossNote(tr("The scan ended there: the list of boards may be incomplete. Click SCAN again once the "
                             "device is back."));
        console().setConnectedText(QStringLiteral("Port Closed"));
    };
    sink.finished = [this] {
        console().setActivityText(QStringLiteral("READY"));
        // StopRequested is set so that a following timer tick serves the stop after the scan ends.
        m_state.StopRequested = true;
    };
    // The job is posted on the line through postJob, which counts it until it is done.
    postJob(BoardJobs::scan(*port, std::move(in), std::move(sink)));
}
