/*
 * Runs XMLHttpRequest scripts against a TLS server on the local machine and checks what the script
 * sees and what the server received. Answer picks the response from the request path, so a test
 * chooses a behaviour through its URL. SetUp starts the server before it gives scripts the base
 * address and the request() helper; Run then starts a request as x and waits until it is done. The
 * tests cover states, headers, redirects, aborts, errors, refused addresses and the size limit.
 */
#include "Scripting/Private/JsXMLHttpRequest.h"

#include "LoopbackHttpServer.h"
#include "ScriptingFixture.h"

#include "System/Settings.h"

#include <QFile>

using Tovik::Scripting::Private::JsXMLHttpRequest;

namespace {

// The path selects the response, and some paths carry a parameter after the last slash. A path
// with no branch of its own is answered with the method and target, so a test can read back what
// was asked for.
LoopbackHttpServer::Response Answer(const LoopbackHttpServer::Request& request)
{
    LoopbackHttpServer::Response response;
    const QByteArray path = request.target;
    if (path == "/hello") {
        response.headers = {
            {"Content-Type", "text/plain"}, {"Set-Cookie", "a=b"}, {"SET-COOKIE2", "c=d"}, {"X-Custom", "v"}};
        response.body = "hello";
    } else if (path == "/empty") {
        response.headers = {{"Content-Type", "text/plain"}};
    } else if (path.startsWith("/redirect/")) {
        // Counts down to 0: /redirect/3 leads to 2, 1 and 0, and the last answers 200 with
        // "landed".
        const int left = path.mid(10).toInt();
        response.status = left > 0 ? 302 : 200;
        response.reason = left > 0 ? "Found" : "OK";
        if (left > 0)
            response.headers = {{"Location", "/redirect/" + QByteArray::number(left - 1)}};
        response.body = left > 0 ? "moved" : "landed";
    } else if (path == "/loop") {
        response.status = 302;
        response.reason = "Found";
        response.headers = {{"Location", "/loop"}};
    } else if (path.startsWith("/typed")) {
        // The type arrives percent-encoded because it contains a slash. "/typed/" alone leaves it
        // empty, and the response then has no Content-Type.
        const QByteArray type = QByteArray::fromPercentEncoding(path.mid(7));
        if (!type.isEmpty())
            response.headers = {{"Content-Type", type}};
        response.body = "<r><a/></r>";
    } else if (path.startsWith("/filler/")) {
        response.fillerBytes = path.mid(8).toLongLong();
    } else if (path.startsWith("/unannounced/")) {
        response.fillerBytes = path.mid(13).toLongLong();
        // Without an announced length the client can find out the size only by counting what
        // arrives.
        response.contentLength = false;
    } else if (path == "/endless") {
        response.endless = true;
    } else if (path == "/stall") {
        // Promises 100 bytes and stops after 3, which holds a request in the loading state for as
        // long as a test needs it.
        response.headers = {{"Content-Length", "100"}};
        response.body = "abc";
        response.stallAfter = 3;
    } else {
        response.body = request.method + " " + path;
    }
    return response;
}

class JsXMLHttpRequestTest : public ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        server_.reset(new LoopbackHttpServer(Answer, TlsCredentials::ServerTls(TlsCredentials::Get().server)));
        ASSERT_TRUE(server_->Valid());
        // The server's certificate comes from the tests' own authority, so this must be in place
        // before the first request.
        TrustLocalhost(TlsCredentials::Get().ca);
        Engine()->globalObject().setProperty("base", server_->Url(""));
        // The listener is added before open() so that state 1 is recorded too, and the headers are
        // set after open() because setting them earlier is an error.
        Eval("function request(method, url, body, headers) {"
             "  var x = new XMLHttpRequest(); x.states = [];"
             "  x.addEventListener('readystatechange', function() { x.states.push(x.readyState); });"
             "  x.open(method, url, true);"
             "  for (var name in headers) x.setRequestHeader(name, headers[name]);"
             "  x.send(body); return x; }");
    }
    void TearDown() override
    {
        // The server is stopped before the base class takes down its part of the fixture.
        server_.reset();
        ScriptingFixture::TearDown();
    }

    // Starts the request as the script "x" and waits until it is done.
    bool Run(const QString& call)
    {
        // The call is pasted into a statement, so it may be followed by further statements that
        // use x, as long as it does not end in a semicolon. Each run replaces the previous x.
        Eval("var x = " + call + ";");
        return WaitFor([this] { return Eval("x.readyState").toInt32() == JsXMLHttpRequest::DONE; });
    }
    // Runs code that has to throw and returns the thrown error. The exception is cleared so that
    // the next script starts without one pending.
    QScriptValue Throws(const QString& code)
    {
        const QScriptValue error = Engine()->evaluate(code);
        EXPECT_TRUE(Engine()->hasUncaughtException()) << code.toStdString();
        Engine()->clearExceptions();
        return error;
    }

    std::unique_ptr<LoopbackHttpServer> server_;
};

TEST_F(JsXMLHttpRequestTest, StatesStatusAndHeadersOfAResponse)
{
    ASSERT_TRUE(Run("request('GET', base + '/hello')"));
    EXPECT_EQ(Text("[x.states.join(''), x.status, x.statusText, x.responseText].join('|')"), "1234|200|OK|hello");
    // Names are matched without regard to case. A cookie header reads as empty text, just like an
    // absent one, so a script cannot tell the two apart.
    EXPECT_EQ(Text("x.getResponseHeader('X-CUSTOM') + '|' + x.getResponseHeader('set-cookie') + '|' + "
                   "x.getResponseHeader('absent')"),
        "v||");
    const QString all = Text("x.getAllResponseHeaders()");
    EXPECT_TRUE(all.contains("content-type: text/plain\r\nx-custom: v")) << all.toStdString();
    EXPECT_FALSE(all.contains("cookie", Qt::CaseInsensitive));
    EXPECT_FALSE(all.endsWith("\r\n"));

    // Without a body the loading state still comes, once, at completion.
    ASSERT_TRUE(Run("request('GET', base + '/empty')"));
    EXPECT_EQ(Text("x.states.join('') + '|' + x.responseText + '|' + x.status"), "1234||200");
}

TEST_F(JsXMLHttpRequestTest, RedirectsAreFollowedUpToFourteenTimes)
{
    ASSERT_TRUE(Run("request('GET', base + '/redirect/3')"));
    EXPECT_EQ(Text("[x.states.join(''), x.status, x.responseText].join('|')"), "1234|200|landed");
    // The first request and the three redirects. The server keeps counting across runs, so the
    // next check adds to this number.
    EXPECT_EQ(server_->Requests().size(), 4u);

    ASSERT_TRUE(Run("request('GET', base + '/loop')"));
    EXPECT_EQ(Text("x.status"), "302");
    // The first request and fourteen followed redirects make 15. The next redirect is not
    // followed, and its 302 is what the script gets.
    EXPECT_EQ(server_->Requests().size(), 4u + 15);
}

TEST_F(JsXMLHttpRequestTest, ForbiddenHeadersAreDroppedAndRepeatedOnesJoined)
{
    ASSERT_TRUE(
        Run("request('GET', base + '/headers', null, { 'uSeR-aGeNt': 'Spoof', 'Host': 'evil.test', 'COOKIE': 'a=1',"
            " 'Origin': 'https://evil.test', 'Proxy-Authorization': 'x', 'sec-fetch-mode': 'x', 'Referer': 'x',"
            " 'X-HTTP-Method-Override': 'GET, trace', 'X-Plain': 'kept' })"));
    Eval("var y = new XMLHttpRequest(); y.open('GET', base + '/twice'); y.setRequestHeader('X-Twice', 'a');"
         "y.setRequestHeader('x-twice', 'b'); y.send();");
    ASSERT_TRUE(WaitFor([this] { return Eval("y.readyState").toInt32() == 4; }));
    const std::vector<LoopbackHttpServer::Request> requests = server_->Requests();
    ASSERT_EQ(requests.size(), 2u);
    const LoopbackHttpServer::Request& first = requests.at(0);
    EXPECT_NE(first.Header("User-Agent"), "Spoof");
    // The host and port of the real address are sent, not the value the script tried to set.
    EXPECT_EQ(first.Header("Host"), "localhost:" + QByteArray::number(server_->Port()));
    for (const char* name :
        {"Cookie", "Origin", "Proxy-Authorization", "Sec-Fetch-Mode", "Referer", "X-HTTP-Method-Override"})
        EXPECT_EQ(first.Count(name), 0) << name;
    EXPECT_EQ(first.Header("X-Plain"), "kept");
    EXPECT_EQ(requests.at(1).Count("X-Twice"), 1);
    // The two spellings count as one header, with the values joined by a comma and no space.
    EXPECT_EQ(requests.at(1).Header("X-Twice"), "a,b");
    EXPECT_EQ(Text("navigator.userAgent"), "TVK");
}

TEST_F(JsXMLHttpRequestTest, HeaderTextThatWouldBreakTheRequestIsASyntaxError)
{
    // open() has to come first: on an unopened object setRequestHeader gives code 11, not the 12
    // expected here.
    Eval("var z = new XMLHttpRequest(); z.open('GET', base + '/x');");
    // The doubled backslashes leave the escapes to the script engine, so the value really holds a
    // carriage return and a line feed.
    EXPECT_EQ(Throws("z.setRequestHeader('X-A', 'v\\r\\nHost: evil.test')").property("code").toInt32(), 12);
    EXPECT_EQ(Throws("z.setRequestHeader('X A', 'v')").property("code").toInt32(), 12);
}

TEST_F(JsXMLHttpRequestTest, ContentTypeCharsetIsAlwaysUtf8ForBodies)
{
    struct Case
    {
        QByteArray given;
        QByteArray sent;
    };
    // A charset that is present is replaced where it stands, and the other parameters and the
    // spacing remain. One that is missing is appended after a semicolon, except that an empty type
    // gives the parameter alone.
    const Case cases[] = {
        {"", "charset=UTF-8"},
        {"application/json", "application/json;charset=UTF-8"},
        {"text/plain; charset=latin1; format=flowed", "text/plain; charset=UTF-8; format=flowed"},
        {"text/plain;charset=iso-8859-1", "text/plain;charset=UTF-8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsXMLHttpRequest::FixContentTypeCharset(c.given), c.sent) << c.given.constData();

    // The escape stands for one character that takes two bytes in UTF-8, so the server must
    // receive three bytes in all.
    ASSERT_TRUE(Run("request('POST', base + '/post', 'b\\u00e9', { 'Content-Type': 'text/plain; charset=latin1' })"));
    ASSERT_TRUE(Run("request('PUT', base + '/put', null)"));
    ASSERT_TRUE(Run("request('GET', base + '/get', null, { 'Content-Type': 'text/plain; charset=latin1' })"));
    ASSERT_EQ(server_->Requests().size(), 3u);
    EXPECT_EQ(server_->Requests().at(0).Header("Content-Type"), "text/plain; charset=UTF-8");
    EXPECT_EQ(server_->Requests().at(0).body, QByteArray("b\xc3\xa9"));
    // A PUT without a body or a type still gets the default type.
    EXPECT_EQ(server_->Requests().at(1).Header("Content-Type"), "text/plain;charset=UTF-8");
    EXPECT_EQ(server_->Requests().at(1).body, QByteArray());
    // A GET sends no body, so the script's own charset goes out unchanged.
    EXPECT_EQ(server_->Requests().at(2).Header("Content-Type"), "text/plain; charset=latin1");
    EXPECT_EQ(Text("x.responseText"), "GET /get");
}

TEST_F(JsXMLHttpRequestTest, RelativeUrlsResolveAgainstTheLocation)
{
    host_->setLocation(QUrl(server_->Url("/dir/page.html")));
    ASSERT_TRUE(Run("request('GET', 'relative?q=1#frag')"));
    // "relative" replaces "page.html" in the location's folder. The query is sent; the fragment is
    // not.
    EXPECT_EQ(Text("x.responseText"), "GET /dir/relative?q=1");
}

TEST_F(JsXMLHttpRequestTest, AbortEndsARequestInFlightOnceAndResetsOthers)
{
    Eval("var x = request('GET', base + '/stall');");
    ASSERT_TRUE(WaitFor([this] { return Eval("x.readyState").toInt32() == 3; }));
    EXPECT_EQ(Text("x.responseText"), "abc");
    // The list is emptied first so that it shows only what abort() causes: a single change to
    // state 4, after which the received text is gone.
    Eval("x.states = []; x.abort();");
    EXPECT_EQ(Text("x.states.join('') + '|' + x.readyState + '|' + x.responseText"), "4|4|");

    // Neither object has a request in flight: one was never opened, the other never sent. Both end
    // in state 0, and the unopened one gets no event.
    Eval("var u = new XMLHttpRequest(); var uEvents = 0; u.onreadystatechange = function() { uEvents++; }; u.abort();"
         "var o = new XMLHttpRequest(); o.open('GET', base + '/x'); o.abort();");
    EXPECT_EQ(Text("[u.readyState, uEvents, o.readyState].join()"), "0,0,0");
}

TEST_F(JsXMLHttpRequestTest, MisuseRaisesDomErrors)
{
    Eval("var m = new XMLHttpRequest();");
    EXPECT_EQ(Text("m.responseText === '' && m.responseXML === null"), "true");
    // The rows share m and depend on their order. The first five need it unopened, and the last
    // one opens it and leaves a request running.
    const struct
    {
        const char* code;
        int expected;
    } cases[] = {
        {"m.status", 11},
        {"m.statusText", 11},
        {"m.getAllResponseHeaders()", 11},
        {"m.setRequestHeader('X-A', 'b')", 11},
        {"m.send()", 11},
        {"m.open('get', base)", 12},
        {"m.open('DELETE', base)", 12},
        {"m.open('GET', base, false)", 9},
        {"m.open('GET', base); m.send(); m.send()", 11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Throws(c.code).property("code").toInt32(), c.expected) << c.code;
}

TEST_F(JsXMLHttpRequestTest, ResponseXmlFollowsTheMediaType)
{
    const struct
    {
        const char* type;
        bool xml;
    } cases[] = {{"text/xml", true}, {"application/xml; charset=utf-8", true}, {"application/atom+xml", true},
        {"", true}, {"text/plain", false}, {"application/json", false}};
    for (const auto& c : cases) {
        // The encoding keeps the slash, semicolon and space of the type within one path segment.
        // It also puts percent signs in the text, which a further arg() call could take for place
        // markers.
        ASSERT_TRUE(Run(
            QString("request('GET', base + '/typed/%1')").arg(QString::fromLatin1(QUrl::toPercentEncoding(c.type)))));
        EXPECT_EQ(Text("x.responseXML === null ? 'null' : x.responseXML.documentElement.tagName"), c.xml ? "r" : "null")
            << c.type;
    }
    // Once set, the flag stays for the object.
    Eval("var k = request('GET', base + '/typed/text%2Fxml');");
    // The first response has to be complete before k is opened again, since it is what sets the
    // flag.
    ASSERT_TRUE(WaitFor([this] { return Eval("k.readyState").toInt32() == 4; }));
    Eval("k.open('GET', base + '/typed/text%2Fplain'); k.send();");
    ASSERT_TRUE(WaitFor([this] { return Eval("k.readyState").toInt32() == 4; }));
    EXPECT_EQ(Text("k.responseXML.documentElement.tagName"), "r");
}

TEST_F(JsXMLHttpRequestTest, RefusedRequestsEndWithoutAResponse)
{
    // The file exists and has content, so an empty result comes from the refusal and not from a
    // missing file.
    QFile stray(root_.File("stray.txt"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("secret");
    stray.close();
    // The right server under another host name, the right host without TLS, and a local file.
    const QString refused[] = {
        QString("https://127.0.0.1:%1/hello").arg(server_->Port()),
        QString("http://localhost:%1/hello").arg(server_->Port()),
        QUrl::fromLocalFile(root_.File("stray.txt")).toString(),
    };
    for (const QString& url : refused) {
        ASSERT_TRUE(Run("request('GET', '" + url + "')"));
        // State 2 is missing because no headers ever arrive, while states 3 and 4 still come.
        EXPECT_EQ(Text("[x.states.join(''), x.status, x.responseText].join('|')"), "134|0|") << url.toStdString();
        EXPECT_TRUE(Log().contains("WARN  SecureNetworkAccessManager: Non-trusted resource " + url));
    }
    EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(JsXMLHttpRequestTest, ListenerErrorsFromNetworkEventsAreReported)
{
    // The listener is added after send() and still sees state 4, because network events are
    // delivered only once the wait runs the event loop.
    ASSERT_TRUE(Run("request('GET', base + '/hello'); x.addEventListener('readystatechange', function() {"
                    " if (x.readyState === 4) throw new Error('late listener'); })"));
    EXPECT_TRUE(Log().contains("ERROR SCRIPTING: Error: late listener"));
    // No script is there to catch the error, so after it has been logged it must not stay pending
    // in the engine.
    EXPECT_FALSE(Engine()->hasUncaughtException());
}

}

// A response beyond the cap fails the request, whether its length was announced or not, and leaves
// no status a script could take for success; one within the cap arrives whole.
TEST_F(JsXMLHttpRequestTest, ResponsesBeyondTheCapFail)
{
    // Sets the cap to 1048576 bytes. The first row has exactly that size and must pass, so the
    // limit itself is allowed.
    Tovik::System::Settings::SetGlobalDword("ScriptResponseMaxSize", 1024 * 1024);
    const struct
    {
        const char* path;
        // State, status and text length. A request that hits the cap still reaches state 4, but
        // with status 0 and none of the bytes already received.
        const char* outcome;
    } cases[] = {
        {"/filler/1048576", "4|200|1048576"},
        {"/filler/67108864", "4|0|0"},
        {"/unannounced/67108864", "4|0|0"},
        {"/endless", "4|0|0"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Run(QStringLiteral("request('GET', base + '%1')").arg(c.path))) << c.path;
        EXPECT_EQ(Text("[x.readyState, x.status, x.responseText.length].join('|')"), c.outcome) << c.path;
    }
}
