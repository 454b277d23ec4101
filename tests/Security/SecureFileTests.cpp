/*
 * Checks that a SecureFile opens when its content is trusted and refuses otherwise, and when the
 * trust set-up behind it runs. Most tests build a signed folder, register it with the fixture's
 * file-system configuration, then alter files on disk or switch security off. The verdict is
 * reached in open(), which is why each change is followed by a new SecureFile. The later tests use
 * configurations of their own, or a separate process, to observe first use.
 */
#include "Security/SecureFile.h"

#include "SecurityFixture.h"
#include "TestPrograms.h"

#include <QProcess>
#include <gtest/gtest.h>

using Tovik::Security::SecureFile;
using namespace SigningTool;

class SecureFileTest : public SecurityFixture
{
};

TEST_F(SecureFileTest, OpensOnlyTrustedFilesAndLogsTheRefusal)
{
    const SignedFolder folder = MakeFolder("content", TestPki::Get().signer);
    Files().RegisterVerifiableDirectory(folder.Root());
    const QString path = folder.Root() + "/sub/b.txt";

    SecureFile trusted(path);
    ASSERT_TRUE(trusted.open(QIODevice::ReadOnly));
    EXPECT_EQ(trusted.readAll(), "beta");
    trusted.close();

    // Same length as the signed "beta", so the content and not the size gives the change away.
    Rewrite(path, "BETA");
    SecureFile changed(path);
    EXPECT_FALSE(changed.open(QIODevice::ReadOnly));
    EXPECT_FALSE(changed.isOpen());
    EXPECT_TRUE(Log().contains("WARN  SecureFile: Cannot open " + path + ". File is not trusted")) << qPrintable(Log());

    Rewrite(path, "beta");
    // With the signed bytes back the file opens again: an earlier refusal is not held against the
    // path.
    SecureFile restored(path);
    EXPECT_TRUE(restored.open(QIODevice::ReadOnly));

    // A file that is not there is missing, not untrusted: nothing to warn the user about.
    const QString missing = folder.Root() + "/no-such-folder/profiles.xml";
    SecureFile absent(missing);
    EXPECT_FALSE(absent.open(QIODevice::ReadOnly));
    EXPECT_FALSE(Log().contains("Cannot open " + missing)) << qPrintable(Log());
}

TEST_F(SecureFileTest, ServesTheBytesThatWereVerified)
{
    SignedFolder folder(root_.File("lines"));
    folder.WriteFile("ops.txt", "first line\nsecond line\n");
    folder.AddCertificate(TestPki::Get().signer);
    // The file and the manifest are each signed, and Write() comes before the folder is
    // registered.
    folder.SignFile("ops.txt", TestPki::Get().signer);
    folder.SignManifest(TestPki::Get().signer);
    ASSERT_TRUE(folder.Write());
    Files().RegisterVerifiableDirectory(folder.Root());
    const QString path = folder.Root() + "/ops.txt";

    SecureFile file(path);
    // The replacement written below is also 23 bytes long, so a size check could not reveal which
    // content is being read.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // Changed on disk after the check: the reader still gets the signed bytes.
    Rewrite(path, "evil line!\nsecond line\n");
    // The first line has 11 bytes and the second 12, newlines included.
    EXPECT_EQ(file.size(), 23);
    EXPECT_EQ(file.readLine(), "first line\n");
    // Offset 6 is just past "first ". Reading 4 bytes moves to 10, which leaves the newline and
    // the second line.
    EXPECT_TRUE(file.seek(6));
    EXPECT_EQ(file.read(4), "line");
    EXPECT_FALSE(file.atEnd());
    EXPECT_EQ(file.readAll(), "\nsecond line\n");
    EXPECT_TRUE(file.atEnd());
}

TEST_F(SecureFileTest, MissingFilesAreNotTrustedAndSecurityOffTrustsExistingOnes)
{
    const QString missing = root_.File("missing.txt");
    EXPECT_FALSE(SecureFile::IsTrustedFile(missing));
    SecureFile file(missing);
    EXPECT_FALSE(file.open(QIODevice::ReadOnly));

    const QString plain = root_.File("plain.txt");
    Rewrite(plain, "text");
    // The file lies in no registered folder, so nothing vouches for it while security is on.
    EXPECT_FALSE(SecureFile::IsTrustedFile(plain));
    configuration_.SetSecurityEnabled(false);
    EXPECT_TRUE(SecureFile::IsTrustedFile(plain));
    // Switching security off lifts the signature check but not the need for the file to exist.
    EXPECT_FALSE(SecureFile::IsTrustedFile(missing));
    SecureFile opened(plain);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), "text");
}

TEST_F(SecureFileTest, NothingIsTrustedWithoutARegisteredConfiguration)
{
    const QString plain = root_.File("plain.txt");
    Rewrite(plain, "text");
    configuration_.SetSecurityEnabled(false);
    // Replaces the fixture's container with an empty one. Security is off, which by itself would
    // make the file trusted, so the refusal shows that a registered configuration is required.
    Tovik::Plugin::InterfaceProvider::SetInstance(new Tovik::Plugin::InterfaceContainer());
    EXPECT_FALSE(SecureFile::IsTrustedFile(plain));
    EXPECT_FALSE(SecureFile(plain).open(QIODevice::ReadOnly));
}

TEST_F(SecureFileTest, FreshConfigurationTrustsNothing)
{
    Tovik::Security::SecurityConfiguration fresh;
    // A new configuration reports security as off, yet trusts no file. That differs from an
    // explicit SetSecurityEnabled(false), which makes existing files trusted.
    EXPECT_FALSE(fresh.IsSecurityEnabled());
    const QString plain = root_.File("plain.txt");
    Rewrite(plain, "text");
    EXPECT_FALSE(fresh.GetFileSystemConfiguration().IsTrustedFile(plain));
}

// The certificates can be given as a set-up that runs when the file-system part is first used (a
// process that checks no file never starts the TLS library); the checks are the same.
TEST_F(SecureFileTest, FileSystemSetUpRunsOnceOnFirstUse)
{
    const TestPki& pki = TestPki::Get();
    const SignedFolder folder = MakeFolder("content", pki.signer);

    Tovik::Security::SecurityConfiguration configuration;
    configuration.SetSecurityEnabled(true);
    int setUps = 0;
    configuration.SetFileSystemSetUp([&](Tovik::Security::SecureFileSystemConfiguration& files) {
        ++setUps;
        files.SetCustomerCertificate(pki.customer.Certificate());
        files.AddTrustedCertificates({pki.customer.Certificate(), pki.root.Certificate()});
    });
    EXPECT_EQ(setUps, 0);
    // Access through a const reference must trigger the set-up too. The later calls go through the
    // non-const getter and leave the count at 1.
    const auto& constant = configuration;
    EXPECT_EQ(constant.GetFileSystemConfiguration().GetCustomerCertificate(), pki.customer.Certificate());
    configuration.GetFileSystemConfiguration().RegisterVerifiableDirectory(folder.Root());
    EXPECT_TRUE(configuration.GetFileSystemConfiguration().IsTrustedFile(folder.Root() + "/a.txt"));
    EXPECT_EQ(setUps, 1);

    // Given once the part is made, a set-up runs at once.
    int late = 0;
    configuration.SetFileSystemSetUp([&](Tovik::Security::SecureFileSystemConfiguration& files) {
        ++late;
        // Asking for the file-system part from inside the set-up must return the object being set
        // up, not start another set-up.
        EXPECT_EQ(&files, &configuration.GetFileSystemConfiguration());
    });
    EXPECT_EQ(late, 1);
    // The late set-up runs in addition to the first one and does not repeat it.
    EXPECT_EQ(setUps, 1);
}

// A process that never uses the file-system part never maps the TLS library.
TEST(SecurityConfigurationTest, TheTlsLibraryIsMappedWithTheFirstUseOfTheFileSystemPart)
{
    // Mapping a library affects the whole process, and other tests may already have caused it
    // here, so a fresh process takes the readings.
    QProcess program;
    program.start(TestProgramPath(QStringLiteral("TlsOnDemand")), QStringList());
    ASSERT_TRUE(program.waitForFinished(ScaledWait(30000)));
    EXPECT_EQ(0, program.exitCode());
    EXPECT_EQ("before=0 after=1 customer=1", program.readAllStandardOutput().trimmed());
}
