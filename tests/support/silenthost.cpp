// SPDX-License-Identifier: GPL-3.0-or-later
#include "silenthost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Every early return leaves any descriptor already made in m_listener, so the destructor still
// closes it.
bool SilentHost::open()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed port lets bind choose a free one, and getsockname writes the chosen port back
    // into address, which the filler's connect then reuses.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 0) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The filler is never accepted, so it keeps the listener's backlog full and later clients get
    // no answer.
    return m_filler >= 0 && ::connect(m_filler, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
}

SilentHost::~SilentHost()
{
    if (m_filler >= 0)
        ::close(m_filler);
    if (m_listener >= 0)
        ::close(m_listener);
}
