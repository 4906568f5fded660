// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>

class QIODevice;

// A small writer of the pcapng capture format: one section, an interface per line, and an
// Enhanced Packet Block per packet, each packet carrying the serial-line link header of
// LINKTYPE_RTAC_SERIAL (time, event type, control-line bits) before its bytes. Blocks are
// written in this machine's byte order, which the section header's magic number tells
// readers; the link header is big-endian, as its format says.
class PcapngWriter
{
public:
    static constexpr quint16 LinkTypeRtacSerial = 250;
    static constexpr int RtacHeaderLength = 12;
    // The link header's event types for data.
    static constexpr quint8 EventDataSent = 0x01;       // transmit start
    static constexpr quint8 EventDataReceived = 0x02;   // receive start
    // The link header's control-line bits.
    static constexpr quint8 LineRts = 0x08;
    static constexpr quint8 LineDtr = 0x10;

    explicit PcapngWriter(QIODevice &out);

    // The section header; first, once.
    bool beginSection(const QString &application);
    // An interface; returns its number for writePacket (0, 1, ...).
    int addInterface(const QString &name, const QString &description);
    // wallUs: microseconds since 1970 UTC. controlLines: LineRts | LineDtr.
    bool writePacket(int interface, qint64 wallUs, bool sent, quint8 controlLines, QByteArrayView payload);

    bool ok() const { return m_ok; }

private:
    bool writeBlock(quint32 type, const QByteArray &body);

    QIODevice &m_out;
    int m_interfaces = 0;
    bool m_ok = true;
};
