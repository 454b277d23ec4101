#include "ServiceFacade.h"

#include "Facilities/BaseStationStatusManager.h"
#include "Facilities/BoostOfferManager.h"
#include "Facilities/ServiceMeterManager.h"
#include "Facilities/SignalThresholdManager.h"
#include "Network/DeviceManager.h"
#include "Network/MessageManager.h"
#include "Plugin/InterfaceContainer.h"
#include "Security/BuiltInCertificates.h"
#include "Security/SecurityConfiguration.h"
#include "ServiceSettings.h"
#include "Statistics/ServiceStatisticsManager.h"
#include "Statistics/StatisticsDeviceSource.h"
#include "System/CriticalSection.h"
#include "System/Lock.h"
#include "System/Logger.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Tovik {

using namespace Network;
using System::Lock;

const char* const ServiceFacade::DeviceEmulatorPipeName = "Lunetra_LunetraInternet_DeviceEmulator_Pipe";

namespace {

const char* const kProductVersion = "2.3.5.4210";
const qint32 kStoppingSignalStrength = -124;
const qint32 kStoppingSignalQuality = -11;
const int kReleaseWaitLogSeconds = 5;

// The standard container, with the removal the stop needs.
class ServiceInterfaceContainer : public Plugin::InterfaceContainer
{
public:
    using InterfaceContainer::AddInterface;
    using InterfaceContainer::RemoveInterface;
};

// Signalled when the last caller drops an object the facade handed out; the facade deletes it.
struct Release
{
    std::mutex lock;
    std::condition_variable done;
    bool released = false;
};

template <typename T> struct Holder
{
    std::shared_ptr<T> object;
    std::shared_ptr<Release> release;

    void Hold(T* raw)
    {
        auto signal = std::make_shared<Release>();
        release = signal;
        object = std::shared_ptr<T>(raw, [signal](T*) {
            std::lock_guard<std::mutex> guard(signal->lock);
            signal->released = true;
            signal->done.notify_all();
        });
    }

    Holder Take()
    {
        Holder taken = *this;
        object.reset();
        release.reset();
        return taken;
    }

    // Called without the facade lock, so that a caller still using the object can finish.
    void Destroy(const char* name)
    {
        if (!object)
            return;
        T* raw = object.get();
        object.reset();
        {
            std::unique_lock<std::mutex> guard(release->lock);
            while (!release->done.wait_for(
                guard, std::chrono::seconds(kReleaseWaitLogSeconds), [this] { return release->released; }))
                TOVIK_LOG_WARN("ServiceFacade: waiting for the callers of the " << name << " to finish");
        }
        delete raw;
        release.reset();
    }
};

// The statistics manager's view of the device manager that the facade holds at the time.
class FacadeDeviceSource : public Statistics::StatisticsDeviceSource
{
public:
    bool GetInitializedDevice(DEVICE_KIND kind, DeviceInfo& info, DEVICE_STATE& state) override
    {
        const std::shared_ptr<DeviceManager> manager = ServiceFacade::GetDeviceManager();
        Device* device = manager ? manager->GetDevice(kind) : nullptr;
        if (!device || !device->IsInitialized())
            return false;
        info = device->GetDeviceInfo();
        state = device->GetDeviceState();
        return true;
    }
};

struct FacadeState
{
    System::CriticalSection lock;
    bool stopping = false;
    Holder<MessageManager> messageManager;
    Holder<DeviceManager> deviceManager;
    Holder<Facilities::BaseStationStatusManager> baseStationStatusManager;
    Holder<Facilities::ServiceMeterManager> serviceMeterManager;
    Holder<Statistics::ServiceStatisticsManager> statisticsManager;
    Holder<Facilities::SignalThresholdManager> signalThresholdManager;
    Holder<Facilities::BoostOfferManager> boostOfferManager;
    Holder<ServiceComponent> components[ServiceComponent::ROLE_Count];
    Security::SecurityConfiguration* securityConfiguration = nullptr;
    ServiceInterfaceContainer* interfaces = nullptr;
    QSet<DEVICE_MODEL> enabledDeviceModels;
    FacadeDeviceSource deviceSource;
};

FacadeState& State()
{
    static FacadeState state;
    return state;
}

void CreateComponent(FacadeState& s, ServiceComponent::ROLE role)
{
    const ServiceComponent::Factory factory = ServiceComponent::FindFactory(role);
    if (!factory)
        return;
    if (ServiceComponent* component = factory())
        s.components[role].Hold(component);
}

}

System::Event<ServiceFacade::StatisticsEventSignature>& ServiceFacade::StatisticsEvent()
{
    static System::Event<StatisticsEventSignature> event;
    return event;
}

void ServiceFacade::Initialize()
{
    FacadeState& s = State();
    {
        Lock lock(s.lock);
        s.stopping = false;
        s.interfaces = new ServiceInterfaceContainer();
        Plugin::InterfaceProvider::SetInstance(s.interfaces);
        if (s.securityConfiguration)
            s.interfaces->AddInterface<Security::SecurityConfiguration>(s.securityConfiguration);
        CreateSecurityConfiguration();
    }
    // The update manager's constant constraints are given when it registers (it is built elsewhere).
    const System::Delegate<StatisticsEventSignature> handler(
        &Statistics::ServiceStatisticsManager::ProcessStatisticsEvent);
    StatisticsEvent() -= handler; // once, however often the program initialises
    StatisticsEvent() += handler;
}

void ServiceFacade::CreateSecurityConfiguration()
{
    FacadeState& s = State();
    Lock lock(s.lock);
    if (s.securityConfiguration)
        return;
    auto* configuration = new Security::SecurityConfiguration();
    Lock configurationLock(*configuration);
    Security::BuiltInCertificates::Configure(*configuration, QStringLiteral("ServiceFacade: "));

    s.securityConfiguration = configuration;
    if (s.interfaces)
        s.interfaces->AddInterface<Security::SecurityConfiguration>(configuration);
}

void ServiceFacade::CreateManagers()
{
    FacadeState& s = State();
    {
        Lock lock(s.lock);
        s.stopping = false;
        s.messageManager.Hold(new MessageManager());
        s.messageManager.object->SetUpdateDeliveredMessageState(false);
        CreateDeviceManager();
        CreateComponent(s, ServiceComponent::ROLE_NetworkProfileManager);
        CreateComponent(s, ServiceComponent::ROLE_UpdatesManager);
        s.baseStationStatusManager.Hold(new Facilities::BaseStationStatusManager());
        s.serviceMeterManager.Hold(new Facilities::ServiceMeterManager(s.baseStationStatusManager.object.get()));
        s.statisticsManager.Hold(new Statistics::ServiceStatisticsManager(&s.deviceSource));
        s.signalThresholdManager.Hold(new Facilities::SignalThresholdManager());
        CreateComponent(s, ServiceComponent::ROLE_BalanceManager);
        s.boostOfferManager.Hold(new Facilities::BoostOfferManager());
        CreateComponent(s, ServiceComponent::ROLE_CoreJsPluginManager);
        CreateComponent(s, ServiceComponent::ROLE_VozidPipe);
        CreateComponent(s, ServiceComponent::ROLE_TroubleshooterPipe);
    }
    Statistics::ServiceStatisticsManager::SetStatisticsManagerAccessor(
        [] { return ServiceFacade::GetStatisticsManager().get(); });
    // The per-model sections "DEVICE_LAST_PLUG_<model id>" belong to the update manager, which
    // makes them for GetEnabledDeviceModels() when it registers.
}

void ServiceFacade::CreateDeviceManager()
{
    FacadeState& s = State();
    Lock lock(s.lock);
    s.deviceManager.Hold(new DeviceManager(DeviceManager::ThresholdsDelegate(&ServiceFacade::GetSignalThresholds)));
    DeviceManager* manager = s.deviceManager.object.get();
    manager->SetDeviceEmulatorPipeName(QLatin1String(DeviceEmulatorPipeName));
    manager->SetProductVersion(QLatin1String(kProductVersion));
    manager->SetExpectedIntelEpDriverVersion(QStringLiteral("5.10.105401"));
    manager->SetExpectedIntelKpDriverVersion(QStringLiteral("6.1.102402"));
    manager->SetExpectedBeceemDriverVersion(QStringLiteral("5.2.135.0"));
    manager->SetExpectedBeceemFirmwareVersion(QStringLiteral("5.2.2982"));
    manager->SetExpectedSamsungDriverVersion(QStringLiteral("USB-339"));

    // Kinds without a back-end in this build are skipped by the manager with a warning.
    if (ServiceSettings::IsEmulationEnabled()) {
        manager->RegisterDevice(DEVICE_KIND_Emulated);
        manager->RegisterDevice(DEVICE_KIND_EmulatedWifi);
    }
    s.enabledDeviceModels.clear();
    manager->RegisterDevice(DEVICE_KIND_ComPort);
    Device* comPort = manager->GetDevice(DEVICE_KIND_ComPort);
    if (comPort && comPort->IsInitialized()) {
        for (DEVICE_MODEL model : {DEVICE_MODEL_Huawei, DEVICE_MODEL_LunetraWqKavo, DEVICE_MODEL_ArvelleLteBrisk,
                 DEVICE_MODEL_ArvelleBrisk}) {
            comPort->EnableDeviceModel(model);
            s.enabledDeviceModels.insert(model);
        }
    }
    manager->RegisterDevice(DEVICE_KIND_Muroc);
    Device* muroc = manager->GetDevice(DEVICE_KIND_Muroc);
    if (!muroc || !muroc->IsInitialized())
        manager->RegisterDevice(DEVICE_KIND_Wlan);
    manager->RegisterDevice(DEVICE_KIND_Dravo);

    for (int kind = DEVICE_KIND_Null; kind <= DEVICE_KIND_Dravo; ++kind)
        if (manager->GetDevice(static_cast<DEVICE_KIND>(kind)))
            TOVIK_LOG_INFO(
                "ServiceFacade: Registered device: " << DeviceKindHelper::ToString(static_cast<DEVICE_KIND>(kind)));

    manager->SetSupplicantLogEnabled(ServiceSettings::IsSupplicantLogEnabled());
    manager->SetPollingLogEnabled(ServiceSettings::IsPollingLogEnabled());
    manager->SetPreferredWimaxNetworkIds(QSet<qint32>());
    manager->SetIgnoredWimaxNetworkIds(QSet<qint32>());
    manager->SetConnectionModePreferenceSettings(false, true);
}

void ServiceFacade::Dispose()
{
    FacadeState& s = State();
    Holder<Statistics::ServiceStatisticsManager> statisticsManager;
    Holder<Facilities::ServiceMeterManager> serviceMeterManager;
    Holder<Facilities::BaseStationStatusManager> baseStationStatusManager;
    Holder<DeviceManager> deviceManager;
    Holder<MessageManager> messageManager;
    Holder<Facilities::SignalThresholdManager> signalThresholdManager;
    Holder<Facilities::BoostOfferManager> boostOfferManager;
    Holder<ServiceComponent> components[ServiceComponent::ROLE_Count];
    Security::SecurityConfiguration* securityConfiguration = nullptr;
    {
        Lock lock(s.lock);
        statisticsManager = s.statisticsManager.Take();
        serviceMeterManager = s.serviceMeterManager.Take();
        baseStationStatusManager = s.baseStationStatusManager.Take();
        deviceManager = s.deviceManager.Take();
        messageManager = s.messageManager.Take();
        signalThresholdManager = s.signalThresholdManager.Take();
        boostOfferManager = s.boostOfferManager.Take();
        for (int role = 0; role < ServiceComponent::ROLE_Count; ++role)
            components[role] = s.components[role].Take();
        securityConfiguration = s.securityConfiguration;
        s.securityConfiguration = nullptr;
        if (s.interfaces && securityConfiguration)
            s.interfaces->RemoveInterface(
                Plugin::InterfaceProvider::GetInterfaceName<Security::SecurityConfiguration>());
    }
    Statistics::ServiceStatisticsManager::SetStatisticsManagerAccessor(nullptr);
    statisticsManager.Destroy("statistics manager");
    serviceMeterManager.Destroy("service-meter manager");
    baseStationStatusManager.Destroy("base-station status manager");
    components[ServiceComponent::ROLE_UpdatesManager].Destroy("update manager");
    deviceManager.Destroy("device manager");
    messageManager.Destroy("message manager");
    components[ServiceComponent::ROLE_NetworkProfileManager].Destroy("network-profile manager");
    signalThresholdManager.Destroy("signal-threshold manager");
    boostOfferManager.Destroy("boost-offer holder");
    components[ServiceComponent::ROLE_BalanceManager].Destroy("balance manager");
    components[ServiceComponent::ROLE_CoreJsPluginManager].Destroy("script plug-in manager");
    components[ServiceComponent::ROLE_VozidPipe].Destroy("client pipe");
    components[ServiceComponent::ROLE_TroubleshooterPipe].Destroy("troubleshooter pipe");
    delete securityConfiguration;
    StatisticsEvent() -=
        System::Delegate<StatisticsEventSignature>(&Statistics::ServiceStatisticsManager::ProcessStatisticsEvent);
}

bool ServiceFacade::IsStopping()
{
    Lock lock(State().lock);
    return State().stopping;
}

void ServiceFacade::SetStopping(bool stopping)
{
    Lock lock(State().lock);
    State().stopping = stopping;
}

std::shared_ptr<MessageManager> ServiceFacade::GetMessageManager()
{
    Lock lock(State().lock);
    return State().messageManager.object;
}

std::shared_ptr<DeviceManager> ServiceFacade::GetDeviceManager()
{
    Lock lock(State().lock);
    return State().deviceManager.object;
}

std::shared_ptr<Facilities::BaseStationStatusManager> ServiceFacade::GetBaseStationStatusManager()
{
    Lock lock(State().lock);
    return State().baseStationStatusManager.object;
}

std::shared_ptr<Facilities::ServiceMeterManager> ServiceFacade::GetServiceMeterManager()
{
    Lock lock(State().lock);
    return State().serviceMeterManager.object;
}

std::shared_ptr<Statistics::ServiceStatisticsManager> ServiceFacade::GetStatisticsManager()
{
    Lock lock(State().lock);
    return State().statisticsManager.object;
}

std::shared_ptr<Facilities::SignalThresholdManager> ServiceFacade::GetSignalThresholdManager()
{
    Lock lock(State().lock);
    return State().signalThresholdManager.object;
}

std::shared_ptr<Facilities::BoostOfferManager> ServiceFacade::GetBoostOfferManager()
{
    Lock lock(State().lock);
    return State().boostOfferManager.object;
}

std::shared_ptr<ServiceComponent> ServiceFacade::GetComponent(ServiceComponent::ROLE role)
{
    if (role < 0 || role >= ServiceComponent::ROLE_Count)
        return nullptr;
    Lock lock(State().lock);
    return State().components[role].object;
}

Security::SecurityConfiguration* ServiceFacade::GetSecurityConfiguration()
{
    Lock lock(State().lock);
    return State().securityConfiguration;
}

QSet<DEVICE_MODEL> ServiceFacade::GetEnabledDeviceModels()
{
    Lock lock(State().lock);
    return State().enabledDeviceModels;
}

SignalThresholds ServiceFacade::GetSignalThresholds(DEVICE_MODEL model)
{
    if (IsStopping()) {
        SignalThresholds thresholds;
        thresholds.signalStrength = kStoppingSignalStrength;
        thresholds.signalQuality = kStoppingSignalQuality;
        return thresholds;
    }
    return Facilities::SignalThresholdManager::GetStoredSignalThresholds(model);
}

}
