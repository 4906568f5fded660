// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/serialdevice.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <thread>

#include <sys/types.h>

struct NetworkLineState;
enum class NetworkSetting : quint8;

// Where a network line leads: "rfc2217://host:port" (Telnet with the Com Port Control
// option, as serial device servers and ser2net speak it) or "tcp://host:port" (raw bytes,
// the far end's line settings hold). The host is a name, an IPv4 address or an IPv6 address
// in brackets ("rfc2217://[fe80::1]:2000"); the scheme is read in any case.
struct NetworkAddress
{
    enum class Kind { Rfc2217, Tcp };

    Kind kind = Kind::Tcp;
    QString host;       // without brackets
    quint16 port = 0;
    QString error;      // why the text is no usable address; empty when it is one

    bool isValid() const { return error.isEmpty(); }
    // "host:port", "[::1]:2000": how texts for the operator name the far end.
    QString hostPort() const;
    // The address written out again: "rfc2217://host:port".
    QString url() const;
};

// True when the text is meant as a network line (it starts with "rfc2217://" or "tcp://",
// in any case), even when the rest is wrong: such a [Ports] entry is no device path.
bool isNetworkLocation(const QString &text);

// Reads a network line's address. A text that is not one gives an address whose error
// says what is wrong, in the operator's words ("tcp://cabinet: the port is missing").
NetworkAddress parseNetworkAddress(const QString &text);

// One open network line, shown to the layer above as a device descriptor.
//
// A pump thread of the line's own owns the TCP connection, runs the Telnet codec for
// rfc2217 and passes the serial data through one end of a socket pair. The other end is
// descriptor(): it carries the line's data bytes only, both ways (no Telnet commands, no
// escaping), so a driver polls, reads and writes it as it would a device's descriptor.
//
// descriptor():
// - pollable and non-blocking; owned by the line, closed by its destructor;
// - poll, read and write on it are safe from two threads at once (a reader and a writer);
// - when the connection goes (closed by the far end, reset, a far end silent for
//   DeadPeerTime), the bytes received before are delivered, then it shows a hang-up: poll reports POLLHUP (with POLLIN), read
//   returns 0 (end of file), and write fails with EPIPE. Opening a line makes the process
//   ignore SIGPIPE (if nothing else handles it), so such a write fails instead of ending
//   the program.
//
// Threads: open() blocks for at most its connect time plus NegotiationWait, TurnAwayWait and
// PurgeWait (about 0.1 s against a server on the same network, most of it TurnAwayWait):
// call it on a worker thread, never the user-interface thread. The control
// calls (setBaudRate() to purge()) belong to the thread that owns the line; they queue the
// command for the pump thread and return at once (purge() waits at most PurgeWait). The
// queries may be called from any thread. A command takes its place behind the data already
// written to descriptor(), so bytes written before a rate change go out before it.
//
// Line settings over rfc2217: each setting is sent as a Com Port Control command and counts
// as confirmed when the far end acknowledges it with the same value. A setting not confirmed
// within ConfirmationWait is reported by unconfirmedSettings(), which is no error: ser2net
// serving a pseudo-terminal never acknowledges the control lines, and the line works.
// Over raw tcp the control calls are accepted and do nothing; the far end's settings hold
// and nothing is reported as unconfirmed.
class NetworkLine
{
public:
    // A few seconds: a host on the same network answers in milliseconds, one that never
    // answers must not hold a port open attempt for long.
    static constexpr std::chrono::milliseconds DefaultConnectTimeout{3000};
    // How long the far end has to acknowledge a setting.
    static constexpr std::chrono::milliseconds ConfirmationWait{400};
    // How long open() waits for the far end to take up Com Port Control.
    static constexpr std::chrono::milliseconds NegotiationWait{500};
    static constexpr std::chrono::milliseconds PurgeWait{200};
    // How long sent data may stay unacknowledged, or an idle connection unanswered to its
    // probes (idle 5 s, then within about 5 s more), before the connection counts as lost.
    static constexpr std::chrono::milliseconds DeadPeerTime{5000};
    // How long open() watches a new connection for being turned away: a server whose one
    // session is taken (ser2net: "Port already in use") accepts, says so and closes.
    static constexpr std::chrono::milliseconds TurnAwayWait{100};
    // How long the destructor lets data still queued go out before it closes the connection.
    static constexpr std::chrono::milliseconds FlushOnClose{250};

    // Connects, bounded by connectTimeout (name lookup included). For rfc2217 it then
    // negotiates Com Port Control (at most NegotiationWait) and purges both directions of
    // the far end. A connection the far end closes within TurnAwayWait counts as held by
    // another client. Null on failure, with error in the operator's words and, if kind is
    // given, its class:
    //   NoSuchDevice  "connection refused by host:port", "no answer from host:port within
    //                 3 s", "cannot find host ...", "cannot reach host:port: ...", or the
    //                 address's own error
    //   Busy          "host:port turned the connection away: Port already in use": closed
    //                 at once, silently or saying its line is in use
    //   NoSuchDevice  also when it closed at once with another text ("host:port turned the
    //                 connection away: Device open failure: ...")
    //   Other         the system refused the resources for the line
    static std::unique_ptr<NetworkLine> open(const NetworkAddress &address, std::chrono::milliseconds connectTimeout,
                                             QString &error, OpenError *kind = nullptr);

    // Stops the pump thread, letting queued output go for at most FlushOnClose, and closes
    // the connection and both descriptors.
    ~NetworkLine();
    NetworkLine(const NetworkLine &) = delete;
    NetworkLine &operator=(const NetworkLine &) = delete;

    int descriptor() const;
    // Writes to the line as ::write() on descriptor() would (non-blocking; the bytes taken,
    // or -1 with errno), and is safe beside a reader of descriptor(). When nothing waits
    // before them (no data in the pair or in the pump, no command, the far end not holding
    // us back), the bytes go on the connection from the caller's thread: the pump thread
    // is not woken for them, which saves the line a turn of a thread on every write.
    ssize_t write(const char *data, size_t size);

    void setBaudRate(qint32 baud);
    void setDataBits(int bits);      // 5 to 8
    void setParity(Parity parity);
    void setStopBits(int bits);      // 1 or 2
    // DTR/DSR handshaking is sent as "no flow control"; the caller holds DTR, as with a
    // local port.
    void setFlow(FlowMode flow);
    void setDtr(bool on);
    void setRts(bool on);
    // Discards what was received and not yet read (here and at the far end) and what waits
    // at the far end to be sent. Data written to descriptor() and not yet taken by the pump
    // is discarded too; data already on its way over the network is not called back. It
    // empties descriptor(): call it while no reader of the caller's works on it.
    void purge();

    // The settings last asked for (the far end's may differ; see unconfirmedSettings()).
    LineConfig requestedConfig() const;

    // Names of the settings the far end has not confirmed ("baud rate", "data bits",
    // "parity", "stop bits", "flow control", "DTR", "RTS"), in that order: those it did not
    // acknowledge within ConfirmationWait of their sending, those it acknowledged with
    // another value, and, when it refused Com Port Control, every setting asked for. A
    // setting still inside its wait is not listed. Always empty for raw tcp.
    QStringList unconfirmedSettings() const;
    // Waits until no setting is inside its wait any more (each is confirmed or has run out
    // of time), at most timeout; true when none is left waiting.
    bool waitForConfirmations(std::chrono::milliseconds timeout) const;

    // True once the pump has seen the connection end; the descriptor shows the hang-up as
    // soon as the bytes received before it have been read. Control calls then do nothing.
    bool lost() const;
    // Why, in the operator's words: "host:port closed the connection", "connection to
    // host:port lost: <system text>". Empty while the line is up.
    QString lossReason() const;
    // The address as the [Ports] entry gives it, written out ("rfc2217://host:port").
    QString location() const;
    const NetworkAddress &address() const;

private:
    NetworkLine(const NetworkAddress &address, int connection, int outer, int inner);
    // True when the bytes went out (or were queued behind the part the socket took).
    bool sendDirectly(const char *data, size_t size);
    // With the state's mutex held.
    void queueCommand(const QByteArray &command);
    void queueSetting(NetworkSetting setting, const QByteArray &command, quint32 expected);

    const NetworkAddress m_address;
    const int m_outer;   // descriptor()
    const int m_inner;   // the pump's end of the pair
    std::shared_ptr<NetworkLineState> m_state;
    std::thread m_pump;
};
