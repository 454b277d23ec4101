#include "WebContentFixture.h"

#include "LoopbackHttpServer.h"
#include "Screenshot.h"

#include "Platform/Clock.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>

using Tovik::GuiUnits::GuiScriptableUnit;

namespace {

const QByteArray kMessagePage = "<html><head><title>messages</title></head>"
                                "<body style='background: #fff'><h1>Local page</h1><p id='p'>waiting</p><script>"
                                "var got = [];"
                                "window.addEventListener('message', function(e) { got.push(e.data); "
                                "document.getElementById('p').textContent = 'messages: ' + got.length; });"
                                "</script></body></html>";

const QByteArray kVisibilityPage = "<html><body><script>"
                                   "var changes = [];"
                                   "document.addEventListener('visibilitychange', function() { "
                                   "changes.push(document.visibilityState); });"
                                   "</script></body></html>";

// Records the addresses handed to the desktop, per scheme.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void handle(const QUrl& url) { urls.append(url); }
};

}

TEST_F(WebContentTest, MessagesReachEveryPageIntact)
{
    const QString page = WritePage(QStringLiteral("messages.html"), kMessagePage);
    GuiScriptableUnit* a = MakeWebUnit(QStringLiteral("A"), QStringLiteral("{url: '%1', isLazy: false}").arg(page));
    GuiScriptableUnit* b = MakeWebUnit(QStringLiteral("B"), QStringLiteral("{url: '%1', isLazy: false}").arg(page));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(QStringLiteral("object"), Js(a, QStringLiteral("typeof Host")).toString());
    Eval(
        QStringLiteral("var hostGot = []; window.addEventListener('message', function(e) { hostGot.push(e.data); });"));

    const QString text = QStringLiteral("it's a \\ back\nslash \"quoted\" \u2028 </script>");
    Js(a, QStringLiteral("Host.processMessageEvent(%1)").arg(Data::WebViewAdapter::EncodeJsString(text)));

    EXPECT_TRUE(SpinUntil([&] { return Js(b, QStringLiteral("got.length")).toInt() == 1; }, 10000));
    EXPECT_EQ(text, Js(b, QStringLiteral("got[0]")).toString());
    EXPECT_TRUE(SpinUntil([&] { return Js(a, QStringLiteral("got.length")).toInt() == 1; }, 10000));
    EXPECT_EQ(text, Js(a, QStringLiteral("got[0]")).toString());
    EXPECT_EQ(text, Eval(QStringLiteral("hostGot[0]")).toString());

    // The page reads the plug-ins' session storage through the same object.
    Eval(QStringLiteral("sessionStorage.setItem('token', 'abc')"));
    EXPECT_EQ(QStringLiteral("abc"), Js(b, QStringLiteral("Host.getSessionStorageData().token")).toString());

    QWebView* view = View(b);
    view->resize(420, 200);
    view->show();
    EXPECT_TRUE(SpinUntil([&] { return view->isVisible(); }, 5000));
    EXPECT_FALSE(SaveScreenshot(view, QStringLiteral("message-page")).isEmpty());
}

TEST_F(WebContentTest, OneVisibilityChangePerShowAndHide)
{
    const QString page = WritePage(QStringLiteral("visibility.html"), kVisibilityPage);
    GuiScriptableUnit* unit = MakeWebUnit(QStringLiteral("V"), QStringLiteral("{url: '%1', isLazy: false}").arg(page));
    ASSERT_NE(nullptr, unit);
    EXPECT_EQ(QStringLiteral("hidden"), Js(unit, QStringLiteral("document.visibilityState")).toString());

    QWebView* view = View(unit);
    view->show();
    EXPECT_EQ(QStringLiteral("visible"), Js(unit, QStringLiteral("changes.join(',')")).toString());
    view->hide();
    EXPECT_EQ(QStringLiteral("visible,hidden"), Js(unit, QStringLiteral("changes.join(',')")).toString());
    EXPECT_TRUE(Js(unit, QStringLiteral("document.hidden")).toBool());
    view->show();
    EXPECT_EQ(QStringLiteral("visible,hidden,visible"), Js(unit, QStringLiteral("changes.join(',')")).toString());
}

TEST_F(WebContentTest, OutsideLinksGoToTheDesktopOnlyForWebAndMail)
{
    const QString page = WritePage(QStringLiteral("links.html"),
        "<html><body><a id='web' href='http://127.0.0.1:9/x'>web</a><a id='mail' href='mailto:a@example.org'>m</a>"
        "<a id='other' href='ftp://127.0.0.1/file'>ftp</a></body></html>");
    GuiScriptableUnit* unit = MakeWebUnit(QStringLiteral("L"), QStringLiteral("{url: '%1', isLazy: false}").arg(page));
    ASSERT_NE(nullptr, unit);
    UrlRecorder recorder;
    const char* schemes[] = {"http", "mailto", "ftp"};
    for (const char* scheme : schemes)
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &recorder, "handle");

    for (const char* id : {"web", "mail", "other"})
        Js(unit, QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(id)));
    for (const char* scheme : schemes)
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));

    EXPECT_EQ((QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/x")), QUrl(QStringLiteral("mailto:a@example.org"))}),
        recorder.urls);
    EXPECT_EQ(QUrl(page), View(unit)->url());
    EXPECT_TRUE(Log().contains(QStringLiteral("Link dropped: ftp://127.0.0.1/file")));
}

TEST_F(WebContentTest, AFailedLocalFrameReloadsThePageARemoteOneDoesNot)
{
    Platform::Clock::UseSimulated(1000);
    // Announces a body and closes at once: the frame's load fails.
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.contentLength = false;
        response.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("100")));
        response.cutAfter = 0;
        return response;
    });
    ASSERT_TRUE(server.Valid());
    const QString local = WritePage(QStringLiteral("local-frame.html"),
        "<html><body><iframe src='missing-dir/missing.html'></iframe></body></html>");
    const QString remote = WritePage(QStringLiteral("remote-frame.html"),
        "<html><body><iframe src='" + server.Url(QStringLiteral("/frame.html")).toUtf8() + "'></iframe></body></html>");
    GuiScriptableUnit* localUnit =
        MakeWebUnit(QStringLiteral("Local"), QStringLiteral("{url: '%1', isLazy: false}").arg(local));
    GuiScriptableUnit* remoteUnit =
        MakeWebUnit(QStringLiteral("Remote"), QStringLiteral("{url: '%1', isLazy: false}").arg(remote));
    ASSERT_NE(nullptr, localUnit);
    ASSERT_NE(nullptr, remoteUnit);
    EXPECT_TRUE(SpinUntil([&] {
        return Log().contains(QStringLiteral("Failed to load ")
            + QUrl(local).resolved(QUrl(QStringLiteral("missing-dir/missing.html"))).toString());
    }));
    EXPECT_TRUE(SpinUntil(
        [&] { return Log().contains(QStringLiteral("Failed to load ") + server.Url(QStringLiteral("/frame.html"))); }));

    QSignalSpy localLoads(View(localUnit)->page()->mainFrame(), &QWebFrame::loadStarted);
    QSignalSpy remoteLoads(View(remoteUnit)->page()->mainFrame(), &QWebFrame::loadStarted);
    Platform::Clock::Advance(9999);
    QCoreApplication::processEvents();
    EXPECT_EQ(0, localLoads.count());
    Platform::Clock::Advance(1);
    EXPECT_TRUE(SpinUntil([&] { return localLoads.count() == 1; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(0, remoteLoads.count());
}

TEST_F(WebContentTest, ARemotePageGetsNoHost)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
        response.body = "<html><body>remote</body></html>";
        return response;
    });
    ASSERT_TRUE(server.Valid());
    GuiScriptableUnit* remote = MakeWebUnit(QStringLiteral("R"),
        QStringLiteral("{url: '%1', isLazy: false}").arg(server.Url(QStringLiteral("/page.html"))));
    ASSERT_NE(nullptr, remote);
    EXPECT_EQ(QStringLiteral("remote"), Js(remote, QStringLiteral("document.body.textContent")).toString());
    EXPECT_EQ(QStringLiteral("undefined"), Js(remote, QStringLiteral("typeof Host")).toString());

    // The same origin listed as the client's own loopback facade is trusted.
    Data::AddTrustedOrigin(QUrl(server.Url(QString())));
    View(remote)->reload();
    EXPECT_TRUE(SpinUntil(
        [&] { return Js(remote, QStringLiteral("typeof Host")).toString() == QStringLiteral("object"); }, 10000));
}

TEST_F(WebContentTest, PluginPagesReachWebContentButNotBelowAPlainScriptableUnit)
{
    Platform::PluginInstaller::UseSimulated();
    Eval(QStringLiteral("ApplicationTree.App.addChildUnit('Plain', {text: 'menu entry'})"));
    const QString object = QStringLiteral("{url: 'about:blank', isFlashRequired: true}");
    Eval(QStringLiteral("ApplicationTree.App.Plain.addChildUnit('Below', %1)").arg(object));
    auto* below = dynamic_cast<GuiScriptableUnit*>(Tovik::GuiUnits::GuiUnitsTree::Root()["App.Plain.Below"].GetUnit());
    ASSERT_NE(nullptr, below);
    ASSERT_NE(nullptr, below->CreateWidgetableData<QWebView>());
    GuiScriptableUnit* reached = MakeWebUnit(QStringLiteral("Reached"), object);
    ASSERT_NE(nullptr, reached);

    GuiScriptableUnit::SetFlashHtmlPages(QStringLiteral("<title>required</title>"),
        QStringLiteral("<title>progress</title>"), QStringLiteral("<title>complete</title>"),
        QStringLiteral("<title>error</title>"));
    EXPECT_EQ(QStringLiteral("required"), View(reached)->title());
    EXPECT_NE(QStringLiteral("required"), View(below)->title());
}

#include "WebContentTests.moc"
