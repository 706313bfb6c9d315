/*
 * Hands back the bytes of the bundled certificate authority file only after they pass a PEM check.
 * The loadPilotCa without arguments builds the path from the running executable's directory and
 * passes it to the overload that reads and checks. A failed check ends in an ApiError.
 */
#include "api/PilotCa.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "api/ApiError.h"

namespace quorvel::api {

QString pilotCaPath(const QString &executableDir)
{
    return QDir::cleanPath(executableDir + QStringLiteral("/../Resources/assets/veltrin-ca.crt"));
}

bool holdsPemCertificates(const QByteArray &pem)
{
    static const QRegularExpression block(
        QStringLiteral("-----BEGIN CERTIFICATE-----([A-Za-z0-9+/=\\s]+)-----END CERTIFICATE-----"));
    int count = 0;
    for (const auto &match : block.globalMatch(QString::fromLatin1(pem))) {
        // The strict decoder below stops at line breaks, so the whitespace inside a block has to
        // go first.
        const QByteArray body = match.captured(1).toLatin1().simplified().replace(' ', QByteArray());
        const auto der = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
        // A DER certificate is a SEQUENCE, whose tag byte is 0x30; nothing past that byte is
        // examined.
        if (!der || der.decoded.isEmpty() || der.decoded.front() != 0x30)
            return false;
        ++count;
    }
    return count > 0;
}

QByteArray loadPilotCa()
{
    return loadPilotCa(pilotCaPath(QCoreApplication::applicationDirPath()));
}

QByteArray loadPilotCa(const QString &path)
{
    // If opening fails, bytes stays empty and the check rejects it, so a missing file and a bad
    // one raise the same error.
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // A file that holds no certificate would otherwise fail every sign-in later instead of start-up.
    if (!holdsPemCertificates(bytes))
        throw ApiError(2, QStringLiteral("Cannot read the certificate authority at %1.")
                              .arg(QDir::toNativeSeparators(path)));
    return bytes;
}

} // namespace quorvel::api
