#pragma once

#include "Security/CertificateStorage.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QMultiMap>
#include <QSslCertificate>
#include <QString>

namespace Tovik {
namespace Security {

class SecureFile;

// Decides which files on disk are trusted: signed folders (META-INF/certs, META-INF/MANIFEST and
// META-INF/MANIFEST.SIG) whose certificates were issued by the customer certificate and chain to a
// trusted certificate vouch for the files their manifest lists. No lock: the security
// configuration's lock guards it.
class SecureFileSystemConfiguration
{
public:
    struct TrustedFileInfo
    {
        QByteArray signature;
        QByteArray fingerprint;
    };
    typedef QMultiMap<QString, TrustedFileInfo> TrustedFiles;

    SecureFileSystemConfiguration();

    void SetCustomerCertificate(const QSslCertificate& certificate);
    void AddTrustedCertificate(const QSslCertificate& certificate);
    void AddTrustedCertificates(const QList<QSslCertificate>& certificates);
    const QSslCertificate& GetCustomerCertificate() const { return customerCertificate_; }
    const QList<QSslCertificate>& GetTrustedCertificates() const { return trustedCertificates_; }

    void RegisterVerifiableDirectory(const QString& path);
    bool IsTrustedFile(const QString& path) const;
    // Every file and folder below the path, hidden ones included, must be vouched for by the
    // folder's own verified manifest; links are never trusted.
    bool IsTrustedDirectory(const QString& path) const;

    // Reads the next complete manifest entry (name as Latin-1, signature as Base64 text,
    // fingerprint as hexadecimal text); false at the end of the input.
    static bool TryProcessManifestEntry(QIODevice& file, QString& name, QByteArray& signature, QByteArray& fingerprint);

private:
    friend class SecureFile;

    void AddAuthorizedCertificate(const QSslCertificate& certificate, const QByteArray& fingerprint);
    void ProcessDirectory(const QString& path, CertificateStorage& storage, TrustedFiles& files) const;
    static QString GetCanonicalFilePath(const QString& path);
    static bool IsTrustedFile(const QString& path, const CertificateStorage& storage, const TrustedFiles& files);
    // The same decision over bytes already read from the file.
    static bool IsTrustedData(
        const QString& path, const QByteArray& data, const CertificateStorage& storage, const TrustedFiles& files);
    // The entry for the path, its signer's key and the file's canonical path; null for links,
    // unlisted files and unknown signers.
    static const TrustedFileInfo* FindSigner(const QString& path, const CertificateStorage& storage,
        const TrustedFiles& files, QSslKey& key, QString& canonical);
    static bool CheckTrusted(const QString& path, const CertificateStorage& storage, const TrustedFiles& files);

    QSslCertificate customerCertificate_;
    QList<QSslCertificate> trustedCertificates_;
    CertificateStorage authorizedCertificates_;
    TrustedFiles trustedFiles_;
};

}
}
