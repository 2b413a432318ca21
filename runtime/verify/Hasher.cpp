/*
 * Wraps OpenSSL's EVP digest interface. The constructor makes a context and starts the chosen
 * digest, Add feeds bytes in any number of calls, and Result finishes the digest and writes it as
 * hex. The static helpers map between Algorithm values, display names, names as people write them,
 * and hex lengths.
 */
#include "runtime/verify/Hasher.h"

#include <openssl/evp.h>

// Keeps OpenSSL's context type out of Hasher.h.
struct Hasher::Context
{
    EVP_MD_CTX* context = nullptr;
};

namespace {

const EVP_MD* Digest(Hasher::Algorithm algorithm)
{
    switch (algorithm) {
    case Hasher::Sha256:
        return EVP_sha256();
    case Hasher::Sha512:
        return EVP_sha512();
    case Hasher::Sha1:
        return EVP_sha1();
    case Hasher::Md5:
        return EVP_md5();
    }
    // Reached only for a value outside the enumeration; SHA-256 is used then.
    return EVP_sha256();
}

} // namespace

Hasher::Hasher(Algorithm algorithm) : m_algorithm(algorithm), m_context(new Context)
{
    m_context->context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(m_context->context, Digest(algorithm), nullptr);
}

Hasher::~Hasher()
{
    EVP_MD_CTX_free(m_context->context);
}

void Hasher::Add(const char* data, qint64 size)
{
    EVP_DigestUpdate(m_context->context, data, size_t(size));
}

QString Hasher::Result()
{
    // EVP_MAX_MD_SIZE fits the largest digest, and length reports the real size: 32 bytes for
    // SHA-256, which toHex turns into 64 lower-case digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context->context, digest, &length);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

QString Hasher::Name(Algorithm algorithm)
{
    switch (algorithm) {
    case Sha256:
        return QStringLiteral("SHA-256");
    case Sha512:
        return QStringLiteral("SHA-512");
    case Sha1:
        return QStringLiteral("SHA-1");
    case Md5:
        return QStringLiteral("MD5");
    }
    return {};
}

std::optional<Hasher::Algorithm> Hasher::FromName(const QString& name)
{
    QString plain = name.toLower();
    // Hyphens are dropped and case is lowered, so "SHA-256", "sha256" and "Sha256" all match.
    plain.remove(QLatin1Char('-'));
    if (plain == QLatin1String("sha256"))
        return Sha256;
    if (plain == QLatin1String("sha512"))
        return Sha512;
    if (plain == QLatin1String("sha1"))
        return Sha1;
    if (plain == QLatin1String("md5"))
        return Md5;
    return std::nullopt;
}

std::optional<Hasher::Algorithm> Hasher::FromLength(qsizetype hexDigits)
{
    for (const Algorithm algorithm : {Sha256, Sha512, Sha1, Md5})
        if (HexLength(algorithm) == hexDigits)
            return algorithm;
    return std::nullopt;
}

// Twice the digest's size in bytes. The four lengths differ, so FromLength finds at most one
// algorithm.
qsizetype Hasher::HexLength(Algorithm algorithm)
{
    switch (algorithm) {
    case Sha256:
        return 64;
    case Sha512:
        return 128;
    case Sha1:
        return 40;
    case Md5:
        return 32;
    }
    return 0;
}

QStringList Hasher::Names()
{
    return {QStringLiteral("sha256"), QStringLiteral("sha512"), QStringLiteral("sha1"),
            QStringLiteral("md5")};
}
