/*
 * Picks from a delivered set of certificates those that may vouch for files, and checks a file's
 * signature against such a set. The filtered set is returned, not stored: the caller passes it to
 * IsTrustedFile for each file. The customer, reserved and trusted certificates must be set before
 * filtering, which uses them as they are at that moment.
 */
#include "Security/SecureUpdateConfiguration.h"

#include "Security/SecurityUtils.h"
#include "System/Logger.h"
#include "System/Type.h"

namespace Tovik {
namespace Security {

SecureUpdateConfiguration::SecureUpdateConfiguration() = default;

void SecureUpdateConfiguration::SetCustomerCertificate(const QSslCertificate& certificate)
{
    if (!customerCertificate_.isNull()) {
        TOVIK_LOG_ERROR(System::Type::GetShortName(*this) << ": Trying to set customer certificate twice");
        return;
    }
    customerCertificate_ = certificate;
}

void SecureUpdateConfiguration::SetReservedCertificate(const QSslCertificate& certificate)
{
    if (!reservedCertificate_.isNull()) {
        TOVIK_LOG_ERROR(System::Type::GetShortName(*this) << ": Trying to set reserved certificate twice");
        return;
    }
    reservedCertificate_ = certificate;
}

void SecureUpdateConfiguration::AddTrustedCertificates(const QList<QSslCertificate>& certificates)
{
    for (const QSslCertificate& certificate : certificates)
        AddTrustedCertificate(certificate);
}

void SecureUpdateConfiguration::AddTrustedCertificate(const QSslCertificate& certificate)
{
    trustedCertificates_.append(certificate);
}

CertificateStorage SecureUpdateConfiguration::FilterAuthorizedCertificates(const CertificateStorage& delivered) const
{
    CertificateStorage result;
    const QList<QByteArray> fingerprints = delivered.GetAllCertificateFingerprints();
    for (const QByteArray& fingerprint : fingerprints) {
        const QSslCertificate& certificate = delivered.GetCertificate(fingerprint);
        if (!certificate.isNull() && SecurityUtils::IsIssuedCertificate(certificate, customerCertificate_)
            && SecurityUtils::VerifyCertificate(certificate, trustedCertificates_, true))
            result.AddCertificate(certificate);
    }
    // One accepted certificate is enough to skip the fallback; the delivered ones that failed are
    // then left out without a log entry.
    if (!result.IsEmpty())
        return result;

    TOVIK_LOG_WARN(
        System::Type::GetShortName(*this) << ": could not verify the certificate list. Trying a reserved certificate");
    QList<QSslCertificate> chain;
    chain.append(reservedCertificate_);
    bool grown = true;
    // Delivered certificates may come in any order, so passes repeat until one adds nothing. If B
    // is issued by A, A by the reserved certificate, and B is listed first, pass one adds A, pass
    // two adds B and pass three ends the loop.
    while (grown) {
        grown = false;
        for (const QByteArray& fingerprint : fingerprints) {
            const QSslCertificate& certificate = delivered.GetCertificate(fingerprint);
            if (certificate.isNull() || chain.contains(certificate))
                continue;
            if (SecurityUtils::VerifyCertificate(certificate, chain, true)) {
                chain.append(certificate);
                grown = true;
            }
        }
    }
    // Starts at 1 because index 0 is the reserved certificate, which serves only as an anchor and
    // is not returned.
    for (int i = 1; i < chain.size(); ++i) {
        if (chain[i] != reservedCertificate_)
            result.AddCertificate(chain[i]);
    }
    return result;
}

bool SecureUpdateConfiguration::IsTrustedFile(const QString& path, const CertificateStorage& authorized,
    const QByteArray& fingerprint, const QByteArray& signature, QCryptographicHash::Algorithm algorithm) const
{
    // The fingerprint is looked up as given, so it must already be raw bytes, not the hexadecimal
    // text of a manifest. An unknown signer is refused before the file is examined.
    const QSslKey& key = authorized.GetPublicKey(fingerprint);
    if (key.isNull())
        return false;
    return SecurityUtils::VerifySignatureForFile(path, signature, key, algorithm);
}

}
}
