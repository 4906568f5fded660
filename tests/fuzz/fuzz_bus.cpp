// SPDX-License-Identifier: GPL-3.0-or-later
// The board reply readers and the bus scan, on a line answering with fuzzed bytes. The
// input is "first-last\0answer": the scan range as the two address fields hold it, then
// what the bus answers. The readers then go on reading what the scan left.

#include "fuzzline.h"

#include "bus/busscan.h"
#include "bus/hexvalue.h"
#include "bus/replyreaders.h"
#include "serial/tcom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::Parts parts = fuzz::splitAtNul(fuzz::bytes(data, size));
    const QList<QByteArray> range = parts.text.split('-');
    const QString firstText = QString::fromLatin1(range.value(0));
    const QString lastText = QString::fromLatin1(range.value(1));
    (void)leadingHexValue(firstText);
    const int first = scanAddressValue(firstText);
    const int last = scanAddressValue(lastText);
    FUZZ_CHECK(first >= 0 && last >= 0);

    fuzz::FuzzDriver driver(parts.rest);
    TCom com(driver);
    com.setCOMport(1);
    com.comOpen();

    int probes = 0;
    int previous = -1;
    ScanCallbacks callbacks;
    callbacks.probing = [&](int address) {
        FUZZ_CHECK(address > previous && address >= first && address <= last && address <= 0xFF);
        previous = address;
        ++probes;
    };
    callbacks.found = [](const QString &entry) { FUZZ_CHECK(entry.size() == 7 && entry.at(2) == u' '); };
    const QStringList entries = scanAddresses(com, first, [last] { return last; }, callbacks);
    FUZZ_CHECK(entries.size() <= probes && probes <= 256);

    // What the scan left on the line, read as the monitors read replies.
    const QByteArray four = ReadFourChars(com);
    FUZZ_CHECK(four.size() == 4);
    (void)displayText(four);
    (void)isEmptyReply(four);
    FUZZ_CHECK(ReadRegisterReply(com).size() == 2);
    const int count = parts.text.isEmpty() ? 4 : uchar(parts.text.back()) % 8;
    const ReplyText reply = ReadReply(com, count);
    FUZZ_CHECK(reply.count == reply.text.size() && reply.count <= count);
    (void)displayText(reply.text);
    return 0;
}
