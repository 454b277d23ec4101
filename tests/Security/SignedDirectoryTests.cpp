#include "Security/SecureFile.h"
#include "Security/SecureFileSystemConfiguration.h"
#include "Security/SecurityUtils.h"

#include "SecurityFixture.h"
#include "Signer.h"

#include <QBuffer>

#include <gtest/gtest.h>

using Tovik::Security::SecureFile;
using Tovik::Security::SecureFileSystemConfiguration;
using namespace SigningTool;

namespace {

struct Entry
{
    QString name;
    QByteArray signature;
    QByteArray fingerprint;
    bool operator==(const Entry& o) const
    {
        return name == o.name && signature == o.signature && fingerprint == o.fingerprint;
    }
};

QList<Entry> ReadEntries(QByteArray text)
{
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    QList<Entry> entries;
    Entry entry;
    while (
        SecureFileSystemConfiguration::TryProcessManifestEntry(buffer, entry.name, entry.signature, entry.fingerprint))
        entries.append(entry);
    return entries;
}

}

TEST(ManifestReader, ReadsCompleteEntriesOnly)
{
    const struct
    {
        const char* name;
        QByteArray text;
        QList<Entry> expected;
    } cases[] = {
        {"plain", "Name: a\r\nSignature: c2ln\r\nCert-SHA1-Digest: 0a0b\r\n", {{"a", "c2ln", "0a0b"}}},
        {"two, other headers skipped",
            "Manifest-Version: 1.0\n\nName: a\nX: y\nSignature: s\nCert-SHA1-Digest: f\n\nName: b\nSignature: "
            "t\nCert-SHA1-Digest: g",
            {{"a", "s", "f"}, {"b", "t", "g"}}},
        {"value trimmed", "Name: \t a b \r\nSignature:  s \r\nCert-SHA1-Digest: f \r\n", {{"a b", "s", "f"}}},
        {"signature before name", "Signature: s\nName: a\nCert-SHA1-Digest: f\n", {}},
        {"signature before name, another after", "Signature: s\nName: a\nSignature: t\nCert-SHA1-Digest: f\n",
            {{"a", "t", "f"}}},
        {"digest first is skipped", "Cert-SHA1-Digest: x\nName: a\nSignature: s\nCert-SHA1-Digest: f\n",
            {{"a", "s", "f"}}},
        {"later name replaces", "Name: a\nName: b\nSignature: s\nCert-SHA1-Digest: f\n", {{"b", "s", "f"}}},
        {"empty name drops the pending one", "Name: a\nName: \nSignature: s\nCert-SHA1-Digest: f\n", {}},
        {"prefix needs one blank and its case", "name: a\nName:a\nSignature: s\nCert-SHA1-Digest: f\n", {}},
        {"incomplete at end", "Name: a\nSignature: s\n", {}},
        {"latin-1 name", "Name: \xe9t\xe9\nSignature: s\nCert-SHA1-Digest: f\n",
            {{QString::fromLatin1("\xe9t\xe9"), "s", "f"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadEntries(c.text), c.expected) << c.name;
}

class SignedDirectory : public SecurityFixture
{
};

TEST_F(SignedDirectory, RegisteredFolderVouchesForTheCurrentBytesOfItsFiles)
{
    const SignedFolder folder = MakeFolder("plugin", TestPki::Get().signer);
    const QString a = folder.Root() + "/a.txt";
    EXPECT_FALSE(Files().IsTrustedFile(a));
    Files().RegisterVerifiableDirectory(folder.Root());

    EXPECT_TRUE(Files().IsTrustedFile(a));
    EXPECT_TRUE(Files().IsTrustedFile(folder.Root() + "/sub/b.txt"));
    EXPECT_TRUE(Files().IsTrustedFile(folder.Root() + "/.hidden"));
    EXPECT_TRUE(Files().IsTrustedFile(QString(folder.Root() + "/sub/b.txt").replace('/', '\\')));
    EXPECT_TRUE(Files().IsTrustedFile(folder.Root() + "/sub/../a.txt"));
    EXPECT_TRUE(SecureFile::IsTrustedFile(a));
    EXPECT_TRUE(Files().IsTrustedDirectory(folder.Root()));

    Rewrite(a, "ALPHA");
    EXPECT_FALSE(Files().IsTrustedFile(a));
    EXPECT_FALSE(SecureFile::IsTrustedFile(a));
    EXPECT_FALSE(Files().IsTrustedDirectory(folder.Root()));
    Rewrite(a, "alpha");
    EXPECT_TRUE(Files().IsTrustedFile(a));
}

TEST_F(SignedDirectory, TrustMatrix)
{
    const TestPki& pki = TestPki::Get();
    enum Setup
    {
        Unlisted,
        UnlistedHidden,
        Linked,
        UnknownSigner,
        WrongIssuer,
        ExpiredSigner,
        FutureSigner,
        DsaSigner,
        SecondSignatureEntryCounts,
        ManifestNameInOtherCase,
        NoSignatureFile,
        EscapingEntry,
        LaterEntryWins
    };
    const struct
    {
        const char* name;
        Setup setup;
        bool fileTrusted;  // a.txt after registration
        bool extraTrusted; // the extra path, when the setup makes one
        bool directoryTrusted;
    } cases[] = {
        {"unlisted file", Unlisted, true, false, false},
        {"unlisted hidden file", UnlistedHidden, true, false, false},
        {"link to a listed file", Linked, true, false, false},
        {"signer not issued by the customer", UnknownSigner, false, false, false},
        {"signer under another issuer", WrongIssuer, false, false, false},
        {"expired signer", ExpiredSigner, true, false, true},
        {"signer not yet valid", FutureSigner, false, false, false},
        {"DSA signer", DsaSigner, true, false, true},
        {"second signature entry", SecondSignatureEntryCounts, true, false, true},
        {"manifest named in other case", ManifestNameInOtherCase, false, false, false},
        {"no signature file", NoSignatureFile, false, false, false},
        {"entry outside the folder", EscapingEntry, true, false, true},
        {"later entry wins", LaterEntryWins, false, false, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        const QString name = QStringLiteral("folder%1").arg(index++);
        const Credential& signer = c.setup == UnknownSigner ? pki.strangerSigner
            : c.setup == WrongIssuer                        ? pki.wrongIssuerSigner
            : c.setup == ExpiredSigner                      ? pki.expiredSigner
            : c.setup == FutureSigner                       ? pki.notYetValidSigner
            : c.setup == DsaSigner                          ? pki.dsaSigner
                                                            : pki.signer;
        SignedFolder folder(root_.File(name));
        folder.WriteFile("a.txt", "alpha");
        folder.AddCertificate(signer);
        folder.SignFile("a.txt", signer);
        QString extra;
        switch (c.setup) {
        case Unlisted:
            extra = folder.WriteFile("b.txt", "unlisted");
            break;
        case UnlistedHidden:
            extra = folder.WriteFile(".b", "unlisted");
            break;
        case Linked:
            extra = folder.Root() + "/link.txt";
            QFile::link(folder.Root() + "/a.txt", extra);
            folder.AddManifestEntry("link.txt", Signer::Sign("alpha", signer).toBase64(), signer.FingerprintHex());
            break;
        case SecondSignatureEntryCounts:
            folder.AddCertificate(pki.strangerSigner);
            folder.SignManifest(pki.strangerSigner);
            break;
        case ManifestNameInOtherCase:
            folder.SignManifest(signer, "META-INF/manifest");
            break;
        case EscapingEntry:
            extra = root_.File("outside.txt");
            Rewrite(extra, "outside");
            folder.AddManifestEntry(
                "../outside.txt", Signer::Sign("outside", signer).toBase64(), signer.FingerprintHex());
            break;
        case LaterEntryWins:
            folder.AddManifestEntry("a.txt", Signer::Sign("other", signer).toBase64(), signer.FingerprintHex());
            break;
        default:
            break;
        }
        if (c.setup != ManifestNameInOtherCase)
            folder.SignManifest(signer);
        ASSERT_TRUE(folder.Write()) << c.name;
        if (c.setup == NoSignatureFile)
            QFile::remove(folder.Root() + "/META-INF/MANIFEST.SIG");

        Files().RegisterVerifiableDirectory(folder.Root());
        EXPECT_EQ(Files().IsTrustedFile(folder.Root() + "/a.txt"), c.fileTrusted) << c.name;
        EXPECT_EQ(SecureFile::IsTrustedFile(folder.Root() + "/a.txt"), c.fileTrusted) << c.name;
        if (!extra.isEmpty()) {
            EXPECT_EQ(Files().IsTrustedFile(extra), c.extraTrusted) << c.name;
            SecureFile file(extra);
            EXPECT_EQ(file.open(QIODevice::ReadOnly), c.extraTrusted) << c.name;
        }
        EXPECT_EQ(Files().IsTrustedDirectory(folder.Root()), c.directoryTrusted) << c.name;
    }
}

TEST_F(SignedDirectory, DirectoryCheckNeedsNothingButMetaInfAndIgnoresRegistrations)
{
    const TestPki& pki = TestPki::Get();
    SignedFolder empty(root_.File("empty"));
    empty.WriteFile("META-INF/anything", "x");
    EXPECT_TRUE(Files().IsTrustedDirectory(empty.Root()));
    EXPECT_FALSE(Files().IsTrustedDirectory(root_.File("missing")));

    // A file signed with a trusted certificate's own key is trusted once registered, but only the
    // folder's own certificates count for the whole-tree check.
    SignedFolder folder(root_.File("rootsigned"));
    folder.WriteFile("a.txt", "alpha");
    folder.AddCertificate(pki.signer);
    folder.SignFile("a.txt", pki.customer);
    folder.SignManifest(pki.signer);
    ASSERT_TRUE(folder.Write());
    Files().RegisterVerifiableDirectory(folder.Root());
    EXPECT_TRUE(Files().IsTrustedFile(folder.Root() + "/a.txt"));
    EXPECT_FALSE(Files().IsTrustedDirectory(folder.Root()));
}

TEST_F(SignedDirectory, FolderRegisteredBeforeItsCertificatesStaysUntrusted)
{
    Tovik::Security::SecureFileSystemConfiguration fresh;
    const SignedFolder folder = MakeFolder("early", TestPki::Get().signer);
    fresh.RegisterVerifiableDirectory(folder.Root());
    fresh.SetCustomerCertificate(TestPki::Get().customer.Certificate());
    fresh.AddTrustedCertificates({TestPki::Get().customer.Certificate(), TestPki::Get().root.Certificate()});
    EXPECT_FALSE(fresh.IsTrustedFile(folder.Root() + "/a.txt"));
    fresh.SetCustomerCertificate(TestPki::Get().otherCa.Certificate());
    EXPECT_EQ(fresh.GetCustomerCertificate(), TestPki::Get().customer.Certificate());
    EXPECT_TRUE(Log().contains("SecureFileSystemConfiguration: Trying to set customer certificate twice"));
}
