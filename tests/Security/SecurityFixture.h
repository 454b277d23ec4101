/*
 * Prepares the trust environment for tests that check files: a configuration with security on, the
 * test PKI's certificates, and a global container through which the checking code finds it. SetUp
 * fills and publishes configuration_, and TearDown withdraws it. MakeFolder and Rewrite then
 * supply signed content and tamper with it.
 */
#pragma once

#include "Plugin/InterfaceContainer.h"
#include "Security/SecurityConfiguration.h"

#include "LoggedTest.h"
#include "SignedFolder.h"
#include "TestPki.h"

#include <QDir>
#include <QFile>

// A registered security configuration whose file-system part trusts the test PKI's customer CA
// under its root, and signed folders built under the test's root.
class SecurityFixture : public LoggedTest
{
protected:
    void SetUp() override
    {
        LoggedTest::SetUp();
        const SigningTool::TestPki& pki = SigningTool::TestPki::Get();
        configuration_.SetSecurityEnabled(true);
        Files().SetCustomerCertificate(pki.customer.Certificate());
        Files().AddTrustedCertificates({pki.customer.Certificate(), pki.root.Certificate()});
        auto* container = new Tovik::Plugin::InterfaceContainer();
        Tovik::Plugin::InterfaceProvider::SetInstance(container);
        // Registers the address of a fixture member, so the container must not be used after the
        // fixture is gone.
        container->AddInterface<Tovik::Security::SecurityConfiguration>(&configuration_);
    }
    void TearDown() override
    {
        // Drops the container while configuration_ still exists, so no pointer to it outlives the
        // test or reaches the next one.
        Tovik::Plugin::InterfaceProvider::instance_.reset();
        LoggedTest::TearDown();
    }

    Tovik::Security::SecureFileSystemConfiguration& Files() { return configuration_.GetFileSystemConfiguration(); }

    // A folder with a.txt, sub/b.txt and .hidden, all listed, signed by the test signer.
    SigningTool::SignedFolder MakeFolder(const QString& name, const SigningTool::Credential& signer)
    {
        SigningTool::SignedFolder folder(root_.File(name));
        folder.WriteFile(QStringLiteral("a.txt"), "alpha");
        folder.WriteFile(QStringLiteral("sub/b.txt"), "beta");
        folder.WriteFile(QStringLiteral(".hidden"), "hidden");
        folder.AddCertificate(signer);
        for (const char* file : {"a.txt", "sub/b.txt", ".hidden"})
            folder.SignFile(QLatin1String(file), signer);
        folder.SignManifest(signer);
        // An ASSERT returns without a value and would not compile in this function, so a failure
        // is recorded and the folder is still returned.
        EXPECT_TRUE(folder.Write());
        return folder;
    }

    static void Rewrite(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        // ReadWrite keeps the old content and creates a missing file. Writing "beta" over "alpha"
        // leaves a fifth byte behind, which the resize cuts off.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(content), content.size());
        file.resize(content.size());
    }

    Tovik::Security::SecurityConfiguration configuration_;
};
