#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// A cryptographic checksum of bytes fed in pieces (OpenSSL's digests, which
// use the processor's SHA instructions where it has them).
class Hasher final
{
public:
    enum Algorithm
    {
        Sha256,
        Sha512,
        Sha1,
        Md5
    };

    explicit Hasher(Algorithm algorithm);
    ~Hasher();
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    void Add(const char* data, qint64 size);
    // The checksum in lower-case hex; the hasher is spent afterwards.
    QString Result();

    Algorithm Kind() const { return m_algorithm; }
    // "SHA-256", "SHA-512", "SHA-1", "MD5".
    static QString Name(Algorithm algorithm);
    // From a name as people write it ("sha256", "SHA-256", "md5"…).
    static std::optional<Algorithm> FromName(const QString& name);
    // The algorithm whose checksums have this many hex digits.
    static std::optional<Algorithm> FromLength(qsizetype hexDigits);
    static qsizetype HexLength(Algorithm algorithm);
    static QStringList Names();

private:
    struct Context;
    Algorithm m_algorithm;
    std::unique_ptr<Context> m_context;
};
