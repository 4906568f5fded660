// SPDX-License-Identifier: GPL-3.0-or-later
#include "boardsim/boards.h"
#include "boardsim/simline.h"
#include "ser2netserver.h"
#include "serial/networkline.h"
#include "serial/telnetcodec.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <future>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

// How a test writes to a line: into its descriptor as a driver's poll loop would, through
// NetworkLine::write() as the ports do (straight onto the connection when nothing waits),
// or both by turns, so bytes of one way are queued while the other's are sent.
enum class WritePath { Descriptor, Direct, Alternating };

Q_DECLARE_METATYPE(NetworkAddress::Kind)
Q_DECLARE_METATYPE(Ser2NetServer::Accepter)
Q_DECLARE_METATYPE(OpenError)
Q_DECLARE_METATYPE(WritePath)

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray allByteValues()
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    return all;
}

// Bytes of every value in no order, with plenty of 0xFF, the same for the same seed.
QByteArray noise(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Reads from a descriptor until count bytes have come or the time is up; what came.
QByteArray readFor(int fd, qsizetype count, std::chrono::milliseconds timeout)
{
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (got.size() < count && timer.elapsed() < timeout.count()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(timeout.count() - timer.elapsed())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, size_t(std::min<qsizetype>(count - got.size(), qsizetype(sizeof buffer))));
        if (n <= 0)
            break;
        got.append(buffer, qsizetype(n));
    }
    return got;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
            continue;
        }
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool writeAll(NetworkLine &line, const QByteArray &bytes, WritePath path)
{
    if (path == WritePath::Descriptor)
        return writeAll(line.descriptor(), bytes);
    qsizetype done = 0;
    bool direct = true;
    while (done < bytes.size()) {
        // Pieces of changing size, so a turn of the paths falls anywhere in the stream, and
        // a piece often meets a socket with room for part of it.
        const qsizetype piece = std::min<qsizetype>(bytes.size() - done, 1 + (done * 7919) % 40000);
        const char *at = bytes.constData() + done;
        const ssize_t n = direct ? line.write(at, size_t(piece)) : ::write(line.descriptor(), at, size_t(piece));
        if (n < 0 && errno == EAGAIN) {
            pollfd p{line.descriptor(), POLLOUT, 0};
            ::poll(&p, 1, 1000);
            continue;
        }
        if (n <= 0)
            return false;
        done += n;
        if (path == WritePath::Alternating)
            direct = !direct;
    }
    return true;
}

void addWritePaths()
{
    QTest::addColumn<WritePath>("path");
    QTest::newRow("descriptor") << WritePath::Descriptor;
    QTest::newRow("direct") << WritePath::Direct;
    QTest::newRow("alternating") << WritePath::Alternating;
}

// The far end of a test: a listening socket on a free loopback port, played by the test's
// own thread.
struct Listener
{
    int fd = -1;
    quint16 port = 0;

    // receiveBuffer, when given, is the accepted connections' receive buffer (and so the
    // window they offer).
    explicit Listener(int backlog = 4, int receiveBuffer = 0)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(fd, backlog) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd); }

    // The next client, or -1 when none came in time.
    int accept(std::chrono::milliseconds timeout = 5s) const
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(timeout.count())) <= 0)
            return -1;
        return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }

    NetworkAddress address(const char *scheme) const
    {
        return parseNetworkAddress(QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port));
    }
};

struct Peer
{
    int fd = -1;
    ~Peer() { close(); }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// A raw TCP network line to an in-test server, with the server's end of the connection.
struct RawTcpLine
{
    Listener listener;
    std::unique_ptr<NetworkLine> line;
    Peer server;

    bool connect(QString &error)
    {
        line = NetworkLine::open(listener.address("tcp"), 3s, error);
        if (!line)
            return false;
        server.fd = listener.accept();
        if (server.fd < 0)
            error = QStringLiteral("the line connected, but the server accepted nothing");
        return server.fd >= 0;
    }
};

const QByteArray Greeting = hex("fffb2c fffb00 fffd00 fffd03");
// A server that takes up everything the client asked for.
const QByteArray Agreement = hex("fffd2c fffd00 fffb00 fffb03");
const QByteArray PurgeBoth = hex("fffa2c0c03fff0");

// Opens an rfc2217 line on another thread while this thread plays the server: it takes the
// client's greeting and answers with answer.
std::unique_ptr<NetworkLine> openTelnet(const Listener &listener, const QByteArray &answer, Peer &server,
                                        QByteArray &greeting, QString &error)
{
    auto opening = std::async(std::launch::async, [&listener, &error] {
        QString e;
        auto line = NetworkLine::open(listener.address("rfc2217"), 3s, e);
        error = e;
        return line;
    });
    server.fd = listener.accept();
    if (server.fd >= 0) {
        greeting = readFor(server.fd, Greeting.size(), 2s);
        writeAll(server.fd, answer);
    }
    return opening.get();
}

// An rfc2217 line to an in-test server that takes up everything the client asks for, with
// the purge the line sends on opening read.
struct AgreedLine
{
    Listener listener;
    Peer server;
    QByteArray greeting;
    std::unique_ptr<NetworkLine> line;

    // receiveBuffer: the server's, as Listener takes it.
    explicit AgreedLine(int receiveBuffer = 0) : listener(4, receiveBuffer) {}

    // Empty once the line is open and its purge arrived; otherwise what went wrong.
    QString open()
    {
        QString error;
        line = openTelnet(listener, Agreement, server, greeting, error);
        if (!line)
            return error;
        const QByteArray purge = readFor(server.fd, PurgeBoth.size(), 2s);
        if (purge != PurgeBoth)
            return QStringLiteral("the server got %1 instead of the purge").arg(QString::fromLatin1(purge.toHex(' ')));
        return {};
    }
};

// A simulated bus behind ser2net, both torn down in reverse order.
struct Ser2NetBus
{
    QTemporaryDir dir;
    boardsim::SimLine sim;
    Ser2NetServer server;

    bool start(Ser2NetServer::Accepter accepter, std::shared_ptr<boardsim::Responder> responder, QString &error)
    {
        if (!sim.open(dir.filePath(QStringLiteral("bus")))) {
            error = sim.errorString();
            return false;
        }
        sim.setBaud(0);
        sim.setResponder(std::move(responder));
        if (!server.start(sim.linkPath(), accepter)) {
            error = server.errorString();
            return false;
        }
        return true;
    }
};

} // namespace

class NetworkLineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void parsesAddresses_data();
    void parsesAddresses();

    void rawTcpCarriesEveryByteAsItIs_data() { addWritePaths(); }
    void rawTcpCarriesEveryByteAsItIs();
    void rfc2217NegotiatesPurgesAndEscapes_data() { addWritePaths(); }
    void rfc2217NegotiatesPurgesAndEscapes();
    void settingsGoAfterTheDataBeforeThem_data() { addWritePaths(); }
    void settingsGoAfterTheDataBeforeThem();
    void aSuspendingServerHoldsOurDataBack_data() { addWritePaths(); }
    void aSuspendingServerHoldsOurDataBack();
    void aMegabyteEachWay_data() { addWritePaths(); }
    void aMegabyteEachWay();
    void aSlowServerGetsEveryByteInOrder_data() { addWritePaths(); }
    void aSlowServerGetsEveryByteInOrder();
    void settingsTheServerDoesNotConfirmAreListed();
    void aServerRefusingComPortConfirmsNothing();
    void purgeDropsWhatWasReceived();
    void refusedConnection();
    void aServerThatTurnsTheConnectionAwayHoldsIt_data();
    void aServerThatTurnsTheConnectionAwayHoldsIt();
    void aHostThatNeverAnswersFailsInTime();
    void aDroppedConnectionIsALostLine();
    void aResetConnectionReadsAsClosedByTheFarEnd();

    void ser2netSetsTheRateOnTheDevice();
    void ser2netCarriesBytesToABoard_data();
    void ser2netCarriesBytesToABoard();
    void ser2netStoppedAndStartedAgain();
};

void NetworkLineTest::initTestCase()
{
    // Qt Test catches SIGPIPE as a crash, where a program's own default would let the line
    // ignore it: ignore it here as the line would.
    std::signal(SIGPIPE, SIG_IGN);
}

void NetworkLineTest::parsesAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<NetworkAddress::Kind>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("error");   // empty: valid

    const auto Rfc = NetworkAddress::Kind::Rfc2217;
    const auto Tcp = NetworkAddress::Kind::Tcp;
    QTest::newRow("rfc2217") << "rfc2217://cabinet:2000" << Rfc << "cabinet" << 2000 << QString();
    QTest::newRow("tcp, IPv4") << "tcp://192.168.1.20:4001" << Tcp << "192.168.1.20" << 4001 << QString();
    QTest::newRow("scheme in any case, spaces around") << "  RFC2217://Box-2.local:7/ " << Rfc << "Box-2.local" << 7
                                                      << QString();
    QTest::newRow("IPv6 in brackets") << "tcp://[::1]:65535" << Tcp << "::1" << 65535 << QString();
    QTest::newRow("a device path") << "/dev/ttyUSB0" << Tcp << QString() << 0
                                   << "/dev/ttyUSB0: not a network line (it must start with rfc2217:// or tcp://)";
    QTest::newRow("another scheme") << "telnet://box:23" << Tcp << QString() << 0
                                    << "telnet://box:23: not a network line (it must start with rfc2217:// or tcp://)";
    QTest::newRow("no port") << "tcp://cabinet" << Tcp << QString() << 0 << "tcp://cabinet: the port is missing";
    QTest::newRow("empty port") << "tcp://cabinet:" << Tcp << QString() << 0 << "tcp://cabinet:: the port is missing";
    QTest::newRow("no host") << "rfc2217://:2000" << Tcp << QString() << 0 << "rfc2217://:2000: the host is missing";
    QTest::newRow("port 0") << "tcp://box:0" << Tcp << QString() << 0
                            << "tcp://box:0: the port 0 is out of range (1 to 65535)";
    QTest::newRow("port too large") << "tcp://box:65536" << Tcp << QString() << 0
                                    << "tcp://box:65536: the port 65536 is out of range (1 to 65535)";
    QTest::newRow("port not a number") << "tcp://box:20x0" << Tcp << QString() << 0
                                       << "tcp://box:20x0: the port \"20x0\" is not a number";
    QTest::newRow("a path after the port") << "tcp://box:2000/dev" << Tcp << QString() << 0
                                           << "tcp://box:2000/dev: only host:port may follow the scheme";
    QTest::newRow("IPv6 without brackets") << "tcp://::1:2000" << Tcp << QString() << 0
                                           << "tcp://::1:2000: an IPv6 address must be written in brackets";
    QTest::newRow("unclosed bracket") << "tcp://[::1:2000" << Tcp << QString() << 0
                                      << "tcp://[::1:2000: the IPv6 address has no closing bracket";
    QTest::newRow("space in the host") << "tcp://my box:2000" << Tcp << QString() << 0
                                       << "tcp://my box:2000: \"my box\" is not a host name";
}

void NetworkLineTest::parsesAddresses()
{
    QFETCH(QString, text);
    QFETCH(NetworkAddress::Kind, kind);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, error);

    const NetworkAddress address = parseNetworkAddress(text);
    QCOMPARE(address.error, error);
    QCOMPARE(isNetworkLocation(text), text.trimmed().startsWith(QLatin1String("tcp://")) ||
                                          text.trimmed().startsWith(QLatin1String("rfc2217://"), Qt::CaseInsensitive));
    if (!error.isEmpty())
        return;
    QCOMPARE(address.kind, kind);
    QCOMPARE(address.host, host);
    QCOMPARE(int(address.port), port);
    // Written out again, it reads back the same.
    const NetworkAddress again = parseNetworkAddress(address.url());
    QVERIFY(again.isValid());
    QCOMPARE(again.url(), address.url());
}

void NetworkLineTest::rawTcpCarriesEveryByteAsItIs()
{
    RawTcpLine raw;
    QString error;
    QVERIFY2(raw.connect(error), qPrintable(error));
    auto &[listener, line, server] = raw;
    QCOMPARE(line->location(), QStringLiteral("tcp://127.0.0.1:%1").arg(listener.port));

    QFETCH(WritePath, path);
    const QByteArray all = allByteValues();
    QVERIFY(writeAll(*line, all, path));
    QCOMPARE(readFor(server.fd, all.size() + 1, 1s).toHex(' '), all.toHex(' '));   // nothing added
    QVERIFY(writeAll(server.fd, all));
    QCOMPARE(readFor(line->descriptor(), all.size() + 1, 1s).toHex(' '), all.toHex(' '));

    // Settings change nothing on a raw line and are never reported.
    line->setBaudRate(115200);
    line->setDtr(true);
    QCOMPARE(readFor(server.fd, 1, 300ms), QByteArray());
    QVERIFY(line->unconfirmedSettings().isEmpty());
    QCOMPARE(line->requestedConfig().baudRate, 115200);
}

void NetworkLineTest::rfc2217NegotiatesPurgesAndEscapes()
{
    AgreedLine agreed;
    const QString failure = agreed.open();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    auto &[listener, server, greeting, line] = agreed;
    QCOMPARE(greeting.toHex(' '), Greeting.toHex(' '));

    // Out: every 0xFF doubled, nothing else changed.
    QFETCH(WritePath, path);
    const QByteArray all = allByteValues();
    QVERIFY(writeAll(*line, all, path));
    const QByteArray escaped = all + QByteArray(1, '\xff');
    QCOMPARE(readFor(server.fd, escaped.size() + 1, 1s).toHex(' '), escaped.toHex(' '));

    // In: escaped data with notifications and a negotiation in the middle, cut into
    // pieces that split the commands; only the data arrives, and the negotiation is answered.
    const QByteArray stream = hex("58 ffff 59 fffa2c6b30fff0 5a fffa2c6a6000fff0 fffb01 ffff 0d00 5b");
    for (qsizetype at = 0; at < stream.size(); at += 3) {
        QVERIFY(writeAll(server.fd, stream.mid(at, 3)));
        QThread::msleep(2);
    }
    QCOMPARE(readFor(line->descriptor(), 7, 2s).toHex(' '), hex("58 ff 59 5a ff 0d00").toHex(' '));
    QCOMPARE(readFor(line->descriptor(), 1, 1s), QByteArray("["));
    QCOMPARE(readFor(server.fd, 3, 1s).toHex(' '), hex("fffe01").toHex(' '));   // ECHO refused
    QVERIFY(!line->lost());
}

void NetworkLineTest::settingsGoAfterTheDataBeforeThem()
{
    AgreedLine agreed;
    const QString failure = agreed.open();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    auto &[listener, server, greeting, line] = agreed;

    // A board is told its new rate at the old one, then the line changes. A few times over:
    // the pump takes a command in its own time, the next write must not pass it meanwhile.
    QFETCH(WritePath, path);
    QByteArray expected;
    for (int round = 0; round < 8; ++round) {
        QVERIFY(writeAll(*line, "L01", path));
        line->setBaudRate(115200);
        QVERIFY(writeAll(*line, "U", path));
        expected += QByteArray("L01") + hex("fffa2c01 0001c200 fff0") + "U";
    }
    QCOMPARE(readFor(server.fd, expected.size(), 2s).toHex(' '), expected.toHex(' '));

    // Acknowledged with the same value: confirmed.
    QVERIFY(writeAll(server.fd, hex("fffa2c65 0001c200 fff0")));
    QVERIFY(line->waitForConfirmations(2s));
    QVERIFY(line->unconfirmedSettings().isEmpty());
}

void NetworkLineTest::aSuspendingServerHoldsOurDataBack()
{
    AgreedLine agreed;
    const QString failure = agreed.open();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    auto &[listener, server, greeting, line] = agreed;

    QFETCH(WritePath, path);
    QVERIFY(writeAll(server.fd, hex("fffa2c6cfff0")));   // FLOWCONTROL-SUSPEND
    QThread::msleep(50);
    QVERIFY(writeAll(*line, "L01", path));
    QCOMPARE(readFor(server.fd, 1, 300ms), QByteArray());
    QVERIFY(writeAll(server.fd, hex("fffa2c6dfff0")));   // FLOWCONTROL-RESUME
    QCOMPARE(readFor(server.fd, 3, 2s), QByteArray("L01"));
}

void NetworkLineTest::aMegabyteEachWay()
{
    AgreedLine agreed;
    const QString failure = agreed.open();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    auto &[listener, server, greeting, line] = agreed;

    // Far more than every buffer on the way holds, with plenty of 0xFF, written by one
    // thread while this one reads: nothing lost, nothing added, nothing reordered.
    const QByteArray payload = noise(1024 * 1024, 12345);
    const QByteArray escaped = telnet::TelnetCodec::escape(payload);

    QFETCH(WritePath, path);
    auto writing = std::async(std::launch::async, [&] { return writeAll(*line, payload, path); });
    const QByteArray sent = readFor(server.fd, escaped.size(), 20s);
    QVERIFY(writing.get());
    QCOMPARE(sent.size(), escaped.size());
    QVERIFY(sent == escaped);

    auto serving = std::async(std::launch::async, [&] { return writeAll(server.fd, escaped); });
    const QByteArray received = readFor(line->descriptor(), payload.size(), 20s);
    QVERIFY(serving.get());
    QCOMPARE(received.size(), payload.size());
    QVERIFY(received == payload);
}

void NetworkLineTest::aSlowServerGetsEveryByteInOrder()
{
    // A server with a small window that takes a little at a time: the connection fills
    // and drains over and over, so writes meet a full socket, a socket that takes part of
    // them, and bytes still waiting in the pump or the pair.
    AgreedLine agreed(4096);
    const QString failure = agreed.open();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    auto &[listener, server, greeting, line] = agreed;

    const QByteArray payload = noise(6 * 1024 * 1024, 777);
    const QByteArray escaped = telnet::TelnetCodec::escape(payload);

    QFETCH(WritePath, path);
    auto writing = std::async(std::launch::async, [&] { return writeAll(*line, payload, path); });
    QThread::msleep(200);   // every buffer on the way fills
    QByteArray sent;
    QElapsedTimer timer;
    timer.start();
    while (sent.size() < escaped.size() && timer.elapsed() < 30000) {
        sent += readFor(server.fd, std::min<qsizetype>(32 * 1024, escaped.size() - sent.size()), 1s);
        QThread::usleep(200);
    }
    QVERIFY(writing.get());
    QCOMPARE(sent.size(), escaped.size());
    QVERIFY(sent == escaped);
}

void NetworkLineTest::settingsTheServerDoesNotConfirmAreListed()
{
    AgreedLine agreed;
    const QString failure = agreed.open();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    auto &[listener, server, greeting, line] = agreed;

    line->setBaudRate(9600);
    line->setDataBits(7);
    line->setParity(Parity::Even);
    line->setStopBits(2);
    line->setFlow(FlowMode::None);
    line->setDtr(true);
    line->setRts(false);
    const QByteArray sent = hex("fffa2c0100002580fff0 fffa2c0207fff0 fffa2c0303fff0 fffa2c0402fff0 "
                                "fffa2c0501fff0 fffa2c0508fff0 fffa2c050cfff0");
    QCOMPARE(readFor(server.fd, sent.size(), 2s).toHex(' '), sent.toHex(' '));
    // Right after sending, nothing is reported yet: the far end still has its time.
    QVERIFY(line->unconfirmedSettings().isEmpty());

    // The rate and the stop bits are confirmed, the data size comes back as 8 (a
    // pseudo-terminal keeps 8 bits), flow control is confirmed; DTR and RTS never are, and
    // a modem state notification confirms nothing.
    QVERIFY(writeAll(server.fd, hex("fffa2c6500002580fff0 fffa2c6608fff0 fffa2c6802fff0 fffa2c6901fff0 "
                                    "fffa2c6b30fff0")));
    QVERIFY(line->waitForConfirmations(3s));
    QCOMPARE(line->unconfirmedSettings(), QStringList({"data bits", "parity", "DTR", "RTS"}));
    QVERIFY(!line->lost());

    // A later acknowledgement still counts.
    QVERIFY(writeAll(server.fd, hex("fffa2c6703fff0")));
    QTRY_COMPARE(line->unconfirmedSettings(), QStringList({"data bits", "DTR", "RTS"}));
}

void NetworkLineTest::aServerRefusingComPortConfirmsNothing()
{
    Listener listener;
    Peer server;
    QByteArray greeting;
    QString error;
    auto line = openTelnet(listener, hex("fffe2c fffd00 fffb00"), server, greeting, error);
    QVERIFY2(line, qPrintable(error));

    line->setBaudRate(19200);
    line->setRts(true);
    // Nothing is sent to a server that would not understand it, and it is reported at once.
    QCOMPARE(line->unconfirmedSettings(), QStringList({"baud rate", "RTS"}));
    QVERIFY(line->waitForConfirmations(0ms));
    QCOMPARE(readFor(server.fd, 1, 300ms).toHex(' '), QByteArray());

    // The data still flows.
    QVERIFY(writeAll(line->descriptor(), "L01"));
    QCOMPARE(readFor(server.fd, 3, 1s), QByteArray("L01"));
}

void NetworkLineTest::purgeDropsWhatWasReceived()
{
    RawTcpLine raw;
    QString error;
    QVERIFY2(raw.connect(error), qPrintable(error));
    auto &[listener, line, server] = raw;

    QVERIFY(writeAll(server.fd, "stale reply"));
    pollfd p{line->descriptor(), POLLIN, 0};
    QCOMPARE(::poll(&p, 1, 2000), 1);
    QThread::msleep(50);   // the rest of it, too
    line->purge();
    p.revents = 0;
    QCOMPARE(::poll(&p, 1, 100), 0);

    QVERIFY(writeAll(server.fd, "fresh"));
    QCOMPARE(readFor(line->descriptor(), 5, 2s), QByteArray("fresh"));
}

void NetworkLineTest::refusedConnection()
{
    const quint16 port = Ser2NetServer::freePort();
    QVERIFY(port != 0);
    for (const char *scheme : {"tcp", "rfc2217"}) {
        QString error;
        OpenError kind = OpenError::None;
        auto line = NetworkLine::open(parseNetworkAddress(QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port)),
                                      3s, error, &kind);
        QVERIFY(!line);
        QCOMPARE(error, QStringLiteral("connection refused by 127.0.0.1:%1").arg(port));
        QCOMPARE(kind, OpenError::NoSuchDevice);
    }
}

void NetworkLineTest::aServerThatTurnsTheConnectionAwayHoldsIt_data()
{
    QTest::addColumn<QByteArray>("scheme");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<OpenError>("expectedKind");
    QTest::newRow("tcp, with a text") << QByteArray("tcp") << QByteArray("Port already in use\r\n")
                                      << QStringLiteral(": Port already in use") << OpenError::Busy;
    QTest::newRow("rfc2217, with a text") << QByteArray("rfc2217") << Agreement + "Port already in use\r\n"
                                          << QStringLiteral(": Port already in use") << OpenError::Busy;
    QTest::newRow("tcp, silently") << QByteArray("tcp") << QByteArray() << QString() << OpenError::Busy;
    QTest::newRow("rfc2217, its device missing")
        << QByteArray("rfc2217") << Agreement + "Device open failure: Value or file not found\r\n"
        << QStringLiteral(": Device open failure: Value or file not found") << OpenError::NoSuchDevice;
}

void NetworkLineTest::aServerThatTurnsTheConnectionAwayHoldsIt()
{
    QFETCH(QByteArray, scheme);
    QFETCH(QByteArray, answer);
    QFETCH(QString, reason);
    QFETCH(OpenError, expectedKind);
    Listener listener;
    OpenError kind = OpenError::None;
    QString error;
    auto opening = std::async(std::launch::async, [&] {
        return NetworkLine::open(listener.address(scheme.constData()), 3s, error, &kind);
    });
    Peer server;
    server.fd = listener.accept();
    QVERIFY(server.fd >= 0);
    QVERIFY(writeAll(server.fd, answer));
    server.close();
    QVERIFY(!opening.get());
    QCOMPARE(error, QStringLiteral("127.0.0.1:%1 turned the connection away%2").arg(listener.port).arg(reason));
    QCOMPARE(kind, expectedKind);
}

void NetworkLineTest::aHostThatNeverAnswersFailsInTime()
{
    // A listener whose queue is full drops further connection requests: to the client it
    // is a host that never answers.
    Listener listener(0);
    std::vector<int> waiting;
    const auto cleanup = qScopeGuard([&] {
        for (const int fd : waiting)
            ::close(fd);
    });
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(listener.port);
    for (int i = 0; i < 3; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        waiting.push_back(fd);
    }
    QThread::msleep(100);

    QElapsedTimer timer;
    timer.start();
    QString error;
    auto line = NetworkLine::open(listener.address("rfc2217"), 300ms, error);
    const auto elapsed = timer.elapsed();
    QVERIFY(!line);
    QCOMPARE(error, QStringLiteral("no answer from 127.0.0.1:%1 within 0.3 s").arg(listener.port));
    QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));   // bounded, not hanging
}

void NetworkLineTest::aDroppedConnectionIsALostLine()
{
    RawTcpLine raw;
    QString error;
    QVERIFY2(raw.connect(error), qPrintable(error));
    auto &[listener, line, server] = raw;

    // What came before the close is delivered, then the descriptor hangs up.
    QVERIFY(writeAll(server.fd, "last words"));
    server.close();
    QCOMPARE(readFor(line->descriptor(), 10, 2s), QByteArray("last words"));
    pollfd p{line->descriptor(), POLLIN, 0};
    QCOMPARE(::poll(&p, 1, 2000), 1);
    QVERIFY(p.revents & POLLHUP);
    char c = 0;
    QCOMPARE(::read(line->descriptor(), &c, 1), ssize_t(0));
    QVERIFY(line->lost());
    QCOMPARE(line->lossReason(), QStringLiteral("127.0.0.1:%1 closed the connection").arg(listener.port));
    // A write fails instead of ending the program.
    QCOMPARE(::write(line->descriptor(), "x", 1), ssize_t(-1));
    QCOMPARE(errno, EPIPE);
    line->setBaudRate(9600);   // harmless on a lost line
    line->purge();
}

void NetworkLineTest::aResetConnectionReadsAsClosedByTheFarEnd()
{
    // A server stopped with our bytes unread resets the connection instead of closing it.
    RawTcpLine raw;
    QString error;
    QVERIFY2(raw.connect(error), qPrintable(error));
    auto &[listener, line, server] = raw;
    QVERIFY(writeAll(line->descriptor(), "unread"));
    const linger abort{1, 0};
    QCOMPARE(::setsockopt(server.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
    server.close();

    pollfd p{line->descriptor(), POLLIN, 0};
    QCOMPARE(::poll(&p, 1, 2000), 1);
    QVERIFY(p.revents & POLLHUP);
    QVERIFY(line->lost());
    QCOMPARE(line->lossReason(), QStringLiteral("127.0.0.1:%1 closed the connection").arg(listener.port));
}

void NetworkLineTest::ser2netSetsTheRateOnTheDevice()
{
    if (!Ser2NetServer::available())
        QSKIP(Ser2NetServer::missingText());
    Ser2NetBus bus;
    QString error;
    QVERIFY2(bus.start(Ser2NetServer::Accepter::Rfc2217, nullptr, error), qPrintable(error));

    auto line = NetworkLine::open(parseNetworkAddress(bus.server.url()), 3s, error);
    QVERIFY2(line, qPrintable(error + bus.server.output()));
    line->setBaudRate(115200);
    line->setDataBits(8);
    line->setParity(Parity::None);
    line->setStopBits(1);
    line->setFlow(FlowMode::None);
    line->setDtr(true);
    line->setRts(false);
    QVERIFY(line->waitForConfirmations(5s));
    // ser2net on a pseudo-terminal acknowledges the framing but never the control lines;
    // the rate the device reports is read while the line is open.
    QCOMPARE(line->unconfirmedSettings(), QStringList({"DTR", "RTS"}));
    QTRY_COMPARE(bus.sim.deviceBaud(), 115200);
    line->setBaudRate(19200);
    QTRY_COMPARE(bus.sim.deviceBaud(), 19200);
    QVERIFY(line->waitForConfirmations(5s));
    QVERIFY(!line->unconfirmedSettings().contains(QStringLiteral("baud rate")));
}

void NetworkLineTest::ser2netCarriesBytesToABoard_data()
{
    QTest::addColumn<Ser2NetServer::Accepter>("accepter");
    QTest::newRow("rfc2217") << Ser2NetServer::Accepter::Rfc2217;
    QTest::newRow("tcp") << Ser2NetServer::Accepter::Tcp;
}

void NetworkLineTest::ser2netCarriesBytesToABoard()
{
    QFETCH(Ser2NetServer::Accepter, accepter);
    if (!Ser2NetServer::available())
        QSKIP(Ser2NetServer::missingText());
    auto echo = std::make_shared<boardsim::EchoResponder>();
    Ser2NetBus bus;
    QString error;
    QVERIFY2(bus.start(accepter, std::make_shared<boardsim::DigitalBoard>(1), error), qPrintable(error));
    auto line = NetworkLine::open(parseNetworkAddress(bus.server.url()), 3s, error);
    QVERIFY2(line, qPrintable(error + bus.server.output()));
    line->setBaudRate(9600);
    line->setFlow(FlowMode::None);

    QVERIFY(writeAll(line->descriptor(), "L01"));
    QCOMPARE(readFor(line->descriptor(), 4, 3s), QByteArray("01D0"));
    QVERIFY(writeAll(line->descriptor(), "U"));
    QCOMPARE(readFor(line->descriptor(), 4, 3s), QByteArray("Q516"));

    // Every byte value, 0xFF and CR NUL included, goes to the device and comes back as it is.
    bus.sim.setResponder(echo);
    bus.sim.clearRecord();
    const QByteArray all = allByteValues();
    QVERIFY(writeAll(line->descriptor(), all));
    QVERIFY(bus.sim.waitForReceived(all.size(), 3s));
    QCOMPARE(bus.sim.received().toHex(' '), all.toHex(' '));
    QCOMPARE(readFor(line->descriptor(), all.size(), 3s).toHex(' '), all.toHex(' '));
}

void NetworkLineTest::ser2netStoppedAndStartedAgain()
{
    if (!Ser2NetServer::available())
        QSKIP(Ser2NetServer::missingText());
    Ser2NetBus bus;
    QString error;
    QVERIFY2(bus.start(Ser2NetServer::Accepter::Rfc2217, std::make_shared<boardsim::DigitalBoard>(1), error),
             qPrintable(error));
    const NetworkAddress address = parseNetworkAddress(bus.server.url());
    auto line = NetworkLine::open(address, 3s, error);
    QVERIFY2(line, qPrintable(error));

    bus.server.stop();
    pollfd p{line->descriptor(), POLLIN, 0};
    QCOMPARE(::poll(&p, 1, 3000), 1);
    QVERIFY(p.revents & POLLHUP);
    QVERIFY(line->lost());
    QCOMPARE(line->lossReason(), QStringLiteral("%1 closed the connection").arg(address.hostPort()));
    line.reset();

    QVERIFY(!NetworkLine::open(address, 3s, error));
    QCOMPARE(error, QStringLiteral("connection refused by %1").arg(address.hostPort()));

    QVERIFY2(bus.server.restart(), qPrintable(bus.server.errorString()));
    line = NetworkLine::open(address, 3s, error);
    QVERIFY2(line, qPrintable(error));
    QVERIFY(writeAll(line->descriptor(), "L01U"));
    QCOMPARE(readFor(line->descriptor(), 8, 3s), QByteArray("01D0Q516"));

    // The line is held: a second client is turned away, and the first keeps working.
    OpenError kind = OpenError::None;
    QVERIFY(!NetworkLine::open(address, 3s, error, &kind));
    QCOMPARE(kind, OpenError::Busy);
    QVERIFY2(Ser2NetServer::turnedAwayTexts(address.hostPort()).contains(error), qPrintable(error));
    QVERIFY(writeAll(line->descriptor(), "U"));
    QCOMPARE(readFor(line->descriptor(), 4, 3s), QByteArray("Q516"));
}

QTEST_GUILESS_MAIN(NetworkLineTest)
#include "tst_networkline.moc"
