#include "Network/Private/Muroc/MurocDevice.h"

#include "Network/DeviceManager.h"
#include "Network/IpHelper.h"
#include "Network/Private/CallTrace.h"
#include "Network/Private/DeviceFactories.h"
#include "Network/Private/DeviceInstance.h"
#include "Network/Private/Muroc/MurocRecords.h"
#include "Network/Private/SystemNames.h"
#include "System/Environment.h"
#include "System/IO/Path.h"
#include "System/Logger.h"
#include "System/RegistryUtils.h"
#include "System/SingleThreadSynchronizeInvoke.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Tovik {
namespace Network {
namespace Private {

static_assert(sizeof(MurocDevice::IntelEvent) == MurocRecords::EVENT_SIZE, "the library passes 24-byte events");

namespace {

const uint32_t IWLAN_E_SUCCESS = 0;
const int32_t kNoAdapter = -1;
const int kNoStrength = 127;
const char kLibraryName[] = "MurocApi.dll";

const bool registered = DeviceFactories::Register(
    DEVICE_KIND_Muroc, [](DeviceManager* manager) -> Device* { return MurocDevice::CreateInstance(manager); });

MurocDevice::IntelWifiHeader Header(size_t size) { return {MurocRecords::HEADER_VERSION, uint32_t(size), 0, 0}; }

QString Boolean(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

}

QString MurocDevice::INTEL_EVENT_TYPE_ToString(uint32_t type)
{
    switch (type) {
    case INTEL_WIFI_LINK_UP_EVENT:
        return QStringLiteral("INTEL_WIFI_LINK_UP_EVENT");
    case INTEL_WIFI_LINK_DOWN_EVENT:
        return QStringLiteral("INTEL_WIFI_LINK_DOWN_EVENT");
    case INTEL_WIFI_RF_TOGGLE_EVENT:
        return QStringLiteral("INTEL_WIFI_RF_TOGGLE_EVENT");
    case INTEL_WIFI_BIND_EVENT:
        return QStringLiteral("INTEL_WIFI_BIND_EVENT");
    case INTEL_WIFI_UNBIND_EVENT:
        return QStringLiteral("INTEL_WIFI_UNBIND_EVENT");
    case INTEL_WIFI_ADAPTER_STATE_EVENT:
        return QStringLiteral("INTEL_WIFI_ADAPTER_STATE_EVENT");
    default:
        return QStringLiteral("unknown");
    }
}

QString MurocDevice::MUROC_RET_ToString(uint32_t result)
{
    switch (result) {
    case 0:
        return QStringLiteral("IWLAN_E_SUCCESS");
    case 0x80045202u:
        return QStringLiteral("IWLAN_E_FAILURE");
    case 0x80045203u:
        return QStringLiteral("IWLAN_E_NO_DATA_AVAILABLE");
    case 0x80045204u:
        return QStringLiteral("IWLAN_E_DEVICE_UNAVAILABLE");
    case 0x80045205u:
        return QStringLiteral("IWLAN_E_STACK_FAILURE");
    case 0x80045206u:
        return QStringLiteral("IWLAN_E_RADIO_OFF");
    case 0x8004626Bu:
        return QStringLiteral("IWLAN_E_STACK_NOT_UP");
    case 0x8004626Cu:
        return QStringLiteral("IWLAN_E_INVALID_INTEL_WIFI_HEADER");
    case 0x8004626Du:
        return QStringLiteral("IWLAN_E_INVALID_DATA");
    case 0x8004626Eu:
        return QStringLiteral("IWLAN_E_UNEXPECTED_ERROR");
    default:
        return QStringLiteral("unknown");
    }
}

MurocDevice::MurocDevice(DeviceManager* manager)
    : Device(manager)
    , apiUp_(false)
    , adapter_(kNoAdapter)
    , mac_{}
    , bestSignalPercent_(-1)
    , bestSignalStrength_(kNoStrength)
{
    (void)registered;
}

MurocDevice::~MurocDevice()
{
    Deinitialize();
    DeviceInstance<MurocDevice>::Forget(this);
}

MurocDevice* MurocDevice::CreateInstance(DeviceManager* manager)
{
    return DeviceInstance<MurocDevice>::Create([&] { return new MurocDevice(manager); });
}

// The library is taken from the program's folder or the vendor's folder, each by its full path:
// a bare name would let the system's search pick any file of that name.
bool MurocDevice::LoadLibrary()
{
    const QString inProgramFolder =
        System::IO::Path::Combine(System::Environment::GetCurrentApplicationDirectory(), QLatin1String(kLibraryName));
    if (QFileInfo::exists(System::DynamicLibrary::MapPath(inProgramFolder)))
        return library_.Load(inProgramFolder);
    QString folder =
        System::RegistryUtils::ReadStringVariable(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Intel\\Wireless\\"),
            QStringLiteral("PROSetBinDir"), QString(), System::REGISTRY_REDIRECTION_DEFAULT);
    if (!folder.isEmpty() && !QDir::isAbsolutePath(QDir::fromNativeSeparators(folder))) {
        TOVIK_LOG_WARN(ShortName() << ": ignoring the relative Intel Wi-Fi folder: " << folder);
        folder.clear();
    }
    if (folder.isEmpty())
        folder = System::IO::Path::Combine(
            System::Environment::GetGlobalApplicationsDirectory(), QStringLiteral("Intel\\WiFi\\bin\\"));
    const QString path = System::IO::Path::Combine(folder, QLatin1String(kLibraryName));
    // Most machines have no such library: its absence is a fact of the machine, not a fault.
    if (!QFileInfo::exists(System::DynamicLibrary::MapPath(path))) {
        TOVIK_LOG_INFO(ShortName() << ": the Intel Wi-Fi library is not installed");
        return false;
    }
    return library_.Load(path);
}

bool MurocDevice::BindFunctions()
{
    return library_.TryGetFunction("UninitializeMurocApi", UninitializeMurocApi_)
        && library_.TryGetFunction("RegisterIntelCallback", RegisterIntelCallback_)
        && library_.TryGetFunction("DeregisterIntelCallback", DeregisterIntelCallback_)
        && library_.TryGetFunction("WifiGetAdapterList", WifiGetAdapterList_)
        && library_.TryGetFunction("WifiGetAssociationInfo", WifiGetAssociationInfo_)
        && library_.TryGetFunction("WifiGetVersionInfo", WifiGetVersionInfo_)
        && library_.TryGetFunction("FreeListMemory", FreeListMemory_)
        && library_.TryGetFunction("GetRadioState", GetRadioState_)
        && library_.TryGetFunction("GetHwRadioState", GetHwRadioState_)
        && library_.TryGetFunction("SetRadioState", SetRadioState_)
        && library_.TryGetFunction("GetAdapterState", GetAdapterState_)
        && library_.TryGetFunction("GetSignalParameters", GetSignalParameters_)
        && library_.TryGetFunction("GetScanList", GetScanList_);
}

void MurocDevice::Initialize()
{
    TOVIK_LOG_INFO(ShortName() << "::Initialize()");
    if (IsInitialized() || !LoadLibrary())
        return;
    // A library without one of the entry points would be called through a null pointer.
    if (!BindFunctions()) {
        TOVIK_LOG_ERROR(ShortName() << ": the Intel Wi-Fi library lacks an entry point; not used");
        library_.Unload();
        return;
    }
    const IntelCallbackRegistration registration{&MurocDevice::IntelEventRoutine, this};
    RegisterIntelCallback_(&registration);
    Lock lock(GetDeviceLock());
    apiUp_ = true;
}

void MurocDevice::Deinitialize()
{
    QSharedPointer<System::SingleThreadSynchronizeInvoke> scanWorker;
    {
        Lock lock(GetDeviceLock());
        if (!apiUp_)
            return;
        apiUp_ = false;
        scanWorker.swap(scanWorker_);
    }
    DeregisterIntelCallback_(&MurocDevice::IntelEventRoutine);
    {
        uint32_t result = 0;
        CallTrace<uint32_t> trace(ShortName(), QStringLiteral("UninitializeMurocApi"), result, &MUROC_RET_ToString);
        result = UninitializeMurocApi_();
    }
    if (scanWorker)
        scanWorker->Dispose(false);
    Device::Deinitialize();
}

void MurocDevice::Start()
{
    Device::Start();
    if (!IsInitialized())
        return;
    const auto scanWorker =
        System::SingleThreadSynchronizeInvoke::CreateShared(ShortName() + QStringLiteral("::ScanInvoker"));
    QSharedPointer<System::SingleThreadSynchronizeInvoke> previous;
    {
        Lock lock(GetDeviceLock());
        previous.swap(scanWorker_);
        scanWorker_ = scanWorker;
    }
    if (previous)
        previous->Dispose(false);
    scanWorker->StartTimer(scanWorker->CreateTimer(),
        Delegate<void()>(this, &MurocDevice::ScanInvoker_RefreshWifiNetworksTimerRoutine),
        WIFI_SCANNING_INTERVAL_SECONDS * 1000, true);
    SetStarted(true);
}

void MurocDevice::Refresh(bool)
{
    if (!IsInitialized())
        return;
    const IntelWifiHeader header = Header(MurocRecords::ADAPTER_LIST_SIZE);
    void* list = nullptr;
    uint32_t result = 0;
    {
        CallTrace<uint32_t> trace(ShortName(), QStringLiteral("WifiGetAdapterList"), result, &MUROC_RET_ToString);
        result = WifiGetAdapterList_(&header, &list);
    }
    if (result != IWLAN_E_SUCCESS)
        return;
    const std::vector<MurocRecords::Adapter> adapters = MurocRecords::ParseAdapterList(
        static_cast<const unsigned char*>(list), list ? MurocRecords::ADAPTER_LIST_SIZE : 0);
    const MurocRecords::Adapter* chosen = nullptr;
    QString chosenName;
    for (const MurocRecords::Adapter& adapter : adapters) {
        if (!manager_ || !adapter.available)
            continue;
        const QString name = NormalizeAdapterName(adapter.name);
        const QSet<Device*> partners = manager_->FindExclusiveDevices(this, name);
        if (partners.isEmpty())
            continue;
        chosen = &adapter;
        chosenName = name;
        for (Device* partner : partners)
            manager_->AddExclusivePair(this, partner);
        break;
    }
    if (!chosen) {
        const auto usable = std::find_if(
            adapters.begin(), adapters.end(), [](const MurocRecords::Adapter& adapter) { return adapter.available; });
        if (usable != adapters.end()) {
            chosen = &*usable;
            chosenName = NormalizeAdapterName(usable->name);
        }
    }
    {
        Lock lock(GetDeviceLock());
        if (list)
            FreeListMemory_(list);
        adapter_ = chosen ? chosen->id : kNoAdapter;
        if (chosen)
            mac_ = chosen->mac;
        exclusivityId_ = chosenName;
    }
    if (chosen)
        PostRefreshDeviceState();
}

bool MurocDevice::RetrieveAssociation(
    int32_t adapter, bool traced, QByteArray& ssid, bool& associated, std::array<unsigned char, 6>* bssid)
{
    const IntelWifiHeader header = Header(MurocRecords::ASSOCIATION_INFO_SIZE);
    unsigned char record[MurocRecords::ASSOCIATION_INFO_SIZE] = {};
    uint32_t result = 0;
    if (traced) {
        CallTrace<uint32_t> trace(ShortName(), QStringLiteral("WifiGetAssociationInfo"), result, &MUROC_RET_ToString);
        result = WifiGetAssociationInfo_(adapter, &header, record);
    } else {
        result = WifiGetAssociationInfo_(adapter, &header, record);
    }
    if (result != IWLAN_E_SUCCESS)
        return false;
    const MurocRecords::Association association = MurocRecords::ParseAssociationInfo(record, sizeof record);
    associated = association.associated;
    ssid = associated ? association.ssid : QByteArray();
    if (bssid)
        *bssid = association.bssid;
    if (traced)
        TOVIK_LOG_INFO(ShortName() << ": WifiGetAssociationInfo() result: bAssociated = " << Boolean(associated)
                                   << ", szSsid = " << QString::fromLocal8Bit(ssid));
    return true;
}

DEVICE_STATE MurocDevice::Invoker_RetrieveDeviceState()
{
    const DEVICE_STATE stored = GetDeviceState();
    if (!IsInitialized())
        return stored;
    int32_t adapter;
    {
        Lock lock(GetDeviceLock());
        adapter = adapter_;
    }
    const auto absent = [this]() {
        SetDeviceState(DEVICE_STATE_Absent);
        SetDeviceInfo(DeviceInfo());
        return DEVICE_STATE_Absent;
    };
    if (adapter == kNoAdapter)
        return absent();
    int32_t value = 0;
    uint32_t result = 0;
    {
        CallTrace<uint32_t> trace(ShortName(), QStringLiteral("GetAdapterState"), result, &MUROC_RET_ToString);
        result = GetAdapterState_(adapter, &value);
    }
    if (result != IWLAN_E_SUCCESS)
        return absent();
    TOVIK_LOG_INFO(ShortName() << ": GetAdapterState() result is " << Boolean(value));
    if (!value)
        return absent();
    {
        CallTrace<uint32_t> trace(ShortName(), QStringLiteral("GetHwRadioState"), result, &MUROC_RET_ToString);
        result = GetHwRadioState_(adapter, &value);
    }
    if (result != IWLAN_E_SUCCESS)
        return stored;
    TOVIK_LOG_INFO(ShortName() << ": GetHwRadioState() result is " << Boolean(value));
    DEVICE_STATE state;
    if (!value) {
        state = DEVICE_STATE_HardwareOff;
    } else {
        {
            CallTrace<uint32_t> trace(ShortName(), QStringLiteral("GetRadioState"), result, &MUROC_RET_ToString);
            result = GetRadioState_(adapter, &value);
        }
        if (result != IWLAN_E_SUCCESS)
            return stored;
        TOVIK_LOG_INFO(ShortName() << ": GetRadioState() result is " << Boolean(value));
        if (!value) {
            state = DEVICE_STATE_SoftwareOff;
        } else {
            QByteArray ssid;
            bool associated = false;
            if (RetrieveAssociation(adapter, true, ssid, associated, nullptr) && associated)
                state = DEVICE_STATE_Connected;
            else
                state = IsWifiNetworkAvailable() ? DEVICE_STATE_Ready : DEVICE_STATE_Scanning;
        }
    }
    if (!DeviceStateHelper::IsDeviceInitialized(stored))
        InitializeAttachedDevice();
    SetDeviceState(state);
    return state;
}

void MurocDevice::ScanInvoker_RefreshWifiNetworksTimerRoutine()
{
    if (!IsInitialized())
        return;
    int32_t adapter;
    {
        Lock lock(GetDeviceLock());
        adapter = adapter_;
    }
    if (adapter == kNoAdapter)
        return;
    void* list = nullptr;
    uint32_t size = 0;
    uint32_t result = 0;
    {
        CallTrace<uint32_t> trace(ShortName(), QStringLiteral("GetScanList"), result, &MUROC_RET_ToString);
        result = GetScanList_(adapter, &list, &size);
    }
    if (result != IWLAN_E_SUCCESS)
        return;
    QStringList names;
    int strength = kNoStrength;
    int percent = -1;
    const std::vector<MurocRecords::ScanEntry> entries =
        MurocRecords::ParseScanList(static_cast<const unsigned char*>(list), list ? size : 0);
    for (const MurocRecords::ScanEntry& entry : entries) {
        const QString name = QString::fromLocal8Bit(entry.name);
        if (!name.isEmpty() && !names.contains(name))
            names << name;
        strength = strength == kNoStrength ? entry.strength : std::max(strength, int(entry.strength));
        percent = std::max(percent, MurocRecords::ScanPercent(entry.strength));
    }
    if (list)
        FreeListMemory_(list);
    {
        Lock lock(GetDeviceLock());
        bestSignalStrength_ = strength;
        bestSignalPercent_ = percent;
        availableNetworks_ = names;
    }
    PostRefreshDeviceState();
}

void MurocDevice::IntelEventRoutine(IntelEvent event, void* context)
{
    if (context)
        static_cast<MurocDevice*>(context)->ProcessEvent(event);
}

void MurocDevice::ProcessEvent(const IntelEvent& event)
{
    const auto logEvent = [&]() {
        TOVIK_LOG_INFO(
            ShortName() << "::IntelEventRoutine(iEvent.eType = " << INTEL_EVENT_TYPE_ToString(event.type) << ")");
    };
    unsigned char mac[7] = {};
    std::memcpy(mac, event.mac, 6);
    switch (event.type) {
    case INTEL_WIFI_LINK_UP_EVENT:
    case INTEL_WIFI_LINK_DOWN_EVENT:
    case INTEL_WIFI_RF_TOGGLE_EVENT: {
        bool ours;
        {
            Lock lock(GetDeviceLock());
            ours = HasWifiMac(mac);
        }
        if (!ours)
            return;
        logEvent();
        PostRefreshDeviceState();
        return;
    }
    case INTEL_WIFI_BIND_EVENT:
        logEvent();
        Refresh(false);
        PostRefreshDeviceState();
        return;
    case INTEL_WIFI_UNBIND_EVENT: {
        bool ours;
        {
            Lock lock(GetDeviceLock());
            logEvent();
            ours = HasWifiMac(mac);
            if (ours) {
                adapter_ = kNoAdapter;
                exclusivityId_.clear();
            }
        }
        if (!ours)
            Refresh(false);
        else if (manager_)
            manager_->RemoveAllExclusivity(this);
        PostRefreshDeviceState();
        return;
    }
    default:
        return;
    }
}

bool MurocDevice::HasWifiMac(const unsigned char (&mac)[7]) const
{
    return adapter_ != kNoAdapter && std::memcmp(mac, mac_.data(), mac_.size()) == 0;
}

void MurocDevice::InitializeAttachedDevice()
{
    int32_t adapter;
    QString macText;
    {
        Lock lock(GetDeviceLock());
        adapter = adapter_;
        macText = FormatMacAddress(mac_.data());
    }
    if (!IsInitialized() || adapter == kNoAdapter)
        return;
    DeviceInfo info;
    info.SetSupportedNetworkTechnologies(NETWORK_TECHNOLOGY_Wifi);
    info.SetModelName(NormalizeAdapterName(IpHelper::RetrieveAdapterName(macText)));
    info.SetMacAddress(macText);
    const IntelWifiHeader header = Header(MurocRecords::VERSION_INFO_SIZE);
    unsigned char record[MurocRecords::VERSION_INFO_SIZE] = {};
    uint32_t result = 0;
    {
        CallTrace<uint32_t> trace(ShortName(), QStringLiteral("WifiGetVersionInfo"), result, &MUROC_RET_ToString);
        result = WifiGetVersionInfo_(adapter, &header, record);
    }
    if (result == IWLAN_E_SUCCESS)
        info.SetDriverVersion(MurocRecords::ParseVersionInfo(record, sizeof record));
    SetDeviceInfo(info);
}

bool MurocDevice::IsWifiNetworkAvailable() const
{
    Lock lock(GetDeviceLock());
    return !availableNetworks_.isEmpty();
}

bool MurocDevice::SetRadio(bool on)
{
    if (!IsInitialized())
        return false;
    int32_t adapter;
    {
        Lock lock(GetDeviceLock());
        adapter = adapter_;
    }
    if (adapter == kNoAdapter) {
        PostRefreshDeviceState();
        return false;
    }
    uint32_t result = 0;
    {
        CallTrace<uint32_t> trace(ShortName(), QStringLiteral("SetRadioState"), result, &MUROC_RET_ToString);
        result = SetRadioState_(adapter, on ? 1 : 0);
    }
    PostRefreshDeviceState();
    return result == IWLAN_E_SUCCESS;
}

QString MurocDevice::RetrieveIpAddress()
{
    QString macText;
    {
        Lock lock(GetDeviceLock());
        macText = FormatMacAddress(mac_.data());
    }
    const QString address = IpHelper::RetrieveIpAddress(macText);
    Lock lock(GetDeviceLock());
    lastIpAddress_ = address;
    return address;
}

QStringList MurocDevice::GetAvailableNetworks() const
{
    if (!IsInitialized())
        return QStringList();
    Lock lock(GetDeviceLock());
    return availableNetworks_;
}

QString MurocDevice::GetExclusivityId() const
{
    Lock lock(GetDeviceLock());
    return exclusivityId_;
}

void MurocDevice::ProcessGlobalIpAddressChanged()
{
    QString old;
    {
        Lock lock(GetDeviceLock());
        old = lastIpAddress_;
    }
    const QString address = RetrieveIpAddress();
    if (address != old && GetDeviceState() == DEVICE_STATE_Connected) {
        TOVIK_LOG_INFO(ShortName() << ": WiFi IP change notification received");
        OnIpAddressChanged(address);
    }
    PostRefreshDeviceState();
}

void MurocDevice::UpdateNetworkStatisticsSignal(NetworkStatistics& statistics)
{
    if (!IsInitialized())
        return;
    QString station = QStringLiteral("--:--:--:--:--:--");
    int32_t adapter;
    int strength;
    int percent;
    {
        Lock lock(GetDeviceLock());
        adapter = adapter_;
        strength = bestSignalStrength_;
        percent = bestSignalPercent_;
    }
    if (adapter != kNoAdapter && GetDeviceState() == DEVICE_STATE_Connected) {
        unsigned char record[MurocRecords::SIGNAL_PARAMETERS_SIZE] = {};
        MurocRecords::Signal signal;
        if (GetSignalParameters_(adapter, record, sizeof record) == IWLAN_E_SUCCESS
            && MurocRecords::ParseSignalParameters(record, sizeof record, signal)) {
            strength = signal.current;
            percent = MurocRecords::RangePercent(signal.current, signal.minimum, signal.maximum);
        }
        QByteArray ssid;
        bool associated = false;
        std::array<unsigned char, 6> bssid{};
        if (RetrieveAssociation(adapter, false, ssid, associated, &bssid))
            station = FormatMacAddress(bssid.data());
    }
    statistics.UpdateSignal(station, 0, 127, strength, percent, 44.0);
}

void MurocDevice::UpdateNetworkStatisticsTraffic(NetworkStatistics& statistics)
{
    QString macText;
    {
        Lock lock(GetDeviceLock());
        macText = FormatMacAddress(mac_.data());
    }
    qint64 received = 0;
    qint64 sent = 0;
    if (IpHelper::TryRetrieveTraffic(macText, received, sent))
        statistics.UpdateTraffic32(static_cast<quint32>(received), static_cast<quint32>(sent));
}

void MurocDevice::UpdateNetworkStatisticsConnectionMode(NetworkStatistics& statistics)
{
    statistics.UpdateConnectionMode(
        GetDeviceState() != DEVICE_STATE_Absent ? DEVICE_CONNECTION_MODE_Wifi : DEVICE_CONNECTION_MODE_Unknown,
        DEVICE_CONNECTION_MODE_PREFERENCE_Unknown, static_cast<DEVICE_REGISTRATION_STATUS>(0));
}

void MurocDevice::UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics)
{
    statistics.UpdateNetworkInfo(QString(), 0);
    int32_t adapter;
    {
        Lock lock(GetDeviceLock());
        adapter = adapter_;
    }
    if (!IsInitialized() || adapter == kNoAdapter)
        return;
    QByteArray ssid;
    bool associated = false;
    if (RetrieveAssociation(adapter, true, ssid, associated, nullptr))
        statistics.UpdateNetworkInfo(QString::fromLocal8Bit(ssid), 0);
}

}
}
}
