/*
 * Checks which pages the embedded web views may open, which of them are loaded at start-up, and
 * how the engine takes its settings. Pages are written to a temporary folder that is published as
 * the content directory, and units under App.Web show them. RunVozidExtension is the turning point
 * in these tests: it switches on the navigation limits and queues the pages to preload. Loading
 * and refusal happen in the event loop, so results are mostly awaited with SpinUntil. The
 * navigation limit and the web settings are shared by the whole process and must be put back after
 * use.
 */
#include "WebContentFixture.h"

#include "LoopbackHttpServer.h"

#include "GuiExtensionsManager.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/MainWindow/LntMainFormSupport.h"
#include "Localization/LntResourceManager.h"
#include "System/SynchronizeInvoke.h"
#include "Web/LntWebContent.h"
#include "Web/LntWebViews.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QWebSettings>

#include <atomic>

using Tovik::GuiUnits::GuiScriptableUnit;
using Tovik::GuiUnits::GuiUnitsTree;
namespace Web = Tovik::GuiUnits::Web;

namespace {

// Records the addresses handed to the desktop.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Desktop services call the handler by its name, so "handle" has to stay a slot and the class
    // needs its meta-object. While a recorder lives, addresses of these schemes end up in urls and
    // no browser opens.
    explicit UrlRecorder(const QStringList& schemes)
        : schemes_(schemes)
    {
        for (const QString& scheme : schemes_)
            QDesktopServices::setUrlHandler(scheme, this, "handle");
    }
    // Without this, desktop services would keep a handler on an object that no longer exists.
    ~UrlRecorder() override
    {
        for (const QString& scheme : schemes_)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> urls;
public slots:
    void handle(const QUrl& url) { urls.append(url); }

private:
    QStringList schemes_;
};

// The operator's content folder is the test's folder, published as the client core publishes it;
// the start-up action restricts the pages to it and to the operator's origins.
class LntWebContentTest : public WebContentTest
{
protected:
    void SetUp() override
    {
        // The base comes first because the registry, the tree and the temporary folder used below
        // are its members or its work.
        WebContentTest::SetUp();
        invoker_ = std::make_unique<Tovik::System::SynchronizeInvoke>();
        registry_->AddInterface<Tovik::System::SynchronizeInvoke>(invoker_.get());
        auto* properties = new Tovik::GuiUnits::GuiPropertiesUnit(QStringLiteral("Properties"));
        GuiUnitsTree::Root()[QStringLiteral("App")].AddChildUnit(properties);
        // Must be published before a test calls RunVozidExtension, which limits the pages to this
        // folder.
        properties->SetPropertyVariant(QStringLiteral("ContentDirectory"), dir_.path());
        // The operator's self-care address is one of its origins.
        Tovik::GuiExtensionsManager::CreateInstance();
        Tovik::Localization::LntResourceManager::CreateInstance(Tovik::Localization::LANGUAGE_English);
    }
    void TearDown() override
    {
        // The restriction is a static switch and would otherwise carry over into the next test.
        // The manager of the extension goes last, after the units and the resource manager.
        Data::SetTrustedNavigationOnly(false);
        WebContentTest::TearDown();
        invoker_.reset();
        Tovik::Localization::LntResourceManager::DeleteInstance();
        Tovik::GuiExtensionsManager::DeleteInstance();
    }
    GuiScriptableUnit* Unit(const char* id) const
    {
        // Null when App.Web has no such child or the child is not a scriptable unit.
        return dynamic_cast<GuiScriptableUnit*>(GuiUnitsTree::Root()[QStringLiteral("App.Web")][id].GetUnit());
    }

    std::unique_ptr<Tovik::System::SynchronizeInvoke> invoker_;
};

}

TEST_F(LntWebContentTest, OnlyTheClientsOwnContentAndTheOperatorsHttpsOriginsAreAllowed)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // The file really exists, so it can only be refused for where it lies and not for being
    // absent.
    QFile outside(elsewhere.filePath(QStringLiteral("page.html")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    const QString inside = WritePage(QStringLiteral("page.html"), "<html></html>");
    const QString home = Tovik::GuiUnits::MainWindow::OperatorHomePage();
    // The plain http case below is made by replacing this prefix; with any other scheme the
    // replacement would change nothing and the case would test the wrong address.
    ASSERT_TRUE(home.startsWith(QStringLiteral("https://")));

    // Each address with the answer expected once the limits are on. The home page appears twice:
    // its https form passes, and the same host over http does not.
    const struct
    {
        QString url;
        bool allowed;
    } cases[] = {
        {QStringLiteral("qrc:/Resources/page.html"), true},
        {inside, true},
        {QUrl::fromLocalFile(outside.fileName()).toString(), false},
        {home + QStringLiteral("offers/index.html"), true},
        {Tovik::Localization::LntResourceManager::GetInstance()->SelfCareUrlValue(), true},
        {QString(home).replace(QStringLiteral("https:"), QStringLiteral("http:")), false},
        {QStringLiteral("https://unlisted.example/"), false},
        {QStringLiteral("http://127.0.0.1:8080/"), false},
        {QStringLiteral("ftp://127.0.0.1/file"), false},
        {QStringLiteral("about:blank"), true},
    };
    // Everything passes at first, so the refusals in the second loop can come only from the
    // start-up action.
    for (const auto& c : cases)
        EXPECT_TRUE(Data::IsNavigationAllowed(QUrl(c.url))) << qPrintable(c.url) << " before the restriction";
    Web::RunVozidExtension();
    for (const auto& c : cases)
        EXPECT_EQ(Data::IsNavigationAllowed(QUrl(c.url)), c.allowed) << qPrintable(c.url);
}

TEST_F(LntWebContentTest, RefusedNavigationsOpenWebAddressesOnTheDesktopAndLoadNothing)
{
    // Atomic, so the server may count from whichever thread runs its handler.
    std::atomic<int> requests{0};
    LoopbackHttpServer server([&requests](const LoopbackHttpServer::Request&) {
        ++requests;
        LoopbackHttpServer::Response response;
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
        response.body = "<html><body>remote</body></html>";
        return response;
    });
    ASSERT_TRUE(server.Valid());
    const QString next = WritePage(QStringLiteral("next.html"), "<html><body>next</body></html>");
    // The page holds one case of each kind: a web link to an unlisted host, an ftp link, a
    // relative link within the folder, and a frame from the loopback server.
    const QString page = WritePage(QStringLiteral("links.html"),
        "<html><body><a id='unlisted' href='https://unlisted.example/x'>u</a>"
        "<a id='ftp' href='ftp://127.0.0.1/file'>f</a><a id='local' href='next.html'>n</a>"
        "<iframe src='"
            + server.Url(QStringLiteral("/frame.html")).toUtf8() + "'></iframe></body></html>");
    // The limits must be on before the page loads, or the frame would be fetched while the unit is
    // being made.
    Web::RunVozidExtension();
    GuiScriptableUnit* unit = MakeWebUnit(QStringLiteral("L"), QStringLiteral("{url: '%1', isLazy: false}").arg(page));
    ASSERT_NE(nullptr, unit);
    EXPECT_EQ(QStringLiteral("object"), Js(unit, QStringLiteral("typeof Host")).toString());

    // ftp is recorded too, although no such address is expected: an ftp link handed to the desktop
    // would show up as an extra entry.
    UrlRecorder recorder({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp")});
    for (const char* id : {"unlisted", "ftp"})
        Js(unit, QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(id)));
    // A script moving the page away is the page's own navigation: refused the same way.
    Js(unit, QStringLiteral("location.href = '%1'").arg(server.Url(QStringLiteral("/moved.html"))));
    const QString frameRefused = QStringLiteral("Navigation refused: ") + server.Url(QStringLiteral("/frame.html"));
    // Two things arrive on their own time, the desktop addresses and the log line for the frame,
    // so both are awaited before anything is compared.
    EXPECT_TRUE(SpinUntil([&] { return recorder.urls.size() >= 2 && Log().contains(frameRefused); }, 10000));
    // The exact list also rules things out: neither the ftp link nor the frame was passed to the
    // desktop.
    EXPECT_EQ(recorder.urls,
        (QList<QUrl>{
            QUrl(QStringLiteral("https://unlisted.example/x")), QUrl(server.Url(QStringLiteral("/moved.html")))}));
    // Refused navigations leave the view on the page it was showing.
    EXPECT_EQ(QUrl(page), View(unit)->url());
    EXPECT_EQ(requests.load(), 0); // neither the frame nor the moved page was fetched

    // Within the content folder the page goes where it links.
    Js(unit, QStringLiteral("document.getElementById('local').click()"));
    EXPECT_TRUE(SpinUntil([&] { return View(unit)->url() == QUrl(next); }, 10000));
    // The list has not grown, so the local link was followed in the view and not handed over.
    EXPECT_EQ(recorder.urls.size(), 2);
}

TEST_F(LntWebContentTest, ControlRReloadsThePageAndControlShiftRDoesNot)
{
    const QString page = WritePage(QStringLiteral("reload.html"), "<html><body>page</body></html>");
    GuiScriptableUnit* unit = MakeWebUnit(QStringLiteral("R"), QStringLiteral("{url: '%1', isLazy: false}").arg(page));
    ASSERT_NE(nullptr, unit);
    QSignalSpy loads(View(unit)->page()->mainFrame(), &QWebFrame::loadStarted);
    // The load count is never reset, so the expected numbers are running totals. The combinations
    // that must not reload come first, and the single reload at the end makes the total 1.
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        int reloads;
    } keys[] = {{Qt::ControlModifier | Qt::ShiftModifier, 0}, {Qt::NoModifier, 0}, {Qt::ControlModifier, 1}};
    for (const auto& key : keys) {
        // The key is sent as a shortcut override straight to the view, which needs neither focus
        // nor a visible window. Events are then processed so that a reload has its chance to begin
        // before the count is read.
        QKeyEvent event(QEvent::ShortcutOverride, Qt::Key_R, key.modifiers, QStringLiteral("r"));
        QCoreApplication::sendEvent(View(unit), &event);
        QCoreApplication::processEvents();
        EXPECT_EQ(loads.count(), key.reloads) << int(key.modifiers);
    }
}

TEST_F(LntWebContentTest, StartUpPreloadsOnlyNonLazyPagesWithAnAddressAfterTheWalk)
{
    const QString page = WritePage(QStringLiteral("pre.html"), "<html><body>pre</body></html>");
    // A gives plain values and C gives the same through functions; both are to load. B says
    // nothing of laziness and D has no address, so neither does. E sits below C and shows that the
    // walk goes deeper than the first level.
    Eval(QStringLiteral("ApplicationTree.App.Web.addChildUnit('A', {url: '%1', isLazy: false});"
                        "ApplicationTree.App.Web.addChildUnit('B', {url: '%1'});"
                        "ApplicationTree.App.Web.addChildUnit('C', {url: function() { return '%1'; },"
                        " isLazy: function() { return false; }});"
                        "ApplicationTree.App.Web.addChildUnit('D', {isLazy: false});"
                        "ApplicationTree.App.Web.C.addChildUnit('E', {url: '%1', isLazy: false});")
             .arg(page));
    for (const char* id : {"A", "B", "C", "D"})
        ASSERT_NE(Unit(id), nullptr) << id;

    Web::RunVozidExtension();
    for (const char* id : {"A", "B", "C", "D"})
        EXPECT_EQ(Unit(id)->GetWidget(), nullptr) << id << ": the walk only queues";
    auto* e = dynamic_cast<GuiScriptableUnit*>(GuiUnitsTree::Root()[QStringLiteral("App.Web.C.E")].GetUnit());
    ASSERT_NE(e, nullptr);

    // Only E is awaited, yet A and C are then expected to be ready: the test relies on E being the
    // last in the queue.
    EXPECT_TRUE(SpinUntil([&] { return e->GetWidget() != nullptr; }, 30000));
    for (GuiScriptableUnit* loaded : {Unit("A"), Unit("C"), e}) {
        ASSERT_NE(loaded->GetWidget(), nullptr);
        // The text proves that the page itself was loaded and not merely an empty view made.
        EXPECT_EQ(QStringLiteral("pre"), Js(loaded, QStringLiteral("document.body.textContent")).toString());
    }
    EXPECT_EQ(Unit("B")->GetWidget(), nullptr);
    EXPECT_EQ(Unit("D")->GetWidget(), nullptr);

    // A second start-up leaves existing views alone.
    QWidget* before = Unit("A")->GetWidget();
    Web::RunVozidExtension();
    // Gives anything the second start-up may have queued a turn before the pointers are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(Unit("A")->GetWidget(), before);
}

// The views the operator library makes come from its web engine library, which takes the client's
// settings whether they came before it loaded or after.
TEST_F(LntWebContentTest, ViewsComeFromTheEngineWithTheClientsSettings)
{
    QWebSettings* settings = QWebSettings::globalSettings();
    // Switched off first, so that finding it on later can only be the work of ConfigureWebEngine.
    settings->setAttribute(QWebSettings::DeveloperExtrasEnabled, false);
    // These settings are given before the view is asked for, and they must still hold once the
    // engine is in use.
    Web::ConfigureWebEngine(dir_.path(), true);
    const QString page = WritePage(QStringLiteral("engine.html"), "<html><body>engine</body></html>");
    Eval(QStringLiteral("ApplicationTree.App.Web.addChildUnit('W', {url: '%1', isLazy: false});").arg(page));
    ASSERT_NE(Unit("W"), nullptr);
    ASSERT_NE(Web::CreateWebView(Unit("W")), nullptr);
    EXPECT_TRUE(Web::IsWebEngineLoaded());
    EXPECT_TRUE(settings->testAttribute(QWebSettings::DeveloperExtrasEnabled));
    EXPECT_TRUE(QWebSettings::offlineStoragePath().startsWith(dir_.path()))
        << qPrintable(QWebSettings::offlineStoragePath());
    // The same once more with the engine loaded: the call must now act on the settings directly.
    settings->setAttribute(QWebSettings::DeveloperExtrasEnabled, false);
    Web::ConfigureWebEngine(dir_.path(), true);
    EXPECT_TRUE(settings->testAttribute(QWebSettings::DeveloperExtrasEnabled));
    settings->setAttribute(QWebSettings::DeveloperExtrasEnabled, false);
    // With false the call must leave the developer tools off.
    Web::ConfigureWebEngine(dir_.path(), false);
    EXPECT_FALSE(settings->testAttribute(QWebSettings::DeveloperExtrasEnabled));
    // The global settings outlive this test, so the attribute goes back to its default.
    settings->resetAttribute(QWebSettings::DeveloperExtrasEnabled);

    QSignalSpy loads(View(Unit("W"))->page()->mainFrame(), &QWebFrame::loadStarted);
    QWidget other;
    // A widget that is not a web view and a null pointer are both accepted and start no load
    // anywhere.
    Web::ReloadWebView(&other);
    Web::ReloadWebView(nullptr);
    EXPECT_EQ(loads.count(), 0);
    Web::ReloadWebView(Unit("W")->GetWidget());
    // The load has started by the time the call returns; no event loop runs in between.
    EXPECT_EQ(loads.count(), 1);
}

#include "LntWebContentTests.moc"
