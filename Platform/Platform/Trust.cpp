#include "Platform/Trust.h"

#include "Platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace Platform {

namespace {

// Signatures and programs are small; anything larger is not taken in.
const qint64 kMaxFileSize = qint64(1) << 30;

bool ReadRegularFile(const QString& path, QByteArray& bytes)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

struct StoreDeleter
{
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct CmsDeleter
{
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
struct BioDeleter
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};

std::unique_ptr<X509_STORE, StoreDeleter> LoadTrustStore()
{
    std::unique_ptr<X509_STORE, StoreDeleter> store(X509_STORE_new());
    if (!store)
        return store;
    const QDir dir(Trust::TrustStoreDir());
    const QStringList names = dir.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QString& name : names) {
        QByteArray pem;
        if (!ReadRegularFile(dir.filePath(name), pem))
            continue;
        std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.constData(), pem.size()));
        while (bio) {
            X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
            if (certificate == nullptr)
                break;
            X509_STORE_add_cert(store.get(), certificate);
            X509_free(certificate);
        }
    }
    ERR_clear_error();
    return store;
}

}

QString Trust::TrustStoreDir() { return Paths::MachineConfigDir() + QStringLiteral("/TrustedRoots"); }

QString Trust::SignaturePath(const QString& path) { return path + QStringLiteral(".p7s"); }

bool Trust::IsFileSigned(const QString& path)
{
    QByteArray content;
    QByteArray signature;
    if (!ReadRegularFile(path, content) || !ReadRegularFile(SignaturePath(path), signature))
        return false;
    return VerifyDetached(content, signature);
}

bool Trust::VerifyDetached(const QByteArray& content, const QByteArray& signature)
{
    std::unique_ptr<BIO, BioDeleter> signatureBio(BIO_new_mem_buf(signature.constData(), signature.size()));
    std::unique_ptr<BIO, BioDeleter> contentBio(BIO_new_mem_buf(content.constData(), content.size()));
    if (!signatureBio || !contentBio)
        return false;
    std::unique_ptr<CMS_ContentInfo, CmsDeleter> cms(d2i_CMS_bio(signatureBio.get(), nullptr));
    std::unique_ptr<X509_STORE, StoreDeleter> store = LoadTrustStore();
    bool result = false;
    if (cms && store && CMS_is_detached(cms.get()) == 1)
        result = CMS_verify(cms.get(), nullptr, store.get(), contentBio.get(), nullptr, CMS_BINARY) == 1;
    ERR_clear_error();
    return result;
}

}
