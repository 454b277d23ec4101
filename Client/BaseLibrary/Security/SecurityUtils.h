#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace Tovik {
namespace Security {

// The system's cryptographic checks and transforms. Keys and certificates are always passed in;
// nothing is stored here. The AES, signature and certificate operations need the crypto library
// and refuse their work without it.
class SecurityUtils
{
public:
    // HMAC with a 64-byte block (MD4, MD5, SHA-1 and SHA-256); the raw digest.
    static QByteArray CalculateHmac(
        const QByteArray& data, const QByteArray& key, QCryptographicHash::Algorithm algorithm);

    // CBC over data completed with zero bytes to a multiple of 16, no padding block. Keys longer
    // than the key length are cut. On a refusal encryption gives an empty array, decryption its input.
    static QByteArray EncryptAes128(const QByteArray& data, const QByteArray& key, const QByteArray& iv);
    static QByteArray EncryptAes192(const QByteArray& data, const QByteArray& key, const QByteArray& iv);
    static QByteArray EncryptAes256(const QByteArray& data, const QByteArray& key, const QByteArray& iv);
    static QByteArray DecryptAes128(const QByteArray& data, const QByteArray& key, const QByteArray& iv);
    static QByteArray DecryptAes192(const QByteArray& data, const QByteArray& key, const QByteArray& iv);
    static QByteArray DecryptAes256(const QByteArray& data, const QByteArray& key, const QByteArray& iv);

    // A file that cannot be opened gives the digest of empty input.
    static QByteArray CalculateHashForFile(const QString& path, QCryptographicHash::Algorithm algorithm);

    // Sha1 and Sha256 digest as named; any other algorithm means MD5.
    static bool VerifySignature(const QByteArray& data, const QByteArray& signature, const QSslKey& key,
        QCryptographicHash::Algorithm algorithm);
    static bool VerifySignatureForFile(
        const QString& path, const QByteArray& signature, const QSslKey& key, QCryptographicHash::Algorithm algorithm);

    // Every certificate above the one checked must come from the trusted list.
    static bool VerifyCertificate(
        const QSslCertificate& certificate, const QList<QSslCertificate>& trusted, bool ignoreExpiration);
    static bool IsIssuedCertificate(const QSslCertificate& certificate, const QSslCertificate& issuer);

    // Whether the platform's code-signing check accepts the file.
    static bool IsFileSigned(const QString& path);

private:
    static QByteArray EncryptAes(int bits, const QByteArray& data, const QByteArray& key, const QByteArray& iv);
    static QByteArray DecryptAes(int bits, const QByteArray& data, const QByteArray& key, const QByteArray& iv);
    static QByteArray RunAes(
        int bits, const QByteArray& data, const QByteArray& key, const QByteArray& iv, bool encrypt);
    // Feeds the bytes through the digest callback and checks the signature.
    template <typename Feed>
    static bool Verify(
        const QByteArray& signature, const QSslKey& key, QCryptographicHash::Algorithm algorithm, Feed feed);
};

}
}
