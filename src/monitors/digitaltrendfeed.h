// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "monitors/digitaljobs.h"
#include "trends/digitalstore.h"

#include <functional>

// What the Digital Monitor's ticks put into its timeline: the inputs as read and the
// outputs as written to the board.
namespace DigitalTrendFeed {

// A port's value from a register reply or a field's text: its first two characters as
// hexadecimal; nothing when they are not (an empty reply, "XX", a typed "ZZ").
std::optional<quint8> portValue(const QString &text);

// The tick's sink, with every input read and every output written also recorded in
// store at the time now() gives when the report arrives. outputs are the field texts the
// tick starts with; what the board reports back for an output port (identifying, a TEST
// pattern's echo) replaces its text, as it does in the job, so each write is recorded
// with the value the job sent.
DigitalJobs::Sink recording(DigitalStore &store, DigitalJobs::Sink sink,
                            const std::array<QString, Digital::PortCount> &outputs,
                            std::function<qint64()> now);

} // namespace DigitalTrendFeed
