// SPDX-License-Identifier: GPL-3.0-or-later
#include "trace/pcapngwriter.h"

#include <QIODevice>

#include <cstring>

namespace {

constexpr quint32 SectionHeaderBlock = 0x0A0D0D0A;
constexpr quint32 InterfaceDescriptionBlock = 0x00000001;
constexpr quint32 EnhancedPacketBlock = 0x00000006;
constexpr quint32 ByteOrderMagic = 0x1A2B3C4D;

constexpr quint16 OptEnd = 0;
constexpr quint16 OptShbUserAppl = 4;
constexpr quint16 OptIfName = 2;
constexpr quint16 OptIfDescription = 3;
constexpr quint16 OptIfTsresol = 9;
constexpr quint16 OptEpbFlags = 2;

// epb_flags bits 0-1: the packet's direction.
constexpr quint32 FlagInbound = 0x1;
constexpr quint32 FlagOutbound = 0x2;

template<typename T>
void put(QByteArray &to, T value)
{
    // Copies the value's bytes in this machine's order, the order the blocks are written in.
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    to.append(bytes, qsizetype(sizeof(T)));
}

void putBigEndian32(QByteArray &to, quint32 value)
{
    to += char(value >> 24);
    to += char(value >> 16 & 0xFF);
    to += char(value >> 8 & 0xFF);
    to += char(value & 0xFF);
}

// Pads with zero bytes to a multiple of four, as block bodies and option values need.
void pad(QByteArray &to)
{
    while (to.size() % 4 != 0)
        to += '\0';
}

// The length field holds the value's unpadded size. For example, a five-byte name takes 4 + 5 + 3
// padding = 12 bytes.
void putOption(QByteArray &to, quint16 code, QByteArrayView value)
{
    put<quint16>(to, code);
    put<quint16>(to, quint16(value.size()));
    to.append(value.data(), value.size());
    pad(to);
}

void endOptions(QByteArray &to)
{
    put<quint16>(to, OptEnd);
    put<quint16>(to, 0);
}

} // namespace

PcapngWriter::PcapngWriter(QIODevice &out)
    : m_out(out)
{
}

bool PcapngWriter::writeBlock(quint32 type, const QByteArray &body)
{
    // The 12 bytes are the type and the two copies of the total length around the body.
    const quint32 total = quint32(body.size() + 12);
    QByteArray block;
    block.reserve(qsizetype(total));
    put<quint32>(block, type);
    put<quint32>(block, total);
    block += body;
    put<quint32>(block, total);
    // m_ok is sticky: after one short write it stays false, and later blocks are not written at
    // all.
    m_ok = m_ok && m_out.write(block) == block.size();
    return m_ok;
}

bool PcapngWriter::beginSection(const QString &application)
{
    QByteArray body;
    put<quint32>(body, ByteOrderMagic);
    put<quint16>(body, 1);   // version 1.0
    put<quint16>(body, 0);
    put<qint64>(body, -1);   // section length not given
    putOption(body, OptShbUserAppl, application.toUtf8());
    endOptions(body);
    return writeBlock(SectionHeaderBlock, body);
}

int PcapngWriter::addInterface(const QString &name, const QString &description)
{
    QByteArray body;
    put<quint16>(body, LinkTypeRtacSerial);
    put<quint16>(body, 0);
    put<quint32>(body, 0);   // no snapshot length limit
    putOption(body, OptIfName, name.toUtf8());
    putOption(body, OptIfDescription, description.toUtf8());
    // An if_tsresol of 6 means timestamps in units of 10^-6 seconds, matching wallUs.
    const char microseconds = 6;
    putOption(body, OptIfTsresol, QByteArrayView(&microseconds, 1));
    endOptions(body);
    // A failed write shows in ok(); the interface number is returned either way.
    writeBlock(InterfaceDescriptionBlock, body);
    return m_interfaces++;
}

bool PcapngWriter::writePacket(int interface, qint64 wallUs, bool sent, quint8 controlLines, QByteArrayView payload)
{
    QByteArray data;
    data.reserve(RtacHeaderLength + payload.size());
    // The link header holds seconds and microseconds big-endian, then the event type, the control
    // lines and two footer bytes: 12 bytes in all.
    const qint64 seconds = wallUs / 1000000;
    putBigEndian32(data, quint32(seconds));
    putBigEndian32(data, quint32(wallUs % 1000000));
    data += char(sent ? EventDataSent : EventDataReceived);
    data += char(controlLines);
    data += '\0';   // footer
    data += '\0';
    data.append(payload.data(), payload.size());

    QByteArray body;
    const auto stamp = quint64(wallUs);
    // The timestamp goes as its high 32-bit half, then its low half. Captured and original length
    // are both the link header plus the payload.
    put<quint32>(body, quint32(interface));
    put<quint32>(body, quint32(stamp >> 32));
    put<quint32>(body, quint32(stamp & 0xFFFFFFFFu));
    put<quint32>(body, quint32(data.size()));
    put<quint32>(body, quint32(data.size()));
    body += data;
    // The packet data is padded before the options follow.
    pad(body);
    QByteArray flags;
    // The direction also goes in the epb_flags option, for readers that filter on it.
    put<quint32>(flags, sent ? FlagOutbound : FlagInbound);
    putOption(body, OptEpbFlags, flags);
    endOptions(body);
    return writeBlock(EnhancedPacketBlock, body);
}
