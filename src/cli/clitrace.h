// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>

class LineRecorder;
class LineTap;
class TraceStore;

// The line trace of one command, for --trace FILE: every line the command opens reports to
// the recorder, which the store drains while the command's event loop runs (so a long run
// never fills the recorder's hand-over buffer). At the end the whole trace is written to
// FILE in the form its extension names (".pcapng", ".csv", text otherwise), through a save
// file: FILE is replaced only once all of it has been written.
class CliTrace
{
public:
    explicit CliTrace(QString path);
    ~CliTrace();
    CliTrace(const CliTrace &) = delete;
    CliTrace &operator=(const CliTrace &) = delete;

    // What the device opener reports to.
    std::shared_ptr<LineTap> tap() const;
    QString path() const { return m_path; }

    // Takes the last records, ends the last packet and writes the file; false with error
    // saying why. lost is the number of records or rows the trace could not keep.
    bool write(QString &error, quint64 &lost);

private:
    const QString m_path;
    std::shared_ptr<LineRecorder> m_recorder;
    std::unique_ptr<TraceStore> m_store;
};
