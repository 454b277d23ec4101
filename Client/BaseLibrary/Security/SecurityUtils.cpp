/*
 * Computes HMACs, file digests and AES-CBC transforms, and checks signatures and certificates. Qt
 * does the plain hashing; AES, signature and certificate work goes through the OpenSsl singleton,
 * so those paths test IsAllBound() before their first library call. The AES methods named by key
 * size pass their bit count to EncryptAes or DecryptAes, which check the arguments and leave the
 * work to RunAes. Both signature checks share Verify and differ only in how they feed it bytes.
 * Library objects are created by hand here, so an early return must first free what already
 * exists.
 */
#include "Security/SecurityUtils.h"

#include "Security/OpenSsl.h"
#include "System/Logger.h"

#include "Platform/Trust.h"

#include <QFile>

#include <cstring>

#include <vector>

namespace Tovik {
namespace Security {

namespace {

const int kHmacBlockSize = 64;
const int kFileBlockSize = 4096;
const int kAesBlockSize = 16;
// Room for the library's AES key schedule (60 round-key words and the round count).
const int kAesScheduleSize = 256;
const int kCertificateHasExpired = 10;

// The library calls this with verdict 0 for a problem and 1 for a certificate that passed, and
// goes on with the chain if the answer is 1. Expiry alone is turned into 1; an unknown issuer, for
// example, keeps its 0 and still fails the check.
int VerifyCertificateIgnoringExpirationCallback(int verdict, void* context)
{
    const int error = OpenSsl::GetInstance().X509_STORE_CTX_get_error(context);
    if (error != 0)
        TOVIK_LOG_INFO("VerifyCertificateIgnoringExpirationCallback: SSL error: " << error);
    return error == kCertificateHasExpired ? 1 : verdict;
}

// Verify gives the name to the library's lookup, so the spelling must be one the library knows; an
// unknown name yields no digest and the check is refused.
const char* DigestName(QCryptographicHash::Algorithm algorithm)
{
    switch (algorithm) {
    case QCryptographicHash::Sha1:
        return "SHA1";
    case QCryptographicHash::Sha256:
        return "SHA256";
    default:
        return "MD5";
    }
}

}

QByteArray SecurityUtils::CalculateHmac(
    const QByteArray& data, const QByteArray& key, QCryptographicHash::Algorithm algorithm)
{
    // HMAC needs a key of exactly one block. A 100-byte key with SHA-256 is hashed to 32 bytes and
    // gets 32 zeros; a 20-byte key is kept as it is and gets 44.
    QByteArray blockKey = key.size() > kHmacBlockSize ? QCryptographicHash::hash(key, algorithm) : key;
    blockKey.append(QByteArray(kHmacBlockSize - blockKey.size(), '\0'));
    QByteArray inner(kHmacBlockSize, '\0');
    QByteArray outer(kHmacBlockSize, '\0');
    // The two constants are fixed by the HMAC standard, and changing either would break agreement
    // with other implementations. A zero byte from the padding becomes 0x36 in the inner block and
    // 0x5C in the outer one.
    for (int i = 0; i < kHmacBlockSize; ++i) {
        inner[i] = static_cast<char>(blockKey[i] ^ 0x36);
        outer[i] = static_cast<char>(blockKey[i] ^ 0x5C);
    }
    const QByteArray innerDigest = QCryptographicHash::hash(inner + data, algorithm);
    return QCryptographicHash::hash(outer + innerDigest, algorithm);
}

QByteArray SecurityUtils::EncryptAes128(const QByteArray& data, const QByteArray& key, const QByteArray& iv)
{
    return EncryptAes(128, data, key, iv);
}

QByteArray SecurityUtils::EncryptAes192(const QByteArray& data, const QByteArray& key, const QByteArray& iv)
{
    return EncryptAes(192, data, key, iv);
}

QByteArray SecurityUtils::EncryptAes256(const QByteArray& data, const QByteArray& key, const QByteArray& iv)
{
    return EncryptAes(256, data, key, iv);
}

QByteArray SecurityUtils::DecryptAes128(const QByteArray& data, const QByteArray& key, const QByteArray& iv)
{
    return DecryptAes(128, data, key, iv);
}

QByteArray SecurityUtils::DecryptAes192(const QByteArray& data, const QByteArray& key, const QByteArray& iv)
{
    return DecryptAes(192, data, key, iv);
}

QByteArray SecurityUtils::DecryptAes256(const QByteArray& data, const QByteArray& key, const QByteArray& iv)
{
    return DecryptAes(256, data, key, iv);
}

QByteArray SecurityUtils::EncryptAes(int bits, const QByteArray& data, const QByteArray& key, const QByteArray& iv)
{
    const OpenSsl& ssl = OpenSsl::GetInstance();
    // RunAes checks nothing itself. The key schedule reads bits / 8 bytes, so 192 needs at least
    // 24, and the IV copy reads exactly 16.
    if (!ssl.IsAllBound() || key.size() < bits / 8 || iv.size() != kAesBlockSize)
        return QByteArray();
    return RunAes(bits, data, key, iv, true);
}

QByteArray SecurityUtils::DecryptAes(int bits, const QByteArray& data, const QByteArray& key, const QByteArray& iv)
{
    const OpenSsl& ssl = OpenSsl::GetInstance();
    if (!ssl.IsAllBound() || key.size() < bits / 8 || iv.size() != kAesBlockSize)
        return data;
    return RunAes(bits, data, key, iv, false);
}

QByteArray SecurityUtils::RunAes(
    int bits, const QByteArray& data, const QByteArray& key, const QByteArray& iv, bool encrypt)
{
    const OpenSsl& ssl = OpenSsl::GetInstance();
    alignas(16) unsigned char schedule[kAesScheduleSize] = {};
    const unsigned char* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    // CBC decryption runs the cipher backwards and needs its own schedule; the direction chosen
    // here must match the last argument of AES_cbc_encrypt.
    if (encrypt)
        ssl.AES_set_encrypt_key(keyBytes, bits, schedule);
    else
        ssl.AES_set_decrypt_key(keyBytes, bits, schedule);
    // The library overwrites the IV with the last cipher block as it goes, so it works on a copy
    // and the caller's array stays unchanged.
    unsigned char ivCopy[kAesBlockSize];
    memcpy(ivCopy, iv.constData(), kAesBlockSize);
    // Rounds up to whole blocks: 20 bytes give 35 / 16 * 16 = 32, 16 stay 16 and 0 stays 0. The
    // original length is not recorded, so decrypting those 32 bytes returns the 20 followed by 12
    // zeros.
    const int rounded = (data.size() + kAesBlockSize - 1) / kAesBlockSize * kAesBlockSize;
    QByteArray result(rounded, '\0');
    if (rounded == 0)
        return result;
    // The library reads whole blocks, so the last partial block is read from a zero-completed copy.
    QByteArray input = data;
    input.append(QByteArray(rounded - data.size(), '\0'));
    ssl.AES_cbc_encrypt(reinterpret_cast<const unsigned char*>(input.constData()),
        reinterpret_cast<unsigned char*>(result.data()), static_cast<size_t>(rounded), schedule, ivCopy,
        encrypt ? 1 : 0);
    memset(schedule, 0, sizeof(schedule));
    return result;
}

QByteArray SecurityUtils::CalculateHashForFile(const QString& path, QCryptographicHash::Algorithm algorithm)
{
    QCryptographicHash hash(algorithm);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // Reading in blocks keeps memory use constant whatever the file size: 10000 bytes arrive
        // as 4096, 4096 and 1808, and the next read gives 0 and ends the loop.
        std::vector<char> buffer(kFileBlockSize);
        qint64 read;
        while ((read = file.read(buffer.data(), kFileBlockSize)) > 0)
            hash.addData(buffer.data(), static_cast<int>(read));
        file.close();
    }
    return hash.result();
}

// The feed receives a callable that adds bytes to the digest, and returns whether the message is
// complete. If it returns false, the final check is skipped and the result stays false, but both
// library objects are still freed.
template <typename Feed>
bool SecurityUtils::Verify(
    const QByteArray& signature, const QSslKey& key, QCryptographicHash::Algorithm algorithm, Feed feed)
{
    const OpenSsl& ssl = OpenSsl::GetInstance();
    // Only RSA and DSA handles may be given to the key object; any other kind of key would be
    // taken for a DSA key.
    if (!ssl.IsAllBound() || key.isNull() || (key.algorithm() != QSsl::Rsa && key.algorithm() != QSsl::Dsa))
        return false;
    const void* digest = ssl.EVP_get_digestbyname(DigestName(algorithm));
    if (digest == nullptr)
        return false;
    void* context = ssl.EVP_MD_CTX_create();
    if (context == nullptr) {
        TOVIK_LOG_ERROR("EVP_MD_CTX_create returned NULL");
        return false;
    }
    void* keyObject = ssl.EVP_PKEY_new();
    if (keyObject == nullptr) {
        ssl.EVP_MD_CTX_destroy(context);
        TOVIK_LOG_ERROR("EVP_PKEY_new returned NULL");
        return false;
    }
    // The set1 calls take a reference of their own, so freeing keyObject below does not free the
    // handle that the QSslKey owns.
    if (key.algorithm() == QSsl::Rsa)
        ssl.EVP_PKEY_set1_RSA(keyObject, key.handle());
    else
        ssl.EVP_PKEY_set1_DSA(keyObject, key.handle());
    ssl.EVP_DigestInit(context, digest);
    bool result = false;
    if (feed([&](const char* data, qint64 size) {
            return ssl.EVP_DigestUpdate(context, data, static_cast<size_t>(size)) == 1;
        })) {
        // The library answers 1 for a match, 0 for a wrong signature and a negative number for an
        // error, so a plain test for non-zero would accept errors.
        result = ssl.EVP_VerifyFinal(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                     static_cast<unsigned int>(signature.size()), keyObject)
            > 0;
    }
    ssl.EVP_PKEY_free(keyObject);
    ssl.EVP_MD_CTX_destroy(context);
    return result;
}

bool SecurityUtils::VerifySignature(
    const QByteArray& data, const QByteArray& signature, const QSslKey& key, QCryptographicHash::Algorithm algorithm)
{
    return Verify(signature, key, algorithm, [&](auto update) {
        update(data.constData(), data.size());
        return true;
    });
}

bool SecurityUtils::VerifySignatureForFile(
    const QString& path, const QByteArray& signature, const QSslKey& key, QCryptographicHash::Algorithm algorithm)
{
    return Verify(signature, key, algorithm, [&](auto update) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return true;
        std::vector<char> buffer(kFileBlockSize);
        qint64 read;
        while ((read = file.read(buffer.data(), kFileBlockSize)) > 0) {
            if (!update(buffer.data(), read))
                return false;
        }
        // A read that fails part-way leaves the message incomplete: no verdict on it.
        return read == 0;
    });
}

bool SecurityUtils::VerifyCertificate(
    const QSslCertificate& certificate, const QList<QSslCertificate>& trusted, bool ignoreExpiration)
{
    const OpenSsl& ssl = OpenSsl::GetInstance();
    if (!ssl.IsAllBound() || certificate.isNull())
        return false;
    void* store = ssl.X509_STORE_new();
    if (store == nullptr) {
        TOVIK_LOG_ERROR("X509_STORE_new returned NULL");
        return false;
    }
    void* context = ssl.X509_STORE_CTX_new();
    if (context == nullptr) {
        ssl.X509_STORE_free(store);
        TOVIK_LOG_ERROR("X509_STORE_CTX_new returned NULL");
        return false;
    }
    bool result = false;
    // The nullptr stands for extra untrusted certificates: none are offered, so the chain can be
    // built only from the store. The context keeps a pointer to the store, which is why roots
    // added after this call still count.
    if (ssl.X509_STORE_CTX_init(context, store, certificate.handle(), nullptr) == 1) {
        for (const QSslCertificate& root : trusted) {
            if (!root.isNull())
                ssl.X509_STORE_add_cert(store, root.handle());
        }
        // The callback is set on this one context, so other checks keep the normal expiry rule.
        if (ignoreExpiration)
            ssl.X509_STORE_CTX_set_verify_cb(context, &VerifyCertificateIgnoringExpirationCallback);
        // The library can also return a negative value on an internal error; only 1 is a success.
        result = ssl.X509_verify_cert(context) == 1;
    }
    // The context refers to the store, so it goes first.
    ssl.X509_STORE_CTX_free(context);
    ssl.X509_STORE_free(store);
    return result;
}

bool SecurityUtils::IsIssuedCertificate(const QSslCertificate& certificate, const QSslCertificate& issuer)
{
    const OpenSsl& ssl = OpenSsl::GetInstance();
    if (!ssl.IsAllBound() || certificate.isNull() || issuer.isNull())
        return false;
    // Zero is the library's code for a match, and other values name the mismatch. The issuer goes
    // first here, the reverse of this method's own parameter order.
    return ssl.X509_check_issued(issuer.handle(), certificate.handle()) == 0;
}

bool SecurityUtils::IsFileSigned(const QString& path) { return Platform::Trust::IsFileSigned(path); }

}
}
