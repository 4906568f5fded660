// SPDX-License-Identifier: GPL-3.0-or-later
// The key-set file: the input is the file. Its lines are read as an all-keys file and as a
// subset, and whatever can be saved must load back the same.

#include "fuzzline.h"

#include "terminal/keysetfile.h"

#include <algorithm>

namespace {

// "(null)" stands for the empty text, so a text that is literally "(null)" cannot come back.
bool holdsNullWord(const QList<KeyText> &keys)
{
    return std::any_of(keys.cbegin(), keys.cend(), [](const KeyText &k) {
        return k.label == QLatin1String(KeySetFile::EmptyText) || k.data == QLatin1String(KeySetFile::EmptyText);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QStringList> lines = KeySetFile::textLines(fuzz::bytes(data, size));
    if (!lines)
        return 0;

    const KeySetFile::AllKeys all = KeySetFile::readAllKeys(*lines);
    FUZZ_CHECK(all.keys.size() == 1024 && all.captions.size() == 16);
    if (KeySetFile::unsavableText(all).isEmpty() && !holdsNullWord(all.keys) && !all.captions.contains(QLatin1String(KeySetFile::EmptyText))) {
        const std::optional<QStringList> again = KeySetFile::textLines(KeySetFile::encode(all));
        FUZZ_CHECK(again.has_value());
        const KeySetFile::AllKeys back = KeySetFile::readAllKeys(*again);
        FUZZ_CHECK(back.keys == all.keys && back.captions == all.captions);
    }

    const KeySetFile::Subset subset = KeySetFile::readSubset(*lines);
    FUZZ_CHECK(subset.keys.size() == 64);
    const int set = int(lines->size() % 16);
    if (KeySetFile::unsavableText(subset, set).isEmpty() && !holdsNullWord(subset.keys) && subset.caption != QLatin1String(KeySetFile::EmptyText)) {
        const std::optional<QStringList> again = KeySetFile::textLines(KeySetFile::encode(subset));
        FUZZ_CHECK(again.has_value());
        const KeySetFile::Subset back = KeySetFile::readSubset(*again);
        FUZZ_CHECK(back.keys == subset.keys && back.caption == subset.caption);
    }
    return 0;
}
