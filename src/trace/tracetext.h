// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>

// How the trace writes bytes and times for people.
namespace TraceText {

// "4C 30 41"
QString hex(QByteArrayView bytes);
// Printable ASCII as it stands, control characters by name ("<CR>", "<ACK>", "<NUL>"),
// DEL as "<DEL>" and bytes from 0x80 as their value ("<B5>").
QString printable(QByteArrayView bytes);
// Reads "4C 30 41", "4c3041" or "4C,30" as bytes; false when it holds anything else or an
// odd count of digits.
bool parseHex(const QString &text, QByteArray &bytes);

// ISO 8601 in local time with microseconds and the offset: "2026-12-13T08:15:02.123456+01:00".
QString isoTime(qint64 wallUs);
// Local time of day with milliseconds: "08:15:02.123".
QString clockTime(qint64 wallUs);
// A signed duration in seconds with microseconds: "+0.003125 s".
QString relativeTime(qint64 deltaUs);

} // namespace TraceText
