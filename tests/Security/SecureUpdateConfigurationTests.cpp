/*
 * Checks which delivered certificates may sign updates, and whether a downloaded file matches a
 * signature from one of them. SetUp gives update_ the customer certificate and the trusted list.
 * FilterAuthorizedCertificates then reduces a delivered storage to the acceptable signers, and
 * IsTrustedFile takes that result along with a fingerprint and a signature. If no delivered
 * certificate passes for the customer, the reserved certificate gets its turn, when one is set.
 */
#include "Security/SecureUpdateConfiguration.h"

#include "LoggedTest.h"
#include "Signer.h"
#include "TestPki.h"

#include <QFile>

#include <gtest/gtest.h>

using Tovik::Security::CertificateStorage;
using Tovik::Security::SecureUpdateConfiguration;
using namespace SigningTool;

class UpdateTrust : public LoggedTest
{
protected:
    void SetUp() override
    {
        LoggedTest::SetUp();
        const TestPki& pki = TestPki::Get();
        update_.SetCustomerCertificate(pki.customer.Certificate());
        // otherCa is trusted but is not the customer certificate, so chaining to a trusted
        // certificate can be told apart from being issued for the customer.
        update_.AddTrustedCertificates({pki.customer.Certificate(), pki.otherCa.Certificate(), pki.root.Certificate()});
    }
    static CertificateStorage Storage(const QList<Credential>& credentials)
    {
        CertificateStorage storage;
        for (const Credential& credential : credentials)
            storage.AddCertificate(credential.Certificate());
        return storage;
    }
    static QList<QByteArray> Sorted(QList<QByteArray> list)
    {
        // GetAllCertificateFingerprints() returns a sorted list, so the expected fingerprints need
        // the same order to compare equal.
        std::sort(list.begin(), list.end());
        return list;
    }

    SecureUpdateConfiguration update_;
};

TEST_F(UpdateTrust, AuthorizesSignersOfTheCustomerThatChainToTheRoots)
{
    const TestPki& pki = TestPki::Get();
    const CertificateStorage authorized = update_.FilterAuthorizedCertificates(
        Storage({pki.signer, pki.expiredSigner, pki.wrongIssuerSigner, pki.strangerSigner, pki.notYetValidSigner}));
    // Two of the five pass. An expired signer is still accepted, whereas one that is not valid yet
    // is refused.
    EXPECT_EQ(authorized.GetAllCertificateFingerprints(),
        Sorted({pki.signer.Fingerprint(), pki.expiredSigner.Fingerprint()}));
    // One accepted signer is enough to keep the reserved certificate out of play.
    EXPECT_FALSE(Log().contains("Trying a reserved certificate"));
}

TEST_F(UpdateTrust, FallsBackToTheReservedRootThroughDeliveredIntermediates)
{
    const TestPki& pki = TestPki::Get();
    update_.SetReservedCertificate(pki.reserved.Certificate());
    // None of these passes for the customer, which is what brings in the reserved certificate. It
    // is delivered here as well but is missing from the result: it vouches for signers and is not
    // authorized as one.
    const CertificateStorage authorized = update_.FilterAuthorizedCertificates(
        Storage({pki.reservedSubSigner, pki.reservedSigner, pki.reserved, pki.wrongIssuerSigner, pki.strangerSigner}));
    EXPECT_EQ(authorized.GetAllCertificateFingerprints(),
        Sorted({pki.reservedSigner.Fingerprint(), pki.reservedSubSigner.Fingerprint()}));
    EXPECT_TRUE(Log().contains(
        "WARN  SecureUpdateConfiguration: could not verify the certificate list. Trying a reserved certificate"));

    // With neither a customer nor a reserved certificate the result is empty.
    SecureUpdateConfiguration noReserve;
    EXPECT_TRUE(noReserve.FilterAuthorizedCertificates(Storage({pki.reservedSigner})).IsEmpty());
}

TEST_F(UpdateTrust, TrustedFileNeedsAnAuthorizedSignerAndTheFilesBytes)
{
    const TestPki& pki = TestPki::Get();
    const QString path = root_.File("setup.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("package bytes");
    // Flushes the content so that SignFile reads all of it.
    file.close();
    const CertificateStorage authorized = update_.FilterAuthorizedCertificates(Storage({pki.signer}));
    const QByteArray sha1 = Signer::SignFile(path, pki.signer);

    EXPECT_TRUE(update_.IsTrustedFile(path, authorized, pki.signer.Fingerprint(), sha1));
    // The digest is named on both sides here, since signer and check must agree on it; the calls
    // without one rely on the defaults.
    EXPECT_TRUE(update_.IsTrustedFile(path, authorized, pki.signer.Fingerprint(),
        Signer::SignFile(path, pki.signer, QCryptographicHash::Sha256), QCryptographicHash::Sha256));
    // The signature is good, but this fingerprint is not in the authorized storage, which was
    // built from pki.signer alone.
    EXPECT_FALSE(update_.IsTrustedFile(path, authorized, pki.expiredSigner.Fingerprint(), sha1));
    // The reverse case: an authorized fingerprint with a signature made by another key.
    EXPECT_FALSE(
        update_.IsTrustedFile(path, authorized, pki.signer.Fingerprint(), Signer::SignFile(path, pki.expiredSigner)));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("!");
    file.close();
    EXPECT_FALSE(update_.IsTrustedFile(path, authorized, pki.signer.Fingerprint(), sha1));
}

TEST_F(UpdateTrust, CertificatesSetOnceKeepTheFirst)
{
    const TestPki& pki = TestPki::Get();
    // SetUp has already set the customer certificate, so this call is logged as an error and
    // changes nothing.
    update_.SetCustomerCertificate(pki.otherCa.Certificate());
    // A null certificate does not use up the single assignment. The next call still takes effect,
    // and the one after it causes the one expected log entry.
    update_.SetReservedCertificate(QSslCertificate());
    update_.SetReservedCertificate(pki.reserved.Certificate());
    update_.SetReservedCertificate(pki.stranger.Certificate());
    EXPECT_EQ(update_.GetCustomerCertificate(), pki.customer.Certificate());
    EXPECT_EQ(update_.GetReservedCertificate(), pki.reserved.Certificate());
    const QString log = Log();
    EXPECT_TRUE(log.contains("ERROR SecureUpdateConfiguration: Trying to set customer certificate twice"));
    EXPECT_EQ(log.count("Trying to set reserved certificate twice"), 1);
}
