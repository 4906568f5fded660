// SPDX-License-Identifier: GPL-3.0-or-later
// On a virtual machine the host may take the processors away while a benchmark runs; the
// kernel counts that time as "steal" in /proc/stat. A figure taken while the host took a
// large share is the host's, not the console's: the benchmarks print the share beside it.

#pragma once

#include <array>
#include <fstream>
#include <string>

namespace bench {

class HostSteal
{
public:
    HostSteal() : m_start(read()) {}

    // Of all processor time since construction, the percentage the host took.
    double percent() const
    {
        const Times now = read();
        unsigned long long all = 0;
        for (size_t i = 0; i < now.size(); ++i)
            all += now[i] - m_start[i];
        return all == 0 ? 0.0 : 100.0 * double(now[StealField] - m_start[StealField]) / double(all);
    }

private:
    // user, nice, system, idle, iowait, irq, softirq, steal
    using Times = std::array<unsigned long long, 8>;
    static constexpr size_t StealField = 7;

    static Times read()
    {
        Times t{};
        std::ifstream stat("/proc/stat");
        std::string label;
        stat >> label;
        for (auto &field : t)
            stat >> field;
        return label == "cpu" ? t : Times{};
    }

    Times m_start;
};

} // namespace bench
