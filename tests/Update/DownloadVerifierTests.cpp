/*
 * Runs the download verifier over small files written to a test directory and checks its verdict
 * and, for refused signatures, the logged message. Prepare turns a list of item descriptions into
 * the files on disk, an index with paths, digests, signatures and certificates, and a second
 * registry of plain item records. Verify then hands all of these to the verifier together with the
 * ids collected on the way. The security settings reach the verifier through the global interface
 * provider, which SetUp fills and TearDown empties around each test.
 */
#include "Update/Private/DownloadVerifier.h"

#include "Plugin/InterfaceContainer.h"
#include "Security/SecurityConfiguration.h"

#include "LoggedTest.h"
#include "Signer.h"
#include "TestPki.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Tovik::Update::Private;
using namespace SigningTool;

namespace {

// One file of a download and how its digest and signature are made. The members with defaults come
// last, so a case can stop after the content and get an unsigned file with an MD5 digest.
struct ItemSpec
{
    const char* id;
    const char* type;
    QByteArray content;
    // Signature made over this content, or none when null.
    const Credential* signer = nullptr;
    // The digest inside the signature; it is independent of fileDigest, which goes into the
    // registries.
    QCryptographicHash::Algorithm signatureDigest = QCryptographicHash::Sha1;
    // Setting this while signer stays the same makes the index name a certificate that did not
    // make the signature, or one that it does not hold.
    QByteArray certificateId = QByteArray(); // defaults to the signer's fingerprint
    // The result is written to the Md5 element whatever the algorithm is.
    QCryptographicHash::Algorithm fileDigest = QCryptographicHash::Md5;
    // Changes the index only. The item record keeps lower case, so the item passes only when
    // digests are compared without regard to case.
    bool upperCaseDigest = false;
};

}

class DownloadVerification : public LoggedTest
{
protected:
    void SetUp() override
    {
        LoggedTest::SetUp();
        const TestPki& pki = TestPki::Get();
        configuration_.SetSecurityEnabled(true);
        // The stranger's certificate is not among the trusted ones, although Prepare lists it in
        // the index. That lets a case fail for lack of trust and not because the certificate
        // cannot be found.
        configuration_.GetUpdateConfiguration().SetCustomerCertificate(pki.customer.Certificate());
        configuration_.GetUpdateConfiguration().AddTrustedCertificates(
            {pki.customer.Certificate(), pki.root.Certificate()});
        auto* container = new Tovik::Plugin::InterfaceContainer();
        Tovik::Plugin::InterfaceProvider::SetInstance(container);
        // The container gets the address of a fixture member, so it must not be used after the
        // fixture is gone.
        container->AddInterface<Tovik::Security::SecurityConfiguration>(&configuration_);
        download_ = root_.File("Download");
        ASSERT_TRUE(QDir().mkpath(download_));
    }
    void TearDown() override
    {
        // Drops the container while configuration_, to which it points, still exists.
        Tovik::Plugin::InterfaceProvider::instance_.reset();
        LoggedTest::TearDown();
    }

    // Writes the files and builds the index (certificates of every signer, plus the stranger's) and
    // the download's item records.
    void Prepare(const QList<ItemSpec>& specs)
    {
        const TestPki& pki = TestPki::Get();
        QString items;
        QString records;
        for (const ItemSpec& spec : specs) {
            // Relative to the download directory, for example files/P.bin; the verifier gets the
            // directory itself as a separate argument.
            const QString path = QStringLiteral("files/%1.bin").arg(spec.id);
            QFile file(download_ + "/" + path);
            QDir().mkpath(download_ + "/files");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The QFile goes out of scope at the end of each pass, which flushes and closes it
            // before Verify reads the file.
            file.write(spec.content);
            QByteArray digest = QCryptographicHash::hash(spec.content, spec.fileDigest).toHex();
            if (spec.upperCaseDigest)
                digest = digest.toUpper();
            // Stays empty without a signer, and the item then has no Signature element at all.
            QString signature;
            if (spec.signer) {
                const QByteArray id = spec.certificateId.isEmpty() ? spec.signer->FingerprintHex() : spec.certificateId;
                signature = QStringLiteral("<Signature id=\"%1\">%2</Signature>")
                                .arg(QString::fromLatin1(id),
                                    QString::fromLatin1(
                                        Signer::Sign(spec.content, *spec.signer, spec.signatureDigest).toBase64()));
            }
            items += QStringLiteral("<Item><Type>%1</Type><Id>%2</Id><Md5>%3</Md5><Path>%4</Path>%5</Item>")
                         .arg(spec.type, spec.id, QString::fromLatin1(digest), path, signature);
            // A record has neither path nor signature, and its digest is computed afresh so that
            // upperCaseDigest does not touch it.
            records += QStringLiteral("<Item><Type>%1</Type><Id>%2</Id><Md5>%3</Md5></Item>")
                           .arg(spec.type, spec.id,
                               QString::fromLatin1(QCryptographicHash::hash(spec.content, spec.fileDigest).toHex()));
            // Appended and not reset: a test that calls Prepare again has to clear the list first,
            // as Matrix does.
            ids_.append(spec.id);
        }
        QString certs;
        for (const Credential* c : {&pki.signer, &pki.expiredSigner, &pki.strangerSigner})
            certs += QStringLiteral("<Cert id=\"%1\">%2</Cert>")
                         .arg(QString::fromLatin1(c->FingerprintHex()), QString::fromLatin1(c->CertificateBase64()));
        // Matrix loads the same registry objects once per row, with other digests for the same id,
        // so it relies on a load replacing the earlier content.
        ASSERT_TRUE(index_.LoadFromXml(
            "<UpdateRegistry><Items>" + items + "</Items><Certs>" + certs + "</Certs></UpdateRegistry>"));
        ASSERT_TRUE(records_.LoadFromXml("<UpdateRegistry><Items>" + records + "</Items></UpdateRegistry>"));
    }
    bool Verify(DownloadVerifier::CancelQuery cancel = DownloadVerifier::CancelQuery())
    {
        return DownloadVerifier::VerifyDownloadedFiles(download_, ids_, records_, index_, lock_, cancel);
    }

    Tovik::Security::SecurityConfiguration configuration_;
    Tovik::System::CriticalSection lock_;
    QString download_;
    QStringList ids_;
    UpdateRegistry index_;
    UpdateRegistry records_;
};

// Each row is a download of one file. A package needs a signature from a trusted signer, which may
// have expired, whereas content passes unsigned; with security off the unsigned package passes
// too.
TEST_F(DownloadVerification, Matrix)
{
    const TestPki& pki = TestPki::Get();
    const struct
    {
        const char* name;
        ItemSpec item;
        bool securityEnabled;
        bool passes;
        // The log text up to the file's path, which the loop appends; null where no message is
        // checked.
        const char* message;
    } cases[] = {
        {"signed package", {"P", "Package", "package", &pki.signer}, true, true, nullptr},
        {"expired signer still signs", {"P", "Package", "package", &pki.expiredSigner}, true, true, nullptr},
        {"signed updater, SHA-256", {"U", "Updater", "updater", &pki.signer, QCryptographicHash::Sha256}, true, true,
            nullptr},
        {"SHA-256 file digest",
            {"P", "Package", "package", &pki.signer, QCryptographicHash::Sha1, {}, QCryptographicHash::Sha256}, true,
            true, nullptr},
        {"digest in capitals",
            {"P", "Package", "package", &pki.signer, QCryptographicHash::Sha1, {}, QCryptographicHash::Md5, true}, true,
            true, nullptr},
        {"unsigned package", {"P", "Package", "package"}, true, false, "ERROR UpdateDownloader: file is unsigned: "},
        {"unsigned package, security off", {"P", "Package", "package"}, false, true, nullptr},
        {"unsigned content", {"C", "Content", "content"}, true, true, nullptr},
        {"certificate id not in the index",
            {"P", "Package", "package", &pki.signer, QCryptographicHash::Sha1, "00112233"}, true, false,
            "ERROR UpdateDownloader: Cannot verify signature for file: "},
        {"signer outside the roots", {"P", "Package", "package", &pki.strangerSigner}, true, false,
            "Cannot verify signature for file: "},
        {"signed by another key",
            {"P", "Package", "package", &pki.expiredSigner, QCryptographicHash::Sha1, pki.signer.FingerprintHex()},
            true, false, "Cannot verify signature for file: "},
    };
    for (const auto& c : cases) {
        // Rows reuse the ids P, U and C, so the ids and files of the row before must go first.
        ids_.clear();
        QDir(download_).removeRecursively();
        QDir().mkpath(download_);
        configuration_.SetSecurityEnabled(c.securityEnabled);
        Prepare({c.item});
        EXPECT_EQ(Verify(), c.passes) << c.name;
        if (c.message) {
            EXPECT_TRUE(Log().contains(c.message + download_ + "/files/" + c.item.id + ".bin")) << c.name;
        }
    }
}

TEST_F(DownloadVerification, OneBadFileRejectsTheSet)
{
    const TestPki& pki = TestPki::Get();
    // Only the package is signed, which is enough for the set to pass, because content needs no
    // signature.
    Prepare({{"A", "Content", "content a"}, {"B", "Package", "package b", &pki.signer}, {"C", "Content", "content c"}});
    EXPECT_TRUE(Verify());

    // Same length, other bytes: the digest no longer matches.
    QFile file(download_ + "/files/C.bin");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("content C");
    file.close();
    EXPECT_FALSE(Verify());
    configuration_.SetSecurityEnabled(false);
    // Turning security off lifts the demand for signatures but not the digest check.
    EXPECT_FALSE(Verify());

    int asked = 0;
    configuration_.SetSecurityEnabled(true);
    // Puts the original bytes back, so that the next refusal can only come from the cancel query.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("content c");
    file.close();
    // The query answers no twice and yes the third time. The count of 3 shows that the verifier
    // does not ask again after a yes.
    EXPECT_FALSE(Verify([&asked]() { return ++asked > 2; }));
    EXPECT_EQ(asked, 3);
}

TEST_F(DownloadVerification, NothingPassesWithoutAConfiguration)
{
    Prepare({{"C", "Content", "content"}});
    // Replaces the container from SetUp with an empty one. The same kind of unsigned content
    // passes in Matrix, so the missing configuration alone causes the refusal.
    Tovik::Plugin::InterfaceProvider::SetInstance(new Tovik::Plugin::InterfaceContainer());
    EXPECT_FALSE(Verify());
}
