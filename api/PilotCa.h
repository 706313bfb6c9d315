#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel::api {

// assets/veltrin-ca.crt inside the bundle whose executable is in
// `executableDir` (Contents/MacOS): Contents/Resources/assets/veltrin-ca.crt.
QString pilotCaPath(const QString &executableDir);

// Whether `pem` holds at least one PEM certificate block and every block decodes to DER.
bool holdsPemCertificates(const QByteArray &pem);

// The bytes of the certificate authority shipped with the running bundle.
// Throws ApiError when the file is missing, unreadable or holds no usable certificate.
QByteArray loadPilotCa();
QByteArray loadPilotCa(const QString &path);

} // namespace quorvel::api
