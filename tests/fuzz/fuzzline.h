// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: an in-memory serial line that answers with the fuzzer's
// bytes, and the way an input is cut into its parts.

#pragma once

#include "serial/serialdevice.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fuzz {

// The far end of the line: the bytes it will answer with, in order, whatever was sent.
// Once they are used up the line goes away (as a board that falls silent and an adapter
// pulled would end it), so a read never waits and a reader that would wait forever on a
// real line ends here too, once it notices the loss.
struct LineState
{
    QByteArray answer;
    qsizetype next = 0;
    QByteArray written;
    bool gone = false;
};

// Opens COM1 only, on the shared state; every read is answered at once.
class FuzzDriver : public SerialDriver
{
public:
    explicit FuzzDriver(QByteArray answer);
    std::unique_ptr<SerialDevice> open(int comNumber, OpenError &error, QString &detail) override;
    const LineState &state() const { return *m_state; }

private:
    std::shared_ptr<LineState> m_state;
};

// The input as bytes.
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Cuts an input at its first NUL: the text before it and the bytes after it (empty when
// there is no NUL). Text files hold no NUL, so a seed reads as "file\0line answer".
struct Parts
{
    QByteArray text;
    QByteArray rest;
};
Parts splitAtNul(const QByteArray &input);

} // namespace fuzz

// A broken promise of the code under test: prints what and aborts, so libFuzzer and the
// replay both stop on it.
#define FUZZ_CHECK(condition)                                                                                  \
    do {                                                                                                       \
        if (!(condition))                                                                                      \
            ::fuzz::checkFailed(#condition, __FILE__, __LINE__);                                             \
    } while (false)

namespace fuzz {
[[noreturn]] void checkFailed(const char *condition, const char *file, int line);
}
