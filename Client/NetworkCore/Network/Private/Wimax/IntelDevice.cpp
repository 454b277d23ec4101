#include "Network/Private/Wimax/IntelDevice.h"

#include "Network/DeviceManager.h"
#include "Network/IpHelper.h"
#include "Network/Private/DeviceFactories.h"
#include "Network/Private/DeviceInstance.h"
#include "Network/Private/SystemNames.h"
#include "System/Environment.h"
#include "System/Logger.h"

namespace Tovik {
namespace Network {
namespace Private {

namespace {

const quint32 kSearchFailureDelayMs = 2000;
const int kModeXor = 0;
const int kManualConnect = 0;

const bool registered = DeviceFactories::Register(DEVICE_KIND_Intel, [](DeviceManager* manager) -> Device* {
    return IntelDevice::CreateInstance(manager, manager ? manager->GetExpectedIntelEpDriverVersion() : QString(),
        manager ? manager->GetExpectedIntelKpDriverVersion() : QString());
});

struct Model
{
    const char* number;
    DEVICE_MODEL model;
};
const Model kModels[] = {{"5150", DEVICE_MODEL_Intel_5150}, {"5350", DEVICE_MODEL_Intel_5350},
    {"6150", DEVICE_MODEL_Intel_6150}, {"6250", DEVICE_MODEL_Intel_6250}};

}

IntelDevice::IntelDevice(
    DeviceManager* manager, const QString& expectedEpDriverVersion, const QString& expectedKpDriverVersion)
    : CommonApiDeviceImpl<IntelDevice>(manager)
    , expectedEpDriverVersion_(expectedEpDriverVersion)
    , expectedKpDriverVersion_(expectedKpDriverVersion)
    , searchStart_(System::Environment::GetTickCount())
{
    (void)registered;
}

IntelDevice::~IntelDevice()
{
    if (const auto worker = GetWorker())
        worker->Dispose(false);
    DeviceInstance<IntelDevice>::Forget(this);
}

IntelDevice* IntelDevice::CreateInstance(
    DeviceManager* manager, const QString& expectedEpDriverVersion, const QString& expectedKpDriverVersion)
{
    return DeviceInstance<IntelDevice>::Create(
        [&] { return new IntelDevice(manager, expectedEpDriverVersion, expectedKpDriverVersion); });
}

IntelDevice* IntelDevice::GetInstance() { return DeviceInstance<IntelDevice>::Get(); }

void IntelDevice::Initialize()
{
    InitializeVendor([this] {
        BindOptional("SetCoexistenceMode", SetCoexistenceMode_);
        BindOptional("GetCoexistenceMode", GetCoexistenceMode_);
        BindOptional("SetConnectionMode", SetConnectionMode_);
        BindOptional("GetConnectionMode", GetConnectionMode_);
        BindOptional("SubscribeCoexistenceModeUpdate", SubscribeCoexistenceModeUpdate_);
        BindOptional("UnsubscribeCoexistenceModeUpdate", UnsubscribeCoexistenceModeUpdate_);
        BindOptional("SubscribeNetworkSearch", SubscribeNetworkSearch_);
        BindOptional("UnsubscribeNetworkSearch", UnsubscribeNetworkSearch_);
        BindOptional("SubscribeConnectionModeUpdate", SubscribeConnectionModeUpdate_);
        BindOptional("UnsubscribeConnectionModeUpdate", UnsubscribeConnectionModeUpdate_);
    });
}

void IntelDevice::Start()
{
    CommonApiDevice::Start();
    if (!IsInitialized())
        return;
    Lock lock(GetDeviceLock());
    SetStarted(true);
}

void IntelDevice::SetSearchStart()
{
    Lock lock(GetDeviceLock());
    searchStart_ = System::Environment::GetTickCount();
}

// ---- modes ----

void IntelDevice::CoexistenceForwarder(CommonApiDeviceId* id, int mode)
{
    if (IntelDevice* device = GetInstance())
        device->CoexistenceModeUpdateRoutine(id, mode);
}

void IntelDevice::ConnectionModeForwarder(CommonApiDeviceId* id, int mode)
{
    if (IntelDevice* device = GetInstance())
        device->ConnectionModeUpdateRoutine(id, mode);
}

void IntelDevice::NetworkSearchForwarder(CommonApiDeviceId* id, const void* list, quint32 listSize, quint32 progress)
{
    if (IntelDevice* device = GetInstance())
        device->NetworkSearchRoutine(id, list, listSize, progress);
}

bool IntelDevice::SubscribeDeviceNotifications(const CommonApiDeviceId& card)
{
    if (!CommonApiDeviceImpl<IntelDevice>::SubscribeDeviceNotifications(card))
        return false;
    CommonApiDeviceId id = card;
    int result = Call(QStringLiteral("SubscribeCoexistenceModeUpdate()"), SubscribeCoexistenceModeUpdate_, &id,
        &IntelDevice::CoexistenceForwarder);
    if (result == WIMAX_API_RET_SUCCESS)
        result = Call(QStringLiteral("SubscribeNetworkSearch()"), SubscribeNetworkSearch_, &id,
            &IntelDevice::NetworkSearchForwarder);
    if (result == WIMAX_API_RET_SUCCESS)
        result = Call(QStringLiteral("SubscribeConnectionModeUpdate()"), SubscribeConnectionModeUpdate_, &id,
            &IntelDevice::ConnectionModeForwarder);
    return Succeeded(result) && KeepModes(card);
}

bool IntelDevice::KeepModes(const CommonApiDeviceId& card)
{
    CommonApiDeviceId id = card;
    int mode = 0;
    int result = Call(QStringLiteral("GetCoexistenceMode()"), GetCoexistenceMode_, &id, &mode);
    if (result == WIMAX_API_RET_SUCCESS) {
        TOVIK_LOG_INFO(ShortName() << ": GetCoexistenceMode() result is " << WIMAX_API_COEXISTENCE_MODE_ToString(mode));
        if (mode != kModeXor)
            result =
                Call(QStringLiteral("SetCoexistenceMode(coexMode = MODE_XOR)"), SetCoexistenceMode_, &id, kModeXor);
    }
    if (result == WIMAX_API_RET_PERMISSION_DENIED) {
        ProcessPermissionDenied();
        return false;
    }
    result = Call(QStringLiteral("GetConnectionMode()"), GetConnectionMode_, &id, &mode);
    if (result == WIMAX_API_RET_PERMISSION_DENIED) {
        ProcessPermissionDenied();
        return false;
    }
    if (result != WIMAX_API_RET_SUCCESS)
        return true;
    TOVIK_LOG_INFO(ShortName() << ": GetConnectionMode() result is " << WIMAX_API_CONNECTION_MODE_ToString(mode));
    if (mode == kManualConnect)
        return true;
    if (Call(QStringLiteral("SetConnectionMode(connectionMode = WIMAX_API_CONNECTION_SEMI_MANUAL_SCAN_MANUAL_CONNECT)"),
            SetConnectionMode_, &id, kManualConnect)
        == WIMAX_API_RET_PERMISSION_DENIED) {
        ProcessPermissionDenied();
        return false;
    }
    return true;
}

void IntelDevice::UnsubscribeDeviceNotifications(const CommonApiDeviceId& card)
{
    CommonApiDeviceImpl<IntelDevice>::UnsubscribeDeviceNotifications(card);
    CommonApiDeviceId id = card;
    Call(QStringLiteral("UnsubscribeCoexistenceModeUpdate()"), UnsubscribeCoexistenceModeUpdate_, &id);
    Call(QStringLiteral("UnsubscribeNetworkSearch()"), UnsubscribeNetworkSearch_, &id);
    Call(QStringLiteral("UnsubscribeConnectionModeUpdate()"), UnsubscribeConnectionModeUpdate_, &id);
}

void IntelDevice::CoexistenceModeUpdateRoutine(CommonApiDeviceId* id, int mode)
{
    TOVIK_LOG_INFO(ShortName() << "::CoexistenceModeUpdateRoutine(coexMode = "
                               << WIMAX_API_COEXISTENCE_MODE_ToString(mode) << ")");
    if (const auto worker = GetWorker())
        worker->InvokeAsync(Delegate<void(quint8, int)>(this, &IntelDevice::Invoker_ProcessCoexistenceModeUpdate),
            quint8(id ? id->deviceIndex : 0), mode);
}

void IntelDevice::Invoker_ProcessCoexistenceModeUpdate(quint8 deviceIndex, int mode)
{
    TOVIK_LOG_INFO(ShortName() << "::Invoker_ProcessCoexistenceModeUpdate(coexMode = "
                               << WIMAX_API_COEXISTENCE_MODE_ToString(mode) << ")");
    if (mode == kModeXor)
        return;
    CommonApiDeviceId id = CurrentDeviceId();
    id.deviceIndex = deviceIndex;
    if (Call(QStringLiteral("SetCoexistenceMode(coexMode = MODE_XOR)"), SetCoexistenceMode_, &id, kModeXor)
        == WIMAX_API_RET_PERMISSION_DENIED)
        ProcessPermissionDenied();
}

void IntelDevice::ConnectionModeUpdateRoutine(CommonApiDeviceId* id, int mode)
{
    const quint8 index = id ? id->deviceIndex : 0;
    TOVIK_LOG_INFO(ShortName() << "::ConnectionModeUpdateRoutine(deviceIndex = " << index
                               << ", connectionMode = " << WIMAX_API_CONNECTION_MODE_ToString(mode) << ")");
    if (const auto worker = GetWorker())
        worker->InvokeAsync(
            Delegate<void(quint8, int)>(this, &IntelDevice::Invoker_ProcessConnectionModeUpdate), index, mode);
}

void IntelDevice::Invoker_ProcessConnectionModeUpdate(quint8 deviceIndex, int mode)
{
    TOVIK_LOG_INFO(ShortName() << "::Invoker_ProcessConnectionModeUpdate(deviceIndex = " << deviceIndex
                               << ", connectionMode = " << WIMAX_API_CONNECTION_MODE_ToString(mode) << ")");
    if (mode == kManualConnect)
        return;
    CommonApiDeviceId id = CurrentDeviceId();
    id.deviceIndex = deviceIndex;
    if (Call(QStringLiteral("SetConnectionMode(connectionMode = WIMAX_API_CONNECTION_SEMI_MANUAL_SCAN_MANUAL_CONNECT)"),
            SetConnectionMode_, &id, kManualConnect)
        == WIMAX_API_RET_PERMISSION_DENIED)
        ProcessPermissionDenied();
}

// ---- search ----

void IntelDevice::StartScanning()
{
    if (!MaySearch())
        return;
    SetSearchStart();
    if (RequestSearch() == WIMAX_API_RET_PERMISSION_DENIED)
        ProcessPermissionDenied();
}

void IntelDevice::NetworkSearchRoutine(
    CommonApiDeviceId* id, const void* list, quint32 listSize, quint32 searchProgress)
{
    TOVIK_LOG_INFO(ShortName() << "::NetworkSearchRoutine(deviceIndex = " << (id ? id->deviceIndex : 0)
                               << ", listSize = " << listSize << ", searchProgress = " << searchProgress << ")");
    const DEVICE_STATE state = ReadState();
    if (state != DEVICE_STATE_Ready && state != DEVICE_STATE_Scanning)
        return;
    OnDeviceStateChanged(state);
    NspRecord found;
    const NspRecord* result = ChooseSearchResult(list, listSize, searchProgress, &found) ? &found : nullptr;
    if (result) {
        const int percent = result->cinr >= 64 ? 100 : int(result->cinr) * 100 / 63;
        if (!TryRaiseOnScanningSucceeded(
                result->name, QString(), int(result->cinr) - 10, int(result->rssi) - 123, 0.0, 0, percent))
            OnScanningFailed();
        return;
    }
    quint32 start;
    {
        Lock lock(GetDeviceLock());
        start = searchStart_;
    }
    if (System::Environment::GetTickCount() - start >= kSearchFailureDelayMs && searchProgress == 100)
        OnScanningFailed();
}

// ---- the card ----

void IntelDevice::ProcessDeviceAppeared()
{
    if (!IsInitialized() || !IsCardOpen())
        return;
    CommonApiDeviceId id = CurrentDeviceId();
    DeviceInformationRecord parsed;
    if (!ReadCardRecord(QStringLiteral("GetDeviceInformation()"), GetDeviceInformation_, &id,
            CommonApiRecordSize::DeviceInformation, ParseDeviceInformation, &parsed))
        return;
    DeviceInfo info;
    info.SetSupportedNetworkTechnologies(NETWORK_TECHNOLOGY_Wimax);
    info.SetDriverVersion(parsed.softwareVersion);
    info.SetFirmwareVersion(parsed.hardwareVersion);
    info.SetMacAddress(FormatMacAddress(parsed.macAddress));
    info.SetModelName(parsed.hardwareName);
    for (const Model& model : kModels) {
        if (parsed.hardwareName.contains(QLatin1String(model.number))) {
            info.SetModelName(QStringLiteral("Intel ") + QLatin1String(model.number));
            info.SetDeviceModel(model.model);
            break;
        }
    }
    SetDeviceInfo(info);
    CheckVersions(info);
    if (manager_) {
        for (Device* other : manager_->FindExclusiveDevices(this, GetExclusivityId()))
            manager_->AddExclusivePair(this, other);
    }
    SetSearchStart();
}

void IntelDevice::CheckVersions(const DeviceInfo& info)
{
    TOVIK_LOG_INFO(ShortName() << "::CheckVersions()");
    QString expected = QStringLiteral("0.0.0.0");
    const QString& model = info.GetModelName();
    if (model.contains(QLatin1String("5150")) || model.contains(QLatin1String("5350")))
        expected = expectedEpDriverVersion_;
    if (model.contains(QLatin1String("6150")) || model.contains(QLatin1String("6250")))
        expected = expectedKpDriverVersion_;
    CheckVersion(QStringLiteral("driver"), System::Version(info.GetDriverVersion()), System::Version(expected));
}

QString IntelDevice::GetDeviceName() const
{
    const QString model = GetDeviceInfo().GetModelName();
    if (model.isEmpty())
        return QString();
    for (const Model& m : kModels)
        if (model.contains(QLatin1String(m.number)))
            return QStringLiteral("Intel ") + QLatin1String(m.number);
    return QStringLiteral("Intel");
}

QString IntelDevice::GetExclusivityId() const
{
    const QString mac = GetDeviceInfo().GetMacAddress();
    if (mac.isEmpty())
        return QString();
    return NormalizeAdapterName(IpHelper::RetrieveAdapterName(mac));
}

bool IntelDevice::CheckExclusivity(const QString& ownId, const QString& otherId) const
{
    if (ownId.isEmpty() || otherId.isEmpty())
        return false;
    const QString wifi = QString(ownId).replace(QLatin1String("WiMAX"), QLatin1String("WiFi"));
    const QString advanced = QString(ownId).replace(QLatin1String("WiMAX"), QLatin1String("Advanced-N"));
    const QString wireless = QString(ownId).replace(QLatin1String("WiMAX"), QLatin1String("Wireless-N"));
    return otherId == wifi || otherId.startsWith(advanced) || otherId.startsWith(wireless);
}

}
}
}
