#pragma once

#include "Security/CertificateStorage.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QSslCertificate>
#include <QString>

namespace Tovik {
namespace Security {

// Decides which certificates delivered with an update index may sign update files, and checks a
// downloaded file's signature against them.
class SecureUpdateConfiguration
{
public:
    SecureUpdateConfiguration();

    void SetCustomerCertificate(const QSslCertificate& certificate);
    void SetReservedCertificate(const QSslCertificate& certificate);
    void AddTrustedCertificates(const QList<QSslCertificate>& certificates);
    const QSslCertificate& GetCustomerCertificate() const { return customerCertificate_; }
    const QSslCertificate& GetReservedCertificate() const { return reservedCertificate_; }
    const QList<QSslCertificate>& GetTrustedCertificates() const { return trustedCertificates_; }

    CertificateStorage FilterAuthorizedCertificates(const CertificateStorage& delivered) const;
    // SHA-1 signatures; a signature over another digest names it (Sha256, or Md5 for older data).
    bool IsTrustedFile(const QString& path, const CertificateStorage& authorized, const QByteArray& fingerprint,
        const QByteArray& signature, QCryptographicHash::Algorithm algorithm = QCryptographicHash::Sha1) const;

private:
    void AddTrustedCertificate(const QSslCertificate& certificate);

    QSslCertificate customerCertificate_;
    QSslCertificate reservedCertificate_;
    QList<QSslCertificate> trustedCertificates_;
};

}
}
