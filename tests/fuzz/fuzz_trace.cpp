// SPDX-License-Identifier: GPL-3.0-or-later
// The line trace's packet cutting and bus decoder, fed as the recorder feeds them. The
// input is a list of records: a byte of kind and port (bytes sent or received, a line
// event, a look at the clock, a rate change), a byte of time since the record before
// (monotonic, from microseconds to about half a minute), then for bytes a length and the
// bytes. Every chunk is also written as the trace shows it, and its hex must read back.

#include "fuzzline.h"

#include "trace/busdecoder.h"
#include "trace/packetcutter.h"
#include "trace/tracetext.h"

namespace {

class Reader
{
public:
    explicit Reader(const QByteArray &input) : m_input(input) {}
    bool atEnd() const { return m_pos >= m_input.size(); }
    uchar byte() { return atEnd() ? 0 : uchar(m_input.at(m_pos++)); }
    QByteArrayView take(qsizetype count)
    {
        count = std::min(count, m_input.size() - m_pos);
        const QByteArrayView bytes = QByteArrayView(m_input).sliced(m_pos, count);
        m_pos += count;
        return bytes;
    }

private:
    const QByteArray &m_input;
    qsizetype m_pos = 0;
};

constexpr qint32 Rates[] = {0, 300, 1200, 9600, 19200, 115200, 921600, -1};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    Reader in(input);
    PacketCutter cutter;
    cutter.setGapCharacters(double(in.byte()) / 16.0);   // 0 falls back to the default
    BusDecoder decoder;
    qint64 now = 0;
    while (!in.atEnd()) {
        const uchar head = in.byte();
        const quint16 port = quint16((head >> 3) & 0x0F);
        const uchar step = in.byte();
        now += qint64(step) * qint64(step) * 500;
        switch (head & 0x07) {
        case 0:
        case 1: {
            const LineDirection direction = (head & 1) ? LineDirection::Received : LineDirection::Sent;
            const QByteArrayView bytes = in.take(in.byte() & 0x3F);
            (void)cutter.startsPacket(port, direction, now);
            const BusDecoder::Result result =
                direction == LineDirection::Sent ? decoder.sent(port, bytes, now) : decoder.received(port, bytes, now);
            (void)result;
            if (direction == LineDirection::Sent)
                (void)decoder.describeCommands(bytes);
            (void)TraceText::printable(bytes);
            QByteArray back;
            // Empty text reads as no bytes at all (false), so only chunks with bytes come back.
            FUZZ_CHECK(TraceText::parseHex(TraceText::hex(bytes), back) == !bytes.isEmpty());
            FUZZ_CHECK(back == bytes);
            break;
        }
        case 2:
            cutter.close();
            decoder.reset(port);
            break;
        case 3:
            (void)cutter.idle(now);
            (void)decoder.idle(port, now);
            break;
        case 4:
            (void)decoder.conclude(port, now);
            break;
        default:
            cutter.setRate(port, Rates[head >> 5]);
            FUZZ_CHECK(cutter.gapUs(port) > 0);
            break;
        }
        (void)TraceText::relativeTime(now);
    }
    QByteArray parsed;
    (void)TraceText::parseHex(QString::fromLatin1(input), parsed);
    return 0;
}
