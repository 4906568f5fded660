// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitors/digitallogic.h"

#include "bus/hexvalue.h"
#include "bus/boardcommands.h"

using namespace std::chrono_literals;

namespace Digital {

// Reads the text through leadingHexValue once, then tests each of the eight low bits of that
// value; bits above bit 7 are never looked at.
QString BitString(const QString &text)
{
    const quint32 value = leadingHexValue(text);
    // Starts as eight '0's and only set bits are overwritten, at index 7 minus the bit, so bit 7
    // lands first: a value of 0x05 has bits 0 and 2 set and gives "00000101".
    QString bits(BitsPerPort, u'0');
    for (int bit = 0; bit < BitsPerPort; ++bit) {
        if (value & (1u << bit))
            bits[BitsPerPort - 1 - bit] = u'1';
    }
    return bits;
}

std::optional<QString> outputLampTexts(const QString &fieldText)
{
    // "XX" is tested before the two-character case, since it also has two characters and would
    // otherwise be drawn as a value.
    if (fieldText == QLatin1String("XX"))
        return QString(BitsPerPort, u'X');
    if (fieldText.isEmpty())
        return QString(BitsPerPort, u' ');
    if (fieldText.size() == 2)
        return BitString(fieldText);
    return std::nullopt;
}

QString inputBitsText(const QString &fieldText)
{
    // Unlike outputLampTexts, a text of one or three characters is still turned into bits here, so
    // the label never keeps its old text.
    if (fieldText.isEmpty())
        return QString(BitsPerPort, u' ');
    if (fieldText == QLatin1String("XX"))
        return QString(BitsPerPort, u'X');
    return BitString(fieldText);
}

QString toggledLampText(const QString &lampText)
{
    // Only an exact "0" becomes "1"; a lamp showing "X", a blank or "1" becomes "0".
    return lampText == QLatin1String("0") ? QStringLiteral("1") : QStringLiteral("0");
}

QString outputAfterLampClick(const QString &fieldText, int bit, bool set)
{
    quint32 value = leadingHexValue(fieldText);
    if (set)
        value |= 1u << bit;
    else
        value &= ~(1u << bit);
    // Pads to two uppercase digits: "05" with bit 7 set gives 0x85, shown as "85".
    return QString::asprintf("%2.2X", value);
}

std::optional<QString> baudConvText(const QString &lReply)
{
    // The rate code is the fourth character, at index 3, so a reply shorter than four characters
    // has none.
    if (lReply.size() < 4)
        return std::nullopt;
    return BoardCommands::baudCodeText(lReply.at(3).toLatin1());
}

QString TypeText(const QString &type)
{
    return type == QLatin1String("Q516") ? QStringLiteral("QK5151M") : QStringLiteral("    ");
}

TestPattern testPattern(int testStep)
{
    // The steps run 0, 1, 2, 3 and back to 0 through nextStep; step 0 and any step outside 1 to 3
    // give the "00" pattern that also reads the identity.
    switch (testStep) {
    case 1: return {BoardCommands::modifyRegister(QStringLiteral("55")), 250ms, false, 2};
    case 2: return {BoardCommands::modifyRegister(QStringLiteral("AA")), 250ms, false, 3};
    case 3: return {BoardCommands::modifyRegister(QStringLiteral("FF")), 125ms, false, 0};
    default: return {BoardCommands::modifyRegister(QStringLiteral("00")), 250ms, true, 1};
    }
}

} // namespace Digital
