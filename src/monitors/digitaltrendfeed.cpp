// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitors/digitaltrendfeed.h"

#include "bus/replyreaders.h"

#include <memory>

namespace DigitalTrendFeed {

// Reads only the first two characters, so "3F7" gives 0x3F and a one-character text gives nothing;
// two hex digits are at most 0xFF, so the value always fits a quint8.
std::optional<quint8> portValue(const QString &text)
{
    if (text.size() < 2)
        return std::nullopt;
    bool ok = false;
    const uint value = text.left(2).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return quint8(value);
}

DigitalJobs::Sink recording(DigitalStore &store, DigitalJobs::Sink sink,
                            const std::array<QString, Digital::PortCount> &outputs, std::function<qint64()> now)
{
    // One shared copy of the starting texts, so the outputRead and outputWritten handlers below
    // see the same array: a reply stored for a port is what that port's later write records.
    auto sent = std::make_shared<std::array<QString, Digital::PortCount>>(outputs);
    DigitalStore *target = &store;
    // Each handler records first and then calls the handler it replaced, so the displayed monitor
    // still gets every report unchanged.
    sink.inputRead = [target, now, shown = std::move(sink.inputRead)](int port, const QByteArray &value) {
        target->setPort(DigitalStore::Group::Inputs, port, portValue(displayText(value)), now());
        if (shown)
            shown(port, value);
    };
    sink.outputRead = [sent, shown = std::move(sink.outputRead)](int port, const QByteArray &value) {
        (*sent)[size_t(port)] = displayText(value);
        if (shown)
            shown(port, value);
    };
    sink.outputWritten = [target, now, sent, shown = std::move(sink.outputWritten)](int port) {
        // A text that is not two hex digits is passed on as an empty optional rather than skipped.
        target->setPort(DigitalStore::Group::Outputs, port, portValue((*sent)[size_t(port)]), now());
        if (shown)
            shown(port);
    };
    return sink;
}

} // namespace DigitalTrendFeed
