/*
 * Checks how the crypto library is bound at run time: completely, not at all, or with one function
 * lacking. The first three tests build a binding directly and read its flags, pointers and log.
 * The last runs a helper program that reports what the process-wide binding achieves before and
 * after the library setting changes.
 */
#include "Security/OpenSsl.h"
#include "System/Settings.h"

#include "LoggedTest.h"
#include "Signer.h"
#include "TestPki.h"
#include "TestPrograms.h"

#include <QFile>
#include <QProcess>
#include <QSslKey>

#include <gtest/gtest.h>

using namespace SigningTool;

class OpenSslBinding : public LoggedTest
{
};

TEST_F(OpenSslBinding, BindsEveryEntryPointOfTheInstalledLibrary)
{
    OpenSsl binding(QString::fromLatin1(OpenSsl::DefaultLibraryFileName));
    EXPECT_TRUE(binding.IsAllBound());
    EXPECT_NE(binding.EVP_MD_CTX_create, nullptr);
    EXPECT_NE(binding.EVP_MD_CTX_destroy, nullptr);
    EXPECT_NE(binding.X509_check_issued, nullptr);
    // The same message is expected in both failure tests below, so its absence here marks a
    // complete binding.
    EXPECT_FALSE(Log().contains("Couldn't load OpenSSL library!"));
}

TEST_F(OpenSslBinding, MissingLibraryLeavesTheFlagFalse)
{
    OpenSsl binding(QStringLiteral("NoSuchCrypto.dll"));
    EXPECT_FALSE(binding.IsAllBound());
    EXPECT_FALSE(binding.IsLoaded());
    EXPECT_EQ(binding.EVP_get_digestbyname, nullptr);
    const QString log = Log();
    // The name was given with .dll but is logged with .so, so the extension is adapted to the
    // platform before loading.
    EXPECT_TRUE(log.contains("Failed to load: NoSuchCrypto.so (")) << qPrintable(log);
    EXPECT_TRUE(log.contains("ERROR") && log.contains("Couldn't load OpenSSL library!")) << qPrintable(log);
}

TEST_F(OpenSslBinding, LibraryLackingOneNameCountsAsMissing)
{
    OpenSsl binding(QStringLiteral("CryptoStub.dll"));
    // Loaded and fully bound are separate states: here one pointer is set and another is null.
    // Callers need IsAllBound() before relying on the functions as a group.
    EXPECT_TRUE(binding.IsLoaded());
    EXPECT_FALSE(binding.IsAllBound());
    EXPECT_NE(binding.X509_verify_cert, nullptr);
    EXPECT_EQ(binding.X509_check_issued, nullptr);
    EXPECT_TRUE(Log().contains("Couldn't load OpenSSL library!"));
}

// The process-wide binding takes its file name from the machine settings; without the library every
// crypto operation refuses while the keyed hash still works.
TEST_F(OpenSslBinding, ProcessBindingFollowsTheSetting)
{
    const TestPki& pki = TestPki::Get();
    const QByteArray data = "signed data";
    const QString keyFile = root_.File("key.pem");
    const QString dataFile = root_.File("data");
    const QString signatureFile = root_.File("data.sig");
    // The three inputs of the helper: public key, data, and a signature over that data by the
    // matching private key.
    const QList<QPair<QString, QByteArray>> files = {{keyFile, pki.signer.Certificate().publicKey().toPem()},
        {dataFile, data}, {signatureFile, Signer::Sign(data, pki.signer)}};
    for (const auto& file : files) {
        // The file closes at the end of each pass, so the helper process finds it complete.
        QFile f(file.first);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file.second);
    }
    const QString key = QStringLiteral("SOFTWARE\\LunetraTest\\Crypto");
    // Every probe is a new process, since a process-wide binding already made would not show a
    // changed setting.
    auto probe = [&]() {
        QProcess process;
        process.start(TestProgramPath(QStringLiteral("CryptoProbe")), {key, keyFile, dataFile, signatureFile});
        EXPECT_TRUE(process.waitForFinished(60000));
        return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
    };
    const QString bound = probe();
    EXPECT_TRUE(bound.startsWith("bound=1 aes=16 signature=1 hmac=")) << qPrintable(bound);

    // The setting is written under the key that is also passed to the helper, which is how the
    // second probe comes to see it.
    Tovik::System::Settings::InitializeSettings(key);
    Tovik::System::Settings::SetGlobalString(
        QString::fromLatin1(OpenSsl::LibraryFileNameSetting), QStringLiteral("NoSuchCrypto.dll"));
    Tovik::System::Settings::InitializeSettings(QString());
    const QString unbound = probe();
    // Counting fields from 0, section(' ', 3) starts at "hmac=", so the comparison below covers
    // the keyed hash and leaves out the three fields that differ.
    EXPECT_TRUE(unbound.startsWith("bound=0 aes=0 signature=0 hmac=")) << qPrintable(unbound);
    // The keyed hash needs no crypto library.
    EXPECT_EQ(unbound.section(' ', 3), bound.section(' ', 3));
}
