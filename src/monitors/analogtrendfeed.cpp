// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitors/analogtrendfeed.h"

#include "monitors/analoglogic.h"

namespace AnalogTrendFeed {

QStringList unitNames()
{
    return {QStringLiteral("raw"), QStringLiteral("°C"), QStringLiteral("°F"), QStringLiteral("V 0..5"),
            QStringLiteral("V 0..10")};
}

// Gives the index into unitNames(); temperature splits on the unit flag into 1 (°C) or 2 (°F). The
// return after the switch covers a value outside the enum.
quint8 unit(ChannelMode mode, bool celsius)
{
    switch (mode) {
    case ChannelMode::Hex: return 0;
    case ChannelMode::Temperature: return celsius ? 1 : 2;
    case ChannelMode::Volts5: return 3;
    case ChannelMode::Volts10: return 4;
    }
    return 0;
}

QStringList channelNames()
{
    QStringList names;
    for (int channel = 1; channel <= Analog::Channels; ++channel)
        names << QStringLiteral("AIN%1").arg(channel);
    return names;
}

TrendStore::Readings readings(const QList<QByteArray> &replies, bool fiveChannels, const AnalogChannelModes &modes,
                              bool celsius)
{
    TrendStore::Readings out;
    const int shown = fiveChannels ? Analog::FiveChannels : Analog::Channels;
    // Every channel gets a unit even when it is not shown; only its value stays unset. On a
    // five-channel board, indexes 5 to 10 skip to the next channel.
    for (int index = 0; index < Analog::Channels; ++index) {
        const ChannelMode mode = modes.mode(index + 1);
        TrendStore::Sample &sample = out[size_t(index)];
        sample.unit = unit(mode, celsius);
        if (index >= shown)
            continue;
        // replies.value(index) yields an empty array when fewer replies came, and channelNumber
        // then decides whether a number exists.
        if (const std::optional<double> number = Analog::channelNumber(mode, replies.value(index), celsius))
            sample.value = float(*number);
    }
    return out;
}

} // namespace AnalogTrendFeed
