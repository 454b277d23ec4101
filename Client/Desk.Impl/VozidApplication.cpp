#include "VozidApplication.h"

#include "Facade/AutoPlay.h"
#include "Facade/VozidApplicationHttpFacade.h"
#include "InstanceChannel.h"
#include "PluginInfo.h"
#include "PluginJsLoader.h"
#include "ServiceLink.h"
#include "ServiceProxy.h"
#include "ServiceUnitEvents.h"
#include "SessionMonitor.h"
#include "UiBaseLink.h"
#include "VozidSettings.h"

#include "Communication/TestExecutorProxy.h"
#include "GUI/TrayIcon.h"
#include "GuiTestManager.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/Language.h"
#include "Plugin/InterfaceProvider.h"
#include "Security/SecurityConfiguration.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/IO/Path.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/SynchronizeInvoke.h"

#include <QIcon>
#include <QTimer>
#include <QWidget>

namespace Tovik {

QEvent::Type VozidApplication::userSessionActivatedEvent_ = static_cast<QEvent::Type>(QEvent::registerEventType());
QEvent::Type VozidApplication::userSessionDeactivatedEvent_ = static_cast<QEvent::Type>(QEvent::registerEventType());

namespace {

const int kServiceReconnectMs = 2500;
const int kTestExecutorReconnectMs = 5000;
const int kDateCheckMs = 5000;
const int kShutdownWaitMs = 3000;

// The single-instance lock taken by checkApplicationPresence, kept for the life of the process.
std::unique_ptr<InstanceChannel>& Channel()
{
    static std::unique_ptr<InstanceChannel> channel;
    return channel;
}

// The channel's requests are sent before the client has an application object.
template <typename Body> auto WithCoreApplication(Body body)
{
    std::unique_ptr<QCoreApplication> temporary;
    static int argc = 1;
    static char name[] = "LunetraInternet";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        temporary.reset(new QCoreApplication(argc, argv));
    return body();
}

}

VozidApplication::VozidApplication(int& argc, char** argv, bool withDeveloperExtras)
    : QApplication(argc, argv)
    , developerExtras(withDeveloperExtras)
{
    VozidSettings::InitializeSettings();
    using System::IO::Path;
    storageDirectory =
        Path::Combine(Path::Combine(System::Environment::GetUserApplicationDataDirectory(), QStringLiteral("Lunetra")),
            QStringLiteral("Lunetra Internet"));
    UiBaseLink::LoadExtension();
    UiBaseLink::CreateCatalogues(VozidSettings::GetLanguage());
    Localization::LanguageHelper::UseQtTranslation(VozidSettings::GetLanguage());
    GuiTestManager::createInstance();
    GuiTestManager::getInstance()->setEnabled(VozidSettings::IsEmulationEnabled());
    GuiUnits::GuiUnitsTree::CreateInstance();
    UiBaseLink::InitializeExtension(storageDirectory, developerExtras);
    UiBaseLink::CreateStatistics(VozidSettings::IsStatisticsEnabled());
    setQuitOnLastWindowClosed(false);
    setWindowIcon(UiBaseLink::MainIcon());
    setEffectEnabled(Qt::UI_FadeMenu, false);

    // Requests of later starts in this session; one that comes before the start has ended is
    // kept for the start (activationPending).
    if (InstanceChannel* channel = Channel().get()) {
        connect(channel, &InstanceChannel::activateRequested, this,
            [this]() { QTimer::singleShot(0, this, &VozidApplication::activateInstance); });
        connect(channel, &InstanceChannel::exitRequested, this, [this]() {
            QTimer::singleShot(0, this, [this]() {
                exitPending = true;
                QCoreApplication::quit();
            });
        });
        channel->Listen();
    }
}

VozidApplication::~VozidApplication()
{
    if (serviceEvents)
        Communication::ServiceProxy::SetEvents(nullptr);
    delete sessionMonitor.data();
    plugins.clear();
    delete securityConfiguration;
    securityConfiguration = nullptr;
}

bool VozidApplication::checkApplicationPresence()
{
    return WithCoreApplication([]() {
        std::unique_ptr<InstanceChannel>& channel = Channel();
        if (!channel)
            channel.reset(new InstanceChannel);
        if (channel->Acquire())
            return false;
        // Whether or not the running client answered, this start ends.
        channel->Send("activate");
        return true;
    });
}

void VozidApplication::shutdownAllInstances()
{
    WithCoreApplication([]() {
        InstanceChannel channel;
        const unsigned int pid = channel.Send("exit");
        if (pid != 0)
            InstanceChannel::EndStubbornClient(pid, kShutdownWaitMs);
        return 0;
    });
}

VozidApplication* VozidApplication::getInstance()
{
    return qobject_cast<VozidApplication*>(QCoreApplication::instance());
}

System::SynchronizeInvoke* VozidApplication::getGuiInvoker()
{
    return Plugin::InterfaceProvider::GetInterface<System::SynchronizeInvoke>();
}

void VozidApplication::setSuppressAutorunDeviceList(const QStringList& devicePaths)
{
    Network::SetSuppressAutorunDeviceList(devicePaths);
}

bool VozidApplication::hasArgument(const QString& argument)
{
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i < arguments.size(); ++i)
        if (arguments[i].compare(argument, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void VozidApplication::setAppProperty(const QString& name, const QVariant& value)
{
    if (GuiUnits::GuiUnitsTree::GetInstance() == nullptr)
        return;
    if (auto* properties =
            GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.Properties")].GetUnitAs<GuiUnits::GuiPropertiesUnit>())
        properties->SetPropertyVariant(name, value);
}

QVariant VozidApplication::getAppProperty(const QString& name)
{
    if (GuiUnits::GuiUnitsTree::GetInstance() == nullptr)
        return QVariant();
    if (auto* properties =
            GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.Properties")].GetUnitAs<GuiUnits::GuiPropertiesUnit>())
        return properties->GetPropertyVariant(name);
    return QVariant();
}

void VozidApplication::activateInstance()
{
    if (!started) {
        activationPending = true;
        return;
    }
    if (locked)
        return;
    showDefaultForm();
    if (UiBaseLink::IsStatisticsEnabled())
        UiBaseLink::CountOpenFromShortcut();
}

void VozidApplication::start(bool withHttpFacade)
{
    const QString machineId = VozidSettings::GetMachineId();
    if (!machineId.isEmpty())
        setAppProperty(QStringLiteral("MachineId"), machineId);
    const QString installationId = VozidSettings::GetInstallationId();
    if (!installationId.isEmpty())
        setAppProperty(QStringLiteral("InstallationId"), installationId);
    setAppProperty(QStringLiteral("UserInstallationId"), VozidSettings::GetUserInstallationId());
    setAppProperty(QStringLiteral("IsNetworkNameHyperlinked"), System::Environment::IsVistaOrHigher);
    const Localization::LANGUAGE language = UiBaseLink::TextsLanguage();
    setAppProperty(QStringLiteral("Language"), static_cast<int>(language));
    setAppProperty(QStringLiteral("LanguageName"), Localization::LanguageHelper::GetLanguageName(language).toLower());
    setAppProperty(QStringLiteral("IsTrayIconShown"), VozidSettings::IsShowTrayIcon());
    setAppProperty(QStringLiteral("AppState"), 0);
    setAppProperty(QStringLiteral("IsMainFormDetailed"), mainFormDetailed);

    System::Assert::AlarmIfNotEqual(static_cast<bool>(connect(this, SIGNAL(aboutToQuit()), this, SLOT(cleanUp()))),
        true, QStringLiteral("connect(this, SIGNAL(aboutToQuit()), this, SLOT(cleanUp()))"), TOVIK_SOURCE_FILE_NAME,
        __LINE__);
    System::Assert::AlarmIfNotEqual(static_cast<bool>(connect(GuiTestManager::getInstance(),
                                        SIGNAL(controlClicked(QString, Tovik::System::DateTime)), this,
                                        SLOT(guiTestManager_controlClicked(QString, Tovik::System::DateTime)))),
        true, QStringLiteral("connect(GuiTestManager::getInstance(), SIGNAL(controlClicked(...)))"),
        TOVIK_SOURCE_FILE_NAME, __LINE__);

    if (UiBaseLink::IsStatisticsEnabled())
        UiBaseLink::StartStatistics(VozidSettings::GetUserInstallationId());
    if (withHttpFacade) {
        auto* facade = new VozidApplicationHttpFacade(5000, this);
        facade->registerApplicationRedirects(contentDirectory);
    }

    System::SynchronizeInvoke* invoker = getGuiInvoker();
    serviceEvents.reset(new Communication::ServiceUnitEvents(
        [this](const QString& contentPath, const QStringList& ids) { notifyContentUpdated(contentPath, ids); },
        [this](const QStringList& paths) { setSuppressAutorunDeviceList(paths); }));
    Communication::ServiceProxy::SetEvents(serviceEvents.get());
    if (isApplicationCorrupted()) {
        ServiceLink::SetApplicationCorrupted();
    } else {
        if (!autoPlayWatchDog)
            autoPlayWatchDog.reset(new Network::AutoPlayWatchDog);
        autoPlayWatchDog->Start();
        ServiceLink::TryConnect(true);
        if (invoker) {
            connectToServiceTimer = invoker->CreateTimer();
            invoker->StartTimer(connectToServiceTimer,
                System::Delegate<void()>(this, &VozidApplication::ConnectToServiceTimerRoutine), kServiceReconnectMs,
                false);
            if (VozidSettings::IsEmulationEnabled()) {
                connectToTestExecutorTimer = invoker->CreateTimer();
                invoker->StartTimer(connectToTestExecutorTimer,
                    System::Delegate<void()>(this, &VozidApplication::ConnectToTestExecutorTimerRoutine),
                    kTestExecutorReconnectMs, true);
            }
        }
    }
    if (invoker) {
        checkDateChangeTimer = invoker->CreateTimer();
        invoker->StartTimer(checkDateChangeTimer,
            System::Delegate<void()>(this, &VozidApplication::CheckDateChangeTimerRoutine), kDateCheckMs, true);
        idleTimer = invoker->CreateTimer();
    }

    // Console connect and disconnect of this login session.
    sessionMonitor = new SessionMonitor(this);
    connect(sessionMonitor, &SessionMonitor::sessionActivated, this,
        [this]() { QTimer::singleShot(0, this, &VozidApplication::processSessionActivated); });
    connect(sessionMonitor, &SessionMonitor::sessionDeactivated, this,
        [this]() { QTimer::singleShot(0, this, &VozidApplication::processSessionDeactivated); });
    sessionMonitor->Start();

    started = true;

    // Started for the tray on a desktop without one: the window is the only way in.
    const bool toTray = hasArgument(QStringLiteral("/minimized")) && GUI::TrayIcon::IsHostAvailable();
    if (hasArgument(QStringLiteral("/minimized")) && !toTray)
        TOVIK_LOG_INFO("The desktop has no notification area: the window is shown");
    if (!toTray || activationPending) {
        if (activationPending) {
            if (!locked) {
                showDefaultForm();
                if (UiBaseLink::IsStatisticsEnabled())
                    UiBaseLink::CountOpenFromShortcut();
            }
        } else {
            showDefaultForm();
        }
    }
    activationPending = false;
    // An exit asked for during the start-up ended only the nested event loop that ran then; the
    // main loop, yet to run, would start afresh and never end.
    if (exitPending)
        QTimer::singleShot(0, this, &QCoreApplication::quit);
}

void VozidApplication::ConnectToServiceTimerRoutine() { ServiceLink::TryConnect(false); }

void VozidApplication::ConnectToTestExecutorTimerRoutine()
{
    System::SynchronizeInvoke* invoker = getGuiInvoker();
    if (Communication::TestExecutorProxy::TryConnect(
            System::Delegate<void()>(this, &VozidApplication::TestExecutorProxy_Disconnected), invoker,
            QLatin1String(VozidSettings::ProductVersion))
        && Communication::TestExecutorProxy::GetInstance() != nullptr && invoker)
        invoker->StopTimer(connectToTestExecutorTimer);
}

void VozidApplication::TestExecutorProxy_Disconnected()
{
    // Runs on the pipe's thread: the timer belongs to the GUI thread.
    QMetaObject::invokeMethod(
        this,
        [this]() {
            if (System::SynchronizeInvoke* invoker = getGuiInvoker())
                invoker->StartTimer(connectToTestExecutorTimer,
                    System::Delegate<void()>(this, &VozidApplication::ConnectToTestExecutorTimerRoutine),
                    kTestExecutorReconnectMs, false);
        },
        Qt::QueuedConnection);
}

void VozidApplication::guiTestManager_controlClicked(const QString& id, const System::DateTime& time)
{
    System::Lock lock(Communication::TestExecutorProxy::SyncRoot);
    if (Communication::TestExecutorProxy* proxy = Communication::TestExecutorProxy::GetInstance())
        proxy->InvokeAsync_ProcessControlClicked(id, time);
}

void VozidApplication::stop()
{
    if (!started)
        return;
    if (UiBaseLink::IsStatisticsEnabled())
        UiBaseLink::StopStatistics();
    System::SynchronizeInvoke* invoker = getGuiInvoker();
    if (invoker)
        invoker->StopTimer(connectToServiceTimer);
    ServiceLink::TryDisconnect();
    // Reports still queued for the GUI thread are dropped from here on.
    Communication::ServiceProxy::SetEvents(nullptr);
    serviceEvents.reset();
    if (VozidSettings::IsEmulationEnabled()) {
        if (invoker)
            invoker->StopTimer(connectToTestExecutorTimer);
        Communication::TestExecutorProxy::TryDisconnect();
    }
    if (invoker) {
        invoker->StopTimer(checkDateChangeTimer);
        invoker->StopTimer(idleTimer);
    }
    // Joined here, before the program's statics go: the watcher's thread uses some of them.
    if (autoPlayWatchDog)
        autoPlayWatchDog->Stop();
    delete findChild<VozidApplicationHttpFacade*>(QString(), Qt::FindDirectChildrenOnly);
    started = false;
}

void VozidApplication::cleanUp() { dispose(); }

void VozidApplication::dispose()
{
    stop();
    for (QWidget* widget : topLevelWidgets())
        if (widget->windowTitle().startsWith(QLatin1String("Web Inspector -")))
            widget->close();
    // Script plug-ins take their leave while the units they use still exist; native ones after the
    // tree is gone, so none of their handler units outlives its controller, and their libraries,
    // which hold the units' code, only after that.
    if (jsPluginLoader)
        jsPluginLoader->deinitializePlugins();
    GuiUnits::GuiUnitsTree::DeleteInstance();
    unloadPlugins();
    GuiTestManager::deleteInstance();
    plugins.clear();
    UiBaseLink::DeinitializeExtension();
    cleanContent();
    delete sessionMonitor.data();
    TOVIK_LOG_INFO("---------------------- Application closed ----------------------");
}

}
