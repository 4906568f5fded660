// SPDX-License-Identifier: GPL-3.0-or-later
#include "ser2netserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

Ser2NetServer::Ser2NetServer() = default;

// Stopping here ends any ser2net this object started, so no server outlives the test.
Ser2NetServer::~Ser2NetServer()
{
    stop();
}

// Searches PATH first, then /usr/sbin and /sbin, which an ordinary user's PATH may not include.
QString Ser2NetServer::program()
{
    QString found = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found;
}

const char *Ser2NetServer::missingText()
{
    return "ser2net is not installed (scripts/deps.sh installs it with the test dependencies)";
}

// Two texts are accepted for a rejected client: one with the ": Port already in use" reason and
// one without it.
QStringList Ser2NetServer::turnedAwayTexts(const QString &hostPort)
{
    const QString turnedAway = QStringLiteral("%1 turned the connection away").arg(hostPort);
    return {turnedAway + QStringLiteral(": Port already in use"), turnedAway};
}

// An Rfc2217 accepter is served as telnet(rfc2217) over TCP and anything else as plain TCP, always
// on the loopback and with the device set to 9600n81.
QByteArray Ser2NetServer::configText(const QString &device, Accepter accepter, quint16 port)
{
    const QByteArray protocol = accepter == Accepter::Rfc2217 ? "telnet(rfc2217),tcp" : "tcp";
    // The configuration the README gives operators, on the loopback. "local": the device's
    // modem lines are not watched, as a pseudo-terminal has none. kickolduser false: the
    // client that has the line keeps it, and the next is turned away, as a held device is.
    // chardelay off: ser2net otherwise holds what the device sends for a couple of character
    // times (1 ms at least) before it passes it on, several milliseconds on every answer.
    return "connection: &bus\n"
           "  accepter: " + protocol + ",127.0.0.1," + QByteArray::number(port) + "\n"
           "  connector: serialdev," + device.toUtf8() + ",9600n81,local\n"
           "  options: { kickolduser: false, chardelay: false }\n";
}

// Binding port 0 on the loopback lets the kernel pick a free port, which getsockname then reports.
// The port is only free at that moment, and 0 is returned when the socket cannot be made or bound.
quint16 Ser2NetServer::freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool Ser2NetServer::listening(quint16 port)
{
    // Lines of /proc/net/tcp: "sl local_address rem_address st ...", the local address as
    // hex "0100007F:07D0", the state 0A for a listening socket.
    const QByteArray portHex = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // simplified() removes the leading blanks, so field 1 is the local address and field 3
            // is the state.
            const QList<QByteArray> fields = lines[i].simplified().split(' ');
            if (fields.size() > 3 && fields[1].endsWith(":" + portHex) && fields[3] == "0A")
                return true;
        }
    }
    return false;
}

// Stops any earlier server, writes a fresh configuration, spawns ser2net and polls until its port
// is listening. Every failure stores a reason in m_error and returns false.
bool Ser2NetServer::start(const QString &device, Accepter accepter, quint16 port, std::chrono::milliseconds timeout)
{
    stop();
    m_error.clear();
    const QString ser2net = program();
    if (ser2net.isEmpty()) {
        m_error = QString::fromLatin1(missingText());
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: %1").arg(m_dir.errorString());
        return false;
    }
    m_device = device;
    m_accepter = accepter;
    // A port of 0 asks for any free loopback port.
    m_port = port != 0 ? port : freePort();
    if (m_port == 0) {
        m_error = QStringLiteral("no free loopback port");
        return false;
    }
    const QString config = m_dir.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(config);
    // Truncate makes a restart rewrite the configuration instead of appending to the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(configText(device, accepter, m_port)) < 0) {
        m_error = QStringLiteral("cannot write %1: %2").arg(config, file.errorString());
        return false;
    }
    file.close();

    // -n: in the foreground, so the test owns the process; -u: no UUCP lock on the device;
    // -P: a pid file of its own, never the system's. Its output goes to a file beside.
    const QByteArray program = QFile::encodeName(ser2net);
    const QByteArray configPath = QFile::encodeName(config);
    const QByteArray pidPath = QFile::encodeName(m_dir.filePath(QStringLiteral("ser2net.pid")));
    const QByteArray logPath = QFile::encodeName(m_dir.filePath(QStringLiteral("ser2net.log")));
    const char *arguments[] = {program.constData(), "-n", "-u", "-c", configPath.constData(), "-P", pidPath.constData(),
                               nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to the log, opened for appending so output from a restart is added
    // rather than replacing what came before, and standard error is made a copy of it.
    posix_spawn_file_actions_addopen(&actions, 1, logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // posix_spawn returns its error number directly instead of setting errno, which is why the
    // message uses spawned.
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, nullptr, const_cast<char *const *>(arguments),
                                      environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_error = QStringLiteral("ser2net did not start: %1").arg(QString::fromLocal8Bit(std::strerror(spawned)));
        return false;
    }
    m_pid = pid;

    // Polls every 10 ms, and gives up early if the process has already ended; on failure the log
    // text is put into the error and the process is stopped.
    const QDeadlineTimer deadline(timeout);
    while (!listening(m_port)) {
        if (!isRunning() || deadline.hasExpired()) {
            m_error = QStringLiteral("ser2net does not listen on port %1: %2").arg(m_port).arg(output());
            stop();
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

// Uses the last device, accepter and port again, so clients can reconnect to the same url(). An
// empty device means no start ever got as far as recording one.
bool Ser2NetServer::restart(std::chrono::milliseconds timeout)
{
    if (m_device.isEmpty()) {
        m_error = QStringLiteral("nothing was served before");
        return false;
    }
    return start(m_device, m_accepter, m_port, timeout);
}

// Opens a plain TCP connection and keeps it open. Because kickolduser is false, ser2net then turns
// the next client away.
bool Ser2NetServer::holdSession()
{
    releaseSession();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        m_error = QStringLiteral("cannot hold a session on port %1: %2").arg(m_port).arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    m_session = fd;
    return true;
}

void Ser2NetServer::releaseSession()
{
    if (m_session >= 0)
        ::close(m_session);
    m_session = -1;
}

// m_pid is cleared before signalling, so a second call returns at once. SIGTERM is sent first and
// the child is polled every 5 ms for up to 3 s; after that SIGKILL and a blocking wait reap it.
void Ser2NetServer::stop()
{
    releaseSession();
    if (m_pid <= 0)
        return;
    const pid_t pid = pid_t(m_pid);
    m_pid = -1;
    ::kill(pid, SIGTERM);
    const QDeadlineTimer deadline(std::chrono::seconds(3));
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return;
        }
        QThread::msleep(5);
    }
}

bool Ser2NetServer::isRunning() const
{
    // A child that has ended but is not yet reaped still counts as ended.
    if (m_pid <= 0)
        return false;
    siginfo_t info{};
    // WNOWAIT leaves the child unreaped, so stop() can still collect it, and an si_pid of 0 means
    // it has not ended yet.
    return ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

QString Ser2NetServer::output() const
{
    QFile log(m_dir.filePath(QStringLiteral("ser2net.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

QString Ser2NetServer::url() const
{
    const QString scheme = m_accepter == Accepter::Rfc2217 ? QStringLiteral("rfc2217") : QStringLiteral("tcp");
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(m_port);
}
