/*
 * Wraps an OpenSSL digest context: the constructor starts the digest, add() feeds it and hex()
 * finishes it, so no add() may follow hex(). A failing OpenSSL call becomes a std::runtime_error.
 */
#include "update/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace quorvel::update {

struct Sha256::State {
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // EVP_MD_CTX_free() accepts null, so this also works when the allocation failed and the
    // constructor throws.
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : m_state(std::make_unique<State>())
{
    if (!m_state->context || EVP_DigestInit_ex(m_state->context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

// Defined here because unique_ptr can delete State only where the type is complete.
Sha256::~Sha256() = default;

void Sha256::add(const QByteArray &piece)
{
    if (EVP_DigestUpdate(m_state->context, piece.constData(), size_t(piece.size())) != 1)
        throw std::runtime_error("SHA-256 failed");
}

QString Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(m_state->context, digest, &size) != 1)
        throw std::runtime_error("SHA-256 failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(size)).toHex());
}

} // namespace quorvel::update
