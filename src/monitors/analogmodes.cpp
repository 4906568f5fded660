// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitors/analogmodes.h"

namespace {

// This reverses the bit test in applyWords. A value outside the four modes falls back to 8, the
// Hex bit.
int bitOf(ChannelMode mode)
{
    switch (mode) {
    case ChannelMode::Hex: return 8;
    case ChannelMode::Temperature: return 4;
    case ChannelMode::Volts5: return 2;
    case ChannelMode::Volts10: return 1;
    }
    return 8;
}

} // namespace

void AnalogChannelModes::applyWords(int a, int b, int c)
{
    const int words[3] = {a, b, c};
    for (int index = 0; index < Channels; ++index) {
        // index / 4 picks the word, and the shift walks 12, 8, 4, 0 within it. Channel 6 (index 5)
        // uses b shifted by 8: b = 0x0400 gives nibble 4, which selects Temperature.
        const int nibble = (words[index / 4] >> (12 - 4 * (index % 4))) & 0xF;
        // Buttons are checked in the order H, C, V1, V2; the last check wins.
        if (nibble & 8) m_modes[std::size_t(index)] = ChannelMode::Hex;
        if (nibble & 4) m_modes[std::size_t(index)] = ChannelMode::Temperature;
        if (nibble & 2) m_modes[std::size_t(index)] = ChannelMode::Volts5;
        if (nibble & 1) m_modes[std::size_t(index)] = ChannelMode::Volts10;
    }
}

// Index 11 is past the eleven channels, so the last nibble of wordC stays zero: all channels in
// Hex give 0x8880.
int AnalogChannelModes::packGroup(int firstIndex) const
{
    int word = 0;
    for (int i = 0; i < 4; ++i) {
        const int index = firstIndex + i;
        if (index < Channels)
            word |= bitOf(m_modes[std::size_t(index)]) << (12 - 4 * i);
    }
    return word;
}
