// SPDX-License-Identifier: GPL-3.0-or-later
#include "boardsim/responder.h"
#include "boardsim/scriptfile.h"
#include "boardsim/simline.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;
using boardsim::Clock;
using boardsim::Direction;
using boardsim::RecordedByte;

namespace {

// The program's end of the line, opened the way a serial port opens it.
class Client
{
public:
    // The descriptor is opened non-blocking, so write and read never block on the line itself;
    // read does its waiting in poll instead. A failed open leaves m_fd at -1, which isOpen
    // reports.
    explicit Client(const QString &path, bool raw = true)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
        termios tio{};
        // Settings change only when the open worked and raw was asked for. With raw false the
        // terminal keeps whatever the line gave it, which rawFromTheStart depends on.
        if (m_fd >= 0 && raw && ::tcgetattr(m_fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(m_fd, TCSANOW, &tio);
        }
    }
    ~Client()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Copying is deleted so that no two Clients hold one descriptor and close it twice.
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool isOpen() const { return m_fd >= 0; }

    bool write(const QByteArray &bytes)
    {
        // True only when the whole array went out in one call. A short write counts as failure,
        // and so does -1, which a full buffer gives as EAGAIN on this non-blocking descriptor.
        return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // Up to count bytes: returns when they have all come or the wait has run out.
    QByteArray read(qsizetype count, std::chrono::milliseconds wait)
    {
        QByteArray bytes;
        // One deadline covers the whole call, so the total wait stays within wait however many
        // partial reads it takes.
        const auto deadline = Clock::now() + wait;
        while (bytes.size() < count) {
            // Rounding up keeps a fraction of a millisecond from becoming a zero poll timeout;
            // with 0.4 ms left, poll waits 1 ms.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= 0ms)
                break;
            pollfd pfd{m_fd, POLLIN, 0};
            // A timeout, or an event other than POLLIN, goes back to the deadline check rather
            // than ending the read.
            if (::poll(&pfd, 1, int(left.count())) <= 0 || !(pfd.revents & POLLIN))
                continue;
            char buffer[256];
            // Asks for no more than the bytes still wanted, capped at the 256-byte buffer, so the
            // result never grows past count.
            const ssize_t n = ::read(m_fd, buffer, size_t(std::min<qsizetype>(sizeof buffer, count - bytes.size())));
            // End of file or a read error ends the call early with whatever has come so far.
            if (n <= 0)
                break;
            bytes.append(buffer, n);
        }
        return bytes;
    }

    // The other end has closed the line: reads fail instead of finding nothing.
    bool lineGone()
    {
        char byte;
        const ssize_t n = ::read(m_fd, &byte, 1);
        // Zero is end of file, and any error other than EAGAIN means the line is gone; EAGAIN only
        // means nothing is waiting. A waiting byte is consumed, and the line then counts as
        // present.
        return n == 0 || (n < 0 && errno != EAGAIN);
    }

private:
    int m_fd;
};

// A record without its times, e.g. "->A ->B <-A <-B", so order and direction compare at once.
QString shape(const QList<RecordedByte> &record)
{
    QStringList entries;
    // Any direction other than ToBoard prints as "<-". Each byte is shown as the Latin-1 character
    // of its value, and the times are dropped.
    for (const RecordedByte &entry : record)
        entries << (entry.direction == Direction::ToBoard ? QStringLiteral("->") : QStringLiteral("<-"))
                + QChar::fromLatin1(entry.byte);
    return entries.join(u' ');
}

QList<RecordedByte> fromBoard(const QList<RecordedByte> &record)
{
    // Keeps only what the line sent, in record order, so the gaps between its own bytes can be
    // measured.
    QList<RecordedByte> sent;
    for (const RecordedByte &entry : record) {
        if (entry.direction == Direction::FromBoard)
            sent << entry;
    }
    return sent;
}

std::chrono::nanoseconds byteTime(int baud)
{
    // Ten bit periods per byte, in nanoseconds, truncated: 9600 baud gives 1'041'666 ns. Only
    // pacing calls this, always with the nonzero rates of pacing_data.
    return std::chrono::nanoseconds(10'000'000'000LL / baud);
}

std::shared_ptr<boardsim::Responder> scripted(const QByteArray &script,
                                              std::chrono::microseconds latency = 0us)
{
    // The parsed script is dereferenced without a check, so callers pass fixed scripts that parse.
    // false means the steps are not repeated once played.
    return std::make_shared<boardsim::ScriptedResponder>(*boardsim::parseScript(script), false, latency);
}

constexpr auto ArrivalWait = 2000ms;   // generous: only a broken line ever waits it out
constexpr auto QuietWait = 150ms;      // how long "nothing more came" is watched

} // namespace

class TestSimLine : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void rawFromTheStart();
    void recordOrderAndDirections();
    void pacing_data();
    void pacing();
    void link_data();
    void link();
    void linkTakenOverIsLeft();
    void stopIsPrompt();
    void deviceVanishesAndComesBack();
};

void TestSimLine::answers_data()
{
    QTest::addColumn<QString>("responder");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("answer");

    // Bytes a cooked terminal or software flow control would change or swallow.
    const QByteArray binary("L0A\r\n\x11\x13\x00\x7f\xff", 10);
    // Every byte, control characters and NUL included, has to come back unchanged.
    QTest::newRow("echo passes every byte") << "echo" << binary << binary;
    QTest::newRow("silent") << "silent" << QByteArray("L0AU") << QByteArray();
    // L0A gets OK0A and U gets DI16. R1 matches no step and adds nothing.
    QTest::newRow("scripted") << "scripted" << QByteArray("L0AUR1") << QByteArray("OK0ADI16");
    // The echo member answers U with no delay, while the scripted board at 0x0A waits 20 ms before
    // DI16, so the echo reaches the wire first.
    QTest::newRow("bus: the quicker board answers first") << "bus" << QByteArray("U") << QByteArray("UDI16");
    // With no responder set, the line still takes in the byte but sends nothing back.
    QTest::newRow("no responder") << "none" << QByteArray("U") << QByteArray();
}

void TestSimLine::answers()
{
    QFETCH(QString, responder);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, answer);

    boardsim::SimLine line;
    if (responder == u"echo") {
        line.setResponder(std::make_shared<boardsim::EchoResponder>());
    } else if (responder == u"silent") {
        line.setResponder(std::make_shared<boardsim::SilentResponder>());
    } else if (responder == u"scripted") {
        line.setResponder(scripted("L0A => OK0A\nU => DI16"));
    } else if (responder == u"bus") {
        auto bus = std::make_shared<boardsim::ResponderChain>();
        bus->add(0x0A, scripted("U => DI16", 20ms));
        bus->add(std::make_shared<boardsim::EchoResponder>());
        line.setResponder(bus);
    }
    // open() with no path makes only the device, with no link, so the client uses devicePath
    // directly.
    QVERIFY2(line.open(), qPrintable(line.errorString()));
    Client client(line.devicePath());
    QVERIFY(client.isOpen());

    QVERIFY(client.write(sent));
    // Waits until the line has taken in every sent byte, so received() is not compared while the
    // write is still in flight.
    QVERIFY(line.waitForReceived(sent.size(), ArrivalWait));
    QCOMPARE(line.received(), sent);
    // For an empty answer this asks for zero bytes and returns at once; the quiet read below then
    // shows that nothing came.
    QCOMPARE(client.read(answer.size(), ArrivalWait), answer);
    // A further read that stays empty for QuietWait shows that the responder sent nothing past the
    // expected answer.
    QCOMPARE(client.read(1, QuietWait), QByteArray());
}

void TestSimLine::rawFromTheStart()
{
    // A program that opens the device and has not configured it yet: the line must not
    // echo, translate CR or LF, or wait for whole lines.
    boardsim::SimLine line;
    QVERIFY2(line.open(), qPrintable(line.errorString()));
    // raw false: the client leaves the terminal exactly as the line set it up.
    Client client(line.devicePath(), false);
    QVERIFY(client.isOpen());

    line.send(QByteArray("A\rB\n"));
    QCOMPARE(client.read(4, ArrivalWait), QByteArray("A\rB\n"));
    QVERIFY(client.write("x\n"));
    // A terminal that translated output could turn this LF into CR LF on its way to the line, so
    // received() must hold the two bytes as written.
    QVERIFY(line.waitForReceived(2, ArrivalWait));
    QCOMPARE(line.received(), QByteArray("x\n"));
}

void TestSimLine::recordOrderAndDirections()
{
    constexpr auto latency = 5ms;
    boardsim::SimLine line;
    line.setResponder(std::make_shared<boardsim::EchoResponder>(latency));
    QVERIFY2(line.open(), qPrintable(line.errorString()));
    Client client(line.devicePath());

    QVERIFY(client.write("AB"));
    QCOMPARE(client.read(2, ArrivalWait), QByteArray("AB"));
    const QList<RecordedByte> record = line.recorded();
    // Both requests come before the echoes because each echo is held back 5 ms behind the byte it
    // answers.
    QCOMPARE(shape(record), QStringLiteral("->A ->B <-A <-B"));
    for (qsizetype i = 1; i < record.size(); ++i)
        QVERIFY(record.at(i).at >= record.at(i - 1).at);
    // Entry 2 is the echo of A and entry 0 is A itself, so their gap has to be at least the
    // responder's latency.
    QVERIFY(record.at(2).at - record.at(0).at >= latency);

    // Clearing empties received() as well as the record, as the next two checks show.
    line.clearRecord();
    QVERIFY(line.recorded().isEmpty());
    QVERIFY(line.received().isEmpty());
    line.send("Z");
    QCOMPARE(client.read(1, ArrivalWait), QByteArray("Z"));
    QCOMPARE(shape(line.recorded()), QStringLiteral("<-Z"));
    // clearRecord does not reset the clock, so the new entry is stamped later than every earlier
    // one.
    QVERIFY(line.recorded().constFirst().at > record.constLast().at);

    // Not recording, the line still answers; it records again when told.
    line.setRecording(false);
    QVERIFY(client.write("C"));
    QCOMPARE(client.read(1, ArrivalWait), QByteArray("C"));
    // With recording off the echo still arrives, but neither the record nor received() takes in
    // the C exchange.
    QCOMPARE(shape(line.recorded()), QStringLiteral("<-Z"));
    QVERIFY(line.received().isEmpty());
    line.setRecording(true);
    QVERIFY(client.write("D"));
    QCOMPARE(client.read(1, ArrivalWait), QByteArray("D"));
    // Recording carries on after the entries that were kept, rather than starting from an empty
    // record.
    QCOMPARE(shape(line.recorded()), QStringLiteral("<-Z ->D <-D"));
}

void TestSimLine::pacing_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("echoed");   // answers to the program, or bytes pushed by send()
    QTest::addColumn<int>("count");

    // Each row runs for tens of milliseconds: 24 bytes at 9600 need about 25 ms, 4 at 1200 about
    // 33 ms, and 200 at 115200 about 17 ms.
    QTest::newRow("send at 9600") << 9600 << false << 24;
    QTest::newRow("echo at 9600") << 9600 << true << 24;
    QTest::newRow("send at 1200") << 1200 << false << 4;
    QTest::newRow("send at 115200") << 115200 << false << 200;
}

void TestSimLine::pacing()
{
    QFETCH(int, baud);
    QFETCH(bool, echoed);
    QFETCH(int, count);

    boardsim::SimLine line;
    line.setBaud(baud);
    if (echoed)
        line.setResponder(std::make_shared<boardsim::EchoResponder>());
    QVERIFY2(line.open(), qPrintable(line.errorString()));
    Client client(line.devicePath());

    QByteArray payload;
    for (int i = 0; i < count; ++i)
        payload += char('a' + i % 26);
    // Timing starts before the write or send, so elapsed covers the first byte's own time as well
    // as the gaps.
    const auto started = Clock::now();
    if (echoed)
        QVERIFY(client.write(payload));
    else
        line.send(payload);
    // Ten seconds is far above the slowest row, about 33 ms, so only a broken line would run it
    // out.
    QCOMPARE(client.read(count, 10s), payload);
    const auto elapsed = Clock::now() - started;

    // Lower bounds only: a loaded machine may be late, never early.
    const auto perByte = byteTime(baud);
    // For 24 bytes at 9600: 24 × 1'041'666 ns = 24'999'984 ns, so elapsed must reach about 25 ms.
    QVERIFY2(elapsed >= count * perByte,
             qPrintable(QStringLiteral("%1 bytes in %2 us").arg(count).arg(elapsed.count() / 1000)));
    const QList<RecordedByte> sent = fromBoard(line.recorded());
    // With echoed true the bytes checked are the echoes; with send() they are the payload itself.
    // Every gap has to be at least a whole byte time.
    for (qsizetype i = 1; i < sent.size(); ++i)
        QVERIFY2(sent.at(i).at - sent.at(i - 1).at >= perByte, qPrintable(QString::number(i)));
}

void TestSimLine::link_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<bool>("opens");

    // "gone" is never created, so the stale link points at nothing.
    QTest::newRow("nothing there") << "none" << true;
    QTest::newRow("stale link") << "link" << true;
    QTest::newRow("a file is never replaced") << "file" << false;
}

void TestSimLine::link()
{
    QFETCH(QString, existing);
    QFETCH(bool, opens);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("COM3"));
    if (existing == u"link")
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), path));
    if (existing == u"file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }

    boardsim::SimLine line;
    // A missing path or a link is replaced by a link to the new device; a regular file makes open
    // fail.
    QCOMPARE(line.open(path), opens);
    if (!opens) {
        // When it refuses, the line gives a reason and leaves the file's content as it was.
        QVERIFY(!line.errorString().isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));
        return;
    }

    QCOMPARE(QFileInfo(path).symLinkTarget(), line.devicePath());
    QCOMPARE(line.linkPath(), path);
    {
        Client client(path);
        QVERIFY(client.write("x"));
        QVERIFY(line.waitForReceived(1, ArrivalWait));
    }
    line.stop();
    // QFileInfo::exists follows links and reports false for a dangling one, so the link itself is
    // checked first.
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(!QFileInfo::exists(path));
}

void TestSimLine::linkTakenOverIsLeft()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("COM3"));
    boardsim::SimLine first;
    boardsim::SimLine second;
    // second takes over a path that first has already linked.
    QVERIFY(first.open(path));
    QVERIFY(second.open(path));
    // first no longer owns the link, so stopping it must leave second's link in place.
    first.stop();
    QCOMPARE(QFileInfo(path).symLinkTarget(), second.devicePath());
    second.stop();
    QVERIFY(!QFileInfo(path).isSymLink());
}

void TestSimLine::stopIsPrompt()
{
    // Over three seconds of bytes queued at 300 baud: stop() must not wait for them.
    boardsim::SimLine line;
    // At 300 baud a byte takes 33'333'333 ns, so 100 bytes need about 3.3 s.
    line.setBaud(300);
    QVERIFY2(line.open(), qPrintable(line.errorString()));
    Client client(line.devicePath());
    const QByteArray payload(100, 'q');
    line.send(payload);
    // The first byte arriving shows that sending has begun before stop() is called.
    QCOMPARE(client.read(1, ArrivalWait), QByteArray("q"));

    line.stop();
    const qsizetype sentBeforeStop = fromBoard(line.recorded()).size();
    // At least one byte went out but not all of them, so stop() cut the queue short rather than
    // draining it.
    QVERIFY(sentBeforeStop >= 1);
    QVERIFY(sentBeforeStop < payload.size());
    client.read(payload.size(), 0ms);
    QVERIFY(client.lineGone());
    // The temporary Client is closed at the end of this statement; what is checked is that the
    // device path no longer opens.
    QVERIFY(!Client(line.devicePath()).isOpen());
    // A second stop() on a line that is already stopped is only expected to return.
    line.stop();

    // An idle line sleeps in poll with no timeout; stop() has to wake it.
    boardsim::SimLine idle;
    QVERIFY(idle.open());
    idle.stop();
    QVERIFY(!idle.isOpen());
}

// A pulled adapter: the program's open device fails, the link goes; plugged back in, a
// new device answers at the same link with the same responder, and the record goes on.
void TestSimLine::deviceVanishesAndComesBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ttyUSB0"));
    boardsim::SimLine line;
    line.setBaud(0);
    line.setResponder(std::make_shared<boardsim::EchoResponder>());
    QVERIFY2(line.open(path), qPrintable(line.errorString()));
    // Kept so the test can show that restoreDevice makes a new device rather than reopening this
    // one.
    const QString firstDevice = line.devicePath();
    Client before(path);
    QVERIFY(before.write("A"));
    QCOMPARE(before.read(1, ArrivalWait), QByteArray("A"));

    // After the drop, the old client's reads fail, the link is gone, and nothing opens at the
    // path.
    line.dropDevice();
    QVERIFY(line.isDropped());
    QVERIFY(!line.isOpen());
    QVERIFY(line.devicePath().isEmpty());
    QVERIFY(before.lineGone());
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(!Client(path).isOpen());
    line.dropDevice();   // once gone, gone: nothing more happens
    QVERIFY(line.isDropped());
    line.send("lost");   // a pulled adapter carries nothing, then or later

    // Restoring brings a new device up behind the same link, still with the echo responder.
    QVERIFY2(line.restoreDevice(), qPrintable(line.errorString()));
    QVERIFY(!line.isDropped());
    QVERIFY(line.isOpen());
    QVERIFY(line.devicePath() != firstDevice);   // the old one is still held by `before`
    QCOMPARE(QFileInfo(path).symLinkTarget(), line.devicePath());
    Client after(path);
    QVERIFY(after.write("B"));
    QCOMPARE(after.read(1, ArrivalWait), QByteArray("B"));
    // None of "lost" arrives, so bytes sent while the line was dropped are not held for the new
    // device.
    QCOMPARE(after.read(1, QuietWait), QByteArray());
    // The record spans the drop: A before it, B after it, and no entries for "lost".
    QCOMPARE(shape(line.recorded()), QStringLiteral("->A <-A ->B <-B"));
    QVERIFY(!line.restoreDevice());   // nothing to bring back

    line.dropDevice();
    line.stop();   // a dropped line stops for good
    // After stop(), restoreDevice fails even though the line was dropped, and the link stays gone.
    QVERIFY(!line.restoreDevice());
    QVERIFY(!QFileInfo(path).isSymLink());
}

QTEST_GUILESS_MAIN(TestSimLine)
#include "tst_simline.moc"
