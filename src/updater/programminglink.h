// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The updater's programming port: what the threaded port gives it. One object is one port
// object of the updater; it is made for an open and thrown away on close.
class ProgrammingLink : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // True when the device opened (whatever its configuration gave).
    virtual bool openPort(int comNumber, int rate) = 0;
    // The open as the updater makes it: openFinished() follows once, with what openPort
    // would have returned. This one opens at once and says so before it returns; a link
    // whose open may take long (a network line) opens away from the caller's thread and
    // reports from the event loop. Until then the port is not open. closePort() in between
    // abandons the open: openFinished() does not come.
    virtual void startOpen(int comNumber, int rate) { Q_EMIT openFinished(openPort(comNumber, rate)); }
    virtual void closePort() = 0;
    virtual bool isOpen() const = 0;
    // At most MaxSendBytes bytes; returns at once, the writer sends them.
    virtual void sendBytes(const QByteArray &bytes) = 0;
    // Where the device was opened ("/dev/ttyUSB0"), for telling the operator which one went
    // away; empty when unknown.
    virtual QString deviceLocation() const { return {}; }

    static constexpr int MaxSendBytes = 2048;

Q_SIGNALS:
    void openFinished(bool opened);
    // What arrived since the last report, taken whole from the reader.
    void received(const QByteArray &bytes);
    // The device went away under the open port (an adapter pulled): nothing more arrives
    // and nothing more goes out. Emitted once; the port stays open until closed.
    void lineLost();
};

using ProgrammingLinkFactory = std::function<std::unique_ptr<ProgrammingLink>()>;
