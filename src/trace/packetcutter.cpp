// SPDX-License-Identifier: GPL-3.0-or-later
#include "trace/packetcutter.h"

#include <cmath>

void PacketCutter::setRate(quint16 port, qint32 rate)
{
    // Grows the table with zeros, meaning unknown rate, so ports need not be set in order.
    if (m_rates.size() <= port)
        m_rates.resize(size_t(port) + 1, 0);
    m_rates[port] = rate;
}

qint32 PacketCutter::rate(quint16 port) const
{
    return port < m_rates.size() ? m_rates[port] : 0;
}

qint64 PacketCutter::gapUs(quint16 port) const
{
    const qint32 known = rate(port);
    const double baud = known > 0 ? double(known) : double(UnknownRate);
    // Example: 3 characters of 10 bits at 9600 baud gives 30,000,000 / 9600 = 3125 µs. At 115200
    // it gives 260.4, rounded up to 261.
    return qint64(std::ceil(m_gapCharacters * BitsPerCharacter * 1e6 / baud));
}

bool PacketCutter::startsPacket(quint16 port, LineDirection direction, qint64 atUs)
{
    // The gap is measured from the last chunk, not from the packet's start.
    const bool continues = m_open && port == m_port && direction == m_direction && atUs - m_lastUs <= gapUs(port);
    m_open = true;
    m_port = port;
    m_direction = direction;
    m_lastUs = atUs;
    return !continues;
}

bool PacketCutter::idle(qint64 nowUs) const
{
    return m_open && nowUs - m_lastUs > gapUs(m_port);
}
