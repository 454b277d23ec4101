#include "FacadeTestSupport.h"

#include "LoopbackDns.h"
#include "LoopbackHttpServer.h"

#include "Scripting/Private/JsStorage.h"

#include "Platform/Network.h"

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScriptValue>
#include <QWaitCondition>

#include <atomic>
#include <memory>

using Tovik::VozidApplicationHttpFacade;

namespace {

const QByteArray kComment = ":" + QByteArray(2046, ' ') + "\n";
const QByteArray kEmptySnapshot = "event: storageInitEvent\ndata: {}\n\n";

QByteArray MessageEvent(const QByteArray& data) { return "event: messageEvent\ndata: " + data + "\n\n"; }

}

TEST_F(FacadeTest, RoutesAnswerWithTheirStatusAndType)
{
    struct Case
    {
        QStringList arguments;
        int status;
        QByteArray type;
        QByteArray body;
    };
    const QString html = QStringLiteral("text/html; charset=\"utf-8\"");
    const QList<Case> cases = {
        {{Url(QStringLiteral("/status"))}, 200, html.toLatin1(), "<html><body>status</body></html>"},
        {{Url(QStringLiteral("/Status?x=1"))}, 200, html.toLatin1(), "<html><body>status</body></html>"},
        {{Url(QStringLiteral("/a/b.js"))}, 200, "application/javascript; charset=\"utf-8\"", "var b = 1;"},
        {{Url(QStringLiteral("/StatusForm.html"))}, 200, html.toLatin1(), "<html><body>status</body></html>"},
        {{Url(QStringLiteral("/status.html"))}, 404, QByteArray(), QByteArray()},
        {{Url(QStringLiteral("/a/"))}, 404, QByteArray(), QByteArray()},
        {{QStringLiteral("-I"), Url(QStringLiteral("/status"))}, 405, QByteArray(), QByteArray()},
        {{QStringLiteral("-X"), QStringLiteral("DELETE"), Url(QStringLiteral("/status"))}, 405, QByteArray(),
            QByteArray()},
        {{QStringLiteral("-d"), QStringLiteral("x"), Url(QStringLiteral("/other?") + Token())}, 404, QByteArray(),
            QByteArray()},
        {{Url(QStringLiteral("/SessionStorage?") + Token())}, 200, "application/json", "{}"},
    };
    for (const Case& c : cases) {
        const CurlRun run = Curl(QStringList{QStringLiteral("-i")} + c.arguments);
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(0, run.exitCode) << run.err.toStdString();
        EXPECT_EQ(c.status, run.Status()) << run.out.toStdString();
        EXPECT_EQ(c.type, run.Header("Content-Type"));
        EXPECT_EQ(c.body, run.Body());
        EXPECT_TRUE(run.Header("Access-Control-Allow-Origin").isNull());
    }
}

TEST_F(FacadeTest, HardeningRefusesForeignHostsMissingTokensForeignOriginsAndEscapes)
{
    ASSERT_TRUE(QFile::link(content_ + QStringLiteral("/secret.txt"), widgets_ + QStringLiteral("/link.txt")));
    const QString port = QString::number(facade_->port());
    const QString json = QStringLiteral("{\"id\":\"storage\",\"key\":\"k\",\"value\":\"v\"}");
    struct Case
    {
        QStringList arguments;
        int status;
    };
    const QList<Case> cases = {
        // Host
        {{QStringLiteral("-H"), QStringLiteral("Host: evil.example:") + port, Url(QStringLiteral("/status"))}, 403},
        {{QStringLiteral("-H"), QStringLiteral("Host: 127.0.0.1:1"), Url(QStringLiteral("/status"))}, 403},
        {{QStringLiteral("-H"), QStringLiteral("Host: localhost:") + port, Url(QStringLiteral("/status"))}, 200},
        // Token
        {{Url(QStringLiteral("/events"))}, 403},
        {{Url(QStringLiteral("/events?token=0"))}, 403},
        {{Url(QStringLiteral("/sessionStorage"))}, 403},
        {{QStringLiteral("-d"), json, Url(QStringLiteral("/action"))}, 403},
        {{QStringLiteral("-d"), QStringLiteral("url=http://example.org/&httpMethod=GET"),
             Url(QStringLiteral("/gadgets/makeRequest"))},
            403},
        // Origin
        {{QStringLiteral("-H"), QStringLiteral("Origin: http://evil.example"), QStringLiteral("-d"), json,
             Url(QStringLiteral("/action?") + Token())},
            403},
        {{QStringLiteral("-H"), QStringLiteral("Origin: http://127.0.0.1:1"), QStringLiteral("-d"), json,
             Url(QStringLiteral("/action?") + Token())},
            403},
        {{QStringLiteral("-H"), QStringLiteral("Origin: http://localhost:") + port, QStringLiteral("-d"), json,
             Url(QStringLiteral("/action?") + Token())},
            200},
        // Paths out of the widget folder
        {{QStringLiteral("--path-as-is"), Url(QStringLiteral("/../secret.txt"))}, 404},
        {{QStringLiteral("--path-as-is"), Url(QStringLiteral("/a/../../secret.txt"))}, 404},
        {{QStringLiteral("--path-as-is"), Url(QStringLiteral("/%2e%2e/secret.txt"))}, 404},
        {{QStringLiteral("--path-as-is"), Url(QStringLiteral("/a/%2E%2E%2f%2e%2e%2fsecret.txt"))}, 404},
        {{QStringLiteral("--path-as-is"), Url(QStringLiteral("/a/..%5c..%5csecret.txt"))}, 404},
        {{Url(QStringLiteral("/link.txt"))}, 404},
        {{QStringLiteral("--path-as-is"), Url(QStringLiteral("/a/../StatusForm.html"))}, 200},
    };
    for (const Case& c : cases) {
        const CurlRun run = Curl(QStringList{QStringLiteral("-i")} + c.arguments);
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(c.status, run.Status()) << run.out.toStdString() << run.err.toStdString();
        EXPECT_FALSE(run.Body().contains("secret"));
    }
    EXPECT_NE(facade_->token(), VozidApplicationHttpFacade(FreeBase()).token());
    EXPECT_EQ(32, facade_->token().size());
}

// The desktop browser is handed a one-time code, never the token: its first load within the
// lifetime trades it for the token in a cookie only this run's facade reads back.
TEST_F(FacadeTest, AOneTimeCodeIsTradedOnceForTheTokenCookie)
{
    const QString code = facade_->issueCode();
    EXPECT_EQ(32, code.size());
    EXPECT_NE(facade_->token(), code);
    CurlRun run = Curl({QStringLiteral("-i"), Url(QStringLiteral("/status?lang=ru&code=") + code)});
    EXPECT_EQ(303, run.Status()) << run.out.toStdString();
    EXPECT_EQ("/status?lang=ru", run.Header("Location"));
    const QByteArray cookie = facade_->cookieName() + '=' + facade_->token().toLatin1();
    EXPECT_EQ(cookie + "; Path=/; HttpOnly; SameSite=Strict", run.Header("Set-Cookie"));

    // Spent, expired or pushed out by newer codes: the page is served, and no cookie.
    const QString expired = facade_->issueCode();
    Platform::Clock::Advance(VozidApplicationHttpFacade::kCodeLifetimeMs);
    const QString oldest = facade_->issueCode();
    for (int i = 0; i < VozidApplicationHttpFacade::kMaxPendingCodes; ++i)
        facade_->issueCode();
    for (const QString& used : {code, expired, oldest, QStringLiteral("0")}) {
        run = Curl({QStringLiteral("-i"), Url(QStringLiteral("/status?code=") + used)});
        EXPECT_EQ(200, run.Status()) << qPrintable(used);
        EXPECT_TRUE(run.Header("Set-Cookie").isNull()) << qPrintable(used);
    }

    // The cookie opens the stream, storage and actions; another run's cookie name or value does not.
    const QByteArray otherName = "LunetraFacade1=" + facade_->token().toLatin1();
    const QByteArray otherValue = facade_->cookieName() + "=0123";
    const struct
    {
        QByteArray cookie;
        int status;
    } cases[] = {{"a=b; " + cookie, 200}, {cookie + "; c=d", 200}, {otherName, 403}, {otherValue, 403}, {"", 403}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cookie.constData());
        run = Curl({QStringLiteral("-i"), QStringLiteral("-H"), QStringLiteral("Cookie: ") + QLatin1String(c.cookie),
            Url(QStringLiteral("/sessionStorage"))});
        EXPECT_EQ(c.status, run.Status());
    }

    // The redirect stays on the facade whatever the path looks like.
    const std::pair<const char*, const char*> paths[] = {{"//evil.example/x", "/x"}, {"//evil.example", "/"}};
    for (const auto& path : paths) {
        run = Curl({QStringLiteral("-i"), QStringLiteral("--path-as-is"),
            Url(QLatin1String(path.first) + QStringLiteral("?code=") + facade_->issueCode())});
        EXPECT_EQ(303, run.Status()) << path.first;
        EXPECT_EQ(path.second, run.Header("Location")) << path.first;
    }
}

// A request to switch protocols is answered and ends the connection: what follows is not HTTP and
// is never taken for a request.
TEST_F(FacadeTest, ProtocolSwitchEndsTheConnection)
{
    for (const QByteArray& first : {QByteArray("CONNECT 127.0.0.1:80 HTTP/1.1\r\n"),
             QByteArray("GET /status HTTP/1.1\r\nUpgrade: websocket\r\n"
                        "Connection: Upgrade\r\n")}) {
        RawClient client(
            facade_->port(), first + HostHeader() + "\r\nGET /status HTTP/1.1\r\n" + HostHeader() + "\r\n");
        ASSERT_TRUE(WaitUntil([&client]() { return client.Socket().state() == QAbstractSocket::UnconnectedState; }))
            << first.toStdString();
        const QByteArray answer = client.Socket().readAll();
        EXPECT_EQ(1, answer.count("HTTP/1.1 ")) << answer.toStdString();
        EXPECT_TRUE(answer.contains("Connection: close")) << answer.toStdString();
    }
}

TEST_F(FacadeTest, UnchangedFileIsNotModifiedOnlyForTheExactTime)
{
    const CurlRun first = Curl({QStringLiteral("-i"), Url(QStringLiteral("/status"))});
    const QByteArray time = first.Header("Last-Modified");
    ASSERT_TRUE(time.endsWith(" GMT")) << first.out.toStdString();
    EXPECT_EQ("public, max-age=0", first.Header("Cache-Control"));

    const CurlRun again = Curl({QStringLiteral("-i"), QStringLiteral("-H"),
        QStringLiteral("If-Modified-Since: ") + QString::fromLatin1(time), Url(QStringLiteral("/status"))});
    EXPECT_EQ(304, again.Status());
    EXPECT_EQ("0", again.Header("Content-Length"));
    EXPECT_TRUE(again.Body().isEmpty());

    const CurlRun otherForm = Curl({QStringLiteral("-i"), QStringLiteral("-H"),
        QStringLiteral("If-Modified-Since: ") + QString::fromLatin1(time).toLower(), Url(QStringLiteral("/status"))});
    EXPECT_EQ(200, otherForm.Status());
    EXPECT_EQ("<html><body>status</body></html>", otherForm.Body());
}

TEST_F(FacadeTest, OneConnectionCarriesSeveralRequestsAndLargeFilesWhole)
{
    QByteArray large;
    for (int i = 0; i < 300000; ++i)
        large += char('a' + i % 26);
    Write(QStringLiteral("large.txt"), large);
    const CurlRun run = Curl({QStringLiteral("-v"), Url(QStringLiteral("/a/b.js")), Url(QStringLiteral("/large.txt")),
        Url(QStringLiteral("/status"))});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ("var b = 1;" + large + "<html><body>status</body></html>", run.out);
    EXPECT_EQ(2, run.err.count("Re-using existing connection")) << run.err.toStdString();
}

TEST_F(FacadeTest, ListenerGetsTheStorageSnapshotThenKeepAliveEveryFifteenSeconds)
{
    host_->getSessionStorage()->setItem(QStringLiteral("a"), QScriptValue(QStringLiteral("1")));
    auto page = Listen();
    const QByteArray snapshot = "event: storageInitEvent\ndata: {\"a\":\"1\"}\n\n";
    ASSERT_TRUE(page->WaitForBody(kComment.size() + snapshot.size()));
    EXPECT_EQ(kComment + snapshot, page->Body());
    const QByteArray head = page->Head();
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(head.contains("Content-Type: text/event-stream\r\n"));
    EXPECT_FALSE(head.contains("Content-Length"));
    EXPECT_FALSE(head.contains("Access-Control-Allow-Origin"));

    page->TakeBody();
    Platform::Clock::Advance(14999);
    invoker_->RunDueTimers();
    Platform::Clock::Advance(1);
    invoker_->RunDueTimers();
    ASSERT_TRUE(page->WaitForBody(kComment.size()));
    EXPECT_EQ(kComment, page->Body());
}

TEST_F(FacadeTest, MessagesOfOneTurnReachEveryListenerInOrderWithLineFeedsSplit)
{
    auto first = Listen();
    auto second = Listen();
    ASSERT_TRUE(first->WaitForBody(kComment.size() + kEmptySnapshot.size()));
    ASSERT_TRUE(second->WaitForBody(kComment.size() + kEmptySnapshot.size()));
    first->TakeBody();
    second->TakeBody();
    host_->postMessage(QStringLiteral("one"));
    host_->postMessage(QStringLiteral("two\n\nevent: shutdownEvent\r\ndata: x"));
    host_->postMessage(QStringLiteral("three"));
    const QByteArray expected = kComment + MessageEvent("one")
        + "event: messageEvent\ndata: two\ndata: \ndata: event: shutdownEvent\ndata: data: x\n\n"
        + MessageEvent("three");
    for (auto* page : {first.get(), second.get()}) {
        ASSERT_TRUE(page->WaitForBody(expected.size()));
        EXPECT_EQ(expected, page->Body());
    }
}

TEST_F(FacadeTest, MessagesGoOutInBatchesCutAtSixteenKilobytes)
{
    auto page = Listen();
    ASSERT_TRUE(page->WaitForBody(kComment.size() + kEmptySnapshot.size()));
    page->TakeBody();
    // 228 bytes framed each: the 72nd brings the batch to 16416 bytes, so the 73rd goes alone, and
    // being short it follows a comment line.
    const QByteArray data(200, 'm');
    for (int i = 0; i < 73; ++i)
        host_->postMessage(QString::fromLatin1(data));
    QByteArray expected;
    for (int i = 0; i < 72; ++i)
        expected += MessageEvent(data);
    ASSERT_EQ(16416, expected.size());
    expected += kComment + MessageEvent(data);
    ASSERT_TRUE(page->WaitForBody(expected.size()));
    EXPECT_EQ(expected, page->Body());
}

TEST_F(FacadeTest, ActionsPostMessagesAndEditTheSessionStorage)
{
    auto page = Listen();
    ASSERT_TRUE(page->WaitForBody(kComment.size() + kEmptySnapshot.size()));
    page->TakeBody();
    const QString action = Url(QStringLiteral("/action?") + Token());

    const CurlRun posted = Curl({QStringLiteral("-i"), QStringLiteral("-d"),
        QStringLiteral("{\"id\":\"message\",\"data\":\"hello\"}"), action});
    EXPECT_EQ(200, posted.Status());
    EXPECT_EQ("{}", posted.Body());
    ASSERT_TRUE(page->WaitForBody(kComment.size() + MessageEvent("hello").size()));
    EXPECT_EQ(kComment + MessageEvent("hello"), page->Body());

    EXPECT_EQ(200,
        Curl({QStringLiteral("-i"), QStringLiteral("-d"),
                 QStringLiteral("{\"id\":\"storage\",\"key\":\"k\",\"value\":\"v\"}"), action})
            .Status());
    const CurlRun stored = Curl({QStringLiteral("-i"), Url(QStringLiteral("/sessionStorage?") + Token())});
    EXPECT_EQ("{\"k\":\"v\"}", stored.Body());
    EXPECT_EQ("9", stored.Header("Content-Length"));
    EXPECT_EQ(200,
        Curl({QStringLiteral("-i"), QStringLiteral("-d"), QStringLiteral("{\"id\":\"storage\",\"key\":\"k\"}"), action})
            .Status());
    EXPECT_EQ("{}", Curl({Url(QStringLiteral("/sessionStorage?") + Token())}).out);

    for (const QString& body : {QStringLiteral("{\"id\":\"message\",\"data\":{\"a\":1}}"), QStringLiteral("not json"),
             QStringLiteral("{\"id\":\"Message\",\"data\":\"x\"}"),
             QStringLiteral("{\"id\":\"storage\",\"value\":\"v\"}"), QStringLiteral("[1,2]")}) {
        const CurlRun refused = Curl({QStringLiteral("-i"), QStringLiteral("-d"), body, action});
        EXPECT_EQ(404, refused.Status()) << body.toStdString();
        EXPECT_EQ("0", refused.Header("Content-Length"));
    }
    EXPECT_EQ(QVariantMap(), host_->getSessionStorage()->toVariantMap());
}

TEST_F(FacadeTest, ShutdownEventReachesListenersWhenTheFacadeGoes)
{
    auto page = Listen();
    ASSERT_TRUE(page->WaitForBody(kComment.size() + kEmptySnapshot.size()));
    page->TakeBody();
    facade_.reset();
    const QByteArray expected = kComment + "event: shutdownEvent\ndata: \n\n";
    ASSERT_TRUE(page->WaitForBody(expected.size()));
    EXPECT_EQ(expected, page->Body());
}

TEST_F(FacadeTest, PortIsTheFirstFreeOfTwentyOneAndPublished)
{
    const quint16 base = FreeBase();
    std::vector<std::unique_ptr<QTcpServer>> busy;
    for (int offset = 0; offset < 2; ++offset) {
        busy.emplace_back(new QTcpServer);
        busy.back()->listen(QHostAddress::LocalHost, static_cast<quint16>(base + offset));
    }
    {
        VozidApplicationHttpFacade third(base);
        EXPECT_EQ(base + 2, third.port());
        auto* properties = Tovik::GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.Properties")]
                               .GetUnitAs<Tovik::GuiUnits::GuiPropertiesUnit>();
        ASSERT_NE(nullptr, properties);
        EXPECT_EQ(base + 2, properties->GetPropertyVariant(QStringLiteral("HttpFacadePortNumber")).toInt());
        // The token is not published where scripts read.
        EXPECT_FALSE(properties->GetPropertyVariant(QStringLiteral("HttpFacadeToken")).isValid());
        EXPECT_EQ(&third, VozidApplicationHttpFacade::Listening());
    }
    EXPECT_EQ(facade_.get(), VozidApplicationHttpFacade::Listening()) << "the one still listening";
    for (int offset = 2; offset < VozidApplicationHttpFacade::kPortRange; ++offset) {
        busy.emplace_back(new QTcpServer);
        busy.back()->listen(QHostAddress::LocalHost, static_cast<quint16>(base + offset));
    }
    VozidApplicationHttpFacade none(base);
    EXPECT_EQ(0, none.port());
    EXPECT_TRUE(
        Log().contains(QStringLiteral("ERROR VozidApplicationHttpFacade: Cannot start listening of port from %1 to %2")
                           .arg(base)
                           .arg(base + 20)))
        << Log().toStdString();
}

TEST_F(FacadeTest, ProxyRefusesLocalAndPrivateTargetsAndOtherSchemes)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response(); });
    ASSERT_TRUE(server.Valid());
    LoopbackDns dns;
    dns.SetAnswer("inside.test", {QStringLiteral("127.0.0.1")});
    dns.SetAnswer("lan.test", {QStringLiteral("192.168.1.10")});
    Platform::SimulatedNetwork table;
    table.dnsPort = dns.Port();
    Platform::Network::UseSimulated(table);
    const QString proxy = Url(QStringLiteral("/gadgets/makeRequest?") + Token());
    const QString port = QString::number(server.Port());
    struct Case
    {
        QString form;
        int status;
    };
    const QList<Case> cases = {
        {QStringLiteral("httpMethod=GET&url=") + server.Url(QStringLiteral("/x")), 403},
        {QStringLiteral("httpMethod=GET&url=http://localhost:") + port + QStringLiteral("/x"), 403},
        {QStringLiteral("httpMethod=POST&postData=a&url=http://inside.test:") + port + QStringLiteral("/x"), 403},
        {QStringLiteral("httpMethod=GET&url=http://lan.test/"), 403},
        {QStringLiteral("httpMethod=GET&url=http://10.1.2.3/"), 403},
        {QStringLiteral("httpMethod=GET&url=http://169.254.169.254/"), 403},
        {QStringLiteral("httpMethod=GET&url=http://[::1]:") + port + QStringLiteral("/x"), 403},
        {QStringLiteral("httpMethod=GET&url=http://[::ffff:127.0.0.1]:") + port + QStringLiteral("/x"), 403},
        {QStringLiteral("httpMethod=GET&url=file:///etc/passwd"), 403},
        {QStringLiteral("httpMethod=GET&url=ftp://example.org/"), 403},
        {QStringLiteral("httpMethod=get&url=http://example.org/"), 404},
    };
    for (const Case& c : cases) {
        const CurlRun run = Curl({QStringLiteral("-i"), QStringLiteral("--data-raw"), c.form, proxy});
        EXPECT_EQ(c.status, run.Status()) << c.form.toStdString() << run.out.toStdString();
    }
    Platform::Network::UseMachine();
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_GT(dns.Queries(), 0);
    EXPECT_TRUE(Log().contains(QStringLiteral("Requesting unknown proxy data: httpMethod=get")));
}

TEST(FacadeAddressTest, OnlyPublicAddressesAreProxyTargets)
{
    const QList<QPair<const char*, bool>> cases = {{"8.8.8.8", true}, {"2001:4860:4860::8888", true},
        {"127.0.0.1", false}, {"127.9.9.9", false}, {"0.0.0.0", false}, {"10.0.0.1", false}, {"172.16.0.1", false},
        {"172.31.255.255", false}, {"172.32.0.1", true}, {"192.168.0.1", false}, {"169.254.1.1", false},
        {"100.64.0.1", false}, {"224.0.0.1", false}, {"255.255.255.255", false}, {"::1", false}, {"::", false},
        {"fe80::1", false}, {"fc00::1", false}, {"fd12::1", false}, {"::ffff:10.0.0.1", false},
        {"::ffff:8.8.8.8", true}};
    for (const auto& c : cases)
        EXPECT_EQ(c.second, VozidApplicationHttpFacade::IsPublicAddress(QHostAddress(QLatin1String(c.first))))
            << c.first;
    EXPECT_FALSE(VozidApplicationHttpFacade::IsPublicAddress(QHostAddress()));
}

namespace {

// Sends every request to the loopback server whatever its host, so that the proxy's answers can
// be seen without leaving the machine.
class LoopbackOnlyNetwork : public QNetworkAccessManager
{
public:
    explicit LoopbackOnlyNetwork(quint16 port)
        : port_(port)
    {
    }

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        QNetworkRequest local(request);
        QUrl url = request.url();
        local.setRawHeader("X-Asked-Host", url.host().toLatin1());
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(port_);
        local.setUrl(url);
        return QNetworkAccessManager::createRequest(op, local, data);
    }

private:
    quint16 port_;
};

}

TEST_F(FacadeTest, ProxyAnswersPublicTargetsWithTheirBodyAndStatusAndFollowsNoRedirect)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        if (request.target == "/moved") {
            response.status = 302;
            response.reason = "Found";
            response.headers.append(qMakePair(QByteArray("Location"), QByteArray("http://127.0.0.1:1/inside")));
        }
        response.body = request.method + " " + request.body;
        return response;
    });
    ASSERT_TRUE(server.Valid());
    LoopbackDns dns;
    dns.SetAnswer("public.test", {QStringLiteral("8.8.8.8")});
    Platform::SimulatedNetwork table;
    table.dnsPort = dns.Port();
    Platform::Network::UseSimulated(table);
    LoopbackOnlyNetwork network(server.Port());
    static_cast<Tovik::Plugin::InterfaceContainer*>(Tovik::Plugin::InterfaceProvider::GetInstance())
        ->AddInterface<QNetworkAccessManager>(&network);
    facade_.reset(new VozidApplicationHttpFacade(FreeBase()));
    const QString proxy = Url(QStringLiteral("/gadgets/makeRequest?") + Token());

    const CurlRun posted = Curl({QStringLiteral("-i"), QStringLiteral("--data-raw"),
        QStringLiteral("httpMethod=POST&postData=a%3Db&url=http%3A%2F%2Fpublic.test%2Fform"), proxy});
    EXPECT_EQ(200, posted.Status());
    EXPECT_EQ("application/json", posted.Header("Content-Type"));
    EXPECT_EQ(QByteArray::number(posted.Body().size()), posted.Header("Content-Length"));
    EXPECT_EQ(
        "throw 1; < don't be evil' >{\"http://public.test/form\":{\"body\":\"POST a=b\",\"rc\":200}}", posted.Body());

    const CurlRun moved = Curl({QStringLiteral("-i"), QStringLiteral("--data-raw"),
        QStringLiteral("httpMethod=GET&url=http://public.test/moved"), proxy});
    EXPECT_EQ(200, moved.Status());
    EXPECT_TRUE(moved.Body().contains("\"rc\":302")) << moved.Body().toStdString();
    Platform::Network::UseMachine();
    ASSERT_TRUE(server.WaitForRequests(2, 30000));
    EXPECT_EQ(2u, server.Requests().size());
    // Sent to the address that was checked, under the name it was asked by.
    EXPECT_EQ("8.8.8.8", server.Requests().front().Header("X-Asked-Host"));
    EXPECT_EQ("public.test", server.Requests().front().Header("Host"));

    // A name server whose second answer points inside gets asked only once.
    auto lookups = std::make_shared<std::atomic<int>>(0);
    facade_->setHostResolver([lookups](const QString&) {
        return QList<QHostAddress>{QHostAddress(lookups->fetch_add(1) == 0 ? "8.8.4.4" : "127.0.0.1")};
    });
    const CurlRun rebound = Curl({QStringLiteral("-i"), QStringLiteral("--data-raw"),
        QStringLiteral("httpMethod=GET&url=http://rebind.test:8080/x"),
        Url(QStringLiteral("/gadgets/makeRequest?") + Token())});
    EXPECT_EQ(200, rebound.Status());
    EXPECT_TRUE(rebound.Body().contains("\"http://rebind.test:8080/x\":{\"body\":\"GET \""))
        << rebound.Body().toStdString();
    ASSERT_TRUE(server.WaitForRequests(3, 30000));
    EXPECT_EQ(1, lookups->load());
    EXPECT_EQ("8.8.4.4", server.Requests().back().Header("X-Asked-Host"));
    EXPECT_EQ("rebind.test:8080", server.Requests().back().Header("Host"));
    facade_.reset();
    static_cast<Tovik::Plugin::InterfaceContainer*>(Tovik::Plugin::InterfaceProvider::GetInstance())
        ->AddInterface<QNetworkAccessManager>(network_);
}

TEST_F(FacadeTest, OversizedRequestsAndFloodingListenersAreCutOff)
{
    QFile large(root_.File(QStringLiteral("large.json")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    large.write(QByteArray(1048577, ' '));
    large.close();
    const CurlRun refused = Curl({QStringLiteral("-i"), QStringLiteral("--data-binary"),
        QStringLiteral("@") + large.fileName(), Url(QStringLiteral("/action?") + Token())});
    EXPECT_EQ(413, refused.Status()) << refused.out.left(200).toStdString() << refused.err.toStdString();

    auto page = Listen();
    ASSERT_TRUE(page->WaitForBody(kComment.size() + kEmptySnapshot.size()));
    page->Socket().write(QByteArray(1200000, 'x'));
    EXPECT_TRUE(WaitUntil([&page]() { return page->Socket().state() == QAbstractSocket::UnconnectedState; }));
    host_->postMessage(QStringLiteral("after"));
    // The facade still serves others.
    EXPECT_EQ(200, Curl({QStringLiteral("-i"), Url(QStringLiteral("/status"))}).Status());
}

namespace {

// A name server that answers only when the test lets it.
class SlowResolver
{
public:
    QList<QHostAddress> Resolve(const QString& name)
    {
        QMutexLocker guard(&lock_);
        asked_ << name;
        // Bounded, so a lookup on the GUI thread fails the test instead of hanging it.
        if (!released_)
            release_.wait(&lock_, 60000);
        return {QHostAddress(QStringLiteral("10.1.2.3"))};
    }
    bool Asked()
    {
        QMutexLocker guard(&lock_);
        return !asked_.isEmpty();
    }
    void Release()
    {
        QMutexLocker guard(&lock_);
        released_ = true;
        release_.wakeAll();
    }

private:
    QMutex lock_;
    QWaitCondition release_;
    QStringList asked_;
    bool released_ = false;
};

}

TEST_F(FacadeTest, ProxyLookupLeavesTheEventLoopTurning)
{
    auto resolver = std::make_shared<SlowResolver>();
    facade_->setHostResolver([resolver](const QString& name) { return resolver->Resolve(name); });
    const QByteArray form = "httpMethod=GET&url=http%3A%2F%2Fslow.test%2F";
    RawClient proxied(facade_->port(),
        "POST /gadgets/makeRequest?" + Token().toLatin1() + " HTTP/1.1\r\n" + HostHeader()
            + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(form.size())
            + "\r\n\r\n" + form);
    ASSERT_TRUE(WaitUntil([&resolver]() { return resolver->Asked(); }));

    // While the name server keeps quiet, other requests are answered.
    const CurlRun page = Curl({QStringLiteral("-i"), Url(QStringLiteral("/status"))});
    EXPECT_EQ(200, page.Status());
    EXPECT_EQ(0, proxied.Socket().bytesAvailable());

    resolver->Release();
    ASSERT_TRUE(proxied.WaitForBody(0)) << proxied.Socket().state();
    EXPECT_TRUE(proxied.Head().startsWith("HTTP/1.1 403")) << proxied.Head().toStdString();
}
