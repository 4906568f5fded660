// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class DigitalStore;
class TrendStore;

// The trends as CSV files: comma-separated, one header line, times in ISO 8601 with
// milliseconds and the UTC offset of the machine's time zone (2026-12-13T08:15:00.100+01:00).
namespace TrendCsv {

QString isoTime(qint64 timeMs);

// Analog: a row per reading, "time", then a column per channel and unit ("AIN1 (°C)"): a
// channel shown in two units in the range gets a column for each, filled in its own
// stretch; channels without a value in the range get none. The last column, "kept", says
// what the row is: "reading" (as read), "min 1s" / "max 1s" (older data, kept as the
// minimum and the maximum of an interval: two rows at the interval's start) or "gap"
// (readings stopped there, the values empty).
QByteArray analog(const TrendStore &store, const QStringList &channelNames, qint64 from, qint64 to);

// Digital: a row per change of a bit: "time,bit,level,count", the level "0", "1" or
// "unknown", count the bit's change number (changes between known levels, counted from
// the first kept one in the file).
QByteArray digital(const DigitalStore &store, qint64 from, qint64 to);

} // namespace TrendCsv
