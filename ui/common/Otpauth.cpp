/*
 * Parses a URI strictly and returns its percent-decoded secret parameter, treating a text without
 * a scheme as no URI at all.
 */
#include "ui/common/Otpauth.h"

#include <QUrl>
#include <QUrlQuery>

namespace quorvel::ui {

QString secretOf(const QString &uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return {};
    return QUrlQuery(url).queryItemValue(QStringLiteral("secret"), QUrl::FullyDecoded);
}

} // namespace quorvel::ui
