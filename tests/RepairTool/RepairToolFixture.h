/*
 * Prepares the surroundings a TroubleshootManager needs and gives tests the steps to build one
 * over a signed actions file. A test calls WriteActions, then AppendToActions if the signature is
 * to be broken, and then MakeManager, which reads the folder as it stands at that moment. Results
 * are seen through the scripts written, the log and files on disk. Several of the objects used are
 * process-wide, so TearDown puts them back for the next test.
 */
#pragma once

#include "LoggedTest.h"
#include "SignedFolder.h"
#include "TestPki.h"

#include "Communication/ServiceProxy.h"
#include "Localization/LocalizationManager.h"
#include "Plugin/InterfaceContainer.h"
#include "Security/SecurityConfiguration.h"
#include "Support/ActionScript.h"
#include "Support/TroubleshootManager.h"
#include "System/Lock.h"
#include "System/Settings.h"
#include "System/SynchronizeInvoke.h"

#include "Platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

// A test root with an install folder, the GUI invoker registered as the program registers it, and
// a manager over a "RepairToolData" folder signed by the test PKI.
class RepairToolTest : public LoggedTest
{
protected:
    void SetUp() override
    {
        LoggedTest::SetUp();
        Tovik::System::Settings::InitializeSettings(QStringLiteral("Software\\Lunetra\\Lunetra Internet"));
        container_ = new Tovik::Plugin::InterfaceContainer();
        Tovik::Plugin::InterfaceProvider::SetInstance(container_);
        invoker_.reset(new Tovik::System::SynchronizeInvoke());
        container_->AddInterface<Tovik::System::SynchronizeInvoke>(invoker_.get());
        install_ = root_.File(QStringLiteral("install"));
        // The greater number is chosen, not the greater text.
        QDir().mkpath(install_ + QStringLiteral("/Content.9"));
        QDir().mkpath(install_ + QStringLiteral("/Content.10"));
        Tovik::Support::ActionScript::Reset();
    }
    void TearDown() override
    {
        // The manager goes first, while the invoker and the container it was made under still
        // exist.
        manager_.reset();
        Tovik::Localization::LocalizationManager::DeleteInstance();
        // Pipe name and service user are static, so values set by one test would otherwise reach
        // the next.
        Tovik::Communication::ServiceProxy::SetPipeName(QLatin1String(Tovik::Communication::ServiceProxy::PipeName));
        Tovik::Communication::ServiceProxy::SetServiceUserId(0);
        Tovik::Support::ActionScript::Reset();
        Platform::Clock::UseMachine();
        invoker_.reset();
        Tovik::Plugin::InterfaceProvider::instance_.reset();
        LoggedTest::TearDown();
    }

    // The manager is expected to choose Content.10. Compared as text, "Content.9" would come out
    // greater, and the actions written here would not be found.
    QString DataFolder() const { return install_ + QStringLiteral("/Content.10/RepairToolData"); }

    // Writes the actions file into the chosen content folder and signs the folder.
    void WriteActions(const QByteArray& ini)
    {
        const SigningTool::TestPki& pki = SigningTool::TestPki::Get();
        SigningTool::SignedFolder folder(DataFolder());
        folder.WriteFile(QStringLiteral("actions.ini"), ini);
        folder.AddCertificate(pki.signer);
        folder.SignFile(QStringLiteral("actions.ini"), pki.signer);
        // Nothing is checked until Write, which reports whether the finished folder reached the
        // disk.
        folder.SignManifest(pki.signer);
        ASSERT_TRUE(folder.Write());
    }

    // Changes the actions file after it was signed.
    void AppendToActions(const QByteArray& text)
    {
        // The signature stays as it was, so even one added newline makes the file differ from what
        // was signed.
        QFile file(DataFolder() + QStringLiteral("/actions.ini"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(text);
    }

    // The manager, trusting the test PKI instead of the maker's certificates, with its actions loaded.
    void MakeManager(Tovik::Localization::LANGUAGE language = Tovik::Localization::LANGUAGE_English)
    {
        // The new manager is built before reset destroys the previous one, so for a moment two
        // exist when a test calls this repeatedly. The certificates come from the same test PKI
        // that WriteActions signs with.
        manager_.reset(new Tovik::Support::TroubleshootManager(
            language, install_, [](Tovik::Security::SecurityConfiguration& security) {
                const SigningTool::TestPki& pki = SigningTool::TestPki::Get();
                security.SetSecurityEnabled(true);
                security.GetFileSystemConfiguration().SetCustomerCertificate(pki.customer.Certificate());
                security.GetFileSystemConfiguration().AddTrustedCertificates(
                    {pki.customer.Certificate(), pki.root.Certificate()});
            }));
        manager_->PrepareContent();
        manager_->LoadActions();
    }

    // The scripts written so far.
    static QStringList Scripts()
    {
        // A folder that does not exist yet gives an empty list, so this also works before the
        // first launch.
        return QDir(Tovik::Support::ActionScript::Folder()).entryList(QDir::Files, QDir::Name);
    }

    bool WaitForFile(const QString& path)
    {
        // qWaitFor handles events while it waits, so timers and calls queued for this thread still
        // run. It returns as soon as the file exists, and 20 s is only the limit.
        return QTest::qWaitFor([&] { return QFile::exists(path); }, 20000);
    }
    bool WaitForLog(const QString& text)
    {
        return QTest::qWaitFor([&] { return Log().contains(text); }, 20000);
    }
    static QByteArray ReadAll(const QString& path)
    {
        QFile file(path);
        // Wait for the file before calling this: one that cannot be opened reads as empty.
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // Not owned here: InterfaceProvider keeps the container, and TearDown releases it through
    // instance_.
    Tovik::Plugin::InterfaceContainer* container_ = nullptr;
    std::unique_ptr<Tovik::System::SynchronizeInvoke> invoker_;
    std::unique_ptr<Tovik::Support::TroubleshootManager> manager_;
    QString install_;
};
