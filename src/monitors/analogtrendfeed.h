// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "monitors/analogmodes.h"
#include "trends/trendstore.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// What the Analog Monitor's poll puts into its trend: every channel's number in the unit
// it is shown in, as the fields show it.
namespace AnalogTrendFeed {

// The units, indexed by AnalogTrendFeed::unit().
QStringList unitNames();   // "raw", "°C", "°F", "V 0..5", "V 0..10"
quint8 unit(ChannelMode mode, bool celsius);
QStringList channelNames();   // "AIN1" .. "AIN11"

// One poll's readings (as AnalogJobs reports them) with the modes and the unit flag the
// fields were shown with. Channels a five-channel board does not show have no value, nor
// has a channel whose reply was empty or whose sensor reads " SENS".
TrendStore::Readings readings(const QList<QByteArray> &replies, bool fiveChannels, const AnalogChannelModes &modes,
                              bool celsius);

} // namespace AnalogTrendFeed
