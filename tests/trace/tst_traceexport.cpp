// SPDX-License-Identifier: GPL-3.0-or-later
// The trace's exports: the text and CSV lines, and a pcapng capture read back by tshark
// with the same packets, directions and bytes.

#include "trace/linerecorder.h"
#include "trace/tracestore.h"
#include "trace/tracetext.h"
#include "trace/traceexport.h"

#include <QBuffer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A small trace on two ports: an exchange on the main port, a loader's acknowledgement on
// the programming port, events around them.
void fill(LineRecorder &recorder, TraceStore &store)
{
    // The chunks below become 9 rows: two COM1 events, L0A, 0A0E, the COM4 open, the firmware
    // line, its acknowledgement, R5E, and its reply.
    const QString com1 = QStringLiteral("COM1"), dev1 = QStringLiteral("/dev/ttyUSB0");
    const QString com4 = QStringLiteral("COM4"), dev4 = QStringLiteral("/dev/ttyUSB1");
    recorder.event(com1, dev1, LineEvent::Opened, QStringLiteral("9600 8N1, no flow control"), 9600);
    // DTR is switched on for COM1 only, which the pcapng check reads back per port.
    recorder.event(com1, dev1, LineEvent::DtrChanged, QStringLiteral("on"), 0);
    recorder.bytes(com1, dev1, LineDirection::Sent, "L0A", 3);
    recorder.bytes(com1, dev1, LineDirection::Received, "0A0E", 4);
    recorder.event(com4, dev4, LineEvent::Opened, QStringLiteral("115200 8N1, no flow control"), 115200);
    recorder.bytes(com4, dev4, LineDirection::Sent, ":0001FF\r", 8);
    recorder.bytes(com4, dev4, LineDirection::Received, "\x06", 1);
    recorder.bytes(com1, dev1, LineDirection::Sent, "R5E", 3);
    // The comma and quote in this reply give the CSV export a field it must quote. The reply is
    // not hex, so it decodes as garbled.
    recorder.bytes(com1, dev1, LineDirection::Received, "8,\"2", 4);
    // Pulling a second ahead closes every open packet, so each row has its meaning.
    store.pull(LineRecorder::monotonicNowUs() + 1000000);
}

// Every sequence number still in the ring, from firstSeq up to endSeq; empty for an empty store.
std::vector<quint64> all(const TraceStore &store)
{
    std::vector<quint64> seqs;
    for (quint64 seq = store.firstSeq(); seq < store.endSeq(); ++seq)
        seqs.push_back(seq);
    return seqs;
}

QByteArray exported(const TraceStore &store, TraceExport::Format format)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // On a failed write an empty array comes back, so the comparisons that follow fail rather than
    // read partial output.
    if (!TraceExport::write(store, all(store), format, buffer))
        return {};
    return buffer.data();
}

} // namespace

class TestTraceExport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textNamesControlCharacters_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex");
        QTest::newRow("command") << QByteArray("L0A") << "L0A" << "4C 30 41";
        QTest::newRow("line end") << QByteArray(":00\r\n") << ":00<CR><LF>" << "3A 30 30 0D 0A";
        // The explicit length of 2 keeps the NUL byte, which the char* constructor alone would
        // stop at.
        QTest::newRow("ack and nul") << QByteArray("\x06\x00", 2) << "<ACK><NUL>" << "06 00";
        // DEL is named; a byte above 0x7F is shown as its hex in angle brackets.
        QTest::newRow("high and del") << QByteArray("\x7F\xB5") << "<DEL><B5>" << "7F B5";
    }
    void textNamesControlCharacters()
    {
        QFETCH(QByteArray, bytes);
        QTEST(TraceText::printable(bytes), "text");
        QTEST(TraceText::hex(bytes), "hex");
    }

    void hexFind_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        QTest::newRow("spaced") << "06 0D" << QByteArray("\x06\r") << true;
        QTest::newRow("joined lower") << "4c3041" << QByteArray("L0A") << true;
        QTest::newRow("commas") << "4C,30" << QByteArray("L0") << true;
        QTest::newRow("odd") << "4C 3" << QByteArray() << false;
        // Spaces, commas and lower case are accepted, but an odd digit count or a non-hex
        // character makes parseHex fail.
        QTest::newRow("not hex") << "XY" << QByteArray() << false;
    }
    void hexFind()
    {
        QFETCH(QString, typed);
        QByteArray bytes;
        QTEST(TraceText::parseHex(typed, bytes), "ok");
        QFETCH(bool, ok);
        // The parsed bytes are compared only on success.
        if (ok)
            QTEST(bytes, "bytes");
    }

    void isoTimeHasMicroseconds()
    {
        // The time is in microseconds since the epoch. Only the shape, the .123456 fraction and a
        // UTC offset are checked, since the date and hour depend on the local zone.
        const QString t = TraceText::isoTime(1765613702123456);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.123456[+-]\\d\\d:\\d\\d$")).match(t).hasMatch(),
                 qPrintable(t));
    }

    void textAndCsv()
    {
        auto recorder = std::make_shared<LineRecorder>();
        TraceStore store(recorder);
        fill(*recorder, store);

        // Text rows are tab-separated and there is no header: 9 lines for the 9 rows.
        const QStringList text = QString::fromUtf8(exported(store, TraceExport::Format::Text)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(text.size(), 9);
        // mid(1) drops the time column, which changes from run to run.
        const QStringList select = text[2].split(QLatin1Char('\t'));
        QCOMPARE(select.mid(1), (QStringList{"COM1", "sent", "4C 30 41", "L0A", "select board 0A"}));
        QCOMPARE(text[5].split(QLatin1Char('\t')).mid(1),
                 (QStringList{"COM4", "sent", "3A 30 30 30 31 46 46 0D", ":0001FF<CR>", "firmware line, 7 characters"}));
        QCOMPARE(text[6].split(QLatin1Char('\t')).mid(1), (QStringList{"COM4", "received", "06", "<ACK>", "acknowledgement"}));
        // An event row has no hex; its text column carries the event's detail.
        QCOMPARE(text[0].split(QLatin1Char('\t')).mid(1), (QStringList{"COM1", "event", "", "9600 8N1, no flow control", "port opened"}));

        const QStringList csv = QString::fromUtf8(exported(store, TraceExport::Format::Csv)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // A header plus 9 rows; csv[9] is the last row, the garbled reply.
        QCOMPARE(csv.size(), 10);
        QCOMPARE(csv[0], QStringLiteral("Time,Port,Location,Dir,Hex,Text,Meaning"));
        // A field with a comma or a quote is quoted, its quotes doubled.
        QVERIFY2(csv[9].endsWith(QStringLiteral(",COM1,/dev/ttyUSB0,received,38 2C 22 32,\"8,\"\"2\",\"garbled reply to read register 5E of board 0A: 8,\"\"2\"")),
                 qPrintable(csv[9]));
    }

    void formatFollowsTheExtension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("format");
        QTest::newRow("txt") << "a/trace.txt" << int(TraceExport::Format::Text);
        QTest::newRow("csv") << "trace.CSV" << int(TraceExport::Format::Csv);
        QTest::newRow("pcapng") << "trace.pcapng" << int(TraceExport::Format::Pcapng);
        // A path with no extension falls back to text, and the extension is matched regardless of
        // case.
        QTest::newRow("none") << "trace" << int(TraceExport::Format::Text);
    }
    void formatFollowsTheExtension()
    {
        QFETCH(QString, path);
        QTEST(int(TraceExport::formatForPath(path)), "format");
    }

    // tshark reads the capture as it is: one interface per port named after it, and the
    // packets with their directions and bytes (after the 12-byte link header).
    void pcapngReadsBackInTshark()
    {
        const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
        if (tshark.isEmpty())
            QSKIP("tshark cannot be found: install it with scripts/deps.sh (package tshark)");
        auto recorder = std::make_shared<LineRecorder>();
        TraceStore store(recorder);
        fill(*recorder, store);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trace.pcapng"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written to a real file, because tshark reads it from disk.
        QVERIFY(TraceExport::write(store, all(store), TraceExport::Format::Pcapng, file));
        file.close();

        QProcess process;
        process.start(tshark, {QStringLiteral("-r"), path, QStringLiteral("-T"), QStringLiteral("fields"), QStringLiteral("-E"),
                               QStringLiteral("separator=|"), QStringLiteral("-e"), QStringLiteral("frame.interface_name"),
                               QStringLiteral("-e"), QStringLiteral("frame.interface_description"), QStringLiteral("-e"),
                               QStringLiteral("frame.packet_flags_direction"), QStringLiteral("-e"), QStringLiteral("rtacser.eventtype"),
                               QStringLiteral("-e"), QStringLiteral("rtacser.dtr"), QStringLiteral("-e"), QStringLiteral("frame.time_epoch"),
                               QStringLiteral("-e"), QStringLiteral("data.data")});
        // Waits up to 60 s for tshark to read the file.
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

        std::vector<quint64> packets;
        for (const quint64 seq : all(store)) {
            const auto kind = store.row(seq).kind;
            // Only sent and received rows are collected; the line count below then requires that
            // events produce no frames of their own.
            if (kind == TraceStore::RowKind::Sent || kind == TraceStore::RowKind::Received)
                packets.push_back(seq);
        }
        QCOMPARE(lines.size(), qsizetype(packets.size()));
        for (size_t i = 0; i < packets.size(); ++i) {
            const QStringList f = lines[qsizetype(i)].split(QLatin1Char('|'));
            const TraceStore::Row &row = store.row(packets[i]);
            const TraceStore::Port &port = store.ports()[row.port];
            const bool sent = row.kind == TraceStore::RowKind::Sent;
            QCOMPARE(f.value(0), port.name);
            QCOMPARE(f.value(1), port.name + QStringLiteral(" on ") + port.location);
            QCOMPARE(f.value(2), sent ? QStringLiteral("0x00000002") : QStringLiteral("0x00000001"));   // outbound, inbound
            // Each frame's rtacser event type is expected as 0x01 for sent and 0x02 for received.
            QCOMPARE(f.value(3), sent ? QStringLiteral("0x01") : QStringLiteral("0x02"));
            // The DTR field reads 1 only on COM1, the port whose DTR was switched on.
            QCOMPARE(f.value(4), port.name == QStringLiteral("COM1") ? QStringLiteral("1") : QStringLiteral("0"));
            // The epoch time, rounded through a double, may differ from the stored wall time by 1
            // µs.
            QVERIFY(qAbs(qint64(f.value(5).toDouble() * 1e6) - row.wallUs) <= 1);
            // The frame's data after the link header must equal the stored bytes exactly.
            QCOMPARE(QByteArray::fromHex(f.value(6).toLatin1()), store.bytes(packets[i]));
        }
    }
};

QTEST_GUILESS_MAIN(TestTraceExport)
#include "tst_traceexport.moc"
