// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware file as the updater reads it: the input is the file. Its lines, its type,
// the line-length check and the Intel HEX check of every record, and what goes on the
// line for each line.

#include "fuzzline.h"

#include "updater/firmwarefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const QStringList lines = Firmware::splitLines(input);
    FUZZ_CHECK(lines.size() <= input.size());
    (void)Firmware::fileType(lines);
    const int overlong = Firmware::firstOverlongLine(lines, 64);
    FUZZ_CHECK(overlong >= -1 && overlong < lines.size());

    const std::optional<Firmware::RecordFault> fault = Firmware::firstBadRecord(lines);
    if (fault)
        FUZZ_CHECK(fault->lineNumber >= 1 && fault->lineNumber <= lines.size() && !fault->problem.isEmpty());

    Firmware::DownloadTally tally;
    int number = 0;
    for (const QString &line : lines) {
        ++number;
        (void)Firmware::boardType(line);
        const std::optional<QString> problem = Firmware::recordProblem(line);
        if (problem)
            FUZZ_CHECK(!problem->isEmpty());
        if (Firmware::isComment(line))
            continue;
        const QByteArray sent = Firmware::lineBytes(line);
        FUZZ_CHECK(!sent.isEmpty() && sent.back() == '\r');
        tally.record(number, !problem);
        const int percent = Firmware::percentAfter(number, int(lines.size()));
        FUZZ_CHECK(percent >= 1 && percent <= 101);
    }
    (void)tally.resultLine();
    FUZZ_CHECK(tally.missed() <= tally.sent());
    return 0;
}
