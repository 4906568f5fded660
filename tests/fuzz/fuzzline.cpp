// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzzline.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace {

// A device whose reads and writes all go to the LineState it shares with FuzzDriver. The driver's
// state() therefore shows what a job wrote, and a device opened later goes on from the same answer
// position.
class FuzzDevice : public SerialDevice
{
public:
    explicit FuzzDevice(std::shared_ptr<LineState> state)
        : m_state(std::move(state))
    {
    }

    bool configure(const LineConfig &config) override
    {
        m_config = config;
        return true;
    }
    LineConfig config() const override { return m_config; }

    // Writes after the line is lost report zero bytes written. Once the log passes 4096 bytes its
    // first 2048 are dropped before appending, so the log stays bounded.
    qint64 write(const char *data, qint64 size, std::chrono::milliseconds) override
    {
        if (m_state->gone)
            return 0;
        // Only the end of what was written is kept: a target may send without end.
        if (m_state->written.size() > 4096)
            m_state->written.remove(0, 2048);
        m_state->written.append(data, size);
        return size;
    }

    // A byte is returned as 0 to 255, and -1 means the answer is used up. Running out also marks
    // the line gone, so lost() turns true and later opens fail.
    int readByte(std::chrono::milliseconds) override
    {
        if (m_state->next < m_state->answer.size())
            return static_cast<unsigned char>(m_state->answer.at(m_state->next++));
        m_state->gone = true;
        return -1;
    }

    int bytesAvailable() override { return int(m_state->answer.size() - m_state->next); }

    // This never really waits. An empty answer counts as a lost line, so a reader cannot loop
    // forever.
    bool waitForInput(std::chrono::milliseconds, const InputWake *) override
    {
        if (bytesAvailable() > 0)
            return true;
        m_state->gone = true;
        return false;
    }

    // This copies at most what is left of the answer, and zero once it is used up.
    qint64 readAvailable(char *data, qint64 size) override
    {
        const qint64 taken = std::min<qint64>(size, bytesAvailable());
        std::copy_n(m_state->answer.constData() + m_state->next, taken, data);
        m_state->next += taken;
        return taken;
    }

    bool setDtr(bool) override { return true; }
    bool setRts(bool) override { return true; }
    bool lost() const override { return m_state->gone; }
    QString location() const override { return QStringLiteral("fuzz"); }

private:
    std::shared_ptr<LineState> m_state;
    LineConfig m_config;
};

} // namespace

FuzzDriver::FuzzDriver(QByteArray answer)
    : m_state(std::make_shared<LineState>())
{
    m_state->answer = std::move(answer);
}

std::unique_ptr<SerialDevice> FuzzDriver::open(int comNumber, OpenError &error, QString &)
{
    // Any other number, or a line already gone, fails with NoSuchDevice. A reopen after the answer
    // ran out is refused too.
    if (comNumber != 1 || m_state->gone) {
        error = OpenError::NoSuchDevice;
        return nullptr;
    }
    error = OpenError::None;
    return std::make_unique<FuzzDevice>(m_state);
}

// Only the first NUL cuts: "a\0b\0c" gives the text "a" and the rest "b\0c".
Parts splitAtNul(const QByteArray &input)
{
    const qsizetype nul = input.indexOf('\0');
    if (nul < 0)
        return {input, {}};
    return {input.left(nul), input.mid(nul + 1)};
}

void checkFailed(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    // Aborting makes libFuzzer record the input as a crash and stops the replay at that file.
    std::abort();
}

} // namespace fuzz
