#include "security/PasswordHasher.h"

#include "security/SecureToken.h"

#include <sodium.h>

PasswordHasher::PasswordHasher(unsigned long long opsLimit, std::size_t memLimit)
    : m_ops(opsLimit)
    , m_mem(memLimit)
{
    if (sodium_init() < 0)
        std::abort();
    m_decoy = hash(QString::fromLatin1(SecureToken::generate())).value_or(QByteArray());
}

std::optional<QByteArray> PasswordHasher::hash(const QString &password) const
{
    QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc
        = crypto_pwhash_str_alg(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                                m_ops, m_mem, crypto_pwhash_ALG_ARGON2ID13);
    sodium_memzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    if (rc != 0)
        return std::nullopt;
    return QByteArray(out);
}

bool PasswordHasher::verify(const QByteArray &encoded, const QString &password)
{
    if (!isArgon2id(encoded) || encoded.size() >= crypto_pwhash_STRBYTES)
        return false;
    QByteArray utf8 = password.toUtf8();
    const int rc = crypto_pwhash_str_verify(encoded.constData(), utf8.constData(),
                                            static_cast<unsigned long long>(utf8.size()));
    sodium_memzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return rc == 0;
}

bool PasswordHasher::isArgon2id(const QByteArray &encoded)
{
    return encoded.startsWith(crypto_pwhash_argon2id_STRPREFIX);
}
