// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// A loopback host that never answers a connection: a listener whose one-place backlog is
// filled by a connection of its own, so the kernel drops every further attempt and a
// client's connect waits out its whole time limit, as with a host that is switched off.
class SilentHost
{
public:
    SilentHost() = default;
    ~SilentHost();
    SilentHost(const SilentHost &) = delete;
    SilentHost &operator=(const SilentHost &) = delete;

    // False when the loopback listener cannot be made.
    bool open();
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
};
