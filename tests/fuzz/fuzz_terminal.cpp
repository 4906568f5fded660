// SPDX-License-Identifier: GPL-3.0-or-later
// The function keys' macro language and the terminal's formatting. The input is a key's
// data for the macro passes and a drain of the line for the received path: cut into
// batches, each shown in the three display modes, and every byte echoed as typed and as
// sent by a macro.

#include "fuzzline.h"

#include "terminal/macro.h"
#include "terminal/terminaltext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);

    const QByteArray expanded = Macro::expandEscapes(input);
    FUZZ_CHECK(expanded.size() <= input.size());
    const QList<Macro::Step> plan = Macro::plan(expanded);
    qsizetype sends = 0;
    for (const Macro::Step &step : plan) {
        if (step.kind == Macro::Step::Send)
            ++sends;
        else
            FUZZ_CHECK(step.count >= 0 || step.count == Macro::UntilSilent);
    }
    FUZZ_CHECK(sends <= expanded.size());

    using TerminalText::DisplayMode;
    const QList<QByteArray> batches = TerminalText::splitIntoBatches(input);
    QByteArray joined;
    for (const QByteArray &batch : batches) {
        FUZZ_CHECK(!batch.isEmpty() && batch.size() <= TerminalText::BatchLimit);
        FUZZ_CHECK(batch.indexOf('\r') < 0 || batch.indexOf('\r') == batch.size() - 1);
        joined += batch;
        for (const DisplayMode mode : {DisplayMode::Plain, DisplayMode::Hex, DisplayMode::Dec}) {
            for (const bool crlf : {false, true}) {
                const QString shown = TerminalText::formatReceived(batch, mode, crlf);
                if (mode == DisplayMode::Hex)
                    FUZZ_CHECK(shown.size() == 3 * batch.size());
                else if (mode == DisplayMode::Dec)
                    FUZZ_CHECK(shown.size() == 4 * batch.size());
            }
        }
    }
    FUZZ_CHECK(joined == input);

    for (qsizetype i = 0; i < std::min<qsizetype>(input.size(), 64); ++i) {
        const char byte = input.at(i);
        for (const DisplayMode mode : {DisplayMode::Plain, DisplayMode::Hex, DisplayMode::Dec}) {
            (void)TerminalText::typedEcho(byte, mode);
            for (const bool crlf : {false, true}) {
                (void)TerminalText::macroEcho(byte, mode, crlf, true);
                (void)TerminalText::macroEcho(byte, mode, crlf, false);
            }
        }
        const char upper = TerminalText::upperCase(byte);
        FUZZ_CHECK(upper == byte || (byte >= 'a' && byte <= 'z' && upper == byte - 'a' + 'A'));
    }
    FUZZ_CHECK(TerminalText::toBytes(TerminalText::fromBytes(input)) == input);
    return 0;
}
