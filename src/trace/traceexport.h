// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <vector>

class QIODevice;
class TraceStore;

// Writing rows of the trace to a file: text for people, CSV for spreadsheets, pcapng for
// Wireshark and tshark (packets only: events and notes have no place in a capture).
namespace TraceExport {

enum class Format { Text, Csv, Pcapng };

// From the file's extension: ".csv", ".pcapng"; anything else is text.
Format formatForPath(const QString &path);

// The columns of the text and CSV forms.
QString directionName(const TraceStore &store, quint64 seq);   // "sent", "received", "event", "note"
QString textLine(const TraceStore &store, quint64 seq);         // tab-separated, no line end

// Writes the rows seqs (in the order given) that are still in the store; false when the
// device refused a write.
bool write(const TraceStore &store, const std::vector<quint64> &seqs, Format format, QIODevice &out);

} // namespace TraceExport
