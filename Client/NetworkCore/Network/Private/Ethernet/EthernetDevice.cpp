#include "Network/Private/Ethernet/EthernetDevice.h"

#include "Network/DeviceManager.h"
#include "Network/IpHelper.h"
#include "Network/Private/DeviceFactories.h"
#include "Network/Private/DeviceInstance.h"
#include "Network/Private/SystemNames.h"
#include "System/Environment.h"
#include "System/Guid.h"
#include "System/Logger.h"
#include "System/Settings.h"

#include "Platform/NetConnections.h"
#include "Platform/Network.h"

namespace Tovik {
namespace Network {
namespace Private {

namespace {

const int kPollingIntervalMs = 2000;
// Connections of this user-interface class are not adapters of their own (bridges and the like).
const char* const kExcludedUiObject = "a6098e79-9c50-4f87-8973-5fb4532c93d8";
// Any address beyond the local networks follows the default route; nothing is sent to it.
const char* const kDefaultRouteProbeAddress = "192.0.2.1";

const QRegExp& VirtualAdapterPattern()
{
    static const QRegExp pattern(QStringLiteral("vmware|virtual|cisco|shrew|tap-win32"), Qt::CaseInsensitive);
    return pattern;
}

const bool registered = DeviceFactories::Register(
    DEVICE_KIND_Ethernet, [](DeviceManager* manager) -> Device* { return EthernetDevice::CreateInstance(manager); });

}

const char* const EthernetDevice::RouteProbeAddressSetting = "EthernetRouteProbeAddress";

EthernetDevice::EthernetDevice(DeviceManager* manager)
    : Device(manager)
{
    (void)registered;
}

EthernetDevice::~EthernetDevice()
{
    // The worker lives as long as the device: it ends before the members its work reads.
    if (const auto worker = GetWorker())
        worker->Dispose(false);
    DeviceInstance<EthernetDevice>::Forget(this);
}

EthernetDevice* EthernetDevice::CreateInstance(DeviceManager* manager)
{
    return DeviceInstance<EthernetDevice>::Create([&] { return new EthernetDevice(manager); });
}

EthernetDevice* EthernetDevice::GetInstance() { return DeviceInstance<EthernetDevice>::Get(); }

void EthernetDevice::Start()
{
    Device::Start();
    if (const auto worker = GetWorker())
        worker->Invoke(Delegate<void()>(this, &EthernetDevice::Invoker_Start));
}

void EthernetDevice::Invoker_Start()
{
    const auto worker = GetWorker();
    const unsigned timer = worker->CreateTimer();
    worker->StartTimer(
        timer, Delegate<void()>(this, &EthernetDevice::Invoker_PollingTimerRoutine), kPollingIntervalMs, false);
    Lock lock(GetDeviceLock());
    SetStarted(true);
}

void EthernetDevice::Refresh(bool)
{
    if (const auto worker = GetWorker())
        worker->InvokeAsync(Delegate<void()>(this, &EthernetDevice::Invoker_Refresh));
}

bool EthernetDevice::TryClose()
{
    SetDeviceInfo(DeviceInfo());
    UpdateDeviceState(DEVICE_STATE_Absent);
    if (const auto worker = GetWorker())
        worker->Invoke(Delegate<void()>(this, &EthernetDevice::Invoker_Close));
    return true;
}

void EthernetDevice::Invoker_Close() { connection_.clear(); }

void EthernetDevice::Invoker_PollingTimerRoutine() { Invoker_RetrieveDeviceState(); }

DEVICE_STATE EthernetDevice::Invoker_RetrieveDeviceState()
{
    QString adapterId;
    DEVICE_STATE stored;
    {
        Lock lock(GetDeviceLock());
        adapterId = GetDeviceInfo().GetCurrentAdapterId();
        stored = GetDeviceState();
    }
    Platform::NetConnection connection;
    if (adapterId.isEmpty() || connection_.isEmpty() || !Platform::NetConnections::Find(connection_, connection))
        return stored;
    DEVICE_STATE state = stored;
    switch (connection.status) {
    case 0:
        state = DEVICE_STATE_SoftwareOff;
        break;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        state = DEVICE_STATE_Scanning;
        break;
    case 1:
    case 2:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
        state = IsGoodIpAddress(RetrieveIpAddress()) ? DEVICE_STATE_Connected : DEVICE_STATE_ObtainingIp;
        break;
    default:
        break;
    }
    if ((!DeviceStateHelper::IsDeviceInitialized(stored) && state != DEVICE_STATE_Absent)
        || (DeviceStateHelper::IsDeviceOff(stored) && !DeviceStateHelper::IsDeviceOff(state)))
        InitializeAttachedDevice();
    UpdateDeviceState(state);
    return GetDeviceState();
}

void EthernetDevice::InitializeAttachedDevice()
{
    QString mac;
    QString driverVersion;
    QString product;
    QString description;
    QString firmware;
    IpHelper::RetrieveAdapterInfoByAdapterId(
        GetDeviceInfo().GetCurrentAdapterId(), &mac, &driverVersion, &product, &description, &firmware);
    if (mac.isEmpty())
        return;
    DeviceInfo info = GetDeviceInfo();
    info.SetSupportedNetworkTechnologies(NETWORK_TECHNOLOGY_Ethernet);
    info.SetMacAddress(mac);
    info.SetDriverVersion(driverVersion);
    info.SetModelName(product.isEmpty() ? description : product + QLatin1Char(' ') + description);
    info.SetFirmwareVersion(firmware);
    SetDeviceInfo(info);
}

QStringList EthernetDevice::GetOnlyEthernetAdapterGuids()
{
    std::vector<Platform::NetworkAdapter> adapters;
    int error = 0;
    if (!Platform::Network::ListAdapters(adapters, &error)) {
        TOVIK_LOG_ERROR("GetAdaptersAddresses() failed. Error code: " << error);
        return QStringList();
    }
    QStringList ids;
    // An Ethernet interface is one with a 6-byte hardware address; the LAN list has left out the rest.
    for (const Platform::NetworkAdapter& adapter : adapters)
        if (adapter.physicalAddress.size() == 6)
            ids << NormalizeAdapterId(adapter.id);
    return ids;
}

void EthernetDevice::Invoker_Refresh()
{
    QMap<QString, QString> adapters;
    std::vector<Platform::NetConnection> connections;
    if (Platform::NetConnections::List(connections)) {
        const bool filter = System::Environment::IsVistaOrHigher;
        const QStringList ethernet = filter ? GetOnlyEthernetAdapterGuids() : QStringList();
        for (const Platform::NetConnection& connection : connections) {
            const QString id = NormalizeAdapterId(connection.id);
            const bool kept = connection.mediaType == Platform::NetConnection::MediaLan
                && connection.uiObjectClass.compare(QLatin1String(kExcludedUiObject), Qt::CaseInsensitive) != 0
                && (!filter || ethernet.contains(id, Qt::CaseInsensitive));
            if (kept)
                adapters.insert(id, connection.deviceName);
        }
    }

    QString current;
    QString chosen;
    bool automatic = false;
    bool changed = false;
    {
        Lock lock(GetDeviceLock());
        const DeviceInfo info = GetDeviceInfo();
        current = info.GetCurrentAdapterId();
        if (adapters.contains(preferredAdapterId_)) {
            chosen = preferredAdapterId_;
        } else if (!adapters.isEmpty()) {
            automatic = true;
            const QString probe = System::Settings::GetGlobalString(
                QString::fromLatin1(RouteProbeAddressSetting), QString::fromLatin1(kDefaultRouteProbeAddress));
            chosen = NormalizeAdapterId(IpHelper::RetrieveAdapterIdForTargetHost(probe));
            if (!adapters.contains(chosen)) {
                chosen = adapters.firstKey();
                for (auto it = adapters.cbegin(); it != adapters.cend(); ++it) {
                    if (VirtualAdapterPattern().indexIn(it.value()) < 0) {
                        chosen = it.key();
                        break;
                    }
                }
            }
        }
        changed =
            adapters != info.GetAvailableAdapters() || current != chosen || automatic != info.IsAdapterAutoSelected();
    }
    if (chosen.isEmpty() || chosen != current)
        TryClose();
    connection_ = chosen;
    {
        Lock lock(GetDeviceLock());
        DeviceInfo info = GetDeviceInfo();
        info.SetAvailableAdapters(adapters);
        info.SetAdapterAutoSelected(automatic);
        info.setCurrentAdapterId(chosen);
        SetDeviceInfo(info);
    }
    if (changed)
        OnDeviceInfoChanged();
    OnDeviceStateChanged(Invoker_RetrieveDeviceState());
}

bool EthernetDevice::SetAdapterEnabled(bool enabled)
{
    if (GetDeviceInfo().GetCurrentAdapterId().isEmpty())
        return false;
    if (const auto worker = GetWorker())
        worker->InvokeAsync(Delegate<void(bool)>(this, &EthernetDevice::Invoker_SetAdapterEnabled), enabled);
    return true;
}

void EthernetDevice::Invoker_SetAdapterEnabled(bool enabled)
{
    if (!connection_.isEmpty() && !GetDeviceInfo().GetCurrentAdapterId().isEmpty()) {
        const bool done = enabled ? Platform::NetConnections::Connect(connection_)
                                  : Platform::NetConnections::Disconnect(connection_);
        if (!done)
            TOVIK_LOG_WARN(
                ShortName() << ": " << (enabled ? "Connect" : "Disconnect") << " failed for " << connection_);
    }
    Refresh(false);
}

QString EthernetDevice::RetrieveIpAddress()
{
    return IpHelper::RetrieveIpAddressByAdapterId(GetDeviceInfo().GetCurrentAdapterId());
}

void EthernetDevice::ProcessGlobalIpAddressChanged()
{
    Refresh(false);
    QString address;
    if (!TakeIpAddressChange(lastIpAddress_, address))
        return;
    if (IsGoodIpAddress(address))
        UpdateDeviceState(DEVICE_STATE_Connected);
    OnIpAddressChanged(address);
}

void EthernetDevice::UpdateNetworkStatisticsTraffic(NetworkStatistics& statistics)
{
    const QString adapterId = GetDeviceInfo().GetCurrentAdapterId();
    qint64 received = 0;
    qint64 sent = 0;
    if (DeviceStateHelper::IsDeviceInitialized(GetDeviceState()) && !adapterId.isEmpty()
        && IpHelper::TryRetrieveTrafficByAdapterId(adapterId, received, sent))
        statistics.UpdateTraffic32(static_cast<quint32>(received), static_cast<quint32>(sent));
}

void EthernetDevice::UpdateNetworkStatisticsConnectionMode(NetworkStatistics& statistics)
{
    statistics.UpdateConnectionMode(
        GetDeviceState() != DEVICE_STATE_Absent ? DEVICE_CONNECTION_MODE_Ethernet : DEVICE_CONNECTION_MODE_Unknown,
        DEVICE_CONNECTION_MODE_PREFERENCE_Unknown, static_cast<DEVICE_REGISTRATION_STATUS>(0));
}

void EthernetDevice::SetPreferredAdapterId(const QString& adapterId)
{
    const QString normalized = NormalizeAdapterId(adapterId);
    {
        Lock lock(GetDeviceLock());
        if (normalized == preferredAdapterId_)
            return;
        preferredAdapterId_ = normalized;
    }
    Refresh(false);
}

}
}
}
