/*
 * Sends requests through the fixture's SecureNetworkAccessManager and checks which are served and
 * which are refused. Fetch turns each reply into an Outcome, so tests compare the error, its text
 * and the body. A refusal by policy shows as ContentOperationNotPermittedError, which sets it
 * apart from a missing file, a failed handshake or a time-out. The loopback servers count their
 * requests, which shows that refused ones never got there.
 */
#include "LoopbackHttpServer.h"
#include "ScriptingFixture.h"

#include <QFile>
#include <QNetworkReply>
#include <QRegularExpression>

using Tovik::Security::SecureNetworkAccessManager;

namespace {

struct Outcome
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    QByteArray body;
    int errorSignals = 0;
    bool finished = false;
};

class SecureNetworkAccessManagerTest : public ScriptingFixture
{
protected:
    // Issues the request and connects only afterwards, as callers do, then waits for the end.
    Outcome Fetch(const QUrl& url, QNetworkAccessManager::Operation op = QNetworkAccessManager::GetOperation,
        const QByteArray& body = QByteArray())
    {
        QNetworkRequest request(url);
        // Only a put is told apart here; any other operation is sent as a get.
        QNetworkReply* reply =
            op == QNetworkAccessManager::PutOperation ? manager_->put(request, body) : manager_->get(request);
        // The callbacks share ownership of the outcome, so a signal that comes after a failed wait
        // still writes to a live object.
        auto outcome = std::make_shared<Outcome>();
        // The slots are connected after the request was issued. A refusal signalled during the get
        // or put call would be missed, and the wait below would run into its limit.
        QObject::connect(reply, &QNetworkReply::errorOccurred, [outcome] { ++outcome->errorSignals; });
        QObject::connect(reply, &QNetworkReply::finished, [outcome] { outcome->finished = true; });
        EXPECT_TRUE(WaitFor([outcome] { return outcome->finished; })) << url.toString().toStdString();
        outcome->error = reply->error();
        outcome->errorString = reply->errorString();
        outcome->body = reply->readAll();
        // The reply is released through the event loop, after its error and body have been copied
        // out.
        reply->deleteLater();
        return *outcome;
    }
    QString WriteFile(const QString& name, const QByteArray& content)
    {
        QFile file(root_.File(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }
};

TEST_F(SecureNetworkAccessManagerTest, LocalFilesAreServedOnlyWhenTrusted)
{
    const QString folder = MakeTrustedFolder("content", {{"page.html", "<p>ok</p>"}});
    const QString stray = WriteFile("stray.html", "stray");
    QUrl upper = QUrl::fromLocalFile(folder + "/page.html");
    upper.setScheme("FILE");

    EXPECT_EQ(Fetch(upper).body, "<p>ok</p>");
    // This URL is made from the bare path, without the file scheme.
    EXPECT_EQ(Fetch(QUrl(folder + "/page.html")).body, "<p>ok</p>");

    const QUrl strayUrl = QUrl::fromLocalFile(stray);
    const Outcome refused = Fetch(strayUrl);
    // A refusal looks like an ordinary failed reply: one error signal, a text that names the
    // resource and no body. The same text goes to the log as a warning.
    EXPECT_EQ(refused.error, QNetworkReply::ContentOperationNotPermittedError);
    EXPECT_EQ(refused.errorString, "Non-trusted resource " + strayUrl.toString());
    EXPECT_EQ(refused.errorSignals, 1);
    EXPECT_TRUE(refused.body.isEmpty());
    EXPECT_TRUE(Log().contains("WARN  SecureNetworkAccessManager: Non-trusted resource " + strayUrl.toString()));

    // A missing file goes on to the file reader, which reports it.
    EXPECT_EQ(Fetch(QUrl::fromLocalFile(folder + "/missing.html")).error, QNetworkReply::ContentNotFoundError);

    {
        Tovik::System::Lock lock(configuration_);
        configuration_.SetSecurityEnabled(false);
    }
    EXPECT_EQ(Fetch(strayUrl).body, "stray");
}

TEST_F(SecureNetworkAccessManagerTest, LocalFilesAreNeverWritten)
{
    const QString folder = MakeTrustedFolder("content", {{"page.html", "<p>ok</p>"}});
    // One path is a trusted file and the other does not exist yet. Trust covers reading only, so
    // both writes are refused.
    for (const QString& path : {folder + "/page.html", root_.File("new.html")}) {
        EXPECT_EQ(Fetch(QUrl::fromLocalFile(path), QNetworkAccessManager::PutOperation, "written").error,
            QNetworkReply::ContentOperationNotPermittedError);
    }
    // The file is read directly from disk, so the check does not depend on the manager under test.
    QFile page(folder + "/page.html");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll(), "<p>ok</p>");
    EXPECT_FALSE(QFile::exists(root_.File("new.html")));
}

TEST_F(SecureNetworkAccessManagerTest, PlainHttpReachesOnlyTheLocalFacade)
{
    LoopbackHttpServer facade([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.body = "facade";
        return response;
    });
    const QUrl url(facade.Url("/sessionStorage"));
    // No facade port has been set yet, so even a loopback address is refused over plain http.
    EXPECT_EQ(Fetch(url).error, QNetworkReply::ContentOperationNotPermittedError);
    manager_->SetLocalFacadePort(facade.Port());
    EXPECT_EQ(Fetch(url).body, "facade");
    QUrl byName = url;
    byName.setHost("LOCALHOST");
    EXPECT_EQ(Fetch(byName).body, "facade");
    // The permission is for one exact port. Moving it to the next number shuts out the server that
    // was reachable a moment ago.
    manager_->SetLocalFacadePort(static_cast<quint16>(facade.Port() + 1));
    EXPECT_EQ(Fetch(url).error, QNetworkReply::ContentOperationNotPermittedError);
    // Four requests were made, but only the two allowed ones arrived. The others were refused
    // before reaching the server.
    EXPECT_EQ(facade.Requests().size(), 2u);

    EXPECT_EQ(Fetch(QUrl("ftp://127.0.0.1/file")).error, QNetworkReply::ContentOperationNotPermittedError);
    // A data URL carries its content in itself, so it is served without any host being allowed.
    EXPECT_EQ(Fetch(QUrl("data:text/plain,inline")).body, "inline");
}

TEST_F(SecureNetworkAccessManagerTest, HttpsGoesOnlyToConfiguredHostsCheckedAgainstTheirCa)
{
    const TlsCredentials& tls = TlsCredentials::Get();
    auto answer = [](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.body = "secure";
        return response;
    };
    // Both servers present a certificate for the name localhost and differ only in the CA that
    // issued it. The later failure is thus due to the issuer, not the name.
    LoopbackHttpServer server(answer, TlsCredentials::ServerTls(tls.server));
    LoopbackHttpServer impostor(answer, TlsCredentials::ServerTls(tls.otherServer));
    ASSERT_TRUE(server.Valid() && impostor.Valid());

    // No https host is configured yet, so the request is refused and the server sees nothing.
    EXPECT_EQ(Fetch(QUrl(server.Url("/"))).error, QNetworkReply::ContentOperationNotPermittedError);
    EXPECT_TRUE(server.Requests().empty());

    TrustLocalhost(tls.ca);
    QUrl upper(server.Url("/"));
    upper.setScheme("HTTPS");
    EXPECT_EQ(Fetch(upper).body, "secure");

    const Outcome failed = Fetch(QUrl(impostor.Url("/")));
    EXPECT_EQ(failed.error, QNetworkReply::SslHandshakeFailedError);
    const QString log = Log();
    // The wording of the TLS error is left open by ".+", while the URL in parentheses has to match
    // exactly. It is escaped because characters such as the dot have a meaning in a pattern.
    EXPECT_TRUE(log.contains(QRegularExpression(
        "WARN  SecureNetworkAccessManager: .+ \\(" + QRegularExpression::escape(impostor.Url("/")) + "\\)")))
        << log.toStdString();
    EXPECT_TRUE(log.contains("WARN  SecureNetworkAccessManager: " + failed.errorString));
    // The handshake fails before any HTTP is sent, so the server with the wrong issuer never
    // receives the request.
    EXPECT_TRUE(impostor.Requests().empty());
}

TEST_F(SecureNetworkAccessManagerTest, AStalledTransferTimesOut)
{
    LoopbackHttpServer server(
        [](const LoopbackHttpServer::Request&) {
            LoopbackHttpServer::Response response;
            response.silent = true;
            return response;
        },
        TlsCredentials::ServerTls(TlsCredentials::Get().server));
    TrustLocalhost(TlsCredentials::Get().ca);
    EXPECT_EQ(manager_->transferTimeout(), SecureNetworkAccessManager::kDefaultTransferTimeoutMs);
    // At 200 ms this is far below the 15 seconds that Fetch waits, so the transfer ends by its own
    // time-out and not by the test giving up.
    manager_->setTransferTimeout(200);
    const Outcome outcome = Fetch(QUrl(server.Url("/")));
    // Whether the time-out comes during the handshake or while waiting for the answer depends on
    // the machine's speed; either way the transfer ends.
    EXPECT_EQ(outcome.error, QNetworkReply::OperationCanceledError);
}

}

namespace {

TEST_F(SecureNetworkAccessManagerTest, WithoutASecurityConfigurationNothingIsTrusted)
{
    // The folder and the host are both set up as trusted, but in a configuration that the new
    // container does not offer. The refusals below therefore come from the missing configuration
    // alone.
    const QString folder = MakeTrustedFolder("content", {{"page.html", "<p>ok</p>"}});
    TrustLocalhost(TlsCredentials::Get().ca);
    auto* bare = new Tovik::Plugin::InterfaceContainer();
    // The manager was made while a configuration was registered. That it now refuses shows that it
    // depends on the current container, not on what it found when it was constructed.
    Tovik::Plugin::InterfaceProvider::SetInstance(bare);
    bare->AddInterface<QNetworkAccessManager>(manager_.get());
    EXPECT_EQ(
        Fetch(QUrl::fromLocalFile(folder + "/page.html")).error, QNetworkReply::ContentOperationNotPermittedError);
    // The error code matters here: an attempt to connect would end in a network error instead of a
    // refusal.
    EXPECT_EQ(Fetch(QUrl("https://localhost:1/")).error, QNetworkReply::ContentOperationNotPermittedError);
}

}
