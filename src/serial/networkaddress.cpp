// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/networkline.h"

namespace {

constexpr QLatin1StringView Rfc2217Scheme("rfc2217://");
constexpr QLatin1StringView TcpScheme("tcp://");

NetworkAddress failed(const QString &text, const QString &why)
{
    NetworkAddress address;
    address.error = QStringLiteral("%1: %2").arg(text, why);
    return address;
}

// A host name as the resolver takes it: letters, digits, '-', '.', '_' (names such as
// "cabinet_2" exist on local networks); IPv4 addresses are names of this kind too.
bool plausibleHostName(const QString &host)
{
    // Any letter or digit outside ASCII fails. An empty host passes here, so the caller reports it
    // separately.
    for (const QChar c : host) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('.') &&
            c != QLatin1Char('_'))
            return false;
    }
    return true;
}

// The check only looks at which characters appear and needs at least one colon. "fe80::1%2"
// passes, while "host" fails because it has no colon.
bool plausibleIpv6(const QString &host)
{
    bool colon = false;
    for (const QChar c : host) {
        const ushort u = c.unicode();
        const bool hexDigit = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (c == QLatin1Char(':'))
            colon = true;
        else if (!hexDigit && c != QLatin1Char('.') && c != QLatin1Char('%'))
            return false;
    }
    return colon;
}

} // namespace

QString NetworkAddress::hostPort() const
{
    // A host containing ':' is bracketed, so host "::1" with port 23 gives "[::1]:23", the form
    // parseNetworkAddress reads back.
    const QString h = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("%1:%2").arg(h).arg(port);
}

QString NetworkAddress::url() const
{
    return (kind == Kind::Rfc2217 ? QString(Rfc2217Scheme) : QString(TcpScheme)) + hostPort();
}

bool isNetworkLocation(const QString &text)
{
    const QString t = text.trimmed();
    return t.startsWith(Rfc2217Scheme, Qt::CaseInsensitive) || t.startsWith(TcpScheme, Qt::CaseInsensitive);
}

NetworkAddress parseNetworkAddress(const QString &text)
{
    const QString t = text.trimmed();
    NetworkAddress address;
    QString rest;
    if (t.startsWith(Rfc2217Scheme, Qt::CaseInsensitive)) {
        address.kind = NetworkAddress::Kind::Rfc2217;
        rest = t.mid(Rfc2217Scheme.size());
    } else if (t.startsWith(TcpScheme, Qt::CaseInsensitive)) {
        address.kind = NetworkAddress::Kind::Tcp;
        rest = t.mid(TcpScheme.size());
    } else {
        return failed(t, QStringLiteral("not a network line (it must start with rfc2217:// or tcp://)"));
    }
    // One trailing slash is what a URL often carries; a path means something else.
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    if (rest.contains(QLatin1Char('/')) || rest.contains(QLatin1Char('?')) || rest.contains(QLatin1Char('@')))
        return failed(t, QStringLiteral("only host:port may follow the scheme"));

    QString portText;
    // For "[::1]:4001" the host becomes "::1" and the port text "4001". Anything other than ':'
    // right after ']' counts as a missing port.
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return failed(t, QStringLiteral("the IPv6 address has no closing bracket"));
        address.host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.startsWith(QLatin1Char(':')))
            return failed(t, QStringLiteral("the port is missing"));
        portText = after.mid(1);
        if (!plausibleIpv6(address.host))
            return failed(t, QStringLiteral("\"%1\" is not an IPv6 address").arg(address.host));
    } else {
        // The split is at the last colon, so "a:b:1" leaves host "a:b", which is then refused as
        // an unbracketed IPv6 address.
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return failed(t, QStringLiteral("the port is missing"));
        address.host = rest.left(colon);
        portText = rest.mid(colon + 1);
        if (address.host.contains(QLatin1Char(':')))
            return failed(t, QStringLiteral("an IPv6 address must be written in brackets"));
        // An empty host skips this check and is reported by the common check below as missing.
        if (!address.host.isEmpty() && !plausibleHostName(address.host))
            return failed(t, QStringLiteral("\"%1\" is not a host name").arg(address.host));
    }
    if (address.host.isEmpty())
        return failed(t, QStringLiteral("the host is missing"));
    if (portText.isEmpty())
        return failed(t, QStringLiteral("the port is missing"));
    bool ok = false;
    const uint port = portText.toUInt(&ok, 10);
    // A leading sign is refused explicitly, so "+23" is reported as not a number.
    if (!ok || portText.startsWith(QLatin1Char('+')))
        return failed(t, QStringLiteral("the port \"%1\" is not a number").arg(portText));
    // Port 0 and values above 65535 are refused, which keeps the quint16 conversion below
    // lossless.
    if (port < 1 || port > 65535)
        return failed(t, QStringLiteral("the port %1 is out of range (1 to 65535)").arg(portText));
    address.port = quint16(port);
    return address;
}
