// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitors/relaylogic.h"

#include "bus/hexvalue.h"

namespace Relay {

std::array<bool, Count> relayStates(const QByteArray &stateText)
{
    const quint32 word = leadingHexValue(QString::fromLatin1(stateText));
    std::array<bool, Count> on{};
    // Relay r is bit 16 - r of the word, so K1 is bit 15 and K10 is bit 6. For example, word
    // 0x8040 turns on only K1 (0x8000) and K10 (0x40).
    for (int relay = 1; relay <= Count; ++relay)
        on[size_t(relay - 1)] = (word >> (16 - relay)) & 1u;
    return on;
}

int relayOfDigit(int digit)
{
    return digit == 0 ? Count : digit;
}

QString startButtonName(int relay)
{
    static const char *const names[Count] = {"Button30", "Button31", "Button32", "Button33", "Button7",
                                             "Button8",  "Button26", "Button27", "Button28", "Button29"};
    // Expects relay in 1..Count, because the table is read at relay - 1.
    return QString::fromLatin1(names[relay - 1]);
}

} // namespace Relay
