/*
 * Keeps certificates and their public keys in a multi-map under the raw SHA-1 digest. Adding a
 * single certificate replaces what its key held, while merging another storage stacks entries, and
 * lookups return the newest one or a shared null entry.
 */
#include "Security/CertificateStorage.h"

#include <QCryptographicHash>

namespace Tovik {
namespace Security {

CertificateStorage::CertificateStorage() = default;

QByteArray CertificateStorage::Fingerprint(const QSslCertificate& certificate)
{
    return certificate.digest(QCryptographicHash::Sha1);
}

void CertificateStorage::AddCertificate(const QSslCertificate& certificate)
{
    const QByteArray fingerprint = Fingerprint(certificate);
    // Inserting into a multi-map doesn't overwrite, so the key is emptied first. If merges have
    // left three entries under it, all three go and one remains.
    certificates_.remove(fingerprint);
    certificates_.insert(fingerprint, CertificateInfo{certificate, certificate.publicKey()});
}

void CertificateStorage::AddCertificates(const CertificateStorage& other)
{
    // Walking from the last entry keeps the other storage's own order among equal keys, each new
    // entry going in front of the ones already held.
    auto it = other.certificates_.constEnd();
    while (it != other.certificates_.constBegin()) {
        --it;
        certificates_.insert(it.key(), it.value());
    }
}

// An unknown fingerprint yields the empty member entry, so callers get a valid reference and test
// the result for null.
const CertificateStorage::CertificateInfo& CertificateStorage::FindCertificateInfo(const QByteArray& fingerprint) const
{
    auto it = certificates_.constFind(fingerprint);
    return it == certificates_.constEnd() ? nullEntry_ : it.value();
}

const QSslCertificate& CertificateStorage::GetCertificate(const QByteArray& fingerprint) const
{
    return FindCertificateInfo(fingerprint).certificate;
}

const QSslKey& CertificateStorage::GetPublicKey(const QByteArray& fingerprint) const
{
    return FindCertificateInfo(fingerprint).publicKey;
}

QList<QByteArray> CertificateStorage::GetAllCertificateFingerprints() const { return certificates_.keys(); }

bool CertificateStorage::IsEmpty() const { return certificates_.isEmpty(); }

void CertificateStorage::Clear() { certificates_.clear(); }

}
}
