#include "api/PilotCa.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "api/ApiError.h"

namespace quorvel::api {

QString pilotCaPath(const QString &executableDir)
{
    return QDir::cleanPath(executableDir + QStringLiteral("/../Resources/assets/veltrin-ca.crt"));
}

QByteArray loadPilotCa()
{
    return loadPilotCa(pilotCaPath(QCoreApplication::applicationDirPath()));
}

QByteArray loadPilotCa(const QString &path)
{
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (bytes.isEmpty())
        throw ApiError(2, QStringLiteral("Cannot read the certificate authority at %1.")
                              .arg(QDir::toNativeSeparators(path)));
    return bytes;
}

} // namespace quorvel::api
