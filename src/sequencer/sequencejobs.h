// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs on the line thread: one step of the sequencer. The step's command and settings are
// copied on the user-interface thread when it starts; what the step changes comes back as
// calls of a sink's callbacks, each posted to the user-interface thread in the order the
// step changes it.

#include "sequencer/steplanguage.h"
#include "serial/linesettings.h"
#include "serial/linethread.h"

#include <QString>

#include <functional>

class MainPort;

namespace SequenceJobs {

// Everything a step needs, copied on the user-interface thread when it starts.
struct StepInputs
{
    int step = 0;
    QString command;
    QString next;
    int stepCount = 0;
    StepLanguage language;
    bool printEnabled = true;
    bool portIsOpen = false;
    LineOpenRequest request;
    quint64 epoch = 0;
    quint64 layoutEpoch = 0;
};

// What a step changed, reported back when its command has been examined.
struct StepResult
{
    int step = 0;
    bool ran = false;   // the step existed and its command was examined
    StepOutcome outcome;
    QString refusal;   // a refused rate stops the run; the operator's words for why
    QString next;
    quint64 epoch = 0;
    quint64 layoutEpoch = 0;
};

// Every callback runs on the user-interface thread, in the order the step makes them.
struct StepSink
{
    std::function<void(int step, quint64 epoch)> began;     // the port is open; the step starts
    std::function<void(const QString &text)> activity;     // SB5
    std::function<void(const QString &text)> baudField;    // "BR=": SB2
    std::function<void(const QString &text)> portField;    // "CP=": SB1
    std::function<void(int position)> sliderMoved;         // the time scale's slider
    std::function<void(const StepResult &result)> finished;
};

// One step: opens the port when it is not open (a step that cannot open it sends nothing
// and does not advance), then examines the command against the line. port opens the line
// from the job (MainPort::openFromJob); it outlives every job, as its line thread is joined
// before it goes.
LineThread::Job step(StepInputs inputs, MainPort &port, StepSink sink);

} // namespace SequenceJobs
