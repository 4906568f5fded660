// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminaltext.h"

namespace TerminalText {

namespace {

constexpr char CarriageReturn = '\r';

// Casting to unsigned char keeps bytes from 0x80 up positive: 0xFF gives "FF ", 0x0A gives "0A ".
QString hexGroup(char byte)
{
    return QStringLiteral("%1 ").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0')).toUpper();
}

// Always three digits and a space: 7 gives "007 ", 200 gives "200 ".
QString decGroup(char byte)
{
    return QStringLiteral("%1 ").arg(static_cast<unsigned char>(byte), 3, 10, QLatin1Char('0'));
}

bool printable(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    // Excludes the C0 controls below 0x20, DEL and the C1 range 0x80 to 0x9F; 0xA0 to 0xFF count
    // as printable Latin-1 characters.
    return value >= 0x20 && value != 0x7F && !(value >= 0x80 && value < 0xA0);
}

} // namespace

QList<QByteArray> splitIntoBatches(const QByteArray &bytes)
{
    QList<QByteArray> batches;
    // Each batch view is copied into its own byte array.
    forEachBatch(bytes, [&](QByteArrayView batch) { batches.append(batch.toByteArray()); });
    return batches;
}

void appendReceived(QByteArray &text, QByteArrayView batch, DisplayMode mode, bool crlf)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    const qsizetype at = text.size();
    switch (mode) {
    case DisplayMode::Hex: {
        // The text grows once to its final size and digits are written through a pointer: three
        // characters a byte, so 0xB7 becomes 'B', '7', ' '.
        text.resize(at + batch.size() * 3);
        char *out = text.data() + at;
        for (char byte : batch) {
            const auto value = static_cast<unsigned char>(byte);
            *out++ = Digits[value >> 4];
            *out++ = Digits[value & 0x0F];
            *out++ = ' ';
        }
        break;
    }
    case DisplayMode::Dec: {
        // Four characters a byte, hundreds, tens and units looked up in Digits: 200 becomes '2',
        // '0', '0', ' '.
        text.resize(at + batch.size() * 4);
        char *out = text.data() + at;
        for (char byte : batch) {
            const auto value = static_cast<unsigned char>(byte);
            *out++ = Digits[value / 100];
            *out++ = Digits[value / 10 % 10];
            *out++ = Digits[value % 10];
            *out++ = ' ';
        }
        break;
    }
    case DisplayMode::Plain: {
        // Grown to the most it can need, one character a byte, because carriage returns may be
        // dropped.
        text.resize(at + batch.size());
        char *out = text.data() + at;
        for (char byte : batch) {
            if (byte != CarriageReturn)
                *out++ = byte;
            else if (crlf)
                *out++ = '\n';
        }
        // Shrinks to what was written: "AB\r" with crlf off leaves two characters, with crlf on
        // three, the last a line feed.
        text.resize(out - text.constData());
        break;
    }
    }
}

QString formatReceived(const QByteArray &batch, DisplayMode mode, bool crlf)
{
    QByteArray text;
    appendReceived(text, batch, mode, crlf);
    // Latin-1 maps each byte to the character of the same code.
    return QString::fromLatin1(text);
}

QString typedEcho(char byte, DisplayMode mode)
{
    switch (mode) {
    case DisplayMode::Hex: return hexGroup(byte);
    case DisplayMode::Dec: return decGroup(byte);
    case DisplayMode::Plain: break;
    }
    // In plain mode NUL shows as "_", a carriage return as a line feed, and every other byte as
    // its own character, controls included.
    if (byte == 0)
        return QStringLiteral("_");
    if (byte == CarriageReturn)
        return QStringLiteral("\n");
    return QString(QChar(static_cast<unsigned char>(byte)));
}

QString macroEcho(char byte, DisplayMode mode, bool crlf, bool singleView)
{
    QString text;
    switch (mode) {
    case DisplayMode::Hex: text = hexGroup(byte); break;
    case DisplayMode::Dec: text = decGroup(byte); break;
    case DisplayMode::Plain:
        text = printable(byte) ? QString(QChar(static_cast<unsigned char>(byte))) : QStringLiteral(".");
        break;
    }
    // In plain mode a carriage return shows as "."; with single view and crlf a line break
    // follows, so in hex mode it gives "0D " then a line feed.
    if (singleView && crlf && byte == CarriageReturn)
        text += QLatin1Char('\n');
    return text;
}

char upperCase(char byte)
{
    // Only ASCII letters change; Latin-1 letters such as 0xE9 pass through as they are.
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

QString fromBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

QByteArray toBytes(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text)
        bytes += c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : '?';
    return bytes;
}

} // namespace TerminalText
