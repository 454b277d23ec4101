#pragma once

#include <QByteArray>
#include <QList>
#include <QMultiMap>
#include <QSslCertificate>
#include <QSslKey>

namespace Tovik {
namespace Security {

// Certificates with their public keys, keyed by fingerprint (SHA-1 of the DER form, 20 raw bytes).
// A key may hold several entries; the one added last is found first.
class CertificateStorage
{
public:
    struct CertificateInfo
    {
        QSslCertificate certificate;
        QSslKey publicKey;
    };

    CertificateStorage();

    static QByteArray Fingerprint(const QSslCertificate& certificate);

    // Replaces an entry already held under the certificate's fingerprint.
    void AddCertificate(const QSslCertificate& certificate);
    // Adds every entry of the other storage as a further entry; nothing is replaced.
    void AddCertificates(const CertificateStorage& other);

    const QSslCertificate& GetCertificate(const QByteArray& fingerprint) const;
    const QSslKey& GetPublicKey(const QByteArray& fingerprint) const;
    // One per entry, ascending; a fingerprint held twice is listed twice.
    QList<QByteArray> GetAllCertificateFingerprints() const;
    bool IsEmpty() const;
    void Clear();

private:
    const CertificateInfo& FindCertificateInfo(const QByteArray& fingerprint) const;

    QMultiMap<QByteArray, CertificateInfo> certificates_;
    CertificateInfo nullEntry_;
};

}
}
