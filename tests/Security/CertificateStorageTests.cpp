/*
 * Checks two lookup containers: certificates found by fingerprint, and HTTPS settings found by
 * host name with a default for unlisted hosts. Both tests fill one object step by step, so each
 * expectation depends on the additions above it. Duplicates matter in both: adding one certificate
 * again to a storage counts once, while merging storages or listing CA certificates keeps repeats.
 */
#include "Security/CertificateStorage.h"
#include "Security/HttpsConfiguration.h"

#include "TestPki.h"

#include <gtest/gtest.h>

using Tovik::Security::CertificateStorage;
using Tovik::Security::HttpsConfiguration;
using Tovik::Security::HttpsHostConfiguration;
using namespace SigningTool;

TEST(CertificateStorageTest, KeysByFingerprintWithLaterAdditionsShadowingEarlierOnes)
{
    const TestPki& pki = TestPki::Get();
    CertificateStorage storage;
    EXPECT_TRUE(storage.IsEmpty());
    EXPECT_TRUE(storage.GetCertificate(pki.signer.Fingerprint()).isNull());
    EXPECT_TRUE(storage.GetPublicKey(pki.signer.Fingerprint()).isNull());

    storage.AddCertificate(pki.signer.Certificate());
    storage.AddCertificate(pki.signer.Certificate());
    storage.AddCertificate(pki.root.Certificate());
    // Three additions give two fingerprints, because the signer was added twice.
    EXPECT_EQ(storage.GetAllCertificateFingerprints().size(), 2);
    EXPECT_EQ(storage.GetCertificate(pki.signer.Fingerprint()), pki.signer.Certificate());
    EXPECT_EQ(storage.GetPublicKey(pki.signer.Fingerprint()), pki.signer.Certificate().publicKey());
    // Twenty bytes is the length of a raw SHA-1 digest; its hex text would be 40.
    EXPECT_EQ(pki.signer.Fingerprint().size(), 20);

    CertificateStorage other;
    other.AddCertificate(pki.signer.Certificate());
    // Taken before the merge, so its count must stay at 2 while the original grows.
    const CertificateStorage before = storage;
    storage.AddCertificates(other);
    EXPECT_EQ(before.GetAllCertificateFingerprints().size(), 2) << "copies do not share changes";
    QList<QByteArray> fingerprints = storage.GetAllCertificateFingerprints();
    // The merge does not fold the signer into the entry already there: its fingerprint is now
    // listed twice, and the list remains sorted.
    EXPECT_EQ(fingerprints.count(pki.signer.Fingerprint()), 2);
    EXPECT_TRUE(std::is_sorted(fingerprints.begin(), fingerprints.end()));

    storage.Clear();
    EXPECT_TRUE(storage.IsEmpty());
    EXPECT_TRUE(storage.GetCertificate(pki.signer.Fingerprint()).isNull());
}

TEST(HttpsConfigurationTest, HostsAreFoundInAnyCaseAndOthersGetTheDefault)
{
    const TestPki& pki = TestPki::Get();
    HttpsConfiguration configuration;
    EXPECT_TRUE(configuration.GetDefaultHostConfiguration().UseSystemCertificates());
    EXPECT_TRUE(configuration.GetDefaultHostConfiguration().GetCaCertificates().isEmpty());

    HttpsHostConfiguration host;
    host.SetUseSystemCertificates(false);
    host.AddCaCertificate(pki.root.Certificate());
    host.AddCaCertificates({pki.root.Certificate(), pki.customer.Certificate()});
    configuration.AddHostConfiguration(QStringLiteral("Update.Example.NET"), host);

    const HttpsHostConfiguration found = configuration.GetHostConfiguration(QStringLiteral("update.example.net"));
    EXPECT_FALSE(found.UseSystemCertificates());
    // One single addition plus a list of two gives three entries, with the root in there twice.
    EXPECT_EQ(found.GetCaCertificates().size(), 3);
    EXPECT_EQ(found.GetCaCertificates().count(pki.root.Certificate()), 2);
    // The host was added in mixed case but is found in the map under its lower-case name.
    EXPECT_TRUE(configuration.GetHostConfigurations().contains(QStringLiteral("update.example.net")));
    EXPECT_TRUE(configuration.GetHostConfiguration(QStringLiteral("other.example.net")).UseSystemCertificates());

    // The getter hands out the default itself, so this change reaches unlisted hosts looked up
    // afterwards.
    configuration.GetDefaultHostConfiguration().SetUseSystemCertificates(false);
    EXPECT_FALSE(configuration.GetHostConfiguration(QStringLiteral("other.example.net")).UseSystemCertificates());
}
