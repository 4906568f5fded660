// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>

// The device layer's one wake primitive: ends another thread's wait at once. It behaves as
// an auto-reset event: wake() sets it (any thread, any number of times), consume() by the
// waiter clears it and says whether it was set. fd() turns readable while it is set, so a
// waiter polls it beside a device; where the system has no descriptor for it (fd() is -1),
// a waiting device looks at woken() in short slices instead.
class InputWake
{
public:
    InputWake();
    ~InputWake();
    InputWake(const InputWake &) = delete;
    InputWake &operator=(const InputWake &) = delete;

    void wake();
    bool consume();
    bool woken() const { return m_woken.load(); }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    std::atomic<bool> m_woken{false};
};
