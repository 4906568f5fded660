// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/inputwake.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/eventfd.h>
#include <unistd.h>
#endif

// Creates an eventfd with a counter of 0. If creation fails, or the system is not Linux, m_fd is
// -1 and waiters fall back to woken().
InputWake::InputWake()
{
#ifdef Q_OS_LINUX
    m_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
#endif
}

InputWake::~InputWake()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

void InputWake::wake()
{
    // The flag is set before the descriptor is written, so a waiter woken through the descriptor
    // finds it set.
    m_woken.store(true);
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const auto written = ::write(m_fd, &one, sizeof one);
    }
#endif
}

bool InputWake::consume()
{
    // One read resets the eventfd counter to zero however many wake() calls came before, so the
    // descriptor stops being readable. When nothing was set, the read fails and is ignored.
    const bool woken = m_woken.exchange(false);
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        quint64 count = 0;
        [[maybe_unused]] const auto read = ::read(m_fd, &count, sizeof count);
    }
#endif
    return woken;
}
