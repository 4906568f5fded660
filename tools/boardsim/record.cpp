// SPDX-License-Identifier: GPL-3.0-or-later
#include "boardsim/record.h"

namespace boardsim {

QByteArray formatRecord(const QList<RecordedByte> &record)
{
    QByteArray text;
    // Sixteen bytes per entry is only a starting size; longer lines still append correctly.
    text.reserve(record.size() * 16);
    for (const RecordedByte &entry : record) {
        // duration_cast truncates, so 1999 ns prints as 1.
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(entry.at).count();
        text += QByteArray::number(qint64(us));
        text += entry.direction == Direction::ToBoard ? " -> " : " <- ";
        // toHex gives lower case, so toUpper turns 4c into 4C.
        text += QByteArray(1, entry.byte).toHex().toUpper();
        text += '\n';
    }
    return text;
}

} // namespace boardsim
