/*
 * Sets up the world the update tests share: an install folder below the test's root, the
 * process-wide security and HTTP settings, and a loopback server that serves a site built in
 * memory. A test describes items with Release or by hand, hands them to Publish, and then runs the
 * code under test against the server or the install folder. What SetUp registers globally points
 * into the fixture, so TearDown has to withdraw it before the members are destroyed.
 */
#pragma once

#include "UpdateServer.h"
#include "UpdateSite.h"
#include "UpdateTestSupport.h"

#include "Update/Private/UpdateLayout.h"

#include "LoggedTest.h"
#include "Platform/Http.h"
#include "Plugin/InterfaceContainer.h"
#include "Plugin/InterfaceProvider.h"
#include "Security/SecurityConfiguration.h"
#include "SignedFolder.h"
#include "System/Settings.h"
#include "TestPki.h"

#include <QDir>
#include <QFile>

// A rooted install location, security on with the test PKI trusted for updates and content, and an
// update server on loopback whose certificate the HTTPS client accepts (not pinned by the settings,
// so the index must carry its signature).
class UpdateFixture : public LoggedTest
{
protected:
    // The base class goes first. The configuration is filled before it is registered, so that
    // whoever looks it up finds the certificates in place. A failed ASSERT ends SetUp early and
    // the test body does not run.
    void SetUp() override
    {
        LoggedTest::SetUp();
        const SigningTool::TestPki& pki = SigningTool::TestPki::Get();
        configuration_.SetSecurityEnabled(true);
        configuration_.GetUpdateConfiguration().SetCustomerCertificate(pki.customer.Certificate());
        configuration_.GetUpdateConfiguration().AddTrustedCertificates(
            {pki.customer.Certificate(), pki.root.Certificate()});
        configuration_.GetFileSystemConfiguration().SetCustomerCertificate(pki.customer.Certificate());
        configuration_.GetFileSystemConfiguration().AddTrustedCertificates(
            {pki.customer.Certificate(), pki.root.Certificate()});
        auto* container = new Tovik::Plugin::InterfaceContainer();
        Tovik::Plugin::InterfaceProvider::SetInstance(container);
        // The container gets the address of a member, so the fixture keeps the ownership and the
        // container must not outlive it.
        container->AddInterface<Tovik::Security::SecurityConfiguration>(&configuration_);

        install_ = root_.File(QStringLiteral("install"));
        ASSERT_TRUE(QDir().mkpath(install_));
        Tovik::Update::Private::UpdateLayout::SetInstallLocation(install_);
        ASSERT_TRUE(server_.Valid());
        Platform::HttpRequest::SetHostCaFile(QStringLiteral("localhost"), server_.CertificateFile());
        Tovik::System::Settings::SetGlobalString(QStringLiteral("UpdateServerUrl"), server_.Url());
    }
    // Undoes the global state before the base class is torn down; without the reset the provider
    // would keep a pointer to a destroyed configuration_ when the next test starts.
    void TearDown() override
    {
        Platform::HttpRequest::SetHostCaFile(QStringLiteral("localhost"), QString());
        Tovik::Plugin::InterfaceProvider::instance_.reset();
        LoggedTest::TearDown();
    }

    // A zip of a content folder signed by the test signer.
    QByteArray SignedContent(const QString& name, const QByteArray& text)
    {
        // The file is written before it is signed, and the manifest is signed last, once the
        // folder's content is complete. The name keeps the source folders of several archives in
        // one test apart.
        const SigningTool::Credential& signer = SigningTool::TestPki::Get().signer;
        SigningTool::SignedFolder folder(root_.File(QStringLiteral("source-") + name));
        folder.WriteFile(QStringLiteral("data.txt"), text);
        folder.AddCertificate(signer);
        folder.SignFile(QStringLiteral("data.txt"), signer);
        folder.SignManifest(signer);
        EXPECT_TRUE(folder.Write());
        return UpdateSite::ArchiveFolder(folder.Root());
    }

    // A hidden content item installed at once, and the setup package.
    QList<UpdateSite::Item> Release(const QByteArray& mapsText = "maps v2")
    {
        // The two items take different ways through an update: Maps counts as hidden content,
        // Setup as a regular package. Setup's 200000 bytes leave room to cut a transfer in the
        // middle.
        UpdateSite::Item maps;
        maps.id = QStringLiteral("Maps");
        maps.hidden = true;
        maps.installCondition = QStringLiteral("Runtime");
        maps.path = QStringLiteral("Content/Maps.zip");
        maps.content = SignedContent(QStringLiteral("maps"), mapsText);
        UpdateSite::Item setup;
        setup.id = QStringLiteral("Setup");
        setup.type = QStringLiteral("Package");
        setup.path = QStringLiteral("Setup/LunetraSetup.bin");
        setup.content = QByteArray(200000, 'S');
        return {maps, setup};
    }
    void Publish(const QList<UpdateSite::Item>& items,
        const SigningTool::Credential& indexSigner = SigningTool::TestPki::Get().signer)
    {
        // indexSigner signs the ".meta" alone; the index itself is built with the test signer's
        // credentials in every case. A test can so vary the signature over the index without
        // changing its content.
        const SigningTool::TestPki& pki = SigningTool::TestPki::Get();
        for (const UpdateSite::Item& item : items)
            server_.SetFile(QStringLiteral("/LNT/") + item.path, item.content);
        const QByteArray index = UpdateSite::MakeIndex(
            items, QStringLiteral("Setup/LunetraSetup.bin /quiet"), {pki.signer, pki.customer}, pki.signer);
        server_.SetFile(QStringLiteral("/LNT/index2.xml"), index);
        server_.SetFile(QStringLiteral("/LNT/index2.xml.meta"), UpdateSite::MakeMeta(index, indexSigner));
    }
    QStringList Entries(const QString& folder) const
    {
        // Hidden and System bring in dot files, broken links and special files such as a fifo,
        // which a plain listing leaves out. A folder that does not exist gives an empty list.
        return QDir(folder).entryList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    }

    Tovik::Security::SecurityConfiguration configuration_;
    QString install_;
    // Built from root_ of the base class, which is constructed before this member.
    UpdateServer server_{root_.Path()};
};
