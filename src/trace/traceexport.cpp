// SPDX-License-Identifier: GPL-3.0-or-later
#include "trace/traceexport.h"

#include "trace/pcapngwriter.h"
#include "trace/tracestore.h"
#include "trace/tracetext.h"

#include <QIODevice>

#include <map>

namespace TraceExport {

namespace {

using Kind = TraceStore::RowKind;

bool isPacket(const TraceStore::Row &row)
{
    // Only sent and received rows carry bytes; events and notes do not.
    return row.kind == Kind::Sent || row.kind == Kind::Received;
}

QString csvField(const QString &text)
{
    // Quotes only fields that hold a comma, quote or newline, and doubles inner quotes: a"b,c
    // becomes "a""b,c".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The row's hex and text columns: a packet's bytes, an event's detail.
void columns(const TraceStore &store, quint64 seq, QString &hex, QString &text)
{
    const TraceStore::Row &row = store.row(seq);
    // For a note both strings stay as passed in; for an event only the text is filled.
    if (isPacket(row)) {
        const QByteArray bytes = store.bytes(seq);
        hex = TraceText::hex(bytes);
        text = TraceText::printable(bytes);
    } else if (row.kind == Kind::Event) {
        text = store.eventDetail(seq);
    }
}

QString portName(const TraceStore &store, quint64 seq)
{
    const quint16 port = store.row(seq).port;
    // Empty when the row's port is past the end of the store's port list.
    return port < store.ports().size() ? store.ports()[port].name : QString();
}

bool writeRows(const TraceStore &store, const std::vector<quint64> &seqs, Format format, QIODevice &out)
{
    // Only CSV gets a header line; the text form has no header and no location column.
    if (format == Format::Csv && out.write("Time,Port,Location,Dir,Hex,Text,Meaning\r\n") < 0)
        return false;
    for (const quint64 seq : seqs) {
        // Rows dropped since the list was taken are skipped, not treated as an error.
        if (!store.contains(seq))
            continue;
        QString line;
        if (format == Format::Text) {
            line = textLine(store, seq) + QLatin1Char('\n');
        } else {
            QString hex, text;
            columns(store, seq, hex, text);
            const quint16 port = store.row(seq).port;
            const QString location = port < store.ports().size() ? store.ports()[port].location : QString();
            QStringList fields{TraceText::isoTime(store.row(seq).wallUs), portName(store, seq), location,
                               directionName(store, seq), hex, text, store.meaning(seq)};
            for (QString &f : fields)
                f = csvField(f);
            // CSV lines end in CR LF, text lines in LF.
            line = fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        }
        if (out.write(line.toUtf8()) < 0)
            return false;
    }
    return true;
}

bool writePcapng(const TraceStore &store, const std::vector<quint64> &seqs, QIODevice &out)
{
    PcapngWriter writer(out);
    writer.beginSection(QStringLiteral("I/O VANTOR line trace"));
    // Interfaces are added on a port's first packet, so their numbers follow first appearance in
    // seqs. For example, ports 4 then 1 become interfaces 0 and 1.
    std::map<quint16, int> interfaces;
    for (const quint64 seq : seqs) {
        // Events and notes are left out; a capture holds only packets.
        if (!store.contains(seq) || !isPacket(store.row(seq)))
            continue;
        const TraceStore::Row &row = store.row(seq);
        auto found = interfaces.find(row.port);
        if (found == interfaces.end()) {
            const bool known = row.port < store.ports().size();
            // A port missing from the store's list is named "port N".
            const QString name = known ? store.ports()[row.port].name : QStringLiteral("port %1").arg(row.port);
            const QString location = known ? store.ports()[row.port].location : QString();
            const QString description = location.isEmpty() ? name : QStringLiteral("%1 on %2").arg(name, location);
            found = interfaces.emplace(row.port, writer.addInterface(name, description)).first;
        }
        // The store's control-line bits are mapped onto the link header's own bit values.
        quint8 lines = 0;
        if (row.controlLines & TraceStore::DtrLine)
            lines |= PcapngWriter::LineDtr;
        if (row.controlLines & TraceStore::RtsLine)
            lines |= PcapngWriter::LineRts;
        writer.writePacket(found->second, row.wallUs, row.kind == Kind::Sent, lines, store.bytes(seq));
    }
    // Return values are not checked per packet; ok() reports whether any block write failed.
    return writer.ok();
}

} // namespace

Format formatForPath(const QString &path)
{
    // The match is case-insensitive: LOG.CSV gives Csv, while trace.pcap falls through to Text.
    if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return Format::Csv;
    if (path.endsWith(QLatin1String(".pcapng"), Qt::CaseInsensitive))
        return Format::Pcapng;
    return Format::Text;
}

QString directionName(const TraceStore &store, quint64 seq)
{
    switch (store.row(seq).kind) {
    case Kind::Sent: return QStringLiteral("sent");
    case Kind::Received: return QStringLiteral("received");
    case Kind::Event: return QStringLiteral("event");
    case Kind::Note: return QStringLiteral("note");
    }
    return QString();
}

QString textLine(const TraceStore &store, quint64 seq)
{
    QString hex, text;
    columns(store, seq, hex, text);
    // The same columns as CSV without the location, and with no quoting.
    return QStringList{TraceText::isoTime(store.row(seq).wallUs), portName(store, seq), directionName(store, seq),
                       hex, text, store.meaning(seq)}
        .join(QLatin1Char('\t'));
}

bool write(const TraceStore &store, const std::vector<quint64> &seqs, Format format, QIODevice &out)
{
    return format == Format::Pcapng ? writePcapng(store, seqs, out) : writeRows(store, seqs, format, out);
}

} // namespace TraceExport
