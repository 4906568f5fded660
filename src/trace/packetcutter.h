// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/linetap.h"

#include <QtGlobal>

#include <vector>

// Where the trace cuts the line's bytes into packets: a packet is consecutive bytes in one
// direction on one port. Bytes of another port or direction, a line event, or an idle gap
// longer than a number of character times at the port's rate start a new one.
class PacketCutter
{
public:
    static constexpr double DefaultGapCharacters = 3.0;
    // A port whose rate is not known (a raw network line) is timed as if at this rate.
    static constexpr qint32 UnknownRate = 9600;
    // One character on the line: start bit, eight data bits, stop bit.
    static constexpr int BitsPerCharacter = 10;

    void setGapCharacters(double characters) { m_gapCharacters = characters > 0 ? characters : DefaultGapCharacters; }
    double gapCharacters() const { return m_gapCharacters; }

    // The rate a port runs at from now on (from its open or a rate change); 0 is unknown.
    void setRate(quint16 port, qint32 rate);
    qint32 rate(quint16 port) const;
    // The idle gap on a port that ends a packet, in microseconds.
    qint64 gapUs(quint16 port) const;

    // A chunk of bytes at atUs: true when it starts a new packet, false when it continues
    // the open one.
    bool startsPacket(quint16 port, LineDirection direction, qint64 atUs);
    // True when the open packet has seen no bytes for longer than its port's gap at nowUs:
    // the next chunk will start a new packet, so the open one is complete.
    bool idle(qint64 nowUs) const;
    bool hasOpenPacket() const { return m_open; }
    // Something other than bytes happened on the line (an event): the open packet ends.
    void close() { m_open = false; }

private:
    std::vector<qint32> m_rates;
    double m_gapCharacters = DefaultGapCharacters;
    bool m_open = false;
    quint16 m_port = 0;
    LineDirection m_direction = LineDirection::Sent;
    qint64 m_lastUs = 0;
};
