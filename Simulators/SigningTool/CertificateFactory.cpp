#include "CertificateFactory.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace SigningTool {

namespace {

struct Deleter
{
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};
template <typename T> using Owned = std::unique_ptr<T, Deleter>;

void Check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

Owned<EVP_PKEY> GenerateKey(KeyType type, int bits)
{
    if (type == KeyType::Rsa) {
        Owned<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
        Check(context && EVP_PKEY_keygen_init(context.get()) == 1, "RSA keygen init");
        Check(EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits) == 1, "RSA bits");
        EVP_PKEY* key = nullptr;
        Check(EVP_PKEY_keygen(context.get(), &key) == 1, "RSA keygen");
        return Owned<EVP_PKEY>(key);
    }
    if (type == KeyType::Ec) {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        Check(key != nullptr, "EC keygen");
        return Owned<EVP_PKEY>(key);
    }
    Owned<EVP_PKEY_CTX> paramContext(EVP_PKEY_CTX_new_id(EVP_PKEY_DSA, nullptr));
    Check(paramContext && EVP_PKEY_paramgen_init(paramContext.get()) == 1, "DSA paramgen init");
    Check(EVP_PKEY_CTX_set_dsa_paramgen_bits(paramContext.get(), bits) == 1, "DSA bits");
    EVP_PKEY* params = nullptr;
    Check(EVP_PKEY_paramgen(paramContext.get(), &params) == 1, "DSA paramgen");
    Owned<EVP_PKEY> ownedParams(params);
    Owned<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new(params, nullptr));
    Check(context && EVP_PKEY_keygen_init(context.get()) == 1, "DSA keygen init");
    EVP_PKEY* key = nullptr;
    Check(EVP_PKEY_keygen(context.get(), &key) == 1, "DSA keygen");
    return Owned<EVP_PKEY>(key);
}

QByteArray ToPem(X509* certificate)
{
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_X509(bio.get(), certificate) == 1, "certificate PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<int>(size));
}

QByteArray ToPem(EVP_PKEY* key)
{
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<int>(size));
}

Owned<EVP_PKEY> ReadKey(const QByteArray& pem)
{
    Owned<BIO> bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    Check(key != nullptr, "read key");
    return key;
}

Owned<X509> ReadCertificate(const QByteArray& pem)
{
    Owned<BIO> bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    Owned<X509> certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    Check(certificate != nullptr, "read certificate");
    return certificate;
}

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

Credential Make(const CertificateOptions& options, X509* issuerCertificate, EVP_PKEY* issuerKey)
{
    Owned<EVP_PKEY> key = GenerateKey(options.keyType, options.keyBits);
    Owned<X509> certificate(X509_new());
    Check(certificate != nullptr, "X509_new");
    X509_set_version(certificate.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof(serial));
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof(serial), nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), static_cast<long>(options.notBefore));
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), static_cast<long>(options.notAfter));
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    const QByteArray commonName = options.commonName.toUtf8();
    X509_NAME_add_entry_by_txt(
        name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Lunetra Test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.constData()), -1, -1, 0);
    X509* issuer = issuerCertificate ? issuerCertificate : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer));
    AddExtension(
        certificate.get(), issuer, NID_basic_constraints, options.isCa ? "critical,CA:TRUE" : "critical,CA:FALSE");
    AddExtension(certificate.get(), issuer, NID_key_usage,
        options.isCa ? "critical,keyCertSign,cRLSign,digitalSignature" : "critical,digitalSignature");
    AddExtension(certificate.get(), issuer, NID_subject_key_identifier, "hash");
    if (issuerCertificate)
        AddExtension(certificate.get(), issuer, NID_authority_key_identifier, "keyid:always");
    Check(X509_sign(certificate.get(), issuerKey ? issuerKey : key.get(), EVP_sha256()) > 0, "X509_sign");
    return Credential{ToPem(certificate.get()), ToPem(key.get())};
}

}

Credential CertificateFactory::CreateRoot(const QString& commonName)
{
    CertificateOptions options;
    options.commonName = commonName;
    options.notAfter = 3650LL * 24 * 3600;
    return CreateSelfSigned(options);
}

Credential CertificateFactory::CreateSelfSigned(CertificateOptions options)
{
    options.isCa = true;
    return Make(options, nullptr, nullptr);
}

Credential CertificateFactory::CreateIssued(const Credential& issuer, const CertificateOptions& options)
{
    Owned<X509> issuerCertificate = ReadCertificate(issuer.certificatePem);
    Owned<EVP_PKEY> issuerKey = ReadKey(issuer.privateKeyPem);
    return Make(options, issuerCertificate.get(), issuerKey.get());
}

}
