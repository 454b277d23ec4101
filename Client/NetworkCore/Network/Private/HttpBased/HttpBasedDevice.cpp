#include "Network/Private/HttpBased/HttpBasedDevice.h"

#include "Network/DeviceManager.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/Private/DeviceFactories.h"
#include "Network/Private/DeviceInstance.h"
#include "Network/Private/Facilities/GsmUtils.h"
#include "Network/Private/HttpBased/HuaweiHilinkCommandController.h"
#include "Network/Private/HttpBased/TovikHttpCommandController.h"
#include "Network/Private/SystemNames.h"
#include "Security/SecurityUtils.h"
#include "System/Assert.h"
#include "System/IO/Drive.h"
#include "System/IO/Path.h"
#include "System/Logger.h"

#include "Platform/Volumes.h"

#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <functional>

namespace Tovik {
namespace Network {
namespace Private {

using Facilities::HttpBasedCommandController;
using Facilities::HuaweiHilinkCommandController;
using Facilities::TovikHttpCommandController;
using Messages::IncomingSimpleSmsMessage;
using Messages::OutgoingSmsMessage;
using System::HttpTimeouts;
using System::PlainTextProperties;
using P = HttpBasedCommandController;

namespace {

struct RegisteredFactory
{
    RegisteredFactory()
    {
        DeviceFactories::Register(
            DEVICE_KIND_HttpBased, [](DeviceManager* manager) { return HttpBasedDevice::CreateInstance(manager); });
    }
} registeredFactory;

QString N(P::PROPERTY_KIND kind) { return P::GetPropertyName(kind); }

// The place of the name in the table, case aside; the fallback for an empty or unknown name.
template <size_t Count> int IndexOfName(const QString& text, const char* const (&names)[Count], int fallback)
{
    for (size_t i = 0; !text.isEmpty() && i < Count; ++i)
        if (text.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return int(i);
    return fallback;
}

const char kCdromParentPrefix[] = "USB\\VID_0408&PID_f000";
const int kAggressiveTicks = 20;
const int kCdromChecks = 10;
// Above this a single reading is logged as implausible (it is still counted).
const qint64 kTrafficJumpLimit = 100000000;

const char* DetectionStateName(HttpBasedDevice::DETECTION_STATE state)
{
    switch (state) {
    case HttpBasedDevice::DETECTION_STATE_None:
        return "DETECTION_STATE_None";
    case HttpBasedDevice::DETECTION_STATE_SimpleDetection:
        return "DETECTION_STATE_SimpleDetection";
    case HttpBasedDevice::DETECTION_STATE_AggressiveDetection:
        return "DETECTION_STATE_AggressiveDetection";
    case HttpBasedDevice::DETECTION_STATE_Polling:
        return "DETECTION_STATE_Polling";
    }
    return "?";
}

// The device state of each "State" text of the status; the texts are compared exactly.
struct StateRow
{
    const char* text;
    DEVICE_STATE state;
};

const StateRow kStateRows[] = {
    {"Scanning", DEVICE_STATE_Scanning},
    {"Ready", DEVICE_STATE_Scanning},
    {"NoNetwork", DEVICE_STATE_Scanning},
    {"Connecting", DEVICE_STATE_Connecting},
    {"Connected", DEVICE_STATE_Connected},
    {"ConnectError", DEVICE_STATE_Ready},
    {"Off", DEVICE_STATE_SoftwareOff},
    {"Waiting", DEVICE_STATE_WaitAutoconnect},
    {"SimMissing", DEVICE_STATE_SimAbsent},
    {"No SIM", DEVICE_STATE_SimAbsent},
    {"PinRequired", DEVICE_STATE_PasswordRequired},
    {"PukRequired", DEVICE_STATE_PasswordResetRequired},
};

int PercentBySignalQuality(int quality)
{
    if (quality > 53)
        return 100;
    if (quality < -10)
        return 0;
    return (quality + 10) * 100 / 63;
}

}

const HttpTimeouts HttpBasedDevice::SHORT_HTTP_TIMEOUTS(1000, 1000, 1000, 1000);
const HttpTimeouts HttpBasedDevice::NORMAL_HTTP_TIMEOUTS(3000, 3000, 3000, 3000);
const HttpTimeouts HttpBasedDevice::LONG_HTTP_TIMEOUTS(10000, 10000, 10000, 10000);
const HttpTimeouts HttpBasedDevice::NETWORK_SEARCH_HTTP_TIMEOUTS(10000, 10000, 10000, 180000);

HttpBasedDevice::HttpBasedDevice(DeviceManager* manager)
    : Device(manager)
    , pollingLog_(QStringLiteral("Polling"))
    , detectionTimer_(0)
    , cdromTimer_(0)
    , detectionState_(DETECTION_STATE_None)
    , aggressiveTicksLeft_(0)
    , cdromChecksLeft_(0)
    , noNetworkReported_(false)
    , networkFoundReported_(false)
    , connectErrorReported_(false)
    , previousReceivedBytes_(0)
    , previousSentBytes_(0)
    , firmwareUpdatePhase_(0)
    , firmwareUpdateReported_(false)
    , lastDownloadProgress_(0)
    , lastInstallProgress_(0)
{
}

HttpBasedDevice::~HttpBasedDevice()
{
    if (resolver_)
        resolver_->Dispose(false);
    resolver_.reset();
    if (const auto worker = GetWorker())
        worker->Dispose(false);
    DeviceInstance<HttpBasedDevice>::Forget(this);
}

Device* HttpBasedDevice::CreateInstance(DeviceManager* manager)
{
    return DeviceInstance<HttpBasedDevice>::Create([&] { return new HttpBasedDevice(manager); });
}

HttpBasedDevice* HttpBasedDevice::GetInstance() { return DeviceInstance<HttpBasedDevice>::Get(); }

DEVICE_KIND HttpBasedDevice::GetKind() const { return DEVICE_KIND_HttpBased; }
void HttpBasedDevice::Initialize() { }
bool HttpBasedDevice::IsInitialized() const { return true; }
void HttpBasedDevice::Refresh(bool) { }
void HttpBasedDevice::StartScanning() { }
bool HttpBasedDevice::IsLedSupported() const { return false; }
QString HttpBasedDevice::GetWimaxInterfaceType() const { return QStringLiteral("wimax"); }
QString HttpBasedDevice::GetLteInterfaceType() const { return QStringLiteral("lte"); }

bool HttpBasedDevice::IsSupportedDevicePath(const QString& devicePath) const
{
    return devicePath.startsWith(QLatin1String("USB\\VID_1076&"), Qt::CaseInsensitive)
        || devicePath.startsWith(QLatin1String("USB\\VID_216F&PID_0044"), Qt::CaseInsensitive);
}

QString HttpBasedDevice::GetUpdateStateText(int index) const
{
    static const char* const kTexts[] = {
        "NotStarted", "Downloading", "Installing", "OK", "DownloadFail", "InstallFail"};
    if (index < 0 || index > 5) {
        TOVIK_UNEXPECTED_SWITCH_VALUE(index);
        return QString();
    }
    return QString::fromLatin1(kTexts[index]);
}

QString HttpBasedDevice::GetConnectingPhaseText(int index) const
{
    static const char* const kTexts[] = {
        "Initiating", "Ranging", "SBC", "EAP", "Registration", "DSX", "ObtainingIP", "Unknown"};
    if (index < 0 || index > 7) {
        TOVIK_UNEXPECTED_SWITCH_VALUE(index);
        return QString();
    }
    return QString::fromLatin1(kTexts[index]);
}

void HttpBasedDevice::EnableDeviceModel(DEVICE_MODEL model)
{
    Lock lock(GetDeviceLock());
    enabledModels_.insert(int(model));
}

bool HttpBasedDevice::IsModelEnabled(DEVICE_MODEL model) const
{
    Lock lock(GetDeviceLock());
    return enabledModels_.contains(int(model));
}

QString HttpBasedDevice::GetDeviceName() const { return GetDeviceInfo().GetModelName(); }

DEVICE_STATE HttpBasedDevice::Invoker_RetrieveDeviceState() { return GetDeviceState(); }

HttpBasedDevice::CommandControllerPointer HttpBasedDevice::GetAdopted() const
{
    Lock lock(GetDeviceLock());
    return adopted_;
}

QString HttpBasedDevice::Property(P::PROPERTY_KIND kind, const QString& defaultValue) const
{
    Lock lock(GetDeviceLock());
    return properties_.GetString(N(kind), defaultValue);
}

int HttpBasedDevice::IntProperty(P::PROPERTY_KIND kind, int defaultValue) const
{
    Lock lock(GetDeviceLock());
    return properties_.GetInt32(N(kind), defaultValue);
}

bool HttpBasedDevice::IsMainDeviceOrNone()
{
    Device* main = manager_ ? manager_->GetCurrentMainDevice() : nullptr;
    return !main || main == this || main->IsNull();
}

// ---- start, detection, polling, closing ----

void HttpBasedDevice::Start()
{
    Device::Start();
    const HttpBasedCommandController::LogPollingDelegate logPolling(
        this, &HttpBasedDevice::CommandController_LogPolling);
    if (IsModelEnabled(DEVICE_MODEL_WqQdl) || IsModelEnabled(DEVICE_MODEL_Gct))
        candidates_.append(CommandControllerPointer(new TovikHttpCommandController(logPolling)));
    if (IsModelEnabled(DEVICE_MODEL_Huawei))
        candidates_.append(CommandControllerPointer(new HuaweiHilinkCommandController(logPolling)));
    const auto worker = GetWorker();
    detectionTimer_ = worker->CreateTimer();
    cdromTimer_ = worker->CreateTimer();
    worker->InvokeAsync(Delegate<void(DETECTION_STATE)>(this, &HttpBasedDevice::Invoker_SetDetectionState),
        DETECTION_STATE_AggressiveDetection);
    resolver_ = QSharedPointer<System::SingleThreadSynchronizeInvoke>::create(
        QStringLiteral("HttpBasedDevice::ResolverInvoker"));
    const unsigned int resolverTimer = resolver_->CreateTimer();
    resolver_->StartTimer(
        resolverTimer, Delegate<void()>(this, &HttpBasedDevice::Invoker_ResolverTimerRoutine), 5000, true);
    for (const QString& id : PresentCdromIds())
        ProcessCdromInserted(id);
    SetStarted(true);
}

void HttpBasedDevice::Invoker_SetDetectionState(DETECTION_STATE state)
{
    if (state == detectionState_) {
        if (state == DETECTION_STATE_AggressiveDetection)
            aggressiveTicksLeft_ = kAggressiveTicks;
        return;
    }
    {
        Lock lock(GetDeviceLock());
        const bool detecting = state == DETECTION_STATE_SimpleDetection || state == DETECTION_STATE_AggressiveDetection;
        if ((detecting && adopted_) || (state == DETECTION_STATE_Polling && !adopted_))
            return;
    }
    const auto worker = GetWorker();
    detectionState_ = state;
    worker->StopTimer(detectionTimer_);
    TOVIK_LOG_INFO("HttpBasedDevice::Invoker_SetDetectionState(detectionState = " << DetectionStateName(state) << ")");
    switch (state) {
    case DETECTION_STATE_None:
        break;
    case DETECTION_STATE_SimpleDetection:
        worker->StartTimer(
            detectionTimer_, Delegate<void()>(this, &HttpBasedDevice::Invoker_DetectionTimerRoutine), 15000, false);
        break;
    case DETECTION_STATE_AggressiveDetection:
        aggressiveTicksLeft_ = kAggressiveTicks;
        worker->StartTimer(detectionTimer_,
            Delegate<void()>(this, &HttpBasedDevice::Invoker_AggressiveDetectionTimerRoutine), 1000, false);
        break;
    case DETECTION_STATE_Polling:
        worker->StartTimer(
            detectionTimer_, Delegate<void()>(this, &HttpBasedDevice::Invoker_PollingTimerRoutine), 1000, false);
        break;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(int(state));
    }
}

void HttpBasedDevice::Invoker_AggressiveDetectionTimerRoutine()
{
    if (aggressiveTicksLeft_ > 0)
        --aggressiveTicksLeft_;
    else
        Invoker_SetDetectionState(DETECTION_STATE_SimpleDetection);
    Invoker_DetectionTimerRoutine();
}

// Looking for the hardware does not wait for this device to be the main one: a modem let go while
// another device took over could otherwise never be found again, as only a present device can
// become the main one. Polling and resolution stay with the main device.
void HttpBasedDevice::Invoker_DetectionTimerRoutine()
{
    if (GetAdopted())
        return;
    CommandControllerPointer adopted;
    for (const CommandControllerPointer& candidate : candidates_) {
        PlainTextProperties properties;
        if (!candidate->TryFetchPolledProperties(properties, SHORT_HTTP_TIMEOUTS, false))
            continue;
        Lock lock(GetDeviceLock());
        if (TryMergeProperties(properties)) {
            adopted_ = candidate;
            adopted = candidate;
            ++smsSession_;
            smsAwaitingKept_.clear();
            InitializeAttachedDevice();
            break;
        }
    }
    if (!adopted)
        return;
    Invoker_SetDetectionState(DETECTION_STATE_Polling);
    if (ProcessPolledProperties()) {
        if (GetDeviceInfo().GetDeviceModel() == DEVICE_MODEL_WqQdl)
            CheckFirmwareUpdateAvailableInContent();
    } else {
        adopted->TraceLastContent();
    }
}

void HttpBasedDevice::Invoker_ResolverTimerRoutine()
{
    if (!IsMainDeviceOrNone())
        return;
    if (const CommandControllerPointer adopted = GetAdopted()) {
        adopted->PerformHostResolution(NORMAL_HTTP_TIMEOUTS);
        return;
    }
    for (const CommandControllerPointer& candidate : candidates_)
        candidate->PerformHostResolution(NORMAL_HTTP_TIMEOUTS);
}

void HttpBasedDevice::Invoker_PollingTimerRoutine()
{
    if (!IsMainDeviceOrNone())
        return;
    CommandControllerPointer adopted;
    bool updating = false;
    {
        Lock lock(GetDeviceLock());
        if (!adopted_)
            return;
        updating = firmwareUpdatePhase_ == 1 || firmwareUpdatePhase_ == 2;
        adopted = adopted_;
    }
    PlainTextProperties properties;
    if (!adopted->TryFetchPolledProperties(properties, updating ? LONG_HTTP_TIMEOUTS : NORMAL_HTTP_TIMEOUTS, true)
        || !TryMergeProperties(properties)) {
        TryClose();
        return;
    }
    if (!ProcessPolledProperties())
        adopted->TraceLastContent();
}

bool HttpBasedDevice::TryMergeProperties(const PlainTextProperties& properties)
{
    const QString typeKey = N(P::PROPERTY_KIND_InterfaceType);
    if (!properties.Contains(typeKey)) {
        TOVIK_LOG_ERROR("HttpBasedDevice: Missed " << typeKey << " property");
        return false;
    }
    const QString type = properties.GetString(typeKey, QString());
    if (type != GetWimaxInterfaceType() && type != GetLteInterfaceType()) {
        TOVIK_LOG_ERROR("HttpBasedDevice: Unknown value for " << typeKey << " property: " << type);
        return false;
    }
    Lock lock(GetDeviceLock());
    if (adopted_) {
        if (properties_.GetString(typeKey, QString()) != type)
            return false;
        QList<P::PROPERTY_KIND> identity;
        if (type == GetWimaxInterfaceType())
            identity << P::PROPERTY_KIND_Mac;
        else
            identity << P::PROPERTY_KIND_3gppImei << P::PROPERTY_KIND_3gppUiccId << P::PROPERTY_KIND_3gppImsi;
        for (P::PROPERTY_KIND kind : identity) {
            const QString stored = properties_.GetString(N(kind), QString());
            const QString current = properties.GetString(N(kind), QString());
            if (!stored.isEmpty() && !current.isEmpty() && stored != current)
                return false;
        }
    }
    properties_.Merge(properties);
    return true;
}

void HttpBasedDevice::InitializeAttachedDevice()
{
    Lock lock(GetDeviceLock());
    TOVIK_LOG_INFO("HttpBasedDevice::InitializeAttachedDevice()");
    DeviceInfo info;
    info.SetDriverVersion(QStringLiteral("RNDIS"));
    QString modelName = properties_.GetString(N(P::PROPERTY_KIND_DeviceName), QString());
    DEVICE_MODEL model = DEVICE_MODEL_Unknown;
    if (enabledModels_.contains(DEVICE_MODEL_WqQdl) && modelName.contains(QLatin1String("QDL"), Qt::CaseInsensitive)) {
        model = DEVICE_MODEL_WqQdl;
        modelName = QStringLiteral("Mobile Router (Quanta)");
    } else if (enabledModels_.contains(DEVICE_MODEL_Huawei)
        && modelName.contains(QLatin1String("Huawei"), Qt::CaseInsensitive)) {
        model = DEVICE_MODEL_Huawei;
    } else if (enabledModels_.contains(DEVICE_MODEL_Gct)) {
        model = DEVICE_MODEL_Gct;
    }
    info.SetModelName(modelName);
    info.SetDeviceModel(model);
    info.SetFirmwareVersion(properties_.GetString(N(P::PROPERTY_KIND_FirmwareVersion), QString()));
    info.SetWebGuiUrl(properties_.GetString(N(P::PROPERTY_KIND_WebGuiUrl), QString()));
    const QString type = properties_.GetString(N(P::PROPERTY_KIND_InterfaceType), QString());
    if (type == GetWimaxInterfaceType()) {
        info.SetSupportedNetworkTechnologies(NetworkTechnologies(NETWORK_TECHNOLOGY_Wimax));
        info.SetMacAddress(properties_.GetString(N(P::PROPERTY_KIND_Mac), QString()).toUpper());
    } else if (type == GetLteInterfaceType()) {
        int technologies = 0;
        if (properties_.GetInt32(N(P::PROPERTY_KIND_SupportsLte), 0) == 1)
            technologies |= NETWORK_TECHNOLOGY_Lte;
        if (properties_.GetInt32(N(P::PROPERTY_KIND_Supports2g3g), 0) == 1)
            technologies |= NETWORK_TECHNOLOGY_2g | NETWORK_TECHNOLOGY_3g;
        info.SetSupportedNetworkTechnologies(NetworkTechnologies(technologies));
        info.SetImei(properties_.GetString(N(P::PROPERTY_KIND_3gppImei), QString()));
        info.SetIccid(properties_.GetString(N(P::PROPERTY_KIND_3gppUiccId), QString()));
        info.SetImsi(properties_.GetString(N(P::PROPERTY_KIND_3gppImsi), QString()));
    }
    SetDeviceInfo(info);
    if (adopted_ && !adopted_->TryEnableRelaxation(NORMAL_HTTP_TIMEOUTS))
        TOVIK_LOG_INFO("HttpBasedDevice: EnableRelaxation() failed");
    firmwareUpdateReported_ = false;
}

bool HttpBasedDevice::TryClose()
{
    const auto worker = GetWorker();
    if (!worker)
        return Invoker_TryClose();
    return worker->Invoke(Delegate<bool()>(this, &HttpBasedDevice::Invoker_TryClose));
}

bool HttpBasedDevice::Invoker_TryClose()
{
    int lostPhase = 0;
    {
        Lock lock(GetDeviceLock());
        if (!adopted_)
            return false;
        adopted_.reset();
        lastIpAddress_.clear();
        properties_.Clear();
        noNetworkReported_ = networkFoundReported_ = connectErrorReported_ = false;
        if (firmwareUpdatePhase_ == 1 || firmwareUpdatePhase_ == 2) {
            lostPhase = firmwareUpdatePhase_;
            firmwareUpdatePhase_ = 0;
        }
        SetDeviceState(DEVICE_STATE_Absent);
        SetFirmwareUpdateAvailable(false);
    }
    if (lostPhase == 1)
        OnFirmwareUpdateCompleted(FIRMWARE_UPDATE_RESULT_DeviceLostOnDownload);
    else if (lostPhase == 2)
        OnFirmwareUpdateCompleted(FIRMWARE_UPDATE_RESULT_DeviceLostOnInstall);
    OnDeviceStateChanged(DEVICE_STATE_Absent);
    Invoker_SetDetectionState(DETECTION_STATE_AggressiveDetection);
    return true;
}

void HttpBasedDevice::Deinitialize()
{
    if (resolver_)
        resolver_->Dispose(false);
    TryClose();
    if (const auto worker = GetWorker()) {
        worker->Invoke(
            Delegate<void(DETECTION_STATE)>(this, &HttpBasedDevice::Invoker_SetDetectionState), DETECTION_STATE_None);
        worker->Dispose(false);
    }
}

void HttpBasedDevice::ProcessGlobalDeviceInserted(const QString& devicePath)
{
    for (const QString& id : PresentCdromIds()) {
        if (!id.isEmpty() && devicePath.startsWith(id, Qt::CaseInsensitive)) {
            ProcessCdromInserted(devicePath);
            return;
        }
    }
    if (!IsSupportedDevicePath(devicePath))
        return;
    TOVIK_LOG_INFO("HttpBasedDevice: Device inserted");
    pollingLog_.Write(QStringLiteral("Device inserted"), QString());
    if (GetAdopted())
        return;
    if (const auto worker = GetWorker()) {
        worker->InvokeAsync(Delegate<void(DETECTION_STATE)>(this, &HttpBasedDevice::Invoker_SetDetectionState),
            DETECTION_STATE_AggressiveDetection);
        worker->InvokeAsync(Delegate<void()>(this, &HttpBasedDevice::Invoker_AggressiveDetectionTimerRoutine));
    }
}

void HttpBasedDevice::ProcessGlobalDeviceRemoved(const QString& devicePath)
{
    if (!IsSupportedDevicePath(devicePath))
        return;
    TOVIK_LOG_INFO("HttpBasedDevice: Device removed");
    pollingLog_.Write(QStringLiteral("Device removed"), QString());
    if (!GetAdopted())
        return;
    if (const auto worker = GetWorker())
        worker->InvokeAsync(Delegate<void()>(this, &HttpBasedDevice::Invoker_PollingTimerRoutine));
}

// ---- status processing ----

QString HttpBasedDevice::GetConnectingPhase() const
{
    static const struct
    {
        const char* text;
        const QString* phase;
    } kPhases[] = {
        {"Initiating", &CONNECTING_PHASE_Init},
        {"Inititating", &CONNECTING_PHASE_Init},
        {"Ranging", &CONNECTING_PHASE_Ranging},
        {"RNG", &CONNECTING_PHASE_Ranging},
        {"SBC", &CONNECTING_PHASE_SBC},
        {"EAP", &CONNECTING_PHASE_Auth},
        {"PKM", &CONNECTING_PHASE_Auth},
        {"Registration", &CONNECTING_PHASE_Registration},
        {"REG", &CONNECTING_PHASE_Registration},
        {"DSX", &CONNECTING_PHASE_DSx},
        {"ObtainingIP", &CONNECTING_PHASE_ObtainingIp},
    };
    const QString text = Property(P::PROPERTY_KIND_ConnectingPhase);
    for (const auto& row : kPhases)
        if (text == QLatin1String(row.text))
            return *row.phase;
    return CONNECTING_PHASE_Unknown;
}

bool HttpBasedDevice::TrackFirmwareProgress(int phase, int& lastProgress, int* progress)
{
    *progress = properties_.GetInt32(N(P::PROPERTY_KIND_UpdateProgress), 0);
    const bool moved = *progress != lastProgress || firmwareUpdatePhase_ != phase;
    lastProgress = *progress;
    firmwareUpdatePhase_ = phase;
    return moved;
}

bool HttpBasedDevice::ProcessPolledProperties()
{
    enum : unsigned
    {
        DUE_State = 1,
        DUE_Scanning = 2,
        DUE_Ip = 4,
        DUE_ScanningFailed = 8,
        DUE_ConnectionFailed = 16,
        DUE_UpdateDetected = 32,
        DUE_Downloading = 64,
        DUE_Installing = 128,
        DUE_Completed = 256,
        DUE_Battery = 512,
    };
    unsigned due = 0;
    bool result = true;
    DEVICE_STATE newState = DEVICE_STATE_Absent;
    QString phase = CONNECTING_PHASE_Unknown;
    QString ip;
    bool discharging = false;
    int batteryLevel = -1;
    int progress = 0;
    FIRMWARE_UPDATE_RESULT updateResult = FIRMWARE_UPDATE_RESULT_Success;
    QString networkName, baseStationId;
    int quality = 0, strength = 0, referenceStrength = 0;
    double referenceQuality = 0.0;
    bool readSmses = false;
    {
        Lock lock(GetDeviceLock());
        const DEVICE_STATE previous = GetDeviceState();
        const QString type = properties_.GetString(N(P::PROPERTY_KIND_InterfaceType), QString());
        const bool wimax = type == GetWimaxInterfaceType();

        if (wimax && GetDeviceInfo().GetDeviceModel() == DEVICE_MODEL_Gct) {
            const QString update = properties_.GetString(N(P::PROPERTY_KIND_UpdateState), QStringLiteral("NotStarted"));
            if (update == QLatin1String("NotStarted")) {
                if (IsFirmwareUpdateAvailable() && !firmwareUpdateReported_) {
                    firmwareUpdateReported_ = true;
                    due |= DUE_UpdateDetected;
                }
            } else if (update == QLatin1String("Downloading")) {
                if (TrackFirmwareProgress(1, lastDownloadProgress_, &progress))
                    due |= DUE_Downloading;
            } else if (update == QLatin1String("Installing")) {
                if (TrackFirmwareProgress(2, lastInstallProgress_, &progress))
                    due |= DUE_Installing;
            } else if (update == QLatin1String("OK") && firmwareUpdatePhase_ != 0 && firmwareUpdatePhase_ != 3) {
                firmwareUpdatePhase_ = 3;
                updateResult = FIRMWARE_UPDATE_RESULT_Success;
                due |= DUE_Completed;
                InitializeAttachedDevice();
            } else if (update == QLatin1String("DownloadFail") && firmwareUpdatePhase_ == 1) {
                firmwareUpdatePhase_ = 4;
                updateResult = FIRMWARE_UPDATE_RESULT_DownloadFail;
                due |= DUE_Completed;
            } else if (update == QLatin1String("InstallFail") && firmwareUpdatePhase_ == 2) {
                firmwareUpdatePhase_ = 5;
                updateResult = FIRMWARE_UPDATE_RESULT_InstallFail;
                due |= DUE_Completed;
            }
        }

        ip = properties_.GetString(N(P::PROPERTY_KIND_Ip), QString());
        if (ip != lastIpAddress_) {
            if (previous == DEVICE_STATE_Connected) {
                TOVIK_LOG_INFO("HttpBasedDevice: IP change notification received");
                TOVIK_LOG_INFO("HttpBasedDevice: IP: " << ip);
                due |= DUE_Ip;
            }
            lastIpAddress_ = ip;
        }

        const QString batteryState = properties_.GetString(N(P::PROPERTY_KIND_BatteryState), QString());
        batteryLevel = properties_.GetInt32(N(P::PROPERTY_KIND_BatteryLevel), -1);
        if (!batteryState.isEmpty() && batteryLevel != -1) {
            discharging = batteryState == QLatin1String("Discharging");
            due |= DUE_Battery;
        }

        const QString stateText = properties_.GetString(N(P::PROPERTY_KIND_State), QString());
        bool known = false;
        for (const StateRow& row : kStateRows) {
            if (stateText == QLatin1String(row.text)) {
                newState = row.state;
                known = true;
                break;
            }
        }
        const bool fromScanning = previous == DEVICE_STATE_Scanning;
        auto clearAll = [this] { noNetworkReported_ = networkFoundReported_ = connectErrorReported_ = false; };
        if (!known) {
            TOVIK_LOG_ERROR("HttpBasedDevice: Unknown state: " << stateText);
            clearAll();
            result = false;
        } else if (stateText == QLatin1String("Scanning") || stateText == QLatin1String("Ready")) {
            if (noNetworkReported_) {
                noNetworkReported_ = false;
                due |= DUE_State;
            }
            if (stateText == QLatin1String("Ready") && !networkFoundReported_) {
                networkFoundReported_ = true;
                due |= DUE_Scanning;
            } else if (stateText == QLatin1String("Scanning")) {
                networkFoundReported_ = false;
            }
            connectErrorReported_ = false;
        } else if (stateText == QLatin1String("NoNetwork")) {
            if (!noNetworkReported_) {
                noNetworkReported_ = true;
                due |= DUE_ScanningFailed;
            }
            networkFoundReported_ = connectErrorReported_ = false;
        } else if (stateText == QLatin1String("Connecting")) {
            clearAll();
            if (wimax)
                phase = GetConnectingPhase();
            newState = phase == CONNECTING_PHASE_ObtainingIp ? DEVICE_STATE_ObtainingIp : DEVICE_STATE_Connecting;
            if (fromScanning)
                due |= DUE_Scanning;
        } else if (stateText == QLatin1String("Connected")) {
            const quint32 session = quint32(properties_.GetInt64(N(P::PROPERTY_KIND_SessionId), 0));
            if (previous != DEVICE_STATE_Connected || GetCurrentConnectionId() != session) {
                SetCurrentConnectionId(session);
                previousReceivedBytes_ = previousSentBytes_ = 0;
            }
            clearAll();
            if (fromScanning)
                due |= DUE_Scanning;
        } else if (stateText == QLatin1String("ConnectError")) {
            noNetworkReported_ = networkFoundReported_ = false;
            if (!connectErrorReported_) {
                connectErrorReported_ = true;
                if (wimax)
                    phase = GetConnectingPhase();
                due |= DUE_ConnectionFailed;
            }
            if (fromScanning)
                due |= DUE_Scanning;
        } else if (stateText == QLatin1String("Waiting")) {
            clearAll();
            if (fromScanning)
                due |= DUE_Scanning;
        } else {
            clearAll();
        }

        if (due & DUE_Scanning) {
            if (wimax) {
                networkName = properties_.GetString(N(P::PROPERTY_KIND_NetworkName), QString());
                baseStationId = properties_.GetString(N(P::PROPERTY_KIND_BsId), QString());
                quality = properties_.GetInt32(N(P::PROPERTY_KIND_Cinr), 0);
                strength = properties_.GetInt32(N(P::PROPERTY_KIND_Rssi), 0);
            } else {
                networkName = properties_.GetString(N(P::PROPERTY_KIND_3gppSpn), QString());
                baseStationId = properties_.GetString(N(P::PROPERTY_KIND_3gppCgi), QString());
                quality = properties_.GetInt32(N(P::PROPERTY_KIND_3gppSinr), 0);
                strength = properties_.GetInt32(N(P::PROPERTY_KIND_3gppRssi), 0);
                referenceQuality = properties_.GetFloat(N(P::PROPERTY_KIND_3gppRsrq), 0.0);
                referenceStrength = properties_.GetInt32(N(P::PROPERTY_KIND_3gppRsrp), 0);
            }
        }

        if (newState != previous) {
            if (DeviceStateHelper::IsDeviceSimState(previous))
                InitializeAttachedDevice();
            due |= DUE_State;
            if (previous == DEVICE_STATE_Absent)
                due |= DUE_Battery;
            SetDeviceState(newState);
        }
        readSmses = properties_.GetInt32(N(P::PROPERTY_KIND_NewSmsAvailable), 0) != 0;
    }
    if (readSmses) {
        if (const auto worker = GetWorker())
            worker->InvokeAsync(Delegate<void()>(this, &HttpBasedDevice::Invoker_ReadSmses));
    }

    if (due & DUE_State)
        OnDeviceStateChanged(newState);
    if ((due & DUE_Scanning)
        && !TryRaiseOnScanningSucceeded(networkName, baseStationId, quality, strength, referenceQuality,
            referenceStrength, PercentBySignalQuality(quality)))
        OnScanningFailed();
    if (due & DUE_Ip)
        OnIpAddressChanged(ip);
    if (due & DUE_ScanningFailed)
        OnScanningFailed();
    if (due & DUE_ConnectionFailed)
        OnConnectionFailed(phase);
    if (due & DUE_UpdateDetected)
        OnFirmwareUpdateDetected();
    if (due & DUE_Downloading)
        OnFirmwareUpdateDownloading(progress);
    if (due & DUE_Installing)
        OnFirmwareUpdateInstalling(progress);
    if (due & DUE_Completed)
        OnFirmwareUpdateCompleted(updateResult);
    if (due & DUE_Battery)
        OnBatteryStatusChanged(discharging, batteryLevel);
    return result;
}

// ---- measurements ----

System::DateTime HttpBasedDevice::GetConnectedTime()
{
    return System::DateTime::Now() - System::TimeSpan(IntProperty(P::PROPERTY_KIND_ConnectedTime, 0));
}

bool HttpBasedDevice::IsReadyToConnectSupported() const
{
    return IntProperty(P::PROPERTY_KIND_SupportsReadyToConnect, 0) != 0;
}

bool HttpBasedDevice::IsTurnOffSupported() const
{
    return IntProperty(P::PROPERTY_KIND_SupportsConnectDisabling, 1) != 0;
}

QString HttpBasedDevice::RetrieveIpAddress()
{
    TOVIK_LOG_INFO("HttpBasedDevice::RetrieveIpAddress()");
    const QString ip = Property(P::PROPERTY_KIND_Ip);
    TOVIK_LOG_INFO("HttpBasedDevice: IP: " << ip);
    return ip;
}

QString HttpBasedDevice::RetrieveDefaultGateway()
{
    TOVIK_LOG_INFO("HttpBasedDevice::RetrieveDefaultGateway()");
    const QString gateway = Property(P::PROPERTY_KIND_DefaultGateway);
    TOVIK_LOG_INFO("HttpBasedDevice: Gateway: " << gateway);
    return gateway;
}

System::TimeSpan HttpBasedDevice::RetrieveWaitAutoconnectDelay()
{
    TOVIK_LOG_INFO("HttpBasedDevice::RetrieveWaitAutoconnectDelay()");
    const int seconds = IntProperty(P::PROPERTY_KIND_NextConnectTime, 0);
    TOVIK_LOG_INFO("HttpBasedDevice: Next Connect Time: " << seconds);
    return System::TimeSpan(seconds);
}

void HttpBasedDevice::UpdateNetworkStatisticsPasswordProtectionMode(NetworkStatistics& statistics)
{
    const int enabled = IntProperty(P::PROPERTY_KIND_PinEnabled, -1);
    statistics.UpdatePasswordProtectionMode(enabled == 1 ? PASSWORD_PROTECTION_MODE(1)
            : enabled == 0                               ? PASSWORD_PROTECTION_MODE(2)
                                                         : PASSWORD_PROTECTION_MODE(0));
}

void HttpBasedDevice::UpdateNetworkStatisticsPasswordsTriesRemained(NetworkStatistics& statistics)
{
    Lock lock(GetDeviceLock());
    statistics.UpdatePasswordsTriesRemained(NetworkStatistics::TRIES_REMAINED_UNDEFINED,
        properties_.GetInt32(N(P::PROPERTY_KIND_PinTries), -1), properties_.GetInt32(N(P::PROPERTY_KIND_PukTries), -1));
}

bool HttpBasedDevice::ReadRadioInterface(bool* wimax) const
{
    const QString type = properties_.GetString(N(P::PROPERTY_KIND_InterfaceType), QString());
    *wimax = type == GetWimaxInterfaceType();
    return *wimax || type == GetLteInterfaceType();
}

void HttpBasedDevice::UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics)
{
    Lock lock(GetDeviceLock());
    bool wimax;
    if (!ReadRadioInterface(&wimax))
        return;
    const QString name =
        properties_.GetString(N(wimax ? P::PROPERTY_KIND_NetworkName : P::PROPERTY_KIND_3gppSpn), QString());
    const qint64 id = properties_.GetInt64(N(wimax ? P::PROPERTY_KIND_NspId : P::PROPERTY_KIND_3gppPlmn), 0);
    statistics.UpdateNetworkInfo(name, (unsigned int)id);
    statistics.UpdateAutoNetworkSelection(properties_.GetInt32(N(P::PROPERTY_KIND_IsAutoNetworkSelection), 1) != 0);
}

void HttpBasedDevice::UpdateNetworkStatisticsConnectionMode(NetworkStatistics& statistics)
{
    const NetworkTechnologies technologies = GetDeviceInfo().GetSupportedNetworkTechnologies();
    if (technologies & NETWORK_TECHNOLOGY_Wimax) {
        statistics.UpdateConnectionMode(
            DEVICE_CONNECTION_MODE_Wimax, DEVICE_CONNECTION_MODE_PREFERENCE(0), DEVICE_REGISTRATION_STATUS(0));
        return;
    }
    if (!(technologies & (NETWORK_TECHNOLOGY_Lte | NETWORK_TECHNOLOGY_3g | NETWORK_TECHNOLOGY_2g))) {
        statistics.UpdateConnectionMode(
            DEVICE_CONNECTION_MODE(0), DEVICE_CONNECTION_MODE_PREFERENCE(0), DEVICE_REGISTRATION_STATUS(0));
        return;
    }
    static const char* const kModes[] = {"Unknown", "NoService", "LimitedService", "Gsm", "Gprs", "Edge", "Umts",
        "Hsdpa", "Hsupa", "Hspa", "HspaPlus", "Lte", "Wimax", "Cdma2000", "Wifi", "Ethernet"};
    static const char* const kPreferences[] = {
        "Unknown", "2gOnly", "3gOnly", "LteOnly", "2gPreferred", "3gPreferred", "LtePreferred"};
    QString modeText, preferenceText;
    bool roaming = false;
    {
        Lock lock(GetDeviceLock());
        modeText = properties_.GetString(N(P::PROPERTY_KIND_ConnectionMode), QString());
        preferenceText = properties_.GetString(N(P::PROPERTY_KIND_ConnectionModePreference), QString());
        roaming = properties_.GetInt32(N(P::PROPERTY_KIND_IsRoaming), 0) != 0;
    }
    const int mode = IndexOfName(modeText, kModes, DEVICE_CONNECTION_MODE_Lte);
    const int preference = IndexOfName(preferenceText, kPreferences, 0);
    statistics.UpdateConnectionMode(DEVICE_CONNECTION_MODE(mode), DEVICE_CONNECTION_MODE_PREFERENCE(preference),
        DEVICE_REGISTRATION_STATUS(roaming ? 5 : 0));
}

void HttpBasedDevice::UpdateNetworkStatisticsSignal(NetworkStatistics& statistics)
{
    Lock lock(GetDeviceLock());
    bool wimax;
    if (!ReadRadioInterface(&wimax))
        return;
    const QString baseStationId =
        properties_.GetString(N(wimax ? P::PROPERTY_KIND_BsId : P::PROPERTY_KIND_3gppCgi), QString()).toUpper();
    const int centerFrequency =
        int(properties_.GetInt64(N(wimax ? P::PROPERTY_KIND_CenterFreq : P::PROPERTY_KIND_3gppCenterFreq),
                qint64(statistics.GetCenterFrequency()) * 1000)
            / 1000);
    const int quality = properties_.GetInt32(
        N(wimax ? P::PROPERTY_KIND_Cinr : P::PROPERTY_KIND_3gppSinr), statistics.GetSignalQuality());
    const int strength = properties_.GetInt32(
        N(wimax ? P::PROPERTY_KIND_Rssi : P::PROPERTY_KIND_3gppRssi), statistics.GetSignalStrength());
    const double power = properties_.GetFloat(
        N(wimax ? P::PROPERTY_KIND_TxPwr : P::PROPERTY_KIND_3gppTxPwr), statistics.GetTransmitPower());
    if (quality == 0 && strength == 0) {
        TOVIK_LOG_ERROR("HttpBasedDevice: " << (wimax ? "RSSI and CINR are 0" : "RSSI and SINR are 0")
                                            << ". Skipping incorrect values");
        return;
    }
    if (wimax) {
        statistics.UpdateSignal(
            baseStationId, centerFrequency, quality, strength, PercentBySignalQuality(quality), power);
        statistics.UpdateReferenceSignalValues(127.0, 127);
        return;
    }
    const double referenceQuality =
        properties_.GetFloat(N(P::PROPERTY_KIND_3gppRsrq), statistics.GetReferenceSignalQuality());
    const int referenceStrength =
        properties_.GetInt32(N(P::PROPERTY_KIND_3gppRsrp), statistics.GetReferenceSignalStrength());
    const NETWORK_TECHNOLOGY technology =
        DeviceConnectionModeHelper::DEVICE_CONNECTION_MODE_To_NETWORK_TECHNOLOGY(statistics.GetConnectionMode());
    const int percent = (technology == NETWORK_TECHNOLOGY_2g || technology == NETWORK_TECHNOLOGY_3g)
        ? CalculateSignalQualityPercentBySignalStrength(strength)
        : CalculateSignalQualityPercentBySignalQuality(quality);
    statistics.UpdateSignal(baseStationId, centerFrequency, quality, strength, percent, power);
    statistics.UpdateReferenceSignalValues(referenceQuality, referenceStrength);
}

qint64 HttpBasedDevice::TrafficIncrement(qint64 previous, qint64 current)
{
    if (current < 0)
        return 0;
    return current >= previous ? current - previous : current;
}

void HttpBasedDevice::UpdateNetworkStatisticsTraffic(NetworkStatistics& statistics)
{
    Lock lock(GetDeviceLock());
    const qint64 received = properties_.GetInt64(N(P::PROPERTY_KIND_ReceivedBytes), 0);
    const qint64 sent = properties_.GetInt64(N(P::PROPERTY_KIND_SentBytes), 0);
    const qint64 receivedDiff = TrafficIncrement(previousReceivedBytes_, received);
    const qint64 sentDiff = TrafficIncrement(previousSentBytes_, sent);
    if (received < previousReceivedBytes_ || sent < previousSentBytes_)
        TOVIK_LOG_INFO("HttpBasedDevice: traffic counters restarted");
    if (received < 0 || sent < 0 || receivedDiff > kTrafficJumpLimit || sentDiff > kTrafficJumpLimit) {
        TOVIK_LOG_ERROR("HttpBasedDevice: Incorrect traffic values:");
        TOVIK_LOG_INFO("HttpBasedDevice: Previous Received Bytes: " << previousReceivedBytes_
                                                                    << ", Previous Sent Bytes: " << previousSentBytes_);
        TOVIK_LOG_INFO("HttpBasedDevice: Received Bytes: " << received << ", Sent Bytes: " << sent);
        TOVIK_LOG_INFO("HttpBasedDevice: Received Bytes Diff: " << receivedDiff << ", Sent Bytes Diff: " << sentDiff);
        // No modem moves that much in a poll: the values start a new count and add nothing.
        previousReceivedBytes_ = std::max<qint64>(received, 0);
        previousSentBytes_ = std::max<qint64>(sent, 0);
        return;
    }
    statistics.IncreaseTraffic(receivedDiff, sentDiff);
    previousReceivedBytes_ = received;
    previousSentBytes_ = sent;
}

// ---- commands ----

void HttpBasedDevice::StartConnecting(const QString&)
{
    const CommandControllerPointer adopted = GetAdopted();
    if (!adopted || !adopted->TryStartConnecting(NORMAL_HTTP_TIMEOUTS))
        TOVIK_LOG_INFO("HttpBasedDevice: StartConnecting() failed");
}

bool HttpBasedDevice::StartDisconnecting()
{
    const CommandControllerPointer adopted = GetAdopted();
    if (!adopted || adopted->TryStartDisconnecting(NORMAL_HTTP_TIMEOUTS))
        return true;
    TOVIK_LOG_INFO("HttpBasedDevice: StartDisconnecting() failed");
    return false;
}

bool HttpBasedDevice::TurnOn() { return SwitchRadio(&CommandController::TryTurnOn, "TurnOn"); }

bool HttpBasedDevice::TurnOff() { return SwitchRadio(&CommandController::TryTurnOff, "TurnOff"); }

bool HttpBasedDevice::SwitchRadio(bool (CommandController::*turn)(const System::HttpTimeouts&), const char* request)
{
    if (IntProperty(P::PROPERTY_KIND_SupportsConnectDisabling, 1) == 0)
        return false;
    const CommandControllerPointer adopted = GetAdopted();
    if (!adopted)
        return false;
    if (((*adopted).*turn)(NORMAL_HTTP_TIMEOUTS))
        return true;
    TOVIK_LOG_INFO("HttpBasedDevice: " << request << "() failed");
    OnDeviceStateChanged(GetDeviceState());
    return false;
}

// Posts a routine to the worker without waiting.
#define TOVIK_POST(...)                                                                                                \
    do {                                                                                                               \
        if (const auto worker = GetWorker())                                                                           \
            worker->InvokeAsync(__VA_ARGS__);                                                                          \
    } while (false)

void HttpBasedDevice::EnterPassword(const QString& pin)
{
    TOVIK_POST(Delegate<void(QString)>(this, &HttpBasedDevice::Invoker_EnterPassword), pin);
}

void HttpBasedDevice::ResetPassword(const QString& puk, const QString& newPin)
{
    TOVIK_POST(Delegate<void(QString, QString)>(this, &HttpBasedDevice::Invoker_ResetPassword), puk, newPin);
}

void HttpBasedDevice::ChangePassword(const QString& oldPin, const QString& newPin)
{
    TOVIK_POST(Delegate<void(QString, QString)>(this, &HttpBasedDevice::Invoker_ChangePassword), oldPin, newPin);
}

void HttpBasedDevice::EnablePassword(const QString& pin)
{
    TOVIK_POST(Delegate<void(QString)>(this, &HttpBasedDevice::Invoker_EnablePassword), pin);
}

void HttpBasedDevice::DisablePassword(const QString& pin)
{
    TOVIK_POST(Delegate<void(QString)>(this, &HttpBasedDevice::Invoker_DisablePassword), pin);
}

void HttpBasedDevice::EnterCardUnlockCode(const QString&)
{
    TOVIK_POST(Delegate<void()>(this, &HttpBasedDevice::Invoker_EnterCardUnlockCode));
}

void HttpBasedDevice::SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE preference)
{
    TOVIK_POST(
        Delegate<void(DEVICE_CONNECTION_MODE_PREFERENCE)>(this, &HttpBasedDevice::Invoker_SetConnectionModePreference),
        preference);
}

bool HttpBasedDevice::StartNetworkListRetrieval()
{
    TOVIK_POST(Delegate<void()>(this, &HttpBasedDevice::Invoker_StartNetworkListRetrieval));
    return true;
}

bool HttpBasedDevice::StartNetworkSelection(quint32 networkId)
{
    TOVIK_LOG_INFO("HttpBasedDevice: rat = " << (networkId & 0xFF) << ", id = " << (networkId >> 8));
    TOVIK_POST(Delegate<void(quint32, quint32)>(this, &HttpBasedDevice::Invoker_StartNetworkSelection), networkId >> 8,
        networkId & 0xFF);
    return true;
}

void HttpBasedDevice::SetAutoNetworkSelection()
{
    TOVIK_POST(Delegate<void()>(this, &HttpBasedDevice::Invoker_SetAutoNetworkSelection));
}

#undef TOVIK_POST

namespace {

// A PIN command: the command, one poll at once whatever the answer, then the completion.
template <typename Send>
bool RunPinCommand(const QSharedPointer<HttpBasedCommandController>& adopted, Send send, const char* failure,
    const std::function<void()>& poll)
{
    if (!adopted)
        return false;
    const bool ok = send(*adopted);
    poll();
    if (!ok)
        TOVIK_LOG_ERROR("HttpBasedDevice: " << failure);
    return ok;
}

}

void HttpBasedDevice::Invoker_EnterPassword(QString pin)
{
    OnEnterPasswordCompleted(RunPinCommand(
        GetAdopted(), [&](P& c) { return c.TryEnterPassword(NORMAL_HTTP_TIMEOUTS, pin); }, "EnterPassword() failed",
        [this] { Invoker_PollingTimerRoutine(); }));
}

void HttpBasedDevice::Invoker_ResetPassword(QString puk, QString newPin)
{
    OnResetPasswordCompleted(RunPinCommand(
        GetAdopted(), [&](P& c) { return c.TryResetPassword(NORMAL_HTTP_TIMEOUTS, puk, newPin); },
        "ResetPassword() failed", [this] { Invoker_PollingTimerRoutine(); }));
}

void HttpBasedDevice::Invoker_ChangePassword(QString oldPin, QString newPin)
{
    OnChangePasswordCompleted(RunPinCommand(
        GetAdopted(), [&](P& c) { return c.TryChangePassword(NORMAL_HTTP_TIMEOUTS, oldPin, newPin); },
        "ChangePassword() failed", [this] { Invoker_PollingTimerRoutine(); }));
}

void HttpBasedDevice::Invoker_EnablePassword(QString pin)
{
    OnEnablePasswordCompleted(RunPinCommand(
        GetAdopted(), [&](P& c) { return c.TryEnablePassword(NORMAL_HTTP_TIMEOUTS, pin); }, "EnablePassword() failed",
        [this] { Invoker_PollingTimerRoutine(); }));
}

void HttpBasedDevice::Invoker_DisablePassword(QString pin)
{
    OnDisablePasswordCompleted(RunPinCommand(
        GetAdopted(), [&](P& c) { return c.TryDisablePassword(NORMAL_HTTP_TIMEOUTS, pin); }, "DisablePassword() failed",
        [this] { Invoker_PollingTimerRoutine(); }));
}

void HttpBasedDevice::Invoker_EnterCardUnlockCode() { OnEnterCardUnlockCodeCompleted(false); }

void HttpBasedDevice::Invoker_SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE preference)
{
    const CommandControllerPointer adopted = GetAdopted();
    if (!adopted) {
        OnConnectionModePreferenceChangeCompleted(false);
        return;
    }
    if (adopted->TrySetConnectionModePreference(NORMAL_HTTP_TIMEOUTS, preference)) {
        Invoker_PollingTimerRoutine();
        OnConnectionModePreferenceChangeCompleted(true);
        return;
    }
    TOVIK_LOG_ERROR("HttpBasedDevice: SetConnectionModePreference() failed");
    OnConnectionModePreferenceChangeCompleted(false);
}

void HttpBasedDevice::Invoker_StartNetworkListRetrieval()
{
    QList<Facilities::NetworkInfo> networks;
    const CommandControllerPointer adopted = GetAdopted();
    if (adopted && adopted->TryRetrieveNetworkList(NETWORK_SEARCH_HTTP_TIMEOUTS, networks) && !networks.isEmpty()) {
        NetworkMap map;
        for (const Facilities::NetworkInfo& network : networks) {
            const quint32 key = (network.networkId << 8) | (quint32(network.radioAccessTechnology) & 0xFF);
            map.insert(key,
                QStringLiteral("%1, %2").arg(
                    network.name, network.radioAccessTechnology != 0 ? QStringLiteral("3G") : QStringLiteral("2G")));
        }
        OnNetworkListRetrievalCompleted(true, map);
        return;
    }
    OnNetworkListRetrievalCompleted(false, NetworkMap());
}

void HttpBasedDevice::Invoker_StartNetworkSelection(quint32 networkId, quint32 radioAccessTechnology)
{
    const CommandControllerPointer adopted = GetAdopted();
    OnNetworkSelectionCompleted(
        adopted && adopted->TrySelectNetwork(NETWORK_SEARCH_HTTP_TIMEOUTS, networkId, radioAccessTechnology));
}

void HttpBasedDevice::Invoker_SetAutoNetworkSelection()
{
    if (const CommandControllerPointer adopted = GetAdopted())
        adopted->TrySetAutoNetworkSelection(NETWORK_SEARCH_HTTP_TIMEOUTS);
}

void HttpBasedDevice::Invoker_ReadSmses()
{
    const CommandControllerPointer adopted = GetAdopted();
    if (!adopted)
        return;
    HttpBasedCommandController::IncomingSmsList messages;
    if (!adopted->TryReadSmses(NORMAL_HTTP_TIMEOUTS, messages))
        return;
    for (const auto& sms : messages) {
        MessageReceipt receipt;
        if (!sms.index.isEmpty()) {
            if (smsAwaitingKept_.contains(sms.index))
                continue;
            smsAwaitingKept_.insert(sms.index);
            const QWeakPointer<System::SingleThreadSynchronizeInvoke> worker = GetWorker();
            const quint64 session = smsSession_;
            const QString index = sms.index;
            receipt = MessageReceipt([this, worker, session, index] {
                if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> alive = worker.toStrongRef())
                    alive->InvokeAsync(Delegate<void(quint64, QString)>(this, &HttpBasedDevice::Invoker_MarkSmsRead),
                        session, index);
            });
        }
        OnMessageReceived(sms.message, receipt);
    }
}

void HttpBasedDevice::Invoker_MarkSmsRead(quint64 session, QString index)
{
    if (session != smsSession_)
        return;
    smsAwaitingKept_.remove(index);
    if (const CommandControllerPointer adopted = GetAdopted())
        adopted->TryMarkSmsRead(NORMAL_HTTP_TIMEOUTS, index);
}

void HttpBasedDevice::SendMessageW(const MessagePointer& message)
{
    if (!message || !DeviceStateHelper::IsDeviceInitialized(GetDeviceState()))
        return;
    TOVIK_LOG_INFO("HttpBasedDevice::SendMessageW(kind = " << MESSAGE_KIND_ToString(message->GetKind())
                                                           << ", messageId = " << message->GetMessageId() << ")");
    switch (message->GetKind()) {
    case MESSAGE_KIND_OutgoingSms: {
        auto sms = QSharedPointer<OutgoingSmsMessage>::create();
        sms->SetMessageId(message->GetMessageId());
        sms->SetAddress(message->GetAddress());
        sms->SetContent(message->GetContent());
        if (const auto original = message.dynamicCast<OutgoingSmsMessage>())
            sms->SetStatusReportRequired(original->IsStatusReportRequired());
        sms->SetTimeStamp(System::DateTime::Now());
        sms->SetDeviceId(GetDeviceInfo().GetDeviceId());
        sms->SetSendingStatus(MESSAGE_SENDING_STATUS(1));
        OnMessageSendingStarted(sms->Clone());
        if (const auto worker = GetWorker())
            worker->InvokeAsync(
                Delegate<void(QSharedPointer<OutgoingSmsMessage>)>(this, &HttpBasedDevice::Invoker_SendSms), sms);
        break;
    }
    case MESSAGE_KIND_OutgoingUssd:
    case MESSAGE_KIND_CancelUssd:
        TOVIK_LOG_ERROR("HttpBasedDevice: USSD is unsupported by this device");
        OnMessageSendingFailed(message->GetMessageId(), 0);
        break;
    default:
        TOVIK_LOG_ERROR("HttpBasedDevice: Unsupported message kind");
    }
}

void HttpBasedDevice::Invoker_SendSms(QSharedPointer<OutgoingSmsMessage> message)
{
    const CommandControllerPointer adopted = GetAdopted();
    message->SetAddress(Facilities::GsmUtils::NormalizePhoneNumber(message->GetAddress()));
    const QString id = message->GetMessageId();
    if (!adopted) {
        OnMessageSendingFailed(id, 0);
        return;
    }
    bool sent = false;
    try {
        sent = adopted->TrySendSms(NORMAL_HTTP_TIMEOUTS, message);
    } catch (...) {
        OnMessageSendingFailed(id, 0);
        return;
    }
    if (sent) {
        OnMessageSendingSucceeded(id, 0);
        return;
    }
    TOVIK_LOG_ERROR("HttpBasedDevice: SendSms() failed");
    OnMessageSendingFailed(id, 0);
}

// ---- firmware update ----

bool HttpBasedDevice::IsExternalFirmwareUpdateSupported() const
{
    return GetDeviceInfo().GetDeviceModel() == DEVICE_MODEL_WqQdl;
}

QString HttpBasedDevice::GetFirmwareUpdateContentPath() const
{
    if (GetDeviceInfo().GetDeviceModel() == DEVICE_MODEL_WqQdl)
        return System::IO::Path::Combine(GetContentDir(), QStringLiteral("FirmwareFlasherData.PelkoWqQdl"));
    return Device::GetFirmwareUpdateContentPath();
}

QRegExp HttpBasedDevice::GetFirmwareVersionPattern() const
{
    if (GetDeviceInfo().GetDeviceModel() == DEVICE_MODEL_WqQdl)
        return QRegExp(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2}).*"), Qt::CaseInsensitive);
    return Device::GetFirmwareVersionPattern();
}

bool HttpBasedDevice::IsFirmwareUpdateAvailable() const
{
    if (GetDeviceInfo().GetDeviceModel() != DEVICE_MODEL_Gct)
        return Device::IsFirmwareUpdateAvailable();
    Lock lock(GetDeviceLock());
    if (properties_.GetString(N(P::PROPERTY_KIND_InterfaceType), QString()) != GetWimaxInterfaceType())
        return false;
    const QString update = properties_.GetString(N(P::PROPERTY_KIND_UpdateState), QStringLiteral("NotStarted"));
    if (update == QLatin1String("Downloading") || update == QLatin1String("Installing"))
        return false;
    return properties_.GetInt32(N(P::PROPERTY_KIND_IsReadyForUpdate), 0) != 0;
}

void HttpBasedDevice::StartFirmwareUpdate()
{
    {
        Lock lock(GetDeviceLock());
        // The router would begin its flash anew: a running one is left alone.
        if (firmwareUpdatePhase_ == 1 || firmwareUpdatePhase_ == 2) {
            TOVIK_LOG_INFO("HttpBasedDevice: StartFirmwareUpdate() ignored: a firmware update runs");
            return;
        }
        lastDownloadProgress_ = lastInstallProgress_ = 0;
    }
    const CommandControllerPointer adopted = GetAdopted();
    if (adopted && adopted->TryStartFirmwareUpdate(LONG_HTTP_TIMEOUTS)) {
        Lock lock(GetDeviceLock());
        firmwareUpdatePhase_ = 1;
        return;
    }
    TOVIK_LOG_INFO("HttpBasedDevice: StartFirmwareUpdate() failed");
    OnFirmwareUpdateCompleted(FIRMWARE_UPDATE_RESULT_DownloadFail);
}

// ---- CD-ROM and polling log ----

QStringList HttpBasedDevice::PresentCdromIds() const
{
    QStringList ids;
    QList<Platform::Volumes::Volume> volumes;
    if (!Platform::Volumes::List(&volumes))
        return ids;
    for (const Platform::Volumes::Volume& volume : volumes)
        if (volume.type == Platform::Volumes::Cdrom)
            for (const QString& id : volume.parentHardwareIds)
                if (!id.isEmpty() && id.size() <= 260)
                    ids << id;
    return ids;
}

void HttpBasedDevice::ProcessCdromInserted(const QString& devicePath)
{
    TOVIK_LOG_INFO("HttpBasedDevice::ProcessCdromInserted(devicePath = " << devicePath << ")");
    {
        Lock lock(GetDeviceLock());
        cdromChecksLeft_ = kCdromChecks;
    }
    Invoker_CdromCheckTimerRoutine();
    if (const auto worker = GetWorker())
        worker->StartTimer(
            cdromTimer_, Delegate<void()>(this, &HttpBasedDevice::Invoker_CdromCheckTimerRoutine), 500, false);
}

void HttpBasedDevice::Invoker_CdromCheckTimerRoutine()
{
    bool enabled = false;
    {
        Lock lock(GetDeviceLock());
        if (cdromChecksLeft_ <= 0) {
            if (const auto worker = GetWorker())
                worker->StopTimer(cdromTimer_);
            return;
        }
        --cdromChecksLeft_;
        enabled = enabledModels_.contains(DEVICE_MODEL_WqQdl);
    }
    if (enabled)
        ProcessWqQdlCdrom();
}

void HttpBasedDevice::ProcessWqQdlCdrom()
{
    const QStringList drives = FindCdromVolumes(
        QString::fromLatin1(kCdromParentPrefix), QStringLiteral("QDL"), QStringLiteral("Mass storage"));
    for (const QString& drive : drives) {
        TOVIK_LOG_INFO("HttpBasedDevice: Detected CD-ROM for WQ QDL as drive \"" << drive << "\"");
        if (drive.isEmpty())
            continue;
        const QString installer = System::IO::Path::Combine(drive, QStringLiteral("AutoInstall.exe"));
        if (QFileInfo::exists(installer)) {
            // A program on removable media runs only with a valid signature of ours.
            if (Security::SecurityUtils::IsFileSigned(installer))
                QProcess::startDetached(installer, QStringList());
            else
                TOVIK_LOG_WARN("HttpBasedDevice: " << installer << " is not signed; not started");
            continue;
        }
        System::IO::Drive::EjectMountedAt(drive);
    }
}

void HttpBasedDevice::SetPollingLogEnabled(bool enabled)
{
    Lock lock(GetDeviceLock());
    pollingLog_.SetEnabled(enabled);
}

void HttpBasedDevice::CommandController_LogPolling(QString title, QString content)
{
    pollingLog_.Write(title, content);
}

}
}
}
