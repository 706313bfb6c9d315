/*
 * Joins the compiled-in host and port into the server's address, bracketing a bare IPv6 host (::1
 * becomes [::1]) so that the port stays distinct.
 */
#include "api/ChannelTarget.h"

#include "quorvel/BuildConfig.h"

namespace quorvel::api {

ChannelTarget ChannelTarget::fromBuildSettings()
{
    QString host = QString::fromUtf8(build::identityHost);
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return {host + QLatin1Char(':') + QString::number(build::identityPort),
            QString::fromUtf8(build::identityServerName)};
}

} // namespace quorvel::api
