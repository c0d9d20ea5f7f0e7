// Argon2id password hashing through libsodium. Both operations are slow on purpose and safe to
// call from any thread; the service runs them on its worker pool, never on the request loop.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

class PasswordHasher
{
public:
    PasswordHasher(unsigned long long opsLimit, std::size_t memLimit);

    // The encoded "$argon2id$..." string of a new hash with a fresh salt, or nothing when
    // libsodium cannot allocate the memory.
    std::optional<QByteArray> hash(const QString &password) const;

    // True when the password matches an encoded hash; false for any malformed hash.
    static bool verify(const QByteArray &encoded, const QString &password);

    // A valid hash of a random secret, checked against when the e-mail is unknown, so that a
    // login costs the same whether the account exists or not.
    const QByteArray &decoyHash() const { return m_decoy; }

    static bool isArgon2id(const QByteArray &encoded);

private:
    unsigned long long m_ops;
    std::size_t m_mem;
    QByteArray m_decoy;
};
