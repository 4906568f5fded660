// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <QtGlobal>

// What the device layer tells an observer (the line trace) about every line it holds,
// whatever the kind of line: each chunk written or read, and each open, close, loss and
// change of line settings or control lines.
//
// Threads: called on whichever thread touches the device at that moment (the line thread,
// the threaded port's reader or writer, a test's own thread), right where the bytes cross,
// so the time an implementation takes is taken from the line. An implementation returns at
// once: it copies what it needs and never waits on another thread, least of all on the
// user-interface thread.
//
// Ports are named as the operator knows them: portName is "COM3"; location is where that
// number leads ("/dev/ttyUSB0", "rfc2217://cabinet:2000"), given with every call so an
// observer needs no state to name a chunk.

enum class LineDirection : quint8 { Sent, Received };

enum class LineEvent : quint8 {
    Opened,           // detail: the line settings in force ("9600 8N1, no flow, DTR on, RTS off")
    OpenFailed,       // detail: why, in the operator's words
    Closed,
    Lost,             // the device went away under an open port; detail: what the system said
    RateChanged,      // detail: the new rate in baud ("115200")
    SettingsChanged,  // framing or flow; detail: the settings now in force
    DtrChanged,       // detail: "on" or "off"
    RtsChanged,       // detail: "on" or "off"
    Purged,
};

class LineTap
{
public:
    virtual ~LineTap() = default;

    virtual void bytes(const QString &portName, const QString &location, LineDirection direction,
                       const char *data, qint64 size) = 0;
    // rate is the line's rate in baud where the layer knows it (0 where it does not), so an
    // observer can measure gaps in character times.
    virtual void event(const QString &portName, const QString &location, LineEvent event,
                       const QString &detail, qint32 rate) = 0;
};
