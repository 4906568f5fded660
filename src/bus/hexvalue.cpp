// SPDX-License-Identifier: GPL-3.0-or-later
#include "bus/hexvalue.h"

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

quint32 leadingHexValue(const QString &text)
{
    constexpr int MaxDigits = 8;
    quint32 value = 0;
    int digits = 0;
    for (const QChar c : text) {
        const int digit = hexDigitValue(c);
        // Stops at the first non-digit or after eight digits, since eight hexadecimal digits fill
        // 32 bits: "1A2G" gives 0x1A2, and "123456789" gives 0x12345678.
        if (digit < 0 || digits == MaxDigits)
            break;
        value = value * 16 + quint32(digit);
        ++digits;
    }
    return value;
}
