/*
 * Runs the life of the service on one invoker thread: the start builds settings, managers, devices
 * and the connection machine, and the stop takes them down. In between, a one-second timer updates
 * the network statistics and looks for unnoticed wakeups, while power, address and device notices
 * go on to the device manager. State that other threads may ask for, such as the device kinds,
 * connection_ and the content folder, is read under lock_. A marker file claims the content folder
 * before the devices use it and is removed once they have left it.
 */
#include "MainService.h"

#include "ConnectionStateMachine.h"
#include "InterruptedWrites.h"
#include "MainServiceConnectionHost.h"

#include "Network/Device.h"
#include "Network/DeviceManager.h"
#include "Network/MessageManager.h"
#include "Plugin/InterfaceProvider.h"
#include "Security/SecurityConfiguration.h"
#include "ServiceFacade.h"
#include "ServiceSettings.h"
#include "Statistics/ServiceStatisticsManager.h"
#include "System/Environment.h"
#include "System/GlobalCriticalSection.h"
#include "System/IO/Directory.h"
#include "System/IO/Path.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/SingleThreadSynchronizeInvoke.h"
#include "Update/ContentUsage.h"

#include "Platform/Event.h"
#include "Platform/Paths.h"
#include "Platform/PowerMonitor.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

namespace Tovik {

using namespace Network;
using System::Lock;
using System::IO::Path;

const char* const MainService::ServiceName = "Lunetra Internet Service";
const char* const MainService::ServiceDescription = "Lunetra Internet Management Service";
const char* const MainService::BuildVersion = "2.3.5.4210";
// Processes exclude each other from the content folders only while they use this same name.
const char* const MainService::ContentMutexName = "Lunetra_LunetraInternet_Content_ReadWrite_Mutex";

namespace {

// Twenty periods of the one-second timer, so a tick that is merely late is not taken for a sleep.
const unsigned int kWakeupGapMs = 20000;
const int kTimerPeriodMs = 1000;
// Atomic, as SetContentLockTimeout can change it while another thread is about to take the lock.
std::atomic<unsigned int> contentLockTimeoutSeconds{5};
// Leaving: our own marker goes whether or not someone holds the lock, so the stop is not held up.
const unsigned int kStopContentLockSeconds = 2;
const int kDisconnectWaitMs = 10000;

// An attempt still under way counts as up, so the stop also waits for a link that is only being
// made.
bool IsLinkUp(DEVICE_STATE state)
{
    return state == DEVICE_STATE_Connecting || state == DEVICE_STATE_ObtainingIp || state == DEVICE_STATE_Connected;
}

// Wakes the stop whenever a device reports a state; the stop then reads the main device's own. It
// lives as long as the process: a report raised from a copy of the subscriber list taken just
// before the stop unsubscribed may still arrive after the stop is over.
Platform::Event& StateReported()
{
    static Platform::Event* reported = new Platform::Event(Platform::Event::Create(false));
    return *reported;
}

void OnStateReported(DEVICE_KIND, DEVICE_STATE) { StateReported().Set(); }

// A modem left connected by a stopped service keeps its link (and its traffic) with nobody to
// account for it: the devices stop only once it has let go, or after a bounded wait.
void WaitForDisconnect(DeviceManager& devices, Device* main)
{
    if (!main || !IsLinkUp(main->GetDeviceState()))
        return;
    // Kept in a variable so that the same delegate is added here and removed at the end.
    const System::Delegate<void(DEVICE_KIND, DEVICE_STATE)> handler(&OnStateReported);
    devices.DeviceStateChanged += handler;
    // Wall time: nothing moves a test's manual clock while the stop waits here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDisconnectWaitMs);
    // The state is read after subscribing and before each wait, so a disconnect that has already
    // happened is not waited for.
    while (IsLinkUp(main->GetDeviceState())) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            TOVIK_LOG_WARN("MainService: the main device is still connected after " << kDisconnectWaitMs
                                                                                    << " ms; the devices stop anyway");
            break;
        }
        // Waits at most 250 ms at a time, so the state is read again even if no report comes. With
        // 100 ms left it waits only those 100.
        StateReported().Wait(static_cast<int>(std::min<long long>(left, 250)));
    }
    devices.DeviceStateChanged -= handler;
}

// Connection managers of other editions and operators that must not drive the same modems.
QStringList ConflictingServices()
{
    QStringList names = {
        QStringLiteral("Tovik Connection Service"),
        QStringLiteral("Lunetra Internet Service"),
        QStringLiteral("Tovik Broadband Service"),
        QStringLiteral("Pelko Internet Service"),
        QStringLiteral("Arvelle Connection Service"),
        QStringLiteral("Kavo Modem Service"),
        QStringLiteral("Dravo Connection Service"),
    };
    // The list names this service too; left in, it would count as a conflict with itself.
    names.removeOne(QLatin1String(MainService::ServiceName));
    return names;
}

QString UsageRoot() { return Update::ContentUsage::UsageRoot(); }

// The content lock is open to every local user's programs, so anyone may hold it: it is waited
// for a bounded time, and without it the service goes on, saying who held it.
class ContentLock
{
public:
    explicit ContentLock(unsigned int seconds = contentLockTimeoutSeconds)
        : section_(QLatin1String(MainService::ContentMutexName))
    {
        locked_ = section_.TryLock(seconds);
        if (!locked_)
            TOVIK_LOG_WARN("MainService: The content lock was not taken within "
                << seconds << " s (" << section_.DescribeFailure(true) << "); going on without it");
    }
    ~ContentLock()
    {
        // After a timeout the lock belongs to someone else and must not be released here.
        if (locked_)
            section_.Unlock();
    }

private:
    System::GlobalCriticalSection section_;
    bool locked_;
};

bool CreateMarker(const QString& path, QString* error) { return Update::ContentUsage::CreateMarker(path, error); }

// An empty path, meaning no marker was chosen yet, and a file that is already gone both count as
// done.
void RemoveMarker(const QString& path)
{
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.exists() && !file.remove())
        TOVIK_LOG_ERROR("MainService: Failed to delete content-usage file: " << file.errorString());
}

// Subscribing and unsubscribing each build a new delegate, so removal relies on two delegates with
// the same object and method comparing equal.
template <typename... A>
void Bind(System::Event<void(A...)>& event, MainService* service, void (MainService::*handler)(A...), bool subscribe)
{
    const System::Delegate<void(A...)> delegate(service, handler);
    if (subscribe)
        event += delegate;
    else
        event -= delegate;
}

// The steps run in the order the roles are listed, which lets callers state their start and stop
// order. A role with no registered component is passed over, and the shared_ptr keeps a component
// alive during its step.
void ForComponents(
    std::initializer_list<ServiceComponent::ROLE> roles, const std::function<void(ServiceComponent&)>& step)
{
    for (ServiceComponent::ROLE role : roles)
        if (const std::shared_ptr<ServiceComponent> component = ServiceFacade::GetComponent(role))
            step(*component);
}

}

MainService* MainService::GetInstance()
{
    static std::mutex singletonLock;
    static std::shared_ptr<MainService> instance;
    static std::atomic<MainService*> created{nullptr};
    // The usual path takes no lock. The pointer is published only after the constructor has
    // returned, so a half-built object is never seen here.
    if (MainService* existing = created.load())
        return existing;
    std::lock_guard<std::mutex> guard(singletonLock);
    // Tested again under the lock, because another thread may have built the instance while this
    // one waited.
    if (!instance) {
        instance.reset(new MainService());
        created = instance.get();
    }
    return instance.get();
}

// All device roles begin empty. The wakeup tick begins at the present count, so the first check
// measures from here and not from zero.
MainService::MainService()
    : Service(QLatin1String(ServiceName),
        static_cast<CAPABILITIES>(CAPABILITIES_Stop | CAPABILITIES_Shutdown | CAPABILITIES_PowerEvent
            | CAPABILITIES_DeviceEvent | CAPABILITIES_IpAddressChange),
        QLatin1String(ServiceDescription), 2, System::TimeSpan(3600), System::TimeSpan(30), ConflictingServices())
    , startupTurnOnTimerId_(0)
    , wifiState_(WIFI_STATE_DeviceAbsent)
    , fixedState_(FIXED_STATE_DeviceAbsent)
    , currentMainDeviceKind_(DEVICE_KIND_Null)
    , currentWifiDeviceKind_(DEVICE_KIND_Null)
    , currentFixedDeviceKind_(DEVICE_KIND_Null)
    , lastTrafficUpdateTime_(System::DateTime::Now())
    , lastTrafficSaveTime_(System::DateTime::MinValue)
    , wifiConnectedTime_(System::DateTime::MinValue)
    , fixedConnectedTime_(System::DateTime::MinValue)
    , lastPreferredWifiNetworkNotificationTime_(System::DateTime::MinValue)
    , lastWakeupCheckTick_(System::Environment::GetTickCount())
    , connectionHost_(new MainServiceConnectionHost())
{
}

MainService::~MainService() = default;

void MainService::StartOnOwnInvoker()
{
    QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker(
        new System::SingleThreadSynchronizeInvoke(QStringLiteral("MainService::Invoker")));
    SetInvoker(invoker);
    invoker->Invoke(System::Delegate<void()>(this, &MainService::Invoker_OnStart));
}

void MainService::StopOnOwnInvoker()
{
    // The local pointer keeps the invoker alive through the stop and the Dispose after it. With no
    // invoker set there is nothing to stop.
    const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker();
    if (!invoker)
        return;
    invoker->Invoke(System::Delegate<void()>(this, &MainService::Invoker_OnStop));
    invoker->Dispose(false);
}

// The order matters. The settings come first because the folder choice and the managers build on
// them. The stored messages are loaded before Subscribe, so whatever loading raises does not reach
// the handlers, and the handlers are in place before the devices start, so the first reports are
// not lost.
void MainService::Invoker_OnStart()
{
    TOVIK_LOG_INFO("---------------------- Service started ----------------------");
    TOVIK_LOG_INFO("Lunetra Internet version: " << BuildVersion);
    ServiceSettings::Initialize();
    ServiceFacade::Initialize();
    ChooseContentFolder();
    ServiceFacade::CreateManagers();
    const QString contentFolder = GetContentFolder();
    const QString installFolder = ServiceSettings::GetInstallLocation();
    DeviceManager::SetContentDir(contentFolder);
    // Sockets need no start-up here.

    if (Security::SecurityConfiguration* security =
            Plugin::InterfaceProvider::GetInterface<Security::SecurityConfiguration>()) {
        // The configuration is locked over both the test and the registration, so it cannot change
        // between them for others who take the same lock.
        Lock lock(*security);
        if (security->IsSecurityEnabled())
            security->GetFileSystemConfiguration().RegisterVerifiableDirectory(
                Path::Combine(contentFolder, QStringLiteral("NetworkConfig")));
    }

    const std::shared_ptr<MessageManager> messages = ServiceFacade::GetMessageManager();
    const QString messageStore = Path::Combine(installFolder, QStringLiteral("Messages.bin"));
    RemoveInterruptedWrites(messageStore);
    messages->Load(messageStore);
    {
        Lock lock(messageSaveLock_);
        messageSaveTimerId_ = GetInvoker()->CreateTimer();
    }
    // The operator names, the profiles and the balance commands come with their components.
    ForComponents({ServiceComponent::ROLE_NetworkProfileManager, ServiceComponent::ROLE_BalanceManager},
        [&](ServiceComponent& c) { c.Load(contentFolder, installFolder); });

    Subscribe(true);
    ForComponents({ServiceComponent::ROLE_NetworkProfileManager}, [](ServiceComponent& c) { c.Subscribe(); });
    // The update manager takes BuildTargetingParameters() when it starts.
    ForComponents({ServiceComponent::ROLE_UpdatesManager, ServiceComponent::ROLE_BalanceManager},
        [](ServiceComponent& c) { c.Start(); });

    const std::shared_ptr<DeviceManager> devices = ServiceFacade::GetDeviceManager();
    devices->Start();
    devices->UpdateLedModeSettings(ServiceSettings::IsLedTurnedOn());

    const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker();
    {
        // The machine is created and started in one hold of the lock, so GetConnection cannot hand
        // out one that has not been started.
        Lock lock(lock_);
        startupTurnOnTimerId_ = invoker->CreateTimer();
        connection_ = ConnectionStateMachine::Create(*connectionHost_, invoker, lock_);
        connection_->Invoker_Start();
    }
    // Comes after the machine, which holds the main record, and before the timer, so the first
    // tick counts on from the restored totals.
    RestoreTrafficCounters();
    invoker->StartTimer(invoker->CreateTimer(), System::Delegate<void()>(this, &MainService::Invoker_TimerRoutine),
        kTimerPeriodMs, false);

    // The pipes open once the devices and the connection are running, and the stop closes them
    // before either goes.
    ForComponents({ServiceComponent::ROLE_VozidPipe, ServiceComponent::ROLE_TroubleshooterPipe},
        [](ServiceComponent& c) { c.Start(); });
    ServiceFacade::GetStatisticsManager()->Start();
    // Two steps belong to parts that register as components: the client pipe sends the clients
    // devices->GetSupportedDevicePaths() when it starts, and the update manager registers the
    // "SecondsSinceLastPlugged_<model id>" constraints from ServiceSettings::GetDeviceLastPlugTime
    // for models 0 to 16 when it starts.
}

// Sets the stopping flag first, so a threshold download that ends now stores nothing. Then the
// pipes close, the handlers go, messages and profiles are saved, and the devices stop.
// ServiceFacade is disposed of near the end, because the steps before it still fetch their
// managers from it.
void MainService::Invoker_OnStop()
{
    TOVIK_LOG_INFO("MainService::Invoker_OnStop()");
    // The client pipe sends the clients an empty list of supported device paths when it stops.
    ServiceFacade::SetStopping();
    if (const std::shared_ptr<Statistics::ServiceStatisticsManager> statistics = ServiceFacade::GetStatisticsManager())
        statistics->Stop();
    ForComponents({ServiceComponent::ROLE_TroubleshooterPipe, ServiceComponent::ROLE_VozidPipe},
        [](ServiceComponent& c) { c.Stop(); });
    // From here device reports no longer reach the handlers; WaitForDisconnect adds a subscription
    // of its own for the time it waits.
    Subscribe(false);
    ForComponents({ServiceComponent::ROLE_NetworkProfileManager}, [](ServiceComponent& c) { c.Unsubscribe(); });
    ForComponents({ServiceComponent::ROLE_UpdatesManager, ServiceComponent::ROLE_BalanceManager},
        [](ServiceComponent& c) { c.Stop(); });

    const QString installFolder = ServiceSettings::GetInstallLocation();
    {
        // The save below takes the user's changes that still wait.
        Lock lock(messageSaveLock_);
        // An id of 0 means that no timer was made, as when the start did not get that far.
        if (messageSaveTimerId_ != 0)
            GetInvoker()->StopTimer(messageSaveTimerId_);
        messageSavePending_ = false;
    }
    if (const std::shared_ptr<MessageManager> messages = ServiceFacade::GetMessageManager())
        messages->Save();
    ForComponents({ServiceComponent::ROLE_NetworkProfileManager}, [&](ServiceComponent& c) { c.Save(installFolder); });

    // The main device is asked to let go first.
    if (connection_)
        connection_->Invoker_StartDisconnecting();
    else if (Device* main = GetCurrentMainDevice())
        main->StartDisconnecting();
    if (connection_)
        connection_->Invoker_Stop();
    {
        const std::shared_ptr<DeviceManager> devices = ServiceFacade::GetDeviceManager();
        if (devices) {
            // Has to precede Stop, and holds the service up for about ten seconds at most.
            WaitForDisconnect(*devices, GetCurrentMainDevice());
            devices->Stop();
        }
    }
    // Traffic counted since the last save would be lost with the records.
    SaveTraffic();
    ServiceFacade::Dispose();
    // The folder stays claimed until the devices and managers that may read from it are gone.
    DeleteContentUsageMarker();
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->Dispose(false);
    // Reports still queued for the machine find it gone; a caller that holds it keeps it whole
    // until it lets go.
    std::shared_ptr<ConnectionStateMachine> released;
    {
        Lock lock(lock_);
        // The machine was given lock_ when it was created. Swapping it out lets the last reference
        // held here go at the end of the method, after the lock is free.
        released.swap(connection_);
    }
    TOVIK_LOG_INFO("---------------------- Service stopped ----------------------");
}

// A system shutdown takes the full stop, so messages, traffic and the content marker are dealt
// with in the same way.
void MainService::Invoker_OnShutdown() { Invoker_OnStop(); }

// Message handlers are added before the device handlers and removed after them, so a device report
// that changes the messages still finds someone listening. Both managers are used without a null
// test, so this may run only between CreateManagers and Dispose.
void MainService::Subscribe(bool subscribe)
{
    const std::shared_ptr<MessageManager> messages = ServiceFacade::GetMessageManager();
    const std::shared_ptr<DeviceManager> devices = ServiceFacade::GetDeviceManager();
    if (subscribe) {
        Bind(messages->MessageAdded, this, &MainService::MessageManager_MessageAdded, true);
        Bind(messages->MessageUpdated, this, &MainService::MessageManager_MessageUpdated, true);
        Bind(messages->MessageRemoved, this, &MainService::MessageManager_MessageRemoved, true);
        Bind(messages->DeletedMessagesCacheUpdated, this, &MainService::MessageManager_DeletedMessagesCacheUpdated,
            true);
    }
    DeviceManager& d = *devices;
    Bind(d.CurrentMainDeviceChanged, this, &MainService::DeviceManager_CurrentMainDeviceChanged, subscribe);
    Bind(d.CurrentWifiDeviceChanged, this, &MainService::DeviceManager_CurrentWifiDeviceChanged, subscribe);
    Bind(d.CurrentFixedDeviceChanged, this, &MainService::DeviceManager_CurrentFixedDeviceChanged, subscribe);
    Bind(d.DeviceStateChanged, this, &MainService::DeviceManager_DeviceStateChanged, subscribe);
    Bind(d.ScanningSucceeded, this, &MainService::DeviceManager_ScanningSucceeded, subscribe);
    Bind(d.ScanningFailed, this, &MainService::DeviceManager_ScanningFailed, subscribe);
    Bind(d.ConnectionFailed, this, &MainService::DeviceManager_ConnectionFailed, subscribe);
    Bind(d.IpAddressChanged, this, &MainService::DeviceManager_IpAddressChanged, subscribe);
    Bind(d.BatteryStatusChanged, this, &MainService::DeviceManager_BatteryStatusChanged, subscribe);
    Bind(d.MessageReceived, this, &MainService::DeviceManager_MessageReceived, subscribe);
    Bind(d.MessageSendingStarted, this, &MainService::DeviceManager_MessageSendingStarted, subscribe);
    Bind(d.MessageSendingSucceeded, this, &MainService::DeviceManager_MessageSendingSucceeded, subscribe);
    Bind(d.MessageSendingFailed, this, &MainService::DeviceManager_MessageSendingFailed, subscribe);
    Bind(d.EnterPasswordCompleted, this, &MainService::DeviceManager_EnterPasswordCompleted, subscribe);
    Bind(d.ResetPasswordCompleted, this, &MainService::DeviceManager_ResetPasswordCompleted, subscribe);
    Bind(d.ChangePasswordCompleted, this, &MainService::DeviceManager_ChangePasswordCompleted, subscribe);
    Bind(d.EnablePasswordCompleted, this, &MainService::DeviceManager_EnablePasswordCompleted, subscribe);
    Bind(d.DisablePasswordCompleted, this, &MainService::DeviceManager_DisablePasswordCompleted, subscribe);
    Bind(d.EnterCardUnlockCodeCompleted, this, &MainService::DeviceManager_EnterCardUnlockCodeCompleted, subscribe);
    Bind(d.ConnectionModePreferenceChangeCompleted, this,
        &MainService::DeviceManager_ConnectionModePreferenceChangeCompleted, subscribe);
    Bind(d.DeviceInfoChanged, this, &MainService::DeviceManager_DeviceInfoChanged, subscribe);
    Bind(d.NetworkListRetrievalCompleted, this, &MainService::DeviceManager_NetworkListRetrievalCompleted, subscribe);
    Bind(d.NetworkSelectionCompleted, this, &MainService::DeviceManager_NetworkSelectionCompleted, subscribe);
    Bind(d.DeviceMessageCacheInitialized, this, &MainService::DeviceManager_DeviceMessageCacheInitialized, subscribe);
    Bind(d.MessageDeletedFromCache, this, &MainService::DeviceManager_MessageDeletedFromCache, subscribe);
    if (!subscribe) {
        Bind(messages->MessageAdded, this, &MainService::MessageManager_MessageAdded, false);
        Bind(messages->MessageUpdated, this, &MainService::MessageManager_MessageUpdated, false);
        Bind(messages->MessageRemoved, this, &MainService::MessageManager_MessageRemoved, false);
        Bind(messages->DeletedMessagesCacheUpdated, this, &MainService::MessageManager_DeletedMessagesCacheUpdated,
            false);
    }
}

void MainService::RestoreTrafficCounters()
{
    // The main record is the connection's: the one the tick counts and saves.
    NetworkStatistics withoutConnection;
    // Without a machine the main counters land in the local record and are dropped with it.
    NetworkStatistics* records[3] = {connection_ ? &connection_->NetworkStatisticsMain() : &withoutConnection,
        &networkStatisticsWifi_, &networkStatisticsFixed_};
    // Three roles with six counters each, the setting's name being the role's prefix followed by
    // the counter's name. They are read before lock_ is taken, so other threads do not wait on the
    // settings.
    qint64 values[3][6];
    for (int role = 0; role < 3; ++role)
        for (int counter = 0; counter < 6; ++counter)
            values[role][counter] = static_cast<qint64>(
                ServiceSettings::GetTrafficCounter(QLatin1String(ServiceSettings::TrafficCounterPrefixes[role])
                    + QLatin1String(ServiceSettings::TrafficCounterNames[counter])));
    const System::DateTime lastUpdate = ServiceSettings::GetTrafficLastUpdateTime();
    Lock lock(lock_);
    // The six values are passed by position, so the order of TrafficCounterNames has to match the
    // parameters of SetTotalBytes.
    for (int role = 0; role < 3; ++role)
        records[role]->SetTotalBytes(
            values[role][0], values[role][1], values[role][2], values[role][3], values[role][4], values[role][5]);
    // Replaces the start time set by the constructor, so the restored totals keep the time that
    // was stored with them.
    lastTrafficUpdateTime_ = lastUpdate;
}

System::PlainTextProperties MainService::BuildTargetingParameters()
{
    System::PlainTextProperties properties;
    properties.Merge(QStringLiteral("os_version"), System::Environment::GetOperatingSystemVersion().ToString());
    properties.Merge(QStringLiteral("os_name"), QStringLiteral("WIN"));
    properties.Merge(QStringLiteral("os_bitness"),
        System::Environment::Is64BitOperatingSystem ? QStringLiteral("64") : QStringLiteral("32"));
    properties.Merge(QStringLiteral("product_version"), QLatin1String(BuildVersion));
    // Taken from the settings and not from a device, so the parameters can be built with no modem
    // plugged in.
    for (const char* name : {"cached_imsi", "cached_imei", "cached_iccid", "cached_mac"})
        properties.Merge(QLatin1String(name), ServiceSettings::GetTargetingCacheValue(QLatin1String(name)));
    return properties;
}

// The spare saves callers a null test while there is no machine; being static, it keeps what is
// written to it between calls. Otherwise the reference points into the machine and must not be
// used after connection_ lets it go. No lock is taken here.
NetworkStatistics& MainService::MainRecord()
{
    static NetworkStatistics spare;
    return connection_ ? connection_->NetworkStatisticsMain() : spare;
}

// Gives a bare pointer, null when ServiceFacade has no device manager, so callers test it and do
// not own it.
Device* MainService::DeviceOfKind(DEVICE_KIND kind)
{
    const std::shared_ptr<DeviceManager> devices = ServiceFacade::GetDeviceManager();
    return devices ? devices->GetDevice(kind) : nullptr;
}

Device* MainService::GetCurrentMainDevice()
{
    // Covers both reading the kind and finding the device, so the kind cannot change halfway for
    // those who set it under the same lock.
    Lock lock(lock_);
    return DeviceOfKind(currentMainDeviceKind_);
}

Device* MainService::GetCurrentWifiDevice()
{
    Lock lock(lock_);
    return DeviceOfKind(currentWifiDeviceKind_);
}

Device* MainService::GetCurrentFixedDevice()
{
    Lock lock(lock_);
    return DeviceOfKind(currentFixedDeviceKind_);
}

STATE MainService::GetState()
{
    Lock lock(lock_);
    // Before the start has built the machine, and after the stop has let it go, the state reads as
    // an absent device.
    return connection_ ? connection_->GetState() : STATE_DeviceAbsent;
}

STATE MainService::GetDisplayedState()
{
    Lock lock(lock_);
    return connection_ ? connection_->GetDisplayedState() : STATE_DeviceAbsent;
}

// The copy shares ownership, so the caller can go on using the machine even if the stop drops
// connection_ meanwhile.
std::shared_ptr<ConnectionStateMachine> MainService::GetConnection()
{
    Lock lock(lock_);
    return connection_;
}

QString MainService::GetContentFolder()
{
    Lock lock(lock_);
    return contentFolder_;
}

QString MainService::GetContentUsageMarker()
{
    Lock lock(lock_);
    return contentUsageMarker_;
}

// Only queues the work, so the device is touched on the invoker's thread and not on the caller's.
// Without an invoker the request is dropped.
void MainService::SetAutoNetworkSelection()
{
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(System::Delegate<void()>(this, &MainService::Invoker_SetAutoNetworkSelection));
}

void MainService::Invoker_SetAutoNetworkSelection()
{
    if (Device* device = GetCurrentMainDevice())
        device->SetAutoNetworkSelection();
}

void MainService::Invoker_SetFixedPreferredAdapterId(QString adapterId)
{
    if (Device* device = GetCurrentFixedDevice())
        device->SetPreferredAdapterId(adapterId);
}

void MainService::Invoker_OnPowerEvent(unsigned long eventType)
{
    const char* name = nullptr;
    switch (eventType) {
    case Platform::PowerEventType::Suspend:
        name = "PBT_APMSUSPEND";
        break;
    case Platform::PowerEventType::ResumeCritical:
        name = "PBT_APMRESUMECRITICAL";
        break;
    case Platform::PowerEventType::ResumeSuspend:
        name = "PBT_APMRESUMESUSPEND";
        break;
    case Platform::PowerEventType::ResumeAutomatic:
        name = "PBT_APMRESUMEAUTOMATIC";
        break;
    default:
        // Other power events, such as a change of the power source, are neither logged nor passed
        // on.
        return;
    }
    TOVIK_LOG_INFO("Power event: " << name);
    const std::shared_ptr<DeviceManager> devices = ServiceFacade::GetDeviceManager();
    const std::shared_ptr<Statistics::ServiceStatisticsManager> statistics = ServiceFacade::GetStatisticsManager();
    // Suspend is the one event that puts things to sleep; the other three share the wakeup path
    // below.
    if (eventType == Platform::PowerEventType::Suspend) {
        if (devices)
            devices->ProcessSleep();
        if (statistics && statistics->IsStarted())
            statistics->Pause();
        return;
    }
    // Windows can send an automatic resume and then a resume by the user for one wakeup, so this
    // may run twice. The event type is passed along to tell them apart.
    if (devices)
        devices->ProcessWakeup(static_cast<quint32>(eventType));
    if (statistics && statistics->IsStarted())
        statistics->Resume();
}

void MainService::Invoker_OnGlobalIpAddressChanged()
{
    TOVIK_LOG_INFO("MainService: Global IP change notification received");
    if (const std::shared_ptr<DeviceManager> devices = ServiceFacade::GetDeviceManager())
        devices->ProcessGlobalIpAddressChanged();
    const std::shared_ptr<Statistics::ServiceStatisticsManager> statistics = ServiceFacade::GetStatisticsManager();
    if (statistics && statistics->IsStarted())
        statistics->StartSendReportsTimer();
}

void MainService::Invoker_OnGlobalDeviceInserted(QString devicePath)
{
    if (const std::shared_ptr<DeviceManager> devices = ServiceFacade::GetDeviceManager())
        devices->ProcessGlobalDeviceInserted(devicePath);
}

void MainService::Invoker_OnGlobalDeviceRemoved(QString devicePath)
{
    if (const std::shared_ptr<DeviceManager> devices = ServiceFacade::GetDeviceManager())
        devices->ProcessGlobalDeviceRemoved(devicePath);
}

void MainService::Invoker_TimerRoutine()
{
    Invoker_UpdateNetworkStatistics();
    Invoker_DetectPossibleWakeup();
}

// Finds a sleep that no power event announced. The timer normally comes by every second, so a long
// gap means that the process was not running or its thread was held up.
void MainService::Invoker_DetectPossibleWakeup()
{
    const quint32 now = System::Environment::GetTickCount();
    // Unsigned subtraction stays right when the 32-bit count wraps: from 4294967290 to 20 it gives
    // 26.
    if (now - lastWakeupCheckTick_ > kWakeupGapMs) {
        TOVIK_LOG_INFO("MainService: A possible wakeup is detected");
        if (const std::shared_ptr<DeviceManager> devices = ServiceFacade::GetDeviceManager())
            devices->ProcessPossibleWakeup();
    }
    // Moved on at every check, also after a detected gap, so one gap is reported once.
    lastWakeupCheckTick_ = now;
}

QString MainService::ChooseContentFolderName(const QStringList& contentFolderNames)
{
    return Update::ContentUsage::ChooseFolderName(contentFolderNames);
}

void MainService::SetContentLockTimeout(unsigned int seconds) { contentLockTimeoutSeconds = seconds; }

unsigned int MainService::GetContentLockTimeout() { return contentLockTimeoutSeconds; }

void MainService::ChooseContentFolder()
{
    const QString installFolder = ServiceSettings::GetInstallLocation();
    QString folder;
    QString marker;
    {
        // Listing, choosing and marking share one hold of the lock, so a process that honours it
        // cannot clear the chosen folder away before the marker stands.
        ContentLock contentLock;
        const QString best =
            ChooseContentFolderName(System::IO::Directory::GetDirectories(installFolder, QStringLiteral("Content.*")));
        folder = Path::Combine(installFolder, best);
        const QString usageFolder = Path::Combine(UsageRoot(), best);
        // The process id keeps the markers of several processes apart: process 1234 makes
        // Service_1234 in the usage folder named after the content folder.
        marker = Path::Combine(
            usageFolder, QStringLiteral("Service_") + QString::number(QCoreApplication::applicationPid()));
        // Each user's processes add and remove their own markers, and only their own.
        QString error;
        // A marker that cannot be made is only logged. The service uses the folder all the same,
        // and RemoveMarker later finds no file and stays silent.
        if (!Platform::Paths::EnsureDir(UsageRoot()) || !Platform::Paths::EnsureSharedDir(usageFolder))
            TOVIK_LOG_ERROR("Failed to create content-usage file: cannot make the folder " << usageFolder);
        else if (!CreateMarker(marker, &error))
            TOVIK_LOG_ERROR("Failed to create content-usage file: " << error);
    }
    // Taken after the content lock has been released, so lock_ is never held here while waiting
    // for another process. Folder and marker change together.
    Lock lock(lock_);
    contentFolder_ = folder;
    contentUsageMarker_ = marker;
}

void MainService::DeleteContentUsageMarker()
{
    const QString marker = GetContentUsageMarker();
    // Takes the shorter of the two times: 2 seconds with the default of 5, but 1 if the timeout
    // was set to 1. The explicit load gives std::min two values of the same type.
    ContentLock contentLock(std::min(kStopContentLockSeconds, contentLockTimeoutSeconds.load()));
    RemoveMarker(marker);
}

void MainService::NotifyContentUpdated(QString contentPath, QStringList contentIds)
{
    // The clients hear of it through the client pipe.
    Q_UNUSED(contentPath);
    Q_UNUSED(contentIds);
    // The switch is queued, so it runs in turn with the other work on the invoker and not in the
    // middle of it.
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(System::Delegate<void()>(this, &MainService::Invoker_ProcessContentUpdated));
}

void MainService::Invoker_ProcessContentUpdated()
{
    // The new folder is marked before the device layer moves to it, and the old one released
    // only afterwards: the update manager never sees a folder in use without its marker.
    const QString oldMarker = GetContentUsageMarker();
    ChooseContentFolder();
    const QString folder = GetContentFolder();
    DeviceManager::SetContentDir(folder);
    // The start registered only the folder it had chosen, so the NetworkConfig of the new one has
    // to be added.
    if (Security::SecurityConfiguration* security = ServiceFacade::GetSecurityConfiguration()) {
        Lock lock(*security);
        if (security->IsSecurityEnabled())
            security->GetFileSystemConfiguration().RegisterVerifiableDirectory(
                Path::Combine(folder, QStringLiteral("NetworkConfig")));
    }
    // Choosing the same folder again gives the same marker path, since it is made of the folder
    // name and the process id. Removing it then would leave a folder in use without its marker.
    if (oldMarker != GetContentUsageMarker()) {
        // ChooseContentFolder gave up its own hold when it returned, so the removal takes the lock
        // anew.
        ContentLock contentLock;
        RemoveMarker(oldMarker);
    }
}

}
