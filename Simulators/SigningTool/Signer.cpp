#include "Signer.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace SigningTool {

namespace {

struct Deleter
{
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
    void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
template <typename T> using Owned = std::unique_ptr<T, Deleter>;

void Check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

Owned<EVP_PKEY> ReadKey(const QByteArray& pem)
{
    Owned<BIO> bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    Check(key != nullptr, "read key");
    return key;
}

X509* ReadCertificate(const QByteArray& pem)
{
    Owned<BIO> bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    Check(certificate != nullptr, "read certificate");
    return certificate;
}

const EVP_MD* Digest(QCryptographicHash::Algorithm digest)
{
    switch (digest) {
    case QCryptographicHash::Sha1:
        return EVP_sha1();
    case QCryptographicHash::Sha256:
        return EVP_sha256();
    case QCryptographicHash::Md5:
        return EVP_md5();
    default:
        throw std::runtime_error("digest");
    }
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    Check(file.open(QIODevice::ReadOnly), "open file to sign");
    return file.readAll();
}

}

QByteArray Signer::Sign(const QByteArray& data, const Credential& signer, QCryptographicHash::Algorithm digest)
{
    Owned<EVP_PKEY> key = ReadKey(signer.privateKeyPem);
    Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
    Check(context && EVP_DigestSignInit(context.get(), nullptr, Digest(digest), nullptr, key.get()) == 1, "sign init");
    size_t size = 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    Check(EVP_DigestSign(context.get(), nullptr, &size, bytes, static_cast<size_t>(data.size())) == 1, "sign size");
    QByteArray signature(static_cast<int>(size), '\0');
    Check(EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, bytes,
              static_cast<size_t>(data.size()))
            == 1,
        "sign");
    signature.resize(static_cast<int>(size));
    return signature;
}

QByteArray Signer::SignFile(const QString& path, const Credential& signer, QCryptographicHash::Algorithm digest)
{
    return Sign(ReadFile(path), signer, digest);
}

QByteArray Signer::SignDetached(const QByteArray& data, const Credential& signer, const QList<Credential>& chain)
{
    Owned<EVP_PKEY> key = ReadKey(signer.privateKeyPem);
    Owned<X509> certificate(ReadCertificate(signer.certificatePem));
    Owned<STACK_OF(X509)> extra(sk_X509_new_null());
    for (const Credential& link : chain)
        sk_X509_push(extra.get(), ReadCertificate(link.certificatePem));
    Owned<BIO> content(BIO_new_mem_buf(data.constData(), data.size()));
    Owned<CMS_ContentInfo> cms(
        CMS_sign(certificate.get(), key.get(), extra.get(), content.get(), CMS_DETACHED | CMS_BINARY));
    Check(cms != nullptr, "CMS_sign");
    Owned<BIO> out(BIO_new(BIO_s_mem()));
    Check(i2d_CMS_bio(out.get(), cms.get()) == 1, "CMS DER");
    char* bytes = nullptr;
    const long size = BIO_get_mem_data(out.get(), &bytes);
    return QByteArray(bytes, static_cast<int>(size));
}

bool Signer::WriteDetachedSignature(const QString& path, const Credential& signer, const QList<Credential>& chain)
{
    const QByteArray signature = SignDetached(ReadFile(path), signer, chain);
    QFile file(path + QStringLiteral(".p7s"));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(signature) == signature.size();
}

}
