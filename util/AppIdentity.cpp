/*
 * Holds the identity of the running build as one shared constant, and derives from its fields the
 * strings for request headers and for people.
 */
#include "util/AppIdentity.h"

#include "quorvel/BuildConfig.h"

namespace quorvel {

const AppIdentity &AppIdentity::current()
{
    static const AppIdentity identity{
        .id = QStringLiteral("quorvel"),
        .name = QStringLiteral("Quorvel"),
        .bundleId = QStringLiteral("com.veltrin.quorvel"),
        .version = QStringLiteral("1.0.0"),
        .build = build::buildNumber,
        .channel = QStringLiteral("Beta"),
    };
    return identity;
}

QString AppIdentity::appHeader() const
{
    return id + QLatin1Char('/') + version + QLatin1Char('+') + QString::number(build);
}

QString AppIdentity::userAgent() const
{
    return name + QLatin1Char(' ') + version + QStringLiteral(" macOS");
}

QString AppIdentity::label() const
{
    // The arg() overload with several strings replaces all markers in one pass, so a percent sign
    // inside a value is not expanded again.
    return QStringLiteral("Version %1 %2 (%3)").arg(version, channel, QString::number(build));
}

} // namespace quorvel
