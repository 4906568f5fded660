// SPDX-License-Identifier: GPL-3.0-or-later
// The Telnet / Com Port Control codec on bytes from the network. The input is what the
// peer sends; its first byte chooses where the stream is cut into pieces. Whatever the
// cut, the codec must give the same line data, replies and messages as when fed at once.

#include "fuzzline.h"

#include "serial/telnetcodec.h"

#include <algorithm>

namespace {

telnet::Decoded feedAll(telnet::TelnetCodec &codec, QByteArrayView stream, int pieceSize)
{
    telnet::Decoded total;
    for (qsizetype at = 0; at < stream.size(); at += pieceSize) {
        const telnet::Decoded part = codec.feed(stream.sliced(at, std::min<qsizetype>(pieceSize, stream.size() - at)));
        total.data += part.data;
        total.reply += part.reply;
        total.messages += part.messages;
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int pieceSize = 1 + data[0] % 7;
    const bool comPort = data[0] & 0x80;
    const QByteArray stream = fuzz::bytes(data + 1, size - 1);

    telnet::TelnetCodec whole;
    (void)whole.greeting(comPort);
    const telnet::Decoded once = whole.feed(stream);
    FUZZ_CHECK(once.data.size() <= stream.size());
    for (const telnet::ComPortMessage &message : once.messages) {
        FUZZ_CHECK(message.value.size() <= telnet::TelnetCodec::MaxSubnegotiation);
        (void)message.number();
    }

    telnet::TelnetCodec pieces;
    (void)pieces.greeting(comPort);
    const telnet::Decoded cut = feedAll(pieces, stream, pieceSize);
    FUZZ_CHECK(cut.data == once.data);
    FUZZ_CHECK(cut.reply == once.reply);
    FUZZ_CHECK(cut.messages == once.messages);
    FUZZ_CHECK(pieces.comPortAccepted() == whole.comPortAccepted());
    FUZZ_CHECK(pieces.comPortRefused() == whole.comPortRefused());

    // Escaped data comes back as it was.
    telnet::TelnetCodec echo;
    FUZZ_CHECK(echo.feed(telnet::TelnetCodec::escape(stream)).data == stream);
    return 0;
}
