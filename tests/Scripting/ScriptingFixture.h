#pragma once

#include "Plugin/InterfaceContainer.h"
#include "Scripting/ScriptingHost.h"
#include "Security/SecureNetworkAccessManager.h"
#include "Security/SecurityConfiguration.h"
#include "System/Lock.h"

#include "CertificateFactory.h"
#include "EventWaits.h"
#include "LoggedTest.h"
#include "LoopbackHttpServer.h"
#include "SignedFolder.h"
#include "TestPki.h"

#include <QCoreApplication>
#include <QScriptEngine>
#include <QScriptValue>

#include <functional>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// Credentials for loopback TLS servers, made once per process. Keys are 2048 bits: the TLS library
// refuses shorter ones.
struct TlsCredentials
{
    SigningTool::Credential ca;
    SigningTool::Credential server;
    SigningTool::Credential otherCa;
    SigningTool::Credential otherServer;

    static const TlsCredentials& Get()
    {
        static const TlsCredentials credentials = Make();
        return credentials;
    }

    // What a loopback HTTPS server presents for one of the credentials above.
    static LoopbackHttpServer::Tls ServerTls(const SigningTool::Credential& credential)
    {
        LoopbackHttpServer::Tls tls;
        tls.certificatePem = credential.certificatePem;
        tls.privateKeyPem = credential.privateKeyPem;
        return tls;
    }

private:
    static TlsCredentials Make()
    {
        using SigningTool::CertificateFactory;
        SigningTool::CertificateOptions ca;
        ca.keyBits = 2048;
        ca.commonName = QStringLiteral("Scripting Test CA");
        SigningTool::CertificateOptions server;
        server.keyBits = 2048;
        server.commonName = QStringLiteral("localhost");
        TlsCredentials result;
        result.ca = CertificateFactory::CreateSelfSigned(ca);
        result.server = CertificateFactory::CreateIssued(result.ca, server);
        ca.commonName = QStringLiteral("Scripting Other CA");
        result.otherCa = CertificateFactory::CreateSelfSigned(ca);
        result.otherServer = CertificateFactory::CreateIssued(result.otherCa, server);
        return result;
    }
};

// A registered security configuration (security on, the test PKI's customer CA trusted), the
// secure network access manager registered as the process's manager, and a scripting host.
class ScriptingFixture : public LoggedTest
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
        container->AddInterface<Tovik::Security::SecurityConfiguration>(&configuration_);
        manager_.reset(new Tovik::Security::SecureNetworkAccessManager());
        container->AddInterface<QNetworkAccessManager>(manager_.get());
        container->AddInterface<Tovik::Security::SecureNetworkAccessManager>(manager_.get());
        host_.reset(new Tovik::Scripting::ScriptingHost());
    }
    void TearDown() override
    {
        host_.reset();
        manager_.reset();
        Tovik::Plugin::InterfaceProvider::instance_.reset();
        // Replies scheduled for deletion go now, while their manager's world still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LoggedTest::TearDown();
    }

    Tovik::Security::SecureFileSystemConfiguration& Files() { return configuration_.GetFileSystemConfiguration(); }
    QScriptEngine* Engine() { return host_->getEngine(); }

    // Evaluates at global scope; an uncaught exception fails the test.
    QScriptValue Eval(const QString& code)
    {
        QScriptValue result = Engine()->evaluate(code);
        if (Engine()->hasUncaughtException()) {
            ADD_FAILURE() << "script threw: " << result.toString().toStdString() << "\n  in: " << code.toStdString();
            Engine()->clearExceptions();
        }
        return result;
    }
    QString Text(const QString& code) { return Eval(code).toString(); }

    // Runs the event loop until the condition holds or the time-out passes.
    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 15000)
    {
        return SpinUntil(condition, timeoutMs);
    }

    // A folder of files signed by the test signer and registered as verifiable.
    QString MakeTrustedFolder(const QString& name, const QList<QPair<QString, QByteArray>>& files)
    {
        SigningTool::SignedFolder folder(root_.File(name));
        const SigningTool::Credential& signer = SigningTool::TestPki::Get().signer;
        for (const auto& file : files)
            folder.WriteFile(file.first, file.second);
        folder.AddCertificate(signer);
        for (const auto& file : files)
            folder.SignFile(file.first, signer);
        folder.SignManifest(signer);
        EXPECT_TRUE(folder.Write());
        Tovik::System::Lock lock(configuration_);
        Files().RegisterVerifiableDirectory(folder.Root());
        return folder.Root();
    }

    // Lets https requests to "localhost" through, checked against the test CA alone.
    void TrustLocalhost(const SigningTool::Credential& ca)
    {
        Tovik::Security::HttpsHostConfiguration host;
        host.SetUseSystemCertificates(false);
        host.AddCaCertificate(ca.Certificate());
        Tovik::System::Lock lock(configuration_);
        configuration_.GetHttpsConfiguration().AddHostConfiguration(QStringLiteral("LocalHost"), host);
    }

    Tovik::Security::SecurityConfiguration configuration_;
    std::unique_ptr<Tovik::Security::SecureNetworkAccessManager> manager_;
    std::unique_ptr<Tovik::Scripting::ScriptingHost> host_;
};
