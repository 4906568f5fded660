// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds files through a fuzz target's entry point once each, for builds without libFuzzer:
// every argument is a file or a folder whose files (not its subfolders) are taken in name
// order. Exits non-zero when there was nothing to replay or a file could not be read; a
// fault in the target ends the process as it would under libFuzzer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool replay(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file still gets a valid pointer, as libFuzzer gives one.
    static const uint8_t none = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &none : reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto &entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            }
        } else {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER... (nothing to replay)\n", argv[0]);
        return 1;
    }
    int failed = 0;
    for (const auto &file : files)
        failed += replay(file) ? 0 : 1;
    std::printf("replayed %zu files, %d unreadable\n", files.size() - size_t(failed), failed);
    return failed == 0 ? 0 : 1;
}
