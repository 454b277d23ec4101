/*
 * Runs the notification area icon: its picture, tooltip, balloons, menu and clicks. Init only
 * hangs handlers and the menu in the unit tree; from then on work starts from property changes,
 * events, menu triggers and timers. UpdateIconAndToolTip rereads the properties rather than take
 * values from the change that led to it. FollowCondition turns repeated updates into single starts
 * and stops of the animation, refresh and host timers. The timers are made on
 * App.Events.Initialized, and an id of 0 stands for none. User choices leave as named actions.
 */
#include "GuiUnits/Tray/LntGuiTrayIconUnit.h"

#include "GUI/TrayIcon.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiFactoryUnit.h"
#include "GuiUnits/GuiFormUnit.h"
#include "GuiUnits/GuiLocalizationUnit.h"
#include "GuiUnits/GuiMenuItemUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/MainWindow/LntMainFormSupport.h"
#include "GuiUnits/Menuable.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LocalizationManager.h"
#include "Localization/ResourceManager.h"
#include "Network/Message.h"
#include "Platform/Desktop.h"
#include "Plugin/InterfaceProvider.h"
#include "Statistics/VozidStatisticsManager.h"
#include "System/Assert.h"
#include "System/DynamicDelegateImpl.h"
#include "System/Environment.h"
#include "System/Logger.h"
#include "System/SynchronizeInvoke.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTextDocument>

#include <functional>

namespace Tovik {
namespace GuiUnits {

using Localization::LocalizationManager;
using Localization::ResourceManager;
using MainWindow::ReadProperty;
using MainWindow::RunAction;
using System::Delegate;
using System::MakeDynamicDelegate;

namespace {

const QString kApp = QStringLiteral("App.Properties");

// By the order of the table in UpdateIconAndToolTip these are connecting, the two states of
// obtaining an address, and connected. Disconnecting, 9, is not among them, so a pending exit goes
// ahead as soon as that state is reported.
bool ConnectionActive(int mainState) { return mainState == 4 || mainState == 6 || mainState == 7 || mainState == 8; }
// These states have neither an icon nor the connected icon in the table of UpdateIconAndToolTip,
// because the animation draws them. A state added here needs such a row too, or the two would
// paint over each other.
bool Animated(int mainState) { return mainState == 1 || mainState == 4 || mainState == 6 || mainState == 7; }

System::SynchronizeInvoke* GuiInvoker() { return Plugin::InterfaceProvider::GetInterface<System::SynchronizeInvoke>(); }

// Takes the counter as a member pointer, so that one place tests for a missing or disabled
// statistics manager.
void Count(void (Statistics::VozidStatisticsManager::*counter)())
{
    auto* statistics = Statistics::VozidStatisticsManager::GetInstance();
    if (statistics != nullptr && statistics->IsEnabled())
        (statistics->*counter)();
}

// A value that does not convert reads as 0, which is also a real state: AppState 0 is shown as
// launching and MainState 0 as an absent device.
int AppInt(const char* name) { return ReadProperty(kApp, QLatin1String(name)).toInt(); }
QString AppString(const char* name) { return ReadProperty(kApp, QLatin1String(name)).toString(); }

using Text = const QString& (LocalizationManager::*)() const;
using Icon = const QIcon& (ResourceManager::*)();

// One main state: its text, whether the line carries the signal text, and its icon (null: the
// connected icon of the signal level; animated states keep the icon they have).
struct MainStateRow
{
    // A member pointer rather than a string: the table is static, while the text is asked of the
    // catalogue at each update.
    Text text;
    bool withSignal;
    Icon icon;
    bool connectedIcon;
};

// Tells of each time a watched window is shown or hidden (minimising counts as neither).
class WindowWatch : public QObject
{
public:
    explicit WindowWatch(std::function<void()> changed)
        : changed_(std::move(changed))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The window system may send a Hide event when a window is minimised. The callback runs
        // then too, but FollowWindows tests isHidden, which stays false, and so sees no change.
        // The filter returns false so that the window still gets its event.
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            changed_();
        return false;
    }

private:
    std::function<void()> changed_;
};

const char* const MainForms[] = {"App.CompactForm", "App.DetailedForm"};

}

const QString LntGuiTrayIconUnit::WifiNetworkFoundBalloonContext = QStringLiteral("TrayController_WifiNetworkFound");
const QString LntGuiTrayIconUnit::AutomaticDisconnectBalloonContext =
    QStringLiteral("TrayController_Automatic3gDisconnect");

LntGuiTrayIconUnit::LntGuiTrayIconUnit(const QString& id)
    : GuiTrayIconUnit(id)
{
}

LntGuiTrayIconUnit::~LntGuiTrayIconUnit()
{
    for (uint32_t id : {animationTimerId_, refreshTimerId_, clickTimerId_}) {
        if (System::SynchronizeInvoke* invoker = id != 0 ? GuiInvoker() : nullptr)
            invoker->DisposeTimer(id);
    }
}

void LntGuiTrayIconUnit::CreateTimers()
{
    // StartTimer and StopTimer ignore an id of 0, so a missing invoker leaves the unit working
    // without its timers.
    if (System::SynchronizeInvoke* invoker = GuiInvoker()) {
        clickTimerId_ = invoker->CreateTimer();
        refreshTimerId_ = invoker->CreateTimer();
        animationTimerId_ = invoker->CreateTimer();
        hostTimerId_ = invoker->CreateTimer();
    }
    // A main window may have been made and hidden before the timers existed. The host watch could
    // not begin then, because FollowWindows demands a host timer id, so the condition is looked at
    // again here.
    FollowWindows();
}

// One WindowWatch, owned by this unit, serves both forms; Qt drops an event filter from its
// windows when the filter object is destroyed. FollowWindows is called at once because a window's
// creation alone can change the answer, without a Show or Hide event.
void LntGuiTrayIconUnit::WatchWindow(QWidget* window)
{
    if (window == nullptr)
        return;
    if (windowWatch_ == nullptr)
        windowWatch_ = std::make_unique<WindowWatch>([this] { FollowWindows(); });
    window->installEventFilter(windowWatch_.get());
    FollowWindows();
}

// A window minimised is not hidden: the desktop's list of windows holds it, not the area.
void LntGuiTrayIconUnit::FollowWindows()
{
    // Windows may still be hidden while the tree is being taken down, and their Hide events lead
    // here; the tree must not be searched then.
    if (GuiUnitsTree::IsDisposing())
        return;
    // Starts true, so a form whose widget is not made yet counts as hidden. One form that is not
    // hidden is enough to clear it.
    bool hidden = true;
    for (const char* path : MainForms) {
        auto* form = GuiUnitsTree::Root()[QLatin1String(path)].GetUnitAs<GuiFactoryUnit>();
        if (form != nullptr && form->IsWidgetCreated() && !form->GetWidget()->isHidden())
            hidden = false;
    }
    FollowCondition(watchingHost_, hidden && hostTimerId_ != 0, &LntGuiTrayIconUnit::StartHostWatch, hostTimerId_);
}

void LntGuiTrayIconUnit::StartHostWatch()
{
    // The starting point is taken before the first check. CheckHost acts on a change from present
    // to absent, so an area already missing when the window was hidden does not count as gone.
    hostAvailable_ = GUI::TrayIcon::IsHostAvailable();
    StartTimer(hostTimerId_, &LntGuiTrayIconUnit::CheckHost, HostCheckIntervalMs, false);
}

// A notification area that goes (its program ended or restarted) takes the window hidden in it
// along: nothing would lead back to it but a second start. It comes back minimised, where the
// desktop's list of windows keeps it.
void LntGuiTrayIconUnit::CheckHost()
{
    const bool available = GUI::TrayIcon::IsHostAvailable();
    // True only on the check where the answer changes: present then absent gives true, and absent
    // again on the next check gives false, so the window is not brought up over and over.
    const bool gone = hostAvailable_ && !available;
    hostAvailable_ = available;
    if (!gone || !NotLocked())
        return;
    TOVIK_LOG_INFO("The notification area has gone: the main window is shown minimised");
    const QString form = ReadProperty(kApp, QStringLiteral("IsMainFormDetailed")).toBool()
        ? QStringLiteral("App.DetailedForm")
        : QStringLiteral("App.CompactForm");
    // Once the window shows, its Show event reaches FollowWindows, which ends the host watch.
    if (auto* unit = GuiUnitsTree::Root()[form].GetUnitAs<GuiFormUnit>())
        unit->ShowMinimized();
}

// A started timer repeats until StopTimer: the animation relies on that, and a routine meant to
// run once has to stop its own timer.
void LntGuiTrayIconUnit::StartTimer(uint32_t id, void (LntGuiTrayIconUnit::*routine)(), int interval, bool runNow)
{
    if (System::SynchronizeInvoke* invoker = id != 0 ? GuiInvoker() : nullptr)
        invoker->StartTimer(id, Delegate<void()>(this, routine), interval, runNow);
}

// Acts on the edges only: `start` runs once when the condition begins to hold, and the timer stops
// once when it ends. Callers can therefore pass the current condition on every update without
// restarting a running timer, which might never fire if updates came faster than its interval.
// `holds` remembers the last answer, so each timer needs a flag of its own.
void LntGuiTrayIconUnit::FollowCondition(
    bool& holds, bool nowHolds, void (LntGuiTrayIconUnit::*start)(), uint32_t timer)
{
    if (!holds && nowHolds) {
        // Set before `start` runs: StartRefreshTimer can lead straight back into
        // UpdateIconAndToolTip and from there to here, and a flag still false would start the
        // timer again and again.
        holds = true;
        (this->*start)();
    } else if (holds && !nowHolds) {
        holds = false;
        StopTimer(timer);
    }
}

void LntGuiTrayIconUnit::StopTimer(uint32_t id)
{
    if (System::SynchronizeInvoke* invoker = id != 0 ? GuiInvoker() : nullptr)
        invoker->StopTimer(id);
}

void LntGuiTrayIconUnit::Init()
{
    GuiTrayIconUnit::Init();
    // The handlers hang in nodes shared with other units, so their id is made from this unit's own
    // path, with the dots replaced because they separate path levels.
    const QString unitId = GetNode().GetNodePath().replace(QLatin1Char('.'), QLatin1Char('_'));
    GuiUnitsTreeNode& root = GuiUnitsTree::Root();
    const auto act = [&](GuiUnitsTreeNode& node, const System::DynamicDelegate& handler) {
        node.AddChildUnit(new GuiActionUnit(unitId, handler));
    };
    using Run = Delegate<void()>;
    using Watch = Delegate<void(QString, QVariant)>;
    act(root[QStringLiteral("App.Events.Initialized")],
        MakeDynamicDelegate(Run(this, &LntGuiTrayIconUnit::CreateTimers)));
    act(GetNode()[QStringLiteral("Events.Created")], MakeDynamicDelegate(Run(this, &LntGuiTrayIconUnit::OnCreated)));
    // The forms are followed from their Created event because an event filter can only be put on a
    // widget that exists.
    for (const char* form : MainForms)
        act(root[QLatin1String(form) + QStringLiteral(".Events.Created")],
            MakeDynamicDelegate(Delegate<void(QWidget*)>(this, &LntGuiTrayIconUnit::WatchWindow)));
    act(GetNode()[QStringLiteral("Events.TrayIconActivated")],
        MakeDynamicDelegate(Delegate<void(int)>(this, &LntGuiTrayIconUnit::OnActivated)));
    act(GetNode()[QStringLiteral("Events.BalloonClicked")],
        MakeDynamicDelegate(Run(this, &LntGuiTrayIconUnit::OnBalloonClicked)));
    const auto watch = [&](const char* property, void (LntGuiTrayIconUnit::*handler)(QString, QVariant)) {
        root[QStringLiteral("App.Properties.Events.PropertyChanged")].AddChildUnit(
            new GuiPropertyChangeUnit(unitId, QLatin1String(property), MakeDynamicDelegate(Watch(this, handler))));
    };
    // These three decide on balloons, the animation and a pending exit as well as the icon, so
    // they get the fuller handler. The properties below them only change texts and the icon.
    for (const char* property : {"AppState", "MainState", "WifiState"})
        watch(property, &LntGuiTrayIconUnit::OnStateChanged);
    for (const char* property : {"NetworkTechnology", "SupportedNetworkTechnologies", "SignalQuality", "SignalStrength",
             "SignalLevel", "NetworkName", "WifiNetworkName", "TrayDeviceName", "UnreadMessagesCount"})
        watch(property, &LntGuiTrayIconUnit::OnPropertyChanged);
    watch("TimeToStartConnecting", &LntGuiTrayIconUnit::OnTimeToStartConnecting);
    for (const char* event : {"App.Events.NetworkMessageAdded", "App.Events.NetworkMessageUpdated"})
        act(root[QLatin1String(event)],
            MakeDynamicDelegate(
                Delegate<void(QSharedPointer<Network::Message>)>(this, &LntGuiTrayIconUnit::OnNetworkMessage)));
    act(root[QStringLiteral("App.Events.PreferredWifiNetworkFoundRaised")],
        MakeDynamicDelegate(
            Delegate<void(QString, QString, QString, QString)>(this, &LntGuiTrayIconUnit::OnWifiNetworkFound)));
    act(root[QStringLiteral("App.Events.Automatic2g3gDisconnectionRaised")],
        MakeDynamicDelegate(Run(this, &LntGuiTrayIconUnit::OnAutomaticDisconnection)));
    AddMenu();
}

void LntGuiTrayIconUnit::OnPropertyChanged(QString name, QVariant)
{
    // The technology names appear in the Connect and Disconnect texts as well as in the tooltip.
    // UpdateMenuTexts ends with UpdateIconAndToolTip, so either branch leaves the tooltip current.
    if (name == QLatin1String("NetworkTechnology") || name == QLatin1String("SupportedNetworkTechnologies"))
        UpdateMenuTexts();
    else
        UpdateIconAndToolTip();
}

void LntGuiTrayIconUnit::OnStateChanged(QString name, QVariant)
{
    // The value handed in is ignored and the three states are read together, because the decisions
    // below depend on their combination.
    const int appState = AppInt("AppState");
    const int mainState = AppInt("MainState");
    const int wifiState = AppInt("WifiState");
    // The second half of an exit that Exit put off: the program quits at the first reported state
    // that is no longer an active connection. A move from 8 to 9, or AppState leaving 3, is
    // enough; a move from 7 to 8 is not.
    if (exitAfterDisconnect_ && !(appState == 3 && ConnectionActive(mainState))) {
        QCoreApplication::quit();
        return;
    }
    // Done before the update below: when the animation ends, its timer is stopped first and the
    // new state's icon is drawn last, so no later tick paints over it. When it starts, the update
    // leaves the animated picture alone.
    FollowCondition(
        isAnimating_, appState == 3 && Animated(mainState), &LntGuiTrayIconUnit::StartAnimation, animationTimerId_);
    UpdateIconAndToolTip();
    if (appState != 3)
        return;
    // A change of WifiState alone does not repeat the balloon for a main state that was 2 already.
    // A change of AppState to 3 while the main state is 2 does show it.
    if (mainState == 2 && name != QLatin1String("WifiState"))
        ShowReadyToConnectBalloon();
    // Wi-Fi state 3 is an established connection, so an offer to join a network is out of date.
    // The balloon is withdrawn only if its context says it is that offer; another balloon on show
    // is left alone.
    if (wifiState == 3 && name == QLatin1String("WifiState")
        && ReadProperty(GetNode().GetNodePath(QStringLiteral("Properties")), QStringLiteral("BalloonContext"))
                .toString()
            == WifiNetworkFoundBalloonContext)
        HideBalloon();
}

void LntGuiTrayIconUnit::OnTimeToStartConnecting(QString, QVariant value)
{
    autoconnectNoticedAt_ = System::DateTime::Now();
    timeToStartConnecting_ = value.value<System::DateTime>();
    UpdateIconAndToolTip();
}

void LntGuiTrayIconUnit::ShowReadyToConnectBalloon()
{
    auto* form = GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm")].GetUnitAs<GuiFactoryUnit>();
    QWidget* window = form != nullptr && form->IsWidgetCreated() ? form->GetWidget() : nullptr;
    // A detailed window that has been made holds the balloon back when it is active, or when the
    // session has no console access. Without such a window neither test is made and the balloon
    // appears.
    if (window != nullptr && (window->isActiveWindow() || !System::Environment::CurrentSessionHasConsoleAccess()))
        return;
    if (const LocalizationManager* texts = LocalizationManager::GetInstance())
        ShowBalloon(texts->StatusTooltip_ReadyToConnectState_BalloonTextFormat().arg(AppString("NetworkName")),
            QString(), QString());
}

void LntGuiTrayIconUnit::OnNetworkMessage(QSharedPointer<Network::Message> message)
{
    // Only an unread incoming simple SMS with an empty label passes. Updates of messages arrive
    // here too, so marking a message as read raises no new balloon.
    if (message.isNull() || !message->GetLabel().isEmpty()
        || message->GetKind() != Network::MESSAGE_KIND_IncomingSimpleSms || !message->IsUnread())
        return;
    QString content = message->GetContent();
    // Content that looks like rich text is reduced to its plain text, so that its tags do not show
    // up as characters in the balloon.
    if (Qt::mightBeRichText(content)) {
        QTextDocument document;
        document.setHtml(content);
        content = document.toPlainText();
    }
    const QString text = message->GetAddress() + QLatin1Char('\n') + content;
    // Without a notification area no balloon would show: the desktop's own notification tells of
    // the message instead.
    if (!GUI::TrayIcon::IsHostAvailable()) {
        Platform::Desktop::ShowMessage(GetToolTipTitle(QString()), text, Platform::Desktop::IconInformation);
        return;
    }
    // The empty context makes a click on this balloon open the main window; see OnBalloonClicked.
    ShowBalloon(text, QString(), QString());
}

void LntGuiTrayIconUnit::AddMenu()
{
    using Is = GuiMenuItemUnit::BoolDelegate;
    using Run = Delegate<void()>;
    GetNode().AddChildUnit(
        GuiMenuItemUnit::CreateSubMenu(QStringLiteral("Menu"), Is(this, &LntGuiTrayIconUnit::NotLocked)));
    GetNode()[QStringLiteral("Menu.Events.ItemChanged")].AddChildUnit(
        new GuiActionUnit(QStringLiteral("Refresh"), MakeDynamicDelegate(Run(this, &LntGuiTrayIconUnit::RefreshMenu))));
    // Connect and Disconnect have no text key here because their texts hold the network
    // technology: UpdateMenuTexts sets key and technology together.
    const struct
    {
        // The id is also the node name under Menu.Items. UpdateMenuTexts finds "Connect.Text" and
        // "Disconnect.Text" that way, so renaming those rows would leave them without a text.
        const char* id;
        bool separator;
        Is visible;
        Is checked;
        const char* textKey;
        Run trigger;
    } items[] = {
        {"Open", false, Is(this, &LntGuiTrayIconUnit::NotLocked), Is(), "MainMenu_OpenText",
            Run(this, &LntGuiTrayIconUnit::OpenMainWindow)},
        {"SelfCare", false, Is(this, &LntGuiTrayIconUnit::NotLocked), Is(), "MainMenu_SelfCareText",
            Run(this, &LntGuiTrayIconUnit::OpenSelfCare)},
        {"Separator1", true, Is(), Is(), nullptr, Run()},
        {"Connect", false, Is(this, &LntGuiTrayIconUnit::CanConnect), Is(), nullptr,
            Run(this, &LntGuiTrayIconUnit::Connect)},
        {"Disconnect", false, Is(this, &LntGuiTrayIconUnit::CanDisconnect), Is(), nullptr,
            Run(this, &LntGuiTrayIconUnit::Disconnect)},
        {"Separator2", true, Is(), Is(), nullptr, Run()},
        {"TwoStateTurnOnWifiDevice", false, Is(this, &LntGuiTrayIconUnit::WifiItemsAllowed),
            Is(this, &LntGuiTrayIconUnit::WifiIsOn), "MainMenu_TwoState_TurnOnWifiDeviceText",
            Run(this, &LntGuiTrayIconUnit::TurnOnWifi)},
        {"TwoStateTurnOffWifiDevice", false, Is(this, &LntGuiTrayIconUnit::WifiItemsAllowed),
            Is(this, &LntGuiTrayIconUnit::WifiIsOff), "MainMenu_TwoState_TurnOffWifiDeviceText",
            Run(this, &LntGuiTrayIconUnit::TurnOffWifi)},
        {"ThreeStateTurnOnMainDevice", false, Is(this, &LntGuiTrayIconUnit::Never),
            Is(this, &LntGuiTrayIconUnit::MainOnWifiOff), nullptr, Run(this, &LntGuiTrayIconUnit::TurnOnMainDevice)},
        {"ThreeStateTurnOnWifiDevice", false, Is(this, &LntGuiTrayIconUnit::Never),
            Is(this, &LntGuiTrayIconUnit::MainOffWifiOn), "MainMenu_ThreeState_TurnOnWifiDeviceText",
            Run(this, &LntGuiTrayIconUnit::TurnOnWifi)},
        {"ThreeStateTurnOffAllDevices", false, Is(this, &LntGuiTrayIconUnit::Never),
            Is(this, &LntGuiTrayIconUnit::AllOff), "MainMenu_ThreeState_TurnOffAllDevicesText",
            Run(this, &LntGuiTrayIconUnit::TurnOffAllDevices)},
        {"Separator3", true, Is(), Is(), nullptr, Run()},
        {"Exit", false, Is(this, &LntGuiTrayIconUnit::NotLocked), Is(), "MainMenu_ExitText",
            Run(this, &LntGuiTrayIconUnit::Exit)},
    };
    GuiUnitsTreeNode& list = GetNode()[QStringLiteral("Menu.Items")];
    for (const auto& item : items) {
        const QString id = QLatin1String(item.id);
        GuiMenuItemUnit* unit = item.separator
            ? GuiMenuItemUnit::CreateSeparator(id, item.visible)
            : GuiMenuItemUnit::CreateSimpleItem(id, item.visible, Is(), item.checked);
        if (id == QLatin1String("Separator1"))
            unit->SetOrder(QStringLiteral("SelfCare"), QString());
        list.AddChildUnit(unit);
        if (item.separator)
            continue;
        auto* text = new GuiLocalizationUnit(QStringLiteral("Text"), QString());
        list[id].AddChildUnit(text);
        // Open is the one item whose text gets an argument here: the title without a device name.
        if (id == QLatin1String("Open"))
            text->SetId(QLatin1String(item.textKey), GetToolTipTitle(QString()));
        else if (item.textKey != nullptr)
            text->SetId(QLatin1String(item.textKey));
        list[id][QStringLiteral("Events.Triggered")].AddChildUnit(
            new GuiActionUnit(QStringLiteral("Run"), MakeDynamicDelegate(item.trigger)));
    }
}

void LntGuiTrayIconUnit::UpdateMenuTexts()
{
    const QString technology = GetTechnologyText();
    GuiUnitsTreeNode& list = GetNode()[QStringLiteral("Menu.Items")];
    if (auto* text = list[QStringLiteral("Connect.Text")].GetUnitAs<GuiLocalizationUnit>())
        text->SetId(QStringLiteral("MainMenu_ConnectTextFormat"), technology);
    if (auto* text = list[QStringLiteral("Disconnect.Text")].GetUnitAs<GuiLocalizationUnit>())
        text->SetId(QStringLiteral("MainMenu_DisconnectTextFormat"), technology);
    UpdateIconAndToolTip();
}

void LntGuiTrayIconUnit::RefreshMenu()
{
    // dynamic_cast of null gives null, so the one test below covers both a node without a unit and
    // a unit that is not a Menuable.
    auto* menu = dynamic_cast<Menuable*>(GetNode()[QStringLiteral("Menu")].GetUnit());
    if (menu == nullptr)
        return;
    menu->UpdateState();
    // Items that appear or vanish change the size the menu needs, so its layout is told after the
    // state is updated.
    if (QMenu* qmenu = menu->GetMenu())
        qmenu->updateGeometry();
}

bool LntGuiTrayIconUnit::NotLocked() { return !ReadProperty(kApp, QStringLiteral("IsAppLocked")).toBool(); }
bool LntGuiTrayIconUnit::CanConnect()
{
    const int mainState = AppInt("MainState");
    // 2 is ready to connect and 18 is waiting to connect automatically, so the user can cut that
    // wait short by hand.
    return NotLocked() && AppInt("AppState") == 3 && (mainState == 2 || mainState == 18);
}
// Offered only in state 8, connected. While a connection is still being made, as in state 4,
// neither Connect nor Disconnect is visible.
bool LntGuiTrayIconUnit::CanDisconnect() { return NotLocked() && AppInt("AppState") == 3 && AppInt("MainState") == 8; }
bool LntGuiTrayIconUnit::WifiItemsAllowed()
{
    const int wifiState = AppInt("WifiState");
    // In Wi-Fi states 0 and 7 there is nothing to switch: 0 has no text in the tooltip's table and
    // 7 is switched off in hardware.
    return NotLocked() && AppInt("AppState") == 3
        && ReadProperty(kApp, QStringLiteral("IsWifiTurnOffSupported")).toBool() && wifiState != 0 && wifiState != 7;
}
// Whatever is not 6, software off, counts as on, so exactly one item of the pair is checked at a
// time. While Wi-Fi is turning on, state 5, the first item is already the checked one.
bool LntGuiTrayIconUnit::WifiIsOn() { return AppInt("WifiState") != 6; }
bool LntGuiTrayIconUnit::WifiIsOff() { return AppInt("WifiState") == 6; }
bool LntGuiTrayIconUnit::MainOnWifiOff() { return AppInt("MainState") != 12 && AppInt("WifiState") == 6; }
bool LntGuiTrayIconUnit::MainOffWifiOn() { return AppInt("MainState") == 12 && AppInt("WifiState") != 6; }
bool LntGuiTrayIconUnit::AllOff() { return AppInt("MainState") == 12 && AppInt("WifiState") == 6; }

void LntGuiTrayIconUnit::OpenMainWindow()
{
    RunAction(QStringLiteral("App.Actions.ShowDefaultForm"));
    Count(&Statistics::VozidStatisticsManager::ProcessMenuItemClick_MainMenu_Open);
}

void LntGuiTrayIconUnit::OpenSelfCarePage()
{
    if (ResourceManager* resources = ResourceManager::GetInstance())
        RunAction(QStringLiteral("App.Actions.OpenUrl"), {resources->SelfCareUrlValue()});
}

void LntGuiTrayIconUnit::OpenSelfCare()
{
    OpenSelfCarePage();
    Count(&Statistics::VozidStatisticsManager::ProcessMenuItemClick_MainMenu_SelfCare);
}

void LntGuiTrayIconUnit::Connect() { RunAction(QStringLiteral("App.Actions.Connect")); }
void LntGuiTrayIconUnit::Disconnect() { RunAction(QStringLiteral("App.Actions.StartDisconnecting")); }

void LntGuiTrayIconUnit::TurnOnWifi()
{
    // The state is tested again at the click, since it can change while the menu is open and the
    // item is also there when Wi-Fi is on already. The click is counted either way.
    if (AppInt("AppState") == 3 && AppInt("WifiState") == 6)
        RunAction(QStringLiteral("App.Actions.TurnOnWifiDevice"));
    Count(&Statistics::VozidStatisticsManager::ProcessMenuItemClick_MainMenu_WifiOn);
}

void LntGuiTrayIconUnit::TurnOffWifi()
{
    if (AppInt("AppState") == 3 && AppInt("WifiState") != 6)
        RunAction(QStringLiteral("App.Actions.TurnOffWifiDevice"));
}

void LntGuiTrayIconUnit::TurnOnMainDevice()
{
    if (AppInt("AppState") == 3 && AppInt("MainState") == 12)
        RunAction(QStringLiteral("App.Actions.TurnOnMainDevice"));
    Count(&Statistics::VozidStatisticsManager::ProcessMenuItemClick_MainMenu_WimaxOn);
}

void LntGuiTrayIconUnit::TurnOffAllDevices()
{
    if (AppInt("AppState") == 3) {
        // The two devices are judged apart, so one that is already off is not asked to turn off
        // again.
        if (AppInt("WifiState") != 6)
            RunAction(QStringLiteral("App.Actions.TurnOffWifiDevice"));
        if (AppInt("MainState") != 12)
            RunAction(QStringLiteral("App.Actions.TurnOffMainDevice"));
    }
    Count(&Statistics::VozidStatisticsManager::ProcessMenuItemClick_MainMenu_WifiWimaxOff);
}

void LntGuiTrayIconUnit::Exit()
{
    Count(&Statistics::VozidStatisticsManager::ProcessMenuItemClick_MainMenu_Exit);
    const auto* texts = Localization::LntLocalizationManager::GetInstance();
    // There is something to ask only while a connection is active. Without the catalogue the
    // question cannot be put, and the program quits rather than refuse to close.
    if (texts == nullptr || AppInt("AppState") != 3 || !ConnectionActive(AppInt("MainState"))) {
        QCoreApplication::quit();
        return;
    }
    QMessageBox box(QMessageBox::Question, GetToolTipTitle(QString()), texts->DisconnectConfirmation_Text(),
        QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(texts->MessageBox_YesButtonText());
    box.button(QMessageBox::No)->setText(texts->MessageBox_NoButtonText());
    // Yes starts the disconnecting and returns with the program still running; OnStateChanged
    // quits once the connection is no longer active. Any other answer quits at once without asking
    // for a disconnect.
    if (box.exec() == QMessageBox::Yes) {
        RunAction(QStringLiteral("App.Actions.StartDisconnecting"));
        exitAfterDisconnect_ = true;
        return;
    }
    QCoreApplication::quit();
}

void LntGuiTrayIconUnit::OnCreated()
{
    // Gives the icon a picture before it is shown, because the update that follows sets none in an
    // animated state or without the text catalogue.
    if (ResourceManager* resources = ResourceManager::GetInstance())
        SetIconWithOverlay(resources->ConnectedIcon(Network::SIGNAL_LEVEL(0)));
    UpdateIconAndToolTip();
    ShowIcon();
}

QString LntGuiTrayIconUnit::GetToolTipTitle(const QString& deviceName)
{
    const QString title = QStringLiteral("Lunetra Internet");
    return deviceName.isEmpty() ? title : title + QStringLiteral(" (") + deviceName + QLatin1Char(')');
}

QString LntGuiTrayIconUnit::GetTechnologyText()
{
    const LocalizationManager* texts = LocalizationManager::GetInstance();
    if (texts == nullptr)
        return QString();
    // The current technology is named only when the value is exactly one of the four flags.
    // Anything else, such as 0 or a combination, falls through to the list of supported ones.
    switch (AppInt("NetworkTechnology")) {
    case 1:
        return texts->DeviceTechnologyWimaxText();
    case 2:
        return texts->DeviceTechnology4gText();
    case 4:
        return texts->DeviceTechnology2gText();
    case 8:
        return texts->DeviceTechnology3gText();
    default:
        break;
    }
    const int supported = ReadProperty(kApp, QStringLiteral("SupportedNetworkTechnologies")).toInt();
    QStringList names;
    const std::pair<int, Text> order[] = {{4, &LocalizationManager::DeviceTechnology2gText},
        {8, &LocalizationManager::DeviceTechnology3gText}, {2, &LocalizationManager::DeviceTechnology4gText},
        {1, &LocalizationManager::DeviceTechnologyWimaxText}};
    // The names follow this table's order, not the bit values: supported 11, which is 8 + 2 + 1,
    // gives the 3G, 4G and WiMAX texts joined by '/'. With no flag set the result is empty, and
    // the tooltip then leaves the technology out.
    for (const auto& [flag, text] : order) {
        if ((supported & flag) != 0)
            names << (texts->*text)();
    }
    return names.join(QLatin1Char('/'));
}

void LntGuiTrayIconUnit::SetIconWithOverlay(const QIcon& icon)
{
    // Icon changes in this unit pass through here, so the mark for unread messages survives a
    // change of state and each step of the animation.
    const int unread = AppInt("UnreadMessagesCount");
    ResourceManager* resources = ResourceManager::GetInstance();
    if (unread == 0 || resources == nullptr)
        SetIcon(icon);
    else
        SetIcon(MergeIcons(icon, resources->TrayOverlayIcon(unread)));
}

void LntGuiTrayIconUnit::UpdateIconAndToolTip()
{
    const LocalizationManager* texts = LocalizationManager::GetInstance();
    ResourceManager* resources = ResourceManager::GetInstance();
    if (texts == nullptr || resources == nullptr)
        return;
    QStringList lines{GetToolTipTitle(AppString("TrayDeviceName"))};
    const int appState = AppInt("AppState");
    // This also runs on the refresh timer's own calls. While the main state stays 18 they find the
    // flag set and change nothing; the first update in another state stops the timer.
    FollowCondition(isRefreshing_, appState == 3 && AppInt("MainState") == 18, &LntGuiTrayIconUnit::StartRefreshTimer,
        refreshTimerId_);
    const QString plain = texts->StatusTooltip_DefaultStatusFormat();
    switch (appState) {
    case 0:
        lines << plain.arg(texts->StatusTooltip_InitState_Text());
        SetIconWithOverlay(resources->ApplicationLaunchingIcon());
        break;
    case 1:
        lines << plain.arg(texts->StatusTooltip_ServiceStoppedState_Text());
        SetIconWithOverlay(resources->ServiceStoppedIcon());
        break;
    case 2:
        lines << plain.arg(texts->StatusTooltip_ApplicationCorruptedState_TextFormat().arg(GetToolTipTitle(QString())));
        SetIconWithOverlay(resources->ApplicationCorruptedIcon());
        break;
    case 3: {
        using L = LocalizationManager;
        using R = ResourceManager;
        // A row's position is its MainState value: 0 is device absent, 8 connected, 9
        // disconnecting, 18 waiting to connect, 19 permission denied. Moving or removing a row
        // would break the match with the numbers tested throughout this unit. Rows 6 and 7 are
        // alike on purpose of the index: both values need a row.
        static const MainStateRow rows[] = {
            {&L::StatusTooltip_DeviceAbsentState_Text, false, &R::DeviceAbsentIcon, false},
            {&L::StatusTooltip_ScanningState_Text, false, nullptr, false},
            {&L::StatusTooltip_ReadyToConnectState_Text, true, &R::ReadyToConnectIcon, false},
            {&L::StatusTooltip_NoNetworkState_Text, false, &R::NoNetworkIcon, false},
            {&L::StatusTooltip_ConnectingState_Text, true, nullptr, false},
            {&L::StatusTooltip_ConnectionFailState_Text, true, &R::ConnectionFailIcon, false},
            {&L::StatusTooltip_ObtainingIpState_Text, true, nullptr, false},
            {&L::StatusTooltip_ObtainingIpState_Text, true, nullptr, false},
            {&L::StatusTooltip_ConnectedState_TextFormat, true, nullptr, true},
            {&L::StatusTooltip_DisconnectingState_Text, true, nullptr, true},
            {&L::StatusTooltip_TurningOffState_Text, true, &R::SoftwareOffIcon, false},
            {&L::StatusTooltip_TurningOnState_Text, false, &R::SoftwareOffIcon, false},
            {&L::StatusTooltip_SoftwareOffState_Text, false, &R::SoftwareOffIcon, false},
            {&L::StatusTooltip_HardwareOffState_Text, false, &R::SoftwareOffIcon, false},
            {&L::StatusTooltip_SimAbsent_Text, false, &R::SimStateIcon, false},
            {&L::StatusTooltip_PasswordRequired_Text, false, &R::SimStateIcon, false},
            {&L::StatusTooltip_PasswordResetRequired_Text, false, &R::SimStateIcon, false},
            {&L::StatusTooltip_CardUnlockCodeRequired_Text, false, &R::SimStateIcon, false},
            {&L::StatusTooltip_WaitAutoconnectState_Text, true, &R::WaitAutoconnectIcon, false},
            {&L::StatusTooltip_PermissionDeniedState_Text, false, &R::PermissionDeniedIcon, false}};
        const int mainState = AppInt("MainState");
        // A value outside the 20 rows raises an alarm and adds no line for the main device. The
        // icon stays as it was, and the Wi-Fi line below is still added.
        if (mainState < 0 || mainState >= int(std::size(rows))) {
            System::Assert::AlarmIfHelperFunction(true,
                QStringLiteral("Unexpected switch value: ") + QString::number(mainState),
                QStringLiteral("GuiUnits\\LntGuiTrayIconUnit"), __LINE__);
        } else {
            const MainStateRow& row = rows[mainState];
            const QString technology = GetTechnologyText();
            QString state = (texts->*row.text)();
            // Row 8 is the one main-state text here that has the network name filled in.
            if (mainState == 8)
                state = state.arg(AppString("NetworkName"));
            const auto level = Network::SIGNAL_LEVEL(AppInt("SignalLevel"));
            // With no technology known the state stands alone; otherwise the row decides whether
            // the signal quality joins it. The arguments go into arg() in one call, which fills
            // the places in a single pass, so a network name that happens to hold "%3" is not
            // itself filled in.
            if (technology.isEmpty())
                lines << plain.arg(state);
            else if (row.withSignal)
                lines << texts->StatusTooltip_SignalStatusFormat().arg(
                    technology, state, texts->StatusTooltip_SignalQualityText(level));
            else
                lines << texts->StatusTooltip_StatusFormat().arg(technology, state);
            // A row with neither kind of icon, as for states 1, 4, 6 and 7, leaves the picture to
            // the animation.
            if (row.icon != nullptr)
                SetIconWithOverlay((resources->*row.icon)());
            else if (row.connectedIcon)
                SetIconWithOverlay(resources->ConnectedIcon(level));
        }
        // Indexed by WifiState, 0 to 7. State 0 has no text and so adds no line; only the text of
        // state 3 takes the network's name.
        static const Text wifiRows[] = {nullptr, &L::StatusTooltip_WifiReadyToConnectState_Text,
            &L::StatusTooltip_WifiNoNetworkState_Text, &L::StatusTooltip_WifiConnectedState_TextFormat,
            &L::StatusTooltip_WifiTurningOffState_Text, &L::StatusTooltip_WifiTurningOnState_Text,
            &L::StatusTooltip_WifiSoftwareOffState_Text, &L::StatusTooltip_WifiHardwareOffState_Text};
        const int wifiState = AppInt("WifiState");
        if (wifiState < 0 || wifiState >= int(std::size(wifiRows))) {
            System::Assert::AlarmIfHelperFunction(true,
                QStringLiteral("Unexpected switch value: ") + QString::number(wifiState),
                QStringLiteral("GuiUnits\\LntGuiTrayIconUnit"), __LINE__);
        } else if (wifiRows[wifiState] != nullptr) {
            QString wifi = (texts->*wifiRows[wifiState])();
            if (wifiState == 3)
                wifi = wifi.arg(AppString("WifiNetworkName"));
            lines << texts->StatusTooltip_WifiStatusFormat().arg(wifi);
        }
        break;
    }
    default:
        break;
    }
    // The title comes first, then up to one line for the main device and one for Wi-Fi: states 8
    // and 3 give three lines, states 8 and 0 give two. An AppState outside 0 to 3 leaves the title
    // alone.
    SetToolTip(lines.join(QStringLiteral("\r\n")));
}

void LntGuiTrayIconUnit::OnWifiNetworkFound(QString networkName, QString second, QString profileName, QString adapterId)
{
    // Kept for OnBalloonClicked, because the balloon itself carries only a context string. A later
    // offer replaces an earlier one, so a click accepts the latest.
    offeredNetworkName_ = networkName;
    offeredSecondString_ = second;
    offeredProfileName_ = profileName;
    offeredAdapterId_ = adapterId;
    const LocalizationManager* texts = LocalizationManager::GetInstance();
    if (texts == nullptr)
        return;
    // An offer without a profile name gets the general text, which does not name the network.
    ShowBalloon(profileName.isEmpty() ? texts->StatusTooltip_ShowWifiNetworksFound_Text()
                                      : texts->StatusTooltip_ShowWifiNetworkFound_FormatText().arg(networkName),
        QString(), WifiNetworkFoundBalloonContext);
}

void LntGuiTrayIconUnit::OnAutomaticDisconnection()
{
    if (const LocalizationManager* texts = LocalizationManager::GetInstance())
        ShowBalloon(
            texts->StatusTooltip_Automatic2g3gDisconnectionText(), QString(), AutomaticDisconnectBalloonContext);
}

void LntGuiTrayIconUnit::ShowMainWindow()
{
    const bool detailed = ReadProperty(kApp, QStringLiteral("IsMainFormDetailed")).toBool();
    RunAction(
        detailed ? QStringLiteral("App.DetailedForm.Actions.Show") : QStringLiteral("App.CompactForm.Actions.Show"));
}

void LntGuiTrayIconUnit::OnActivated(int reason)
{
    if (!NotLocked())
        return;
    const QString form = ReadProperty(kApp, QStringLiteral("IsMainFormDetailed")).toBool()
        ? QStringLiteral("App.DetailedForm")
        : QStringLiteral("App.CompactForm");
    // The window's state is read before any action, so the branches below judge it as it was at
    // the click. For a double click a minimised window counts as not open: it is brought up rather
    // than hidden.
    const bool open = ReadProperty(form + QStringLiteral(".Properties"), QStringLiteral("IsOpen")).toBool();
    auto* unit = GuiUnitsTree::Root()[form].GetUnitAs<GuiFactoryUnit>();
    const bool minimized = unit != nullptr && unit->IsWidgetCreated() && unit->GetWidget()->isMinimized();
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        // The first click of the pair may have started the timer. Left running, it would show the
        // window once more after this branch has hidden or opened it, and count the opening again.
        StopTimer(clickTimerId_);
        if (open && !minimized) {
            RunAction(form + QStringLiteral(".Actions.Hide"));
        } else {
            ShowMainWindow();
            Count(&Statistics::VozidStatisticsManager::ProcessOpen_MainWindowFromTrayIcon);
        }
        break;
    case QSystemTrayIcon::Trigger:
        // Stopped first so that a new click starts the wait afresh. With a double-click time of
        // 400 ms the wait is 410 ms, so a second click in time still finds the timer running and
        // cancels it.
        StopTimer(clickTimerId_);
        // A closed window waits out the double-click time, so that a double click opens it once.
        if (open)
            ShowMainWindow();
        else
            StartTimer(
                clickTimerId_, &LntGuiTrayIconUnit::OnClickTimer, QApplication::doubleClickInterval() + 10, false);
        break;
    default:
        break;
    }
}

void LntGuiTrayIconUnit::OnClickTimer()
{
    // The timer would otherwise fire again after the same interval and keep bringing the window
    // up.
    StopTimer(clickTimerId_);
    ShowMainWindow();
    Count(&Statistics::VozidStatisticsManager::ProcessOpen_MainWindowFromTrayIcon);
}

void LntGuiTrayIconUnit::StartAnimation()
{
    // Both phases are reset because scanning can pass into connecting without the animation
    // stopping, and then this method does not run again; OnAnimationTick picks the set of pictures
    // on each tick.
    connectingAnimationPhase_ = 0;
    scanningAnimationPhase_ = 0;
    if (ResourceManager* resources = ResourceManager::GetInstance())
        SetIconWithOverlay(AppInt("MainState") == 1 ? resources->ScanningIcon(0) : resources->ConnectingIcon(0));
    StartTimer(animationTimerId_, &LntGuiTrayIconUnit::OnAnimationTick, AnimationIntervalMs, false);
}

void LntGuiTrayIconUnit::OnAnimationTick()
{
    ResourceManager* resources = ResourceManager::GetInstance();
    if (resources == nullptr)
        return;
    if (AppInt("MainState") == 1) {
        // The picture is drawn first and the phase moved on afterwards: with 3 phases the ticks
        // draw 0, 1, 2, then 0 again. The connecting branch below works the same way with its own
        // counter.
        SetIconWithOverlay(resources->ScanningIcon(scanningAnimationPhase_));
        if (++scanningAnimationPhase_ >= resources->TrayScanningAnimationPhasesCount())
            scanningAnimationPhase_ = 0;
    } else {
        SetIconWithOverlay(resources->ConnectingIcon(connectingAnimationPhase_));
        if (++connectingAnimationPhase_ >= resources->TrayConnectingAnimationPhasesCount())
            connectingAnimationPhase_ = 0;
    }
}

void LntGuiTrayIconUnit::StartRefreshTimer()
{
    if (ReadProperty(kApp, QStringLiteral("IsScreenshotting")).toBool())
        return;
    StartTimer(refreshTimerId_, &LntGuiTrayIconUnit::UpdateIconAndToolTip, RefreshIntervalMs, true);
}

void LntGuiTrayIconUnit::OnBalloonClicked()
{
    const QString context =
        ReadProperty(GetNode().GetNodePath(QStringLiteral("Properties")), QStringLiteral("BalloonContext")).toString();
    // Balloons without a context, for ready to connect and for messages, open the main window, as
    // does the notice of an automatic disconnection. Only the Wi-Fi offer acts on the network
    // itself, and an unknown context does nothing.
    if (context.isEmpty() || context == AutomaticDisconnectBalloonContext) {
        ShowMainWindow();
    } else if (context == WifiNetworkFoundBalloonContext) {
        // The connection is asked for before the acceptance is reported. The offer's second string
        // goes only into the report; ConnectWifi gets the other three.
        RunAction(
            QStringLiteral("App.Actions.ConnectWifi"), {offeredNetworkName_, offeredProfileName_, offeredAdapterId_});
        RunAction(QStringLiteral("App.Actions.NotifyPreferredWifiNetworkAccepted"),
            {offeredNetworkName_, offeredSecondString_, offeredProfileName_, offeredAdapterId_});
    }
}

}
}
