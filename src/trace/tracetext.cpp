// SPDX-License-Identifier: GPL-3.0-or-later
#include "trace/tracetext.h"

#include "bus/hexvalue.h"

#include <QDateTime>
#include <QTimeZone>

#include <array>

namespace TraceText {

namespace {

constexpr std::array<const char *, 32> ControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",  "VT",  "FF", "CR",  "SO",  "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS", "GS",  "RS",  "US"};

constexpr char Digits[] = "0123456789ABCDEF";

QDateTime localTime(qint64 wallUs)
{
    // Floor division, so times before 1970 keep their microseconds positive.
    const qint64 ms = wallUs >= 0 ? wallUs / 1000 : -((-wallUs + 999) / 1000);
    return QDateTime::fromMSecsSinceEpoch(ms);
}

int microsOfMilli(qint64 wallUs)
{
    // Example: (−1500 % 1000 + 1000) % 1000 = 500, never negative.
    return int(((wallUs % 1000) + 1000) % 1000);
}

} // namespace

QString hex(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (i > 0)
            text += QLatin1Char(' ');
        text += QLatin1Char(Digits[b >> 4]);
        text += QLatin1Char(Digits[b & 0xF]);
    }
    return text;
}

QString printable(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20) {
            text += QLatin1Char('<') + QLatin1String(ControlNames[b]) + QLatin1Char('>');
        } else if (b == 0x7F) {
            text += QLatin1String("<DEL>");
        } else if (b >= 0x80) {
            text += QLatin1Char('<');
            text += QLatin1Char(Digits[b >> 4]);
            text += QLatin1Char(Digits[b & 0xF]);
            text += QLatin1Char('>');
        } else {
            text += QLatin1Char(c);
        }
    }
    return text;
}

bool parseHex(const QString &text, QByteArray &bytes)
{
    bytes.clear();
    int high = -1;
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char(',')) {
            if (high >= 0)
                return false;   // a lone digit
            continue;
        }
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return false;
        if (high < 0) {
            high = digit;
        } else {
            bytes += char(high << 4 | digit);
            high = -1;
        }
    }
    return high < 0 && !bytes.isEmpty();
}

QString isoTime(qint64 wallUs)
{
    const QDateTime t = localTime(wallUs);
    const int offset = t.offsetFromUtc();
    const int absOffset = offset < 0 ? -offset : offset;
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
        + QStringLiteral("%1").arg(microsOfMilli(wallUs), 3, 10, QLatin1Char('0'))
        + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1:%2").arg(absOffset / 3600, 2, 10, QLatin1Char('0')).arg(absOffset % 3600 / 60, 2, 10, QLatin1Char('0'));
}

QString clockTime(qint64 wallUs)
{
    return localTime(wallUs).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString relativeTime(qint64 deltaUs)
{
    const qint64 magnitude = deltaUs < 0 ? -deltaUs : deltaUs;
    return QStringLiteral("%1%2.%3 s")
        .arg(deltaUs < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(magnitude / 1000000)
        .arg(magnitude % 1000000, 6, 10, QLatin1Char('0'));
}

} // namespace TraceText
