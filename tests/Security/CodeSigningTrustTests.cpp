/*
 * Checks how a file's detached signature, stored beside it as <name>.p7s, decides whether the file
 * counts as signed. SetUp puts the test root into the platform trust store, and each test then
 * writes a file, signs it and asks IsFileSigned. The store holds no intermediate, so a signature
 * has to bring the customer CA along for its signer to chain to the root. Each refusal case
 * departs from the accepted one in a single respect.
 */
#include "Security/SecurityUtils.h"

#include "Platform/Paths.h"
#include "Platform/Trust.h"

#include "Signer.h"
#include "TestPki.h"
#include "TestRoot.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using Tovik::Security::SecurityUtils;
using namespace SigningTool;

class CodeSigningTrust : public RootedTest
{
protected:
    void SetUp() override
    {
        const QString store = Platform::Trust::TrustStoreDir();
        ASSERT_TRUE(QDir().mkpath(store));
        QFile root(store + QStringLiteral("/root.pem"));
        ASSERT_TRUE(root.open(QIODevice::WriteOnly));
        root.write(TestPki::Get().root.certificatePem);
    }
    QString Write(const QString& name, const QByteArray& content)
    {
        // Truncation lets a test replace a file's content under the same name. The file closes on
        // return, so the bytes are on disk before anything signs or checks them.
        QFile file(root_.File(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return file.fileName();
    }
};

TEST_F(CodeSigningTrust, DetachedSignatureDecidesOnTheFilesBytes)
{
    const TestPki& pki = TestPki::Get();
    const QString program = Write("setup", "program bytes");
    EXPECT_FALSE(SecurityUtils::IsFileSigned(program));

    // The third argument carries the customer CA inside the signature, completing the chain
    // signer, customer, root.
    ASSERT_TRUE(Signer::WriteDetachedSignature(program, pki.signer, {pki.customer}));
    EXPECT_TRUE(SecurityUtils::IsFileSigned(program));

    // The old signature stays beside the file, so the refusal comes from the changed bytes.
    Write("setup", "program bytes, changed");
    EXPECT_FALSE(SecurityUtils::IsFileSigned(program));
}

TEST_F(CodeSigningTrust, RefusesLinksMissingFilesAndForeignSigners)
{
    const TestPki& pki = TestPki::Get();
    const QString program = Write("setup", "program bytes");
    ASSERT_TRUE(Signer::WriteDetachedSignature(program, pki.signer, {pki.customer}));
    ASSERT_TRUE(QFile::link(program, root_.File("link")));
    // The link gets a matching signature under its own name; the refusal is therefore due to the
    // link and not to a missing .p7s.
    ASSERT_TRUE(QFile::copy(program + ".p7s", root_.File("link.p7s")));
    EXPECT_FALSE(SecurityUtils::IsFileSigned(root_.File("link")));
    EXPECT_FALSE(SecurityUtils::IsFileSigned(root_.File("missing")));

    const QString foreign = Write("foreign", "program bytes");
    ASSERT_TRUE(Signer::WriteDetachedSignature(foreign, pki.strangerSigner));
    EXPECT_FALSE(SecurityUtils::IsFileSigned(foreign));

    // Without the intermediate the signer does not chain to the store.
    const QString noChain = Write("nochain", "program bytes");
    ASSERT_TRUE(Signer::WriteDetachedSignature(noChain, pki.signer));
    EXPECT_FALSE(SecurityUtils::IsFileSigned(noChain));

    Write("garbage.p7s", "not a signature");
    EXPECT_FALSE(SecurityUtils::IsFileSigned(Write("garbage", "program bytes")));
}

// A signature whose digest algorithm is one nobody knows cannot be set up: refused, and what was
// read for it is let go (a sanitizer build sees a leak otherwise).
TEST_F(CodeSigningTrust, RefusesASignatureNamingAnUnknownDigest)
{
    const TestPki& pki = TestPki::Get();
    const QString program = Write("setup", "program bytes");
    ASSERT_TRUE(Signer::WriteDetachedSignature(program, pki.signer, {pki.customer}));
    QFile signature(program + QStringLiteral(".p7s"));
    ASSERT_TRUE(signature.open(QIODevice::ReadWrite));
    QByteArray bytes = signature.readAll();
    // The first SHA-256 identifier is the one of the signed data's digest algorithms.
    const QByteArray sha256("\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01", 11);
    const int at = bytes.indexOf(sha256);
    ASSERT_GE(at, 0);
    // Replaces the last of the identifier's 11 bytes. No length changes, so the structure still
    // parses and the unknown name is what gets refused.
    bytes[at + 10] = '\x7F';
    // readAll() left the position at the end; without the seek the bytes would be appended instead
    // of overwriting the signature.
    ASSERT_TRUE(signature.seek(0));
    ASSERT_EQ(bytes.size(), signature.write(bytes));
    // Flushes the altered signature before it is checked.
    signature.close();
    EXPECT_FALSE(SecurityUtils::IsFileSigned(program));
}
