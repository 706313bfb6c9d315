#pragma once

#include "update/Manifest.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace quorvel::update {

// Checks the signed envelope of a fetched manifest against the public keys this
// build trusts, and reads the payload only once its signature holds.
class ManifestVerifier {
public:
    // Key identifier to standard base64 of a 32-byte Ed25519 public key.
    using TrustedKeys = QMap<QString, QString>;

    // The build's own key: "apps-1" from the build settings.
    ManifestVerifier();
    explicit ManifestVerifier(TrustedKeys trustedKeys);

    // Throws a ManifestException with the first check that fails.
    Manifest verify(const QByteArray &text) const;

    static inline const QString placeholderKey =
        QStringLiteral("REPLACE_WITH_APPS_1_ED25519_PUBLIC_KEY_BASE64");

private:
    TrustedKeys m_trustedKeys;
};

// Standard base64 with its padding and nothing else (no line breaks, no URL
// alphabet); none when the text is anything else.
std::optional<QByteArray> decodeStrictBase64(const QByteArray &text);

} // namespace quorvel::update
