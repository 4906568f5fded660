// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>

// A ser2net serving one serial device on a free loopback port, for tests of network lines.
// It writes its configuration into a temporary folder, runs ser2net in the foreground
// without UUCP locking (started with posix_spawn, which ThreadSanitizer follows in a test
// that already runs threads, where a fork would not be), and waits until the port listens (read from /proc/net/tcp, so no
// probe connection opens the device). It can be stopped and started again on the same port,
// as a server that goes away and comes back.
//
// Tests that need it skip where ser2net is not installed:
//     if (!Ser2NetServer::available())
//         QSKIP(Ser2NetServer::missingText());
class Ser2NetServer
{
public:
    enum class Accepter { Rfc2217, Tcp };

    Ser2NetServer();
    ~Ser2NetServer();   // stop()
    Ser2NetServer(const Ser2NetServer &) = delete;
    Ser2NetServer &operator=(const Ser2NetServer &) = delete;

    // The ser2net program; empty when it is not installed.
    static QString program();
    static bool available() { return !program().isEmpty(); }
    static const char *missingText();

    // The configuration for device behind accepter on the loopback port.
    static QByteArray configText(const QString &device, Accepter accepter, quint16 port);

    // What a line opened while another client holds hostPort says, with ser2net's reason
    // and without it. ser2net closes such a connection the moment it has written "Port
    // already in use"; with the client's greeting unread the close is a reset, and on a
    // loaded machine the reason may still wait in ser2net's send queue then: the reset
    // drops it (seen in about 2 opens in 100 with three busy loops beside).
    static QStringList turnedAwayTexts(const QString &hostPort);

    // Serves device on a free port (or on port, when not 0). False with errorString().
    bool start(const QString &device, Accepter accepter, quint16 port = 0,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Starts again what the last start() served, on the same port.
    bool restart(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Ends ser2net (its clients see the connection close); nothing when not running.
    void stop();

    // Connects to the served port as a client of its own and keeps the connection, so the
    // line is held as another program (on another machine) holds it, and the next client is
    // turned away. False when the connection is not made. releaseSession() and stop() end it.
    bool holdSession();
    void releaseSession();

    bool isRunning() const;
    quint16 port() const { return m_port; }
    // "rfc2217://127.0.0.1:<port>" or "tcp://127.0.0.1:<port>".
    QString url() const;
    QString errorString() const { return m_error; }
    // What ser2net printed, for failure messages.
    QString output() const;

    // A loopback port nobody listens on at the moment.
    static quint16 freePort();
    // True when something listens on the loopback port (any address).
    static bool listening(quint16 port);

private:
    QTemporaryDir m_dir;
    qint64 m_pid = -1;
    QString m_device;
    Accepter m_accepter = Accepter::Rfc2217;
    quint16 m_port = 0;
    QString m_error;
    int m_session = -1;
};
