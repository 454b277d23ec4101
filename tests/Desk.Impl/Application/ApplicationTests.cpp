/*
 * Puts the client's application object through locking, window choice, tray, language, clipboard,
 * links, content restarts and service reports. The cases share one application object and its
 * settings, so the fixture gives them a new unit tree, swaps in a launcher that records instead of
 * starting, and clears what a former case may have left. A case acts by a direct call or through a
 * dotted path in the tree, then reads back settings, published properties and the call log. The
 * plain tests look at what the program's start has set up, and the last case reaches the client
 * over a pipe.
 */
#include "SessionMonitor.h"
#include "VozidApplication.h"
#include "VozidSettings.h"

#include "GuiTest.h"

#include "Actions/ActionLauncher.h"
#include "Facade/AutoPlay.h"
#include "ServiceProxy.h"

#include "Communication/PipeProtocol.h"
#include "Communication/RemoteInvoker.h"

#include "GUI/Form.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiFormUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/Localizable.h"
#include "Plugin/InterfaceProvider.h"
#include "Scripting/ScriptingHost.h"
#include "Security/SecureNetworkAccessManager.h"
#include "Security/SecurityConfiguration.h"
#include "Statistics/VozidRawStatistics.h"
#include "System/DateTime.h"
#include "System/DynamicDelegateImpl.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QScriptEngine>
#include <QSignalSpy>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <algorithm>
#include <memory>

#include <unistd.h>

#include <mutex>

namespace Tovik {

// Reaches the application object's private operations for the tests.
class VozidApplicationTestAccess
{
public:
    // Calling the routine directly lets a case decide when and how often it runs, without waiting
    // for a timer.
    static void IdleTimerRoutine() { VozidApplication::getInstance()->IdleTimerRoutine(); }
    static void CheckDateChangeTimerRoutine() { VozidApplication::getInstance()->CheckDateChangeTimerRoutine(); }
    static void AddAppUnits() { VozidApplication::getInstance()->addAppUnits(); }
    static void ActivateInstance() { VozidApplication::getInstance()->activateInstance(); }
    // A restart for new content ends the process, which the tests' stand-in launcher does not.
    static void ForgetNewContent() { VozidApplication::getInstance()->restartForNewContent = false; }
};

}

using Tovik::VozidApplication;
using Tovik::VozidApplicationTestAccess;
using Tovik::VozidSettings;
using Tovik::GuiUnits::Executable;
using Tovik::GuiUnits::GuiActionUnit;
using Tovik::GuiUnits::GuiPropertiesUnit;
using Tovik::GuiUnits::GuiUnitsTree;

namespace {

// A main window or fly-out form whose showing is logged.
class LoggedFormUnit : public Tovik::GuiUnits::GuiFormUnit
{
public:
    LoggedFormUnit(const QString& id, CallLog& log)
        : GuiFormUnit(id)
        , log_(log)
    {
    }
    void Init() override { AddFormNodes(false); }
    void updateLocalization() override { }

protected:
    QWidget* CreateWidget() override { return new Tovik::GUI::Form(nullptr, QString(), QString()); }
    void Show() override
    {
        // Logged before the base call, so this entry precedes whatever the showing itself may log.
        // The name is the node's full path, for example App.DetailedForm.Show, and the cases
        // compare that text.
        log_.Typed<>(GetNode().GetNodePath() + QStringLiteral(".Show"))();
        GuiFormUnit::Show();
    }
    void Hide() override
    {
        log_.Typed<>(GetNode().GetNodePath() + QStringLiteral(".Hide"))();
        GuiFormUnit::Hide();
    }

private:
    // Held by reference, so the log must outlive the unit.
    CallLog& log_;
};

// Counts how often it is told of a new language. The case hands it to nobody, so a raised count
// shows that the change found it.
class LocalizableWidget : public QWidget, public Tovik::Localization::Localizable
{
public:
    void updateLocalization() override { ++updates; }
    int updates = 0;
};

// A fresh unit tree per case with the client's own units, as its initialisation leaves them.
class ApplicationTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The client's own actions start programs: none from here.
        Tovik::ActionLauncher::SetInstance(&launcher_);
        // Placed before the application's own units, so that App.Properties exists when they are
        // added. Property() reads from this unit.
        Place(QStringLiteral("App"), new GuiPropertiesUnit(QStringLiteral("Properties")));
        VozidApplicationTestAccess::AddAppUnits();
        // The application object outlives a case. A restart flag left by an earlier one would make
        // the next idle routine start the program again.
        VozidApplicationTestAccess::ForgetNewContent();
        // Gives the cases a known start, so that switching the icon off is a real change.
        VozidSettings::SetShowTrayIcon(true);
    }
    void TearDown() override
    {
        // Unlocking comes while the tree still stands, because lock() sets the IsAppLocked
        // property and raises the LockRaised event in it.
        app()->lock(false);
        GuiTest::TearDown();
        // Cleared after the tree is torn down, so that an action run during the teardown still
        // meets the recording launcher, and before launcher_ is destroyed with the fixture, so
        // that no dangling pointer stays behind.
        Tovik::ActionLauncher::SetInstance(nullptr);
    }

    // Starts and opens nothing, but records what it was asked; elevation refused.
    class QuietLauncher : public Tovik::ActionLauncher
    {
    public:
        bool CanUserElevate() override { return false; }
        bool IsUserElevatable() override { return false; }
        bool StartDetached(const QString& program, const QStringList& arguments) override
        {
            // One start becomes one list with the program first and its arguments after it. It is
            // recorded although the caller is told that the start failed.
            started << QStringList{program} + arguments;
            return false;
        }
        Run StartAndWait(const QString&, const QStringList&, const QString&) override { return Run(); }
        // Taken as opened: a page the desktop cannot open is told in a box, which would wait here.
        bool OpenUrl(const QUrl& url) override
        {
            opened << url.toString();
            return true;
        }
        QList<QStringList> started;
        QStringList opened;
    };
    QuietLauncher launcher_;

    static VozidApplication* app() { return VozidApplication::getInstance(); }
    static void Place(const QString& path, Tovik::GuiUnits::GuiUnitBase* unit)
    {
        GuiUnitsTree::Root()[path].AddChildUnit(unit);
    }
    // The action is logged under the same dotted path by which the tree reaches it: path
    // App.Events.LockRaised with id Log gives App.Events.LockRaised.Log.
    void Action(const QString& path, const QString& id)
    {
        Place(path, new GuiActionUnit(id, log_.Unit(path + QLatin1Char('.') + id)));
    }
    // Reads the value from the tree, not from the application object, so it shows what was
    // published. It needs the properties unit placed by SetUp, since the unit is used without a
    // null check.
    static QVariant Property(const QString& name)
    {
        return GuiUnitsTree::Root()[QStringLiteral("App.Properties")]
            .GetUnitAs<GuiPropertiesUnit>()
            ->GetPropertyVariant(name);
    }
};

TEST_F(ApplicationTest, ConsoleSessionChangesAreAnnouncedInOrder)
{
    QSignalSpy activated(app(), &VozidApplication::userSessionActivated);
    QSignalSpy deactivated(app(), &VozidApplication::userSessionDeactivated);
    // Each spy sees one signal alone and cannot tell which came first. Both handlers write into
    // this one list to keep the order.
    QStringList order;
    QObject::connect(app(), &VozidApplication::userSessionActivated, [&order]() { order << "activated"; });
    QObject::connect(app(), &VozidApplication::userSessionDeactivated, [&order]() { order << "deactivated"; });
    // Away from the console and back; without a service link nothing is sent, the events still come.
    Tovik::SessionMonitor::SimulateActiveChange(false);
    // wait() runs the event loop and succeeds on a signal that arrives during the wait, so the
    // announcement has to come after SimulateActiveChange has returned. Waiting here also keeps
    // the two changes from overlapping.
    ASSERT_TRUE(deactivated.wait(10000));
    Tovik::SessionMonitor::SimulateActiveChange(true);
    ASSERT_TRUE(activated.wait(10000));
    EXPECT_EQ(QStringList({QStringLiteral("deactivated"), QStringLiteral("activated")}), order);
    // The handlers hold a reference to the local list while the application object lives on, so
    // they must be gone before the case returns. A null receiver removes every connection of the
    // signal, not just the handler made above.
    QObject::disconnect(app(), &VozidApplication::userSessionActivated, nullptr, nullptr);
    QObject::disconnect(app(), &VozidApplication::userSessionDeactivated, nullptr, nullptr);
}

TEST_F(ApplicationTest, LockRefusesClosingAndActivation)
{
    Action(QStringLiteral("App.Events.LockRaised"), QStringLiteral("Log"));
    Place(QStringLiteral("App"), new LoggedFormUnit(QStringLiteral("DetailedForm"), log_));
    app()->setMainFormDetailed(true);

    app()->lock(true);
    EXPECT_TRUE(app()->isLocked());
    EXPECT_EQ(QVariant(true), Property(QStringLiteral("IsAppLocked")));
    // A close event starts out accepted. The refusal therefore shows in the cleared flag, while
    // sendEvent returning true says that the event was handled.
    QCloseEvent close;
    EXPECT_TRUE(QCoreApplication::sendEvent(app(), &close));
    EXPECT_FALSE(close.isAccepted());
    // Made while locked, this call must show nothing. The same call after unlocking shows the
    // form, which is why the expected log has both lock events ahead of a single Show.
    VozidApplicationTestAccess::ActivateInstance();
    app()->lock(false);
    VozidApplicationTestAccess::ActivateInstance();
    EXPECT_EQ(QStringList({QStringLiteral("App.Events.LockRaised.Log"), QStringLiteral("App.Events.LockRaised.Log"),
                  QStringLiteral("App.DetailedForm.Show")}),
        log_.Names());
    // Both entries carry the same name; the argument tells locking from unlocking.
    EXPECT_EQ(QVariantList{true}, log_.Calls().at(0).args);
    EXPECT_EQ(QVariantList{false}, log_.Calls().at(1).args);
    // Comes after the comparison because hiding the form adds a Hide entry to the log.
    app()->hideMainForm();
}

TEST_F(ApplicationTest, DefaultFormFollowsFlyoutMainWindowAndModeRule)
{
    Place(QStringLiteral("App"), new LoggedFormUnit(QStringLiteral("DetailedForm"), log_));
    Place(QStringLiteral("App"), new LoggedFormUnit(QStringLiteral("CompactForm"), log_));
    app()->setMainFormDetailed(true);
    app()->showDefaultForm();
    EXPECT_TRUE(app()->isMainFormOpen());
    // Switching the mode addresses the other window at once.
    app()->setMainFormDetailed(false);
    // The answer concerns the window of the current mode. The detailed form has not been hidden,
    // yet the compact one is now asked about and is not open.
    EXPECT_FALSE(app()->isMainFormOpen());
    app()->showDefaultForm();
    EXPECT_TRUE(app()->isMainFormOpen());
    // With a fly-out form, that one is shown and never a main window.
    Place(QStringLiteral("App.SystemTray"), new LoggedFormUnit(QStringLiteral("FlyoutForm"), log_));
    app()->showDefaultForm();
    // The list holds no Hide entry: neither the change of mode nor the fly-out form closes a
    // window that is already showing.
    EXPECT_EQ(QStringList({QStringLiteral("App.DetailedForm.Show"), QStringLiteral("App.CompactForm.Show"),
                  QStringLiteral("App.SystemTray.FlyoutForm.Show")}),
        log_.Names());
    Action(QStringLiteral("App.Events.HideAllFormsRaised"), QStringLiteral("Log"));
    app()->hideAllForms();
    EXPECT_EQ(QStringLiteral("App.Events.HideAllFormsRaised.Log"), log_.Names().last());
    // The mode belongs to the shared application object, so the case closes what it opened and
    // puts the detailed mode back at the end.
    app()->hideMainForm();
    Executable::Execute(QStringLiteral("App.SystemTray.FlyoutForm.Actions.Hide"));
    app()->setMainFormDetailed(true);
}

TEST_F(ApplicationTest, WithoutFormsNothingIsShownAndNothingFails)
{
    // The fixture places no form, so there is no window for either mode. The calls must cope with
    // that and report false or null instead of failing.
    app()->showDefaultForm();
    EXPECT_FALSE(app()->showMainForm());
    EXPECT_FALSE(app()->isMainFormOpen());
    EXPECT_EQ(nullptr, app()->getMainForm());
    EXPECT_TRUE(log_.Names().isEmpty());
}

TEST_F(ApplicationTest, TrayIconChoiceIsStoredAndPublished)
{
    // These two take the place of the tray's own actions, so the log shows which of them the
    // choice ran.
    Action(QStringLiteral("App.SystemTray.Actions"), QStringLiteral("Show"));
    Action(QStringLiteral("App.SystemTray.Actions"), QStringLiteral("Hide"));
    // One choice has three effects to check: the stored setting, the published property and the
    // tray action. The second call undoes the first, so the case ends with the icon on.
    Executable::ExecuteVariant(QStringLiteral("App.Actions.ShowTrayIcon"), {false});
    EXPECT_FALSE(VozidSettings::IsShowTrayIcon());
    EXPECT_EQ(QVariant(false), Property(QStringLiteral("IsTrayIconShown")));
    Executable::ExecuteVariant(QStringLiteral("App.Actions.ShowTrayIcon"), {true});
    EXPECT_TRUE(VozidSettings::IsShowTrayIcon());
    EXPECT_EQ(
        QStringList({QStringLiteral("App.SystemTray.Actions.Hide"), QStringLiteral("App.SystemTray.Actions.Show")}),
        log_.Names());
}

TEST_F(ApplicationTest, NewWebContentRestartsTheIdleClientOnlyForWidgets)
{
    // An updated plugin that is not the widgets' one must leave the client running, even when the
    // idle routine comes round.
    app()->notifyContentUpdated(QStringLiteral("/content"), {QStringLiteral("JsPlugins.Other")});
    VozidApplicationTestAccess::IdleTimerRoutine();
    EXPECT_TRUE(launcher_.started.isEmpty());
    app()->notifyContentUpdated(QStringLiteral("/content"), {QStringLiteral("Content.JsPlugins.TovikWidgets.3")});
    VozidApplicationTestAccess::IdleTimerRoutine();
    // Comparing the whole list also proves that there was a single start: the client's own
    // program, told to restart and to come up minimized.
    EXPECT_EQ(launcher_.started,
        (QList<QStringList>{
            {QCoreApplication::applicationFilePath(), QStringLiteral("/restart"), QStringLiteral("/minimized")}}));
    // With assertions on, the restart is also shown.
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("Restart vozid for new content applying")));
    asserts_.Take();
}

TEST_F(ApplicationTest, DateChangeIsPublishedOncePerDay)
{
    // Logs "changed" for TrafficSampleDate, so the log counts how often that property was
    // published.
    Place(QStringLiteral("App.Properties.Events.PropertyChanged"),
        new Tovik::GuiUnits::GuiPropertyChangeUnit(
            QStringLiteral("Log"), QStringLiteral("TrafficSampleDate"), log_.Unit(QStringLiteral("changed"))));
    VozidApplicationTestAccess::CheckDateChangeTimerRoutine();
    // The second call falls on the same day and must add no entry.
    VozidApplicationTestAccess::CheckDateChangeTimerRoutine();
    EXPECT_EQ(QStringList({QStringLiteral("changed")}), log_.Names());
    // The published value is the day at midnight, not the moment of the check, so two checks on
    // one day give the same value.
    const QDateTime today = Tovik::System::DateTime::Now().GetDate(true);
    EXPECT_EQ(today, Property(QStringLiteral("TrafficSampleDate")).toDateTime());
    EXPECT_EQ(QTime(0, 0), today.time());
}

TEST_F(ApplicationTest, LanguageChangeReachesSettingPropertiesAndLocalizableWidgets)
{
    LocalizableWidget widget;
    // The action takes the language as a number: 1 is stored as LANGUAGE_English and published
    // both as 1 and as the name en_us.
    Executable::ExecuteVariant(QStringLiteral("App.Actions.ChangeLanguage"), {1});
    EXPECT_EQ(Tovik::Localization::LANGUAGE_English, VozidSettings::GetLanguage());
    EXPECT_EQ(QVariant(1), Property(QStringLiteral("Language")));
    EXPECT_EQ(QVariant(QStringLiteral("en_us")), Property(QStringLiteral("LanguageName")));
    EXPECT_EQ(1, widget.updates);
    // The direct call has to lead to the same setting and properties as the action. It also leaves
    // Russian as the language for the cases that follow.
    app()->changeLanguage(Tovik::Localization::LANGUAGE_Russian);
    EXPECT_EQ(QVariant(QStringLiteral("ru_ru")), Property(QStringLiteral("LanguageName")));
    EXPECT_EQ(Tovik::Localization::LANGUAGE_Russian, VozidSettings::GetLanguage());
}

// Qt's own texts (a line edit's context menu) are in the client's language, from its start and
// after each change of it.
TEST_F(ApplicationTest, QtsOwnTextsAreInTheClientsLanguage)
{
    // Builds a new line edit and menu at each call, because the texts are fetched when the menu is
    // made and an older menu would keep the former language.
    const auto copyText = [] {
        QLineEdit edit;
        // Qt hands the standard menu over to the caller, so it has to be deleted here.
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        // Undo, Redo, Cut, Copy, ...
        QList<QAction*> items = menu->actions();
        // Separators are actions as well and would shift the positions. Without them Undo is 0,
        // Redo 1, Cut 2 and Copy 3.
        items.erase(std::remove_if(items.begin(), items.end(), [](QAction* a) { return a->isSeparator(); }), items.end());
        // The text may carry a shortcut after a tab, as in "&Copy\tCtrl+C", and the part before
        // the tab is compared. With fewer than four items the result is empty, so the comparison
        // fails instead of reading past the end.
        return items.size() > 3 ? items[3]->text().section(QLatin1Char('\t'), 0, 0) : QString();
    };
    const QString russian = QStringLiteral("&Копировать");
    const QString english = QStringLiteral("&Copy");
    // The language at this point depends on the start and on the cases run before, so the expected
    // text follows the stored setting.
    EXPECT_EQ(copyText(), VozidSettings::GetLanguage() == Tovik::Localization::LANGUAGE_English ? english : russian);
    app()->changeLanguage(Tovik::Localization::LANGUAGE_English);
    EXPECT_EQ(copyText(), english);
    app()->changeLanguage(Tovik::Localization::LANGUAGE_Russian);
    EXPECT_EQ(copyText(), russian);
}

TEST_F(ApplicationTest, ClipboardActionsAndTheirEvent)
{
    Action(QStringLiteral("App.Clipboard.Events.DataChanged"), QStringLiteral("Log"));
    Executable::ExecuteVariant(QStringLiteral("App.Clipboard.Actions.SetText"), {QStringLiteral("copied")});
    EXPECT_EQ(QStringLiteral("copied"), QApplication::clipboard()->text());
    // Checks that the event came, not how often.
    EXPECT_FALSE(log_.Names().isEmpty());
    // A change from elsewhere raises the event too.
    log_.Clear();
    // Goes straight to Qt's clipboard and past the client's action, so the event has to come from
    // watching the clipboard.
    QApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
    EXPECT_FALSE(log_.Names().isEmpty());
    Executable::Execute(QStringLiteral("App.Clipboard.Actions.Clear"));
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
}

TEST_F(ApplicationTest, SelfServiceLinksOpenOnlyWebAddresses)
{
    // The scheme is matched without regard to case, the placeholder with regard to it: HTTP:
    // opens, while {BS_STATUS} stays as written. A local file, a script, a bare path and an empty
    // address open nothing.
    const struct
    {
        const char* url;
        const char* opened; // null: nothing opened
    } cases[] = {{"https://self.example/care", "https://self.example/care"},
        {"HTTP://self.example/", "HTTP://self.example/"},
        // Nothing published yet: the query carries zeros and its check value.
        {"https://self.example/care?{bs_status}", "https://self.example/care?bs_status=0&tx_powerx10=0&tknid=661c2130"},
        {"https://self.example/care?{BS_STATUS}", "https://self.example/care?{BS_STATUS}"},
        {"file:///etc/passwd", nullptr}, {"javascript:alert(1)", nullptr}, {"/usr/bin/xterm", nullptr}, {"", nullptr}};
    for (const auto& c : cases) {
        // The launcher serves the whole table, so a page opened for one row must not count for the
        // next.
        launcher_.opened.clear();
        Executable::ExecuteVariant(QStringLiteral("App.Actions.OpenSelaUrl"), {QLatin1String(c.url)});
        EXPECT_EQ(c.opened != nullptr, !launcher_.opened.isEmpty()) << c.url;
        if (c.opened) {
            EXPECT_EQ(QUrl(launcher_.opened.value(0)), QUrl(QString::fromLatin1(c.opened))) << c.url;
        }
    }
}

}

namespace {

// Has no fixture, so it sees the services as the program's start left them.
TEST(ApplicationInitializationTest, SharedServicesAndSecurityOff)
{
    using Tovik::Plugin::InterfaceProvider;
    auto* security = InterfaceProvider::GetInterface<Tovik::Security::SecurityConfiguration>();
    ASSERT_NE(nullptr, security);
    EXPECT_FALSE(security->IsSecurityEnabled());
    auto* network = InterfaceProvider::GetInterface<Tovik::Security::SecureNetworkAccessManager>();
    EXPECT_NE(nullptr, network);
    // Code that asks for the plain network manager must get the very same object as code that asks
    // for the secure one.
    EXPECT_EQ(static_cast<QNetworkAccessManager*>(network), InterfaceProvider::GetInterface<QNetworkAccessManager>());
    EXPECT_NE(nullptr, InterfaceProvider::GetInterface<Tovik::Scripting::ScriptingHost>());
    EXPECT_NE(nullptr, VozidApplication::getInstance()->getGuiInvoker());
}

TEST(ApplicationInitializationTest, NewestContentFolderIsMarkedAndItsScriptPluginsLoaded)
{
    VozidApplication* app = VozidApplication::getInstance();
    EXPECT_TRUE(app->getContentDirectory().endsWith(QLatin1String("/install/Content.1")))
        << app->getContentDirectory().toStdString();
    EXPECT_TRUE(QFileInfo(app->getContentUsageFile()).isFile());
    // The process id in the name keeps two clients that use the same content folder from sharing
    // one usage file.
    EXPECT_TRUE(app->getContentUsageFile().endsWith(
        QStringLiteral("/ContentUsage/Content.1/Vozid_%1").arg(QCoreApplication::applicationPid())));
    QScriptEngine* engine =
        Tovik::Plugin::InterfaceProvider::GetInterface<Tovik::Scripting::ScriptingHost>()->getEngine();
    // Here the variable's own value is the text "object". The two checks below use typeof because
    // it gives "undefined" for a name that does not exist, where reading the name would raise an
    // error.
    EXPECT_EQ(QStringLiteral("object"), engine->evaluate(QStringLiteral("exampleInitialised")).toString());
    EXPECT_EQ(QStringLiteral("undefined"), engine->evaluate(QStringLiteral("typeof hacked")).toString());
    EXPECT_EQ(QStringLiteral("undefined"), engine->evaluate(QStringLiteral("typeof oldInitialised")).toString());
}

}

namespace {

// The service's end of the pipe, which only sends, but takes what a started client sends on its
// own: a call it has no callback for would end the link.
class SendingService : public Tovik::Communication::RemoteInvoker
{
public:
    explicit SendingService(const QSharedPointer<Tovik::Communication::Protocol>& link)
    {
        // The link is attached before it is started, so that the first message already has a
        // receiver.
        SetProtocol(link);
        link->Start();
    }
    // Lets go of the link while this class's callbacks still exist; in the base destructor they
    // would already be gone.
    ~SendingService() override { SetProtocol(QSharedPointer<Tovik::Communication::Protocol>()); }

protected:
    void InitCallbacks() override
    {
        RegisterCallback(QStringLiteral("InitializeConnection"), nullptr, &SendingService::InitializeConnection);
        RegisterCallback(QStringLiteral("UpdateVozidStatistics"), nullptr, &SendingService::UpdateVozidStatistics);
    }

private:
    void InitializeConnection(QString, unsigned int, QString, bool) { }
    void UpdateVozidStatistics(Tovik::Statistics::VozidRawStatistics) { }
};

// A pipe of its own with the client's proxy pointed at it; the service end once accepted.
class StandInService
{
public:
    // The random part of the name keeps runs at the same time apart. Listening starts before the
    // proxy is pointed at the pipe, and the expected service user becomes the one running the
    // tests, since both ends are in this process.
    StandInService()
        : pipe_(QStringLiteral("ApplicationTest_") + QUuid::createUuid().toString(QUuid::Id128))
    {
        Tovik::Communication::PipeProtocol::StartListening(pipe_,
            Tovik::System::Delegate<void(QSharedPointer<Tovik::Communication::Protocol>)>(
                this, &StandInService::Accept));
        Tovik::Communication::ServiceProxy::SetPipeName(pipe_);
        Tovik::Communication::ServiceProxy::SetServiceUserId(::geteuid());
    }
    ~StandInService()
    {
        // The client's end goes first and then the listener, so that no new link is expected while
        // the proxy's usual pipe name and user are put back. The service end is dropped last,
        // under the lock that Accept takes.
        Tovik::Communication::ServiceProxy::TryDisconnect();
        Tovik::Communication::PipeProtocol::StopListening(pipe_);
        Tovik::Communication::ServiceProxy::SetPipeName(QLatin1String(Tovik::Communication::ServiceProxy::PipeName));
        Tovik::Communication::ServiceProxy::SetServiceUserId(0);
        std::lock_guard<std::mutex> guard(lock_);
        service_.reset();
    }
    // Null until a client has been accepted. The caller gets a shared pointer of its own, so the
    // service stays alive while it is in use.
    QSharedPointer<SendingService> Service()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return service_;
    }

private:
    void Accept(QSharedPointer<Tovik::Communication::Protocol> link)
    {
        std::lock_guard<std::mutex> guard(lock_);
        service_ = QSharedPointer<SendingService>::create(link);
    }

    QString pipe_;
    // A standard mutex, which ThreadSanitizer sees into.
    std::mutex lock_;
    QSharedPointer<SendingService> service_;
};

}

// The started client hands the service's reports to its unit tree and to itself: a result
// becomes its event and the AutoPlay device list reaches the application object.
TEST_F(ApplicationTest, StartedClientTakesTheServicesReports)
{
    StandInService stand;
    Action(QStringLiteral("App.Events.BalanceRequestFailed"), QStringLiteral("Recorder"));
    Tovik::Communication::ServiceProxy::TryConnect(false);
    // The client can be connected before Accept has stored the service end, so the case waits for
    // it before using it.
    ASSERT_TRUE(SpinUntil([&] { return !stand.Service().isNull(); }));
    // The client's statistics timer may send them at any time: they are taken, and the link stays.
    const QSharedPointer<Tovik::Communication::ServiceProxy> proxy = Tovik::Communication::ServiceProxy::GetShared();
    ASSERT_FALSE(proxy.isNull());
    // Waits for the answer, so success shows that the service end took the call and the link is
    // still up for the reports below.
    EXPECT_TRUE(proxy->Invoke_UpdateVozidStatistics({}).succeeded);
    stand.Service()->InvokeAsync(QStringLiteral("ProcessBalanceRequestFailed"));
    const QStringList paths{QStringLiteral("/media/usb0"), QStringLiteral("/media/cd")};
    stand.Service()->InvokeAsync(QStringLiteral("SetSupportedDevicePaths"), paths);
    // InvokeAsync does not wait for the client, so both effects are polled for.
    EXPECT_TRUE(SpinUntil([&] { return !log_.Calls().isEmpty(); }));
    EXPECT_EQ(log_.Names(), QStringList{"App.Events.BalanceRequestFailed.Recorder"});
    // The device list follows the result on the same pipe.
    EXPECT_TRUE(SpinUntil([&] { return Tovik::Network::GetSuppressAutorunDeviceList() == paths; }));
    // The list is shared by the whole process and would otherwise reach later cases.
    Tovik::Network::SetSuppressAutorunDeviceList({});
}
