#include "Network/Private/ComPort/ComPortDevice.h"

#include "Network/DeviceManager.h"
#include "Network/IpHelper.h"
#include "Network/Private/ComPort/HuaweiAutorun.h"
#include "Network/Private/DeviceFactories.h"
#include "Network/Private/DeviceInstance.h"
#include "Network/Private/Facilities/GsmUtils.h"
#include "Network/Private/Facilities/HuaweiNdisManager.h"
#include "Network/Private/Facilities/ModemDialer.h"
#include "Network/Private/Facilities/QmiManager.h"
#include "Network/Private/SupportedDevices.h"
#include "Network/Private/SystemNames.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/IO/Drive.h"
#include "System/IO/Path.h"
#include "System/Logger.h"
#include "System/Type.h"

#include "Platform/Devices.h"
#include "Platform/Volumes.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <mutex>

namespace Tovik {
namespace Network {
namespace Private {

using Facilities::AT_DEVICE_OPERATION_STATE;
using Facilities::AT_USSD_STATUS;
using Facilities::GsmUtils;
using System::Environment;

namespace {

const int kRefreshAttempts = 200;
const int kPermissionDeniedAttempts = 180;
const int kRemovalChecks = 10;
const int kCdromChecks = 10;
const int kSimMissingDelayMs = 5000;
const quint32 kScanningGraceMs = 20000;
const quint32 kScanningRepeatMs = 10000;
// The longest the arrival waits for the data-card set-up before it goes on without it.
const int kDatacardSetupWaitMs = 10 * 60 * 1000;

struct RegisteredFactory
{
    RegisteredFactory()
    {
        DeviceFactories::Register(
            DEVICE_KIND_ComPort, [](DeviceManager* manager) { return ComPortDevice::CreateInstance(manager); });
    }
} registeredFactory;

Facilities::AT_DEVICE_MODEL AtModelOf(DEVICE_MODEL model)
{
    switch (model) {
    case DEVICE_MODEL_Huawei:
        return Facilities::Huawei;
    case DEVICE_MODEL_Dravo:
        return Facilities::Dravo;
    case DEVICE_MODEL_DravoIcera:
        return Facilities::DravoIcera;
    case DEVICE_MODEL_PelkoWqKavo:
    case DEVICE_MODEL_LunetraWqKavo:
        return Facilities::WqKavo;
    case DEVICE_MODEL_ArvelleLteBrisk:
        return Facilities::ArvelleLteBrisk;
    case DEVICE_MODEL_ArvelleBrisk:
        return Facilities::ArvelleBrisk;
    default:
        return Facilities::Unknown;
    }
}

QString UsbId(quint16 vendorId, quint16 productId)
{
    return QStringLiteral("USB\\VID_%1&PID_%2")
        .arg(vendorId, 4, 16, QLatin1Char('0'))
        .arg(productId, 4, 16, QLatin1Char('0'));
}

}

QString ComPortDevice::toolFolder_;

ComPortDevice::ComPortDevice(DeviceManager* manager)
    : Device(manager)
    , refreshTimer_(0)
    , removalCheckTimer_(0)
    , cdromCheckTimer_(0)
    , scanningTimer_(0)
    , turnedOnTicks_(0)
    , isInitialized_(false)
    , attemptsLeft_(0)
    , openAttemptCount_(0)
    , removalChecksLeft_(0)
    , cdromChecksLeft_(0)
    , pollingLog_(QStringLiteral("ComPortTrace"))
    , isSimMissingDelayElapsed_(false)
    , simMissingDelayTimer_(0)
    , isTurnOffRequested_(false)
    , isDeinitialized_(false)
{
    controller_.reset(
        new AtCommandController(Delegate<void(QString)>(this, &ComPortDevice::AtCommandController_Trace)));
    scanningFailedTicks_ = scanningSucceededTicks_ = Environment::GetTickCount();
}

ComPortDevice::~ComPortDevice()
{
    if (!isDeinitialized_) {
        if (const auto worker = Worker())
            worker->Dispose(false);
        SubscribeController(false);
        controller_->CloseDevice(true);
        controller_->Dispose();
    }
    if (const QSharedPointer<Connector> connector = GetConnector())
        SubscribeConnector(connector, false);
    {
        Lock lock(GetDeviceLock());
        connector_.reset();
    }
    controller_.reset();
    DeviceInstance<ComPortDevice>::Forget(this);
}

Device* ComPortDevice::CreateInstance(DeviceManager* manager)
{
    return DeviceInstance<ComPortDevice>::Create([&] { return new ComPortDevice(manager); });
}

void ComPortDevice::SetToolFolder(const QString& folder) { toolFolder_ = folder; }

QString ComPortDevice::GetToolFolder()
{
    return toolFolder_.isEmpty() ? Environment::GetBaseLibraryDirectory() : toolFolder_;
}

QString ComPortDevice::GetHuaweiDatacardServiceDir() { return SupportedDevices::GetDatacardServiceDir().filePath(); }

// ---- helpers ----

QSharedPointer<System::SingleThreadSynchronizeInvoke> ComPortDevice::Worker() const
{
    std::lock_guard<std::mutex> guard(workerLock_);
    return worker_;
}

template <typename... A, typename... V> void ComPortDevice::Post(void (ComPortDevice::*member)(A...), V&&... args)
{
    if (const auto worker = Worker())
        worker->InvokeAsync(Delegate<void(A...)>(this, member), std::forward<V>(args)...);
}

void ComPortDevice::StartTimer(unsigned int timer, void (ComPortDevice::*routine)(), int interval, bool runNow)
{
    if (const auto worker = Worker())
        worker->StartTimer(timer, Delegate<void()>(this, routine), interval, runNow);
}

void ComPortDevice::StopTimer(unsigned int timer)
{
    if (const auto worker = Worker())
        worker->StopTimer(timer);
}

QSharedPointer<Facilities::Connector> ComPortDevice::GetConnector()
{
    Lock lock(GetDeviceLock());
    return connector_;
}

QSharedPointer<Facilities::Connector> ComPortDevice::InitializedConnector()
{
    if (!IsStateInitialized())
        return {};
    const QSharedPointer<Connector> connector = GetConnector();
    if (TOVIK_ALARM_IF(!connector))
        return {};
    return connector;
}

bool ComPortDevice::IsModelEnabled(DEVICE_MODEL model) const
{
    Lock lock(GetDeviceLock());
    return enabledModels_.contains(model);
}

bool ComPortDevice::IsSupportedDevicePath(const QString& devicePath) const
{
    Lock lock(GetDeviceLock());
    for (const SupportedDeviceInfo& row : SupportedDevices::GetComPortDevices()) {
        if (enabledModels_.contains(row.model) && row.MatchesHardwareId(devicePath))
            return true;
    }
    return false;
}

bool ComPortDevice::IsStateInitialized() const { return DeviceStateHelper::IsDeviceInitialized(GetDeviceState()); }

void ComPortDevice::SubscribeController(bool subscribe)
{
    AtCommandController& c = *controller_;
#define COMPORT_EVENT(event, handler, ...)                                                                             \
    if (subscribe)                                                                                                     \
        c.event += Delegate<void(__VA_ARGS__)>(this, &ComPortDevice::handler);                                         \
    else                                                                                                               \
        c.event -= Delegate<void(__VA_ARGS__)>(this, &ComPortDevice::handler);
    COMPORT_EVENT(OperationStateChanged, AtCommandController_OperationStateChanged)
    COMPORT_EVENT(SmsReceived, AtCommandController_SmsReceived, QString, MessageReceipt)
    COMPORT_EVENT(CbsReceived, AtCommandController_CbsReceived, QString)
    COMPORT_EVENT(UssdReceived, AtCommandController_UssdReceived, QString, AT_USSD_STATUS, int, QString)
    COMPORT_EVENT(UssdCancelled, AtCommandController_UssdCanceled, QString)
    COMPORT_EVENT(UssdSendingFailed, AtCommandController_UssdSendingFailed, QString, int)
    COMPORT_EVENT(SmsSendingSucceeded, AtCommandController_SmsSendingSucceeded, QString, int)
    COMPORT_EVENT(SmsSendingFailed, AtCommandController_SmsSendingFailed, QString, int)
    COMPORT_EVENT(EnterPinCompleted, AtCommandController_EnterPinCompleted, bool)
    COMPORT_EVENT(ResetPinCompleted, AtCommandController_ResetPinCompleted, bool)
    COMPORT_EVENT(ChangePinCompleted, AtCommandController_ChangePinCompleted, bool)
    COMPORT_EVENT(EnablePinCompleted, AtCommandController_EnablePinCompleted, bool)
    COMPORT_EVENT(DisablePinCompleted, AtCommandController_DisablePinCompleted, bool)
    COMPORT_EVENT(EnterCardUnlockCodeCompleted, AtCommandController_EnterCardUnlockCodeCompleted, bool)
    COMPORT_EVENT(
        ConnectionModePreferenceChangeCompleted, AtCommandController_ConnectionModePreferenceChangeCompleted, bool)
    COMPORT_EVENT(PortReadFailed, AtCommandController_PortReadFailed)
    COMPORT_EVENT(PortWriteFailed, AtCommandController_PortWriteFailed)
    COMPORT_EVENT(NetworkSelectionCompleted, AtCommandController_NetworkSelectionCompleted, bool)
    COMPORT_EVENT(NetworkListRetrievalCompleted, AtCommandController_NetworkListRetrievalCompleted, bool,
        QMap<unsigned int, QString>)
    COMPORT_EVENT(DeviceSmsCacheInitialized, AtCommandController_DeviceSmsCacheInitialized, QStringList, MessageReceipt)
    COMPORT_EVENT(MessageDeletedFromCache, AtCommandController_MessageDeletedFromCache, QSharedPointer<Message>)
#undef COMPORT_EVENT
}

void ComPortDevice::SubscribeConnector(const QSharedPointer<Connector>& connector, bool subscribe)
{
    using Handler = void (ComPortDevice::*)();
    const std::pair<System::Event<void()>*, Handler> events[] = {
        {&connector->Connected, &ComPortDevice::Connector_Connected},
        {&connector->Disconnected, &ComPortDevice::Connector_Disconnected},
        {&connector->ConnectionFailed, &ComPortDevice::Connector_ConnectionFailed},
        {&connector->DisconnectionFailed, &ComPortDevice::Connector_DisconnectionFailed},
    };
    for (const auto& event : events) {
        if (subscribe)
            *event.first += Delegate<void()>(this, event.second);
        else
            *event.first -= Delegate<void()>(this, event.second);
    }
}

// ---- simple slots ----

DEVICE_KIND ComPortDevice::GetKind() const { return DEVICE_KIND_ComPort; }
bool ComPortDevice::IsInitialized() const { return true; }
bool ComPortDevice::IsReadyToConnectSupported() const { return true; }
bool ComPortDevice::IsManualScanSupported() const { return true; }
bool ComPortDevice::IsExternalFirmwareUpdateSupported() const { return true; }
bool ComPortDevice::Is3gppFeaturesSupported() const { return true; }
System::DateTime ComPortDevice::GetConnectedTime() { return System::DateTime::Now(); }
QString ComPortDevice::RetrieveDefaultGateway() { return QString(); }

void ComPortDevice::EnableDeviceModel(DEVICE_MODEL model)
{
    Lock lock(GetDeviceLock());
    enabledModels_.insert(model);
}

QStringList ComPortDevice::GetSupportedDevicePaths()
{
    Lock lock(GetDeviceLock());
    return SupportedDevices::GetHardwareIdPrefixes(enabledModels_);
}

// ---- start, detection and state ----

void ComPortDevice::Start()
{
    Device::Start();
    {
        std::lock_guard<std::mutex> guard(workerLock_);
        worker_ = GetWorker();
    }
    if (const auto worker = Worker())
        worker->Invoke(Delegate<void()>(this, &ComPortDevice::Invoker_Start));
}

void ComPortDevice::Invoker_Start()
{
    TOVIK_LOG_INFO("ComPortDevice::Invoker_Start()");
    if (IsModelEnabled(DEVICE_MODEL_Huawei)) {
        Facilities::HuaweiNdisManager::LoadHuaweiNdisLibrary(Environment::GetBaseLibraryDirectory());
        DisableHuaweiAutorun();
    }
    SubscribeController(true);
    const auto worker = Worker();
    {
        Lock lock(GetDeviceLock());
        refreshTimer_ = worker->CreateTimer();
        removalCheckTimer_ = worker->CreateTimer();
        cdromCheckTimer_ = worker->CreateTimer();
        simMissingDelayTimer_ = worker->CreateTimer();
        scanningTimer_ = worker->CreateTimer();
    }
    StartTimer(scanningTimer_, &ComPortDevice::Invoker_ScanningTimerRoutine, 2000, false);
    for (const QString& id : PresentCdromIds())
        ProcessCdromInserted(id);
    {
        Lock lock(GetDeviceLock());
        turnedOnTicks_ = Environment::GetTickCount();
    }
    SetStarted(true);
}

void ComPortDevice::Refresh(bool closeFirst)
{
    if (GetDeviceState() == DEVICE_STATE_PermissionDenied)
        return;
    if (closeFirst)
        TryClose();
    // A new round of tries looks at the devices afresh once, then follows their changes.
    ports_.Reset();
    {
        Lock lock(GetDeviceLock());
        attemptsLeft_ = kRefreshAttempts;
        openAttemptCount_ = 0;
    }
    StartTimer(refreshTimer_, &ComPortDevice::Invoker_RefreshTimerRoutine, 1000, false);
    RefreshDeviceState();
}

void ComPortDevice::Invoker_RefreshTimerRoutine()
{
    bool denied = false;
    {
        Lock lock(GetDeviceLock());
        if (!isInitialized_ && attemptsLeft_ > 0) {
            --attemptsLeft_;
        } else {
            StopTimer(refreshTimer_);
            if (waitingForPort_ && !isInitialized_)
                TOVIK_LOG_INFO(ShortName() << ": no modem port came; the tries end");
            waitingForPort_ = false;
            denied = openAttemptCount_ >= kPermissionDeniedAttempts && !isInitialized_;
            if (!denied)
                return;
        }
    }
    if (denied)
        SetPermissionDeniedState();
    else
        Invoker_InitializeDeviceStep1();
}

void ComPortDevice::SetPermissionDeniedState()
{
    TOVIK_LOG_INFO("ComPortDevice::SetPermissionDeniedState()");
    UpdateDeviceState(DEVICE_STATE_PermissionDenied);
}

void ComPortDevice::Invoker_InitializeDeviceStep1()
{
    {
        Lock lock(GetDeviceLock());
        if (isInitialized_ || IsAboutToSleep())
            return;

        DeviceInfo info;
        SupportedDeviceInfo chosen;
        QString comparedName;
        for (const Platform::DeviceInterface& port : ports_.Current()) {
            if (port.deviceClass != QLatin1String("Ports") || port.port.isEmpty())
                continue;
            const quint16 vendorId = port.vid.toUShort(nullptr, 16);
            const quint16 productId = port.pid.toUShort(nullptr, 16);
            for (const SupportedDeviceInfo& row : SupportedDevices::GetComPortDevices()) {
                if (!enabledModels_.contains(row.model))
                    continue;
                if (vendorId != 0 && productId != 0 && !row.MatchesHardwareId(UsbId(vendorId, productId)))
                    continue;
                comparedName = port.friendlyName;
                if (row.MatchesPort(port.friendlyName, 0, 0)) {
                    chosen = row;
                    atPortName_ = port.port;
                    break;
                }
            }
        }
        // The tries run every second while no modem is there: the wait is logged when it begins
        // and when it ends, not at each try.
        if (atPortName_.isEmpty()) {
            if (!waitingForPort_)
                TOVIK_LOG_INFO(ShortName() << ": no modem port present; waiting for one");
            waitingForPort_ = true;
            return;
        }
        if (waitingForPort_)
            TOVIK_LOG_INFO(ShortName() << ": modem port " << atPortName_ << " present");
        waitingForPort_ = false;
        TOVIK_LOG_INFO("ComPortDevice::Invoker_InitializeDeviceStep1()");

        ++openAttemptCount_;
        if (!controller_->OpenDevice(atPortName_, AtModelOf(chosen.model))) {
            TOVIK_LOG_WARN("Couldn't open device \"" << atPortName_ << "\" in AtCommandController");
            atPortName_.clear();
            return;
        }
        if (!chosen.ethernetAdapterNames.isEmpty()) {
            adapterId_ = RetrieveAdapterId(chosen.ethernetAdapterNames);
            if (adapterId_.isEmpty()) {
                TOVIK_LOG_WARN("Couldn't retrieve ethernet adapter");
                atPortName_.clear();
                --openAttemptCount_;
                controller_->CloseDevice(false);
                return;
            }
        }

        QSharedPointer<Connector> connector;
        const QRegularExpression modemName(
            chosen.modemNamePattern.pattern(), QRegularExpression::CaseInsensitiveOption);
        switch (controller_->GetModel()) {
        case Facilities::Huawei:
            if (controller_->IsHuaweiNdisModeSupported())
                connector.reset(new Facilities::HuaweiNdisManager());
            else
                connector.reset(new Facilities::ModemDialer(modemName));
            break;
        case Facilities::WqKavo:
            connector = controller_;
            break;
        case Facilities::ArvelleLteBrisk:
        case Facilities::ArvelleBrisk:
            connector.reset(new Facilities::QmiManager(adapterId_));
            break;
        default:
            connector.reset(new Facilities::ModemDialer(modemName));
            break;
        }
        const QString connectorName = System::Type::GetShortName(*connector);
        if (!connector->IsInitialized()) {
            TOVIK_LOG_WARN("Couldn't initialize connector in " << connectorName);
            atPortName_.clear();
            --openAttemptCount_;
            controller_->CloseDevice(false);
            adapterId_.clear();
            return;
        }
        TOVIK_LOG_INFO(ShortName() << ": Using " << connectorName << " as Connector");
        connector_ = connector;
        SubscribeConnector(connector, true);

        info.SetDriverVersion(RetrieveDriverVersion(comparedName));
        info.SetDeviceModel(chosen.model);
        turnedOnTicks_ = Environment::GetTickCount();
        SetDeviceInfo(info);
        isInitialized_ = true;
        StopTimer(removalCheckTimer_);
    }
    Invoker_InitializeDeviceStep2();
}

QString ComPortDevice::RetrieveAdapterId(const QStringList& adapterNames) const
{
    for (const QString& name : adapterNames) {
        const QString id = IpHelper::RetrieveAdapterIdByAdapterName(name);
        if (!id.isEmpty())
            return id;
    }
    return QString();
}

QString ComPortDevice::RetrieveDriverVersion(const QString&)
{
    // Serial-port drivers carry no version of their own on this system.
    return QString();
}

void ComPortDevice::Invoker_InitializeDeviceStep2()
{
    TOVIK_LOG_INFO("ComPortDevice::Invoker_InitializeDeviceStep2()");
    const AT_DEVICE_OPERATION_STATE state = controller_->GetOperationState();
    {
        Lock lock(GetDeviceLock());
        if (state != Facilities::AT_DEVICE_OPERATION_STATE_SimBusy
            && state != Facilities::AT_DEVICE_OPERATION_STATE_SimAbsent) {
            isSimMissingDelayElapsed_ = false;
            StopTimer(simMissingDelayTimer_);
        }
    }
    switch (state) {
    case Facilities::AT_DEVICE_OPERATION_STATE_Closed:
        TryClose();
        Refresh(false);
        return;
    case Facilities::AT_DEVICE_OPERATION_STATE_Initializing:
        return;
    case Facilities::AT_DEVICE_OPERATION_STATE_SimBusy:
    case Facilities::AT_DEVICE_OPERATION_STATE_SimAbsent: {
        bool absent = false;
        {
            Lock lock(GetDeviceLock());
            if (isSimMissingDelayElapsed_) {
                isSimMissingDelayElapsed_ = false;
                absent = true;
            } else {
                StartTimer(simMissingDelayTimer_, &ComPortDevice::Invoker_SimMissingDelayTimerRoutine,
                    kSimMissingDelayMs, false);
            }
        }
        if (absent)
            UpdateDeviceState(DEVICE_STATE_SimAbsent);
        return;
    }
    case Facilities::AT_DEVICE_OPERATION_STATE_PinRequired:
        UpdateDeviceState(DEVICE_STATE_PasswordRequired);
        return;
    case Facilities::AT_DEVICE_OPERATION_STATE_PukRequired:
        UpdateDeviceState(DEVICE_STATE_PasswordResetRequired);
        return;
    case Facilities::AT_DEVICE_OPERATION_STATE_CardUnlockCodeRequired:
        UpdateDeviceState(DEVICE_STATE_CardUnlockCodeRequired);
        return;
    case Facilities::AT_DEVICE_OPERATION_STATE_Ready:
        break;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(int(state));
        return;
    }

    DEVICE_MODEL model;
    {
        Lock lock(GetDeviceLock());
        if (!isInitialized_)
            return;
        DeviceInfo info = GetDeviceInfo();
        info.SetImsi(controller_->GetImsi());
        info.SetImei(controller_->GetImei());
        info.SetIccid(controller_->GetIccid());
        info.SetFirmwareVersion(controller_->GetFirmwareVersion());
        const QString modelName = controller_->GetModelName();
        info.SetModelName(modelName);
        NetworkTechnologies technologies = NETWORK_TECHNOLOGY_2g | NETWORK_TECHNOLOGY_3g;
        switch (controller_->GetModel()) {
        case Facilities::Huawei:
            for (const char* lte : {"E392", "E3276", "E3272", "E3372", "M150-2"}) {
                if (modelName.contains(QLatin1String(lte), Qt::CaseInsensitive))
                    technologies |= NETWORK_TECHNOLOGY_Lte;
            }
            break;
        case Facilities::WqKavo:
        case Facilities::ArvelleLteBrisk:
            technologies |= NETWORK_TECHNOLOGY_Lte;
            break;
        default:
            break;
        }
        info.SetSupportedNetworkTechnologies(technologies);
        SetDeviceInfo(info);
        model = info.GetDeviceModel();
        turnedOnTicks_ = Environment::GetTickCount();
    }
    Invoker_UpdateNetworkProfile();
    UpdateDeviceState(DEVICE_STATE_Scanning);
    if (model == DEVICE_MODEL_PelkoWqKavo || model == DEVICE_MODEL_LunetraWqKavo)
        CheckFirmwareUpdateAvailableInContent();
    StartScanning();
}

void ComPortDevice::Invoker_SimMissingDelayTimerRoutine()
{
    TOVIK_LOG_INFO("ComPortDevice::Invoker_SimMissingDelayTimerRoutine()");
    StopTimer(simMissingDelayTimer_);
    {
        Lock lock(GetDeviceLock());
        isSimMissingDelayElapsed_ = true;
    }
    Invoker_InitializeDeviceStep2();
}

DEVICE_STATE ComPortDevice::Invoker_RetrieveDeviceState()
{
    DEVICE_STATE state;
    {
        Lock lock(GetDeviceLock());
        state = GetDeviceState();
        if (!isInitialized_)
            return state;
    }
    if (state <= DEVICE_STATE_SoftwareOff || state == DEVICE_STATE_PermissionDenied)
        return state;
    if (state == DEVICE_STATE_Ready) {
        TOVIK_ALARM_IF(!"DEVICE_STATE_Ready is not permitted for this device");
        return state;
    }
    if (CheckConnection()) {
        if (state != DEVICE_STATE_Connected)
            ProcessConnected();
    } else if (state != DEVICE_STATE_Scanning && state != DEVICE_STATE_Connecting) {
        // A session that ends without being asked to is a failed connection, told once as it ends.
        if (state == DEVICE_STATE_Connected || state == DEVICE_STATE_ObtainingIp)
            OnConnectionFailed(Device::CONNECTING_PHASE_Unknown);
        StartScanning();
    }
    return GetDeviceState();
}

void ComPortDevice::SetDeviceState(DEVICE_STATE state)
{
    Lock lock(GetDeviceLock());
    if (isInitialized_ || state == DEVICE_STATE_PermissionDenied)
        Device::SetDeviceState(state);
    isTurnOffRequested_ = false;
}

bool ComPortDevice::TryClose()
{
    controller_->ForceDisconnectWqKavo();
    QSharedPointer<Connector> connector;
    {
        Lock lock(GetDeviceLock());
        if (!isInitialized_)
            return false;
        StopTimer(refreshTimer_);
        SetDeviceState(DEVICE_STATE_Absent);
        isInitialized_ = false;
        atPortName_.clear();
        adapterId_.clear();
        controller_->CloseDevice(false);
        connector.swap(connector_);
        isDropRequested_ = false;
        SetFirmwareUpdateAvailable(false);
    }
    // A later modem gets handlers of its own: none stays behind on the engine, which lives on.
    if (connector)
        SubscribeConnector(connector, false);
    connector.reset();
    OnRawUssdCanceled(QString());
    SetDeviceInfo(DeviceInfo());
    OnDeviceStateChanged(GetDeviceState());
    return true;
}

// A port that fails (another program took the tty, or the modem restarted) may well be there
// again soon: the device looks for it again instead of waiting for a new plug-in.
void ComPortDevice::Invoker_PortReadFailed()
{
    TOVIK_LOG_INFO("ComPortDevice::Invoker_PortReadFailed()");
    if (TryClose())
        Refresh(false);
}

void ComPortDevice::Invoker_PortWriteFailed()
{
    TOVIK_LOG_INFO("ComPortDevice::Invoker_PortWriteFailed()");
    if (TryClose())
        Refresh(false);
}

void ComPortDevice::Deinitialize()
{
    if (isDeinitialized_.exchange(true))
        return;
    if (const auto worker = Worker())
        worker->Dispose(false);
    SubscribeController(false);
    controller_->CloseDevice(true);
    controller_->Dispose();
    EnableHuaweiAutorun();
}

void ComPortDevice::ProcessSleep()
{
    Device::ProcessSleep();
    Facilities::HuaweiNdisManager::OnPowerEvent(4);
}

void ComPortDevice::ProcessWakeup(quint32 powerEvent)
{
    Facilities::HuaweiNdisManager::OnPowerEvent(powerEvent);
    ClearIsAboutToSleepFlag();
    Refresh(true);
}

// ---- connection, scanning and statistics ----

void ComPortDevice::StartScanning()
{
    DEVICE_STATE state;
    {
        Lock lock(GetDeviceLock());
        state = GetDeviceState();
        if (state <= DEVICE_STATE_CardUnlockCodeRequired || state == DEVICE_STATE_PermissionDenied)
            return;
        DEVICE_STATE next = DEVICE_STATE_Scanning;
        if (isTurnOffRequested_) {
            next = DEVICE_STATE_SoftwareOff;
        } else {
            scanningFailedTicks_ = Environment::GetTickCount();
        }
        SetDeviceState(next);
        state = GetDeviceState();
    }
    OnDeviceStateChanged(state);
}

void ComPortDevice::StartConnecting(const QString&)
{
    const DEVICE_STATE state = GetDeviceState();
    if (!DeviceStateHelper::IsDeviceInitialized(state) || state == DEVICE_STATE_HardwareOff
        || state == DEVICE_STATE_SoftwareOff || state == DEVICE_STATE_Connecting || state == DEVICE_STATE_ObtainingIp
        || state == DEVICE_STATE_Connected)
        return;
    const QSharedPointer<Connector> connector = GetConnector();
    if (TOVIK_ALARM_IF(!connector))
        return;
    UpdateDeviceState(DEVICE_STATE_Connecting);
    if (!connector->Connect()) {
        OnConnectionFailed(Device::CONNECTING_PHASE_Unknown);
        StartScanning();
    }
}

bool ComPortDevice::StartDisconnecting()
{
    const QSharedPointer<Connector> connector = InitializedConnector();
    if (!connector)
        return false;
    return connector->Disconnect();
}

bool ComPortDevice::TurnOn()
{
    if (!IsStateInitialized())
        return false;
    {
        Lock lock(GetDeviceLock());
        turnedOnTicks_ = Environment::GetTickCount();
    }
    StartScanning();
    return true;
}

bool ComPortDevice::TurnOff()
{
    const DEVICE_STATE state = GetDeviceState();
    if (!DeviceStateHelper::IsDeviceInitialized(state))
        return false;
    if (state == DEVICE_STATE_Connecting || state == DEVICE_STATE_ObtainingIp || state == DEVICE_STATE_Connected) {
        {
            Lock lock(GetDeviceLock());
            isTurnOffRequested_ = true;
        }
        return StartDisconnecting();
    }
    UpdateDeviceState(DEVICE_STATE_SoftwareOff);
    return true;
}

void ComPortDevice::Connector_Connected()
{
    TOVIK_LOG_INFO("ComPortDevice::Connector_Connected()");
    isDropRequested_ = false;
    ProcessConnected();
}

void ComPortDevice::Connector_Disconnected()
{
    TOVIK_LOG_INFO("ComPortDevice::Connector_Disconnected()");
    isDropRequested_ = false;
    const DEVICE_STATE state = GetDeviceState();
    if (state == DEVICE_STATE_Connecting)
        OnConnectionFailed(Device::CONNECTING_PHASE_Unknown);
    // A device that has already left the session (the check saw the network gone) is not
    // sent into scanning again by the modem's late word.
    if (state == DEVICE_STATE_Connecting || state == DEVICE_STATE_ObtainingIp || state == DEVICE_STATE_Connected)
        StartScanning();
}

void ComPortDevice::Connector_ConnectionFailed()
{
    TOVIK_LOG_INFO("ComPortDevice::Connector_ConnectionFailed()");
    OnConnectionFailed(Device::CONNECTING_PHASE_Unknown);
    StartScanning();
}

void ComPortDevice::Connector_DisconnectionFailed()
{
    TOVIK_LOG_INFO("ComPortDevice::Connector_DisconnectionFailed()");
    isDropRequested_ = false;
    Post(&ComPortDevice::Invoker_RefreshState);
}

void ComPortDevice::Invoker_RefreshState() { Invoker_RefreshDeviceState(); }

void ComPortDevice::ProcessConnected()
{
    const QSharedPointer<Connector> connector = InitializedConnector();
    if (!connector)
        return;
    const QString adapterId = connector->GetAdapterId();
    if (!adapterId.isEmpty()) {
        Lock lock(GetDeviceLock());
        adapterId_ = adapterId;
    }
    const QString address = RetrieveIpAddress();
    UpdateDeviceState(IsGoodIpAddress(address) ? DEVICE_STATE_Connected : DEVICE_STATE_ObtainingIp);
}

bool ComPortDevice::CheckConnection()
{
    const QSharedPointer<Connector> connector = InitializedConnector();
    if (!connector)
        return false;
    connector->CheckExternalConnection();
    if (!connector->IsConnected())
        return false;
    // Until the modem says how a session we let go of ended, it is not taken up again: its
    // network may come back before its word that the session is down.
    if (isDropRequested_)
        return false;
    if (!controller_->GetNetworkName().isEmpty())
        return true;
    // One request to let go at a time: a silent modem would otherwise collect one per check and
    // answer them all at once when it speaks again.
    if (!isDropRequested_.exchange(true) && !connector->Disconnect())
        isDropRequested_ = false;
    return false;
}

QString ComPortDevice::RetrieveIpAddress()
{
    QString adapterId;
    {
        Lock lock(GetDeviceLock());
        adapterId = adapterId_;
    }
    return IpHelper::RetrieveIpAddressByAdapterId(adapterId);
}

void ComPortDevice::ProcessGlobalIpAddressChanged()
{
    QString address;
    if (!TakeIpAddressChange(lastIpAddress_, address))
        return;
    if (IsGoodIpAddress(address))
        UpdateDeviceState(DEVICE_STATE_Connected);
    else if (!CheckConnection())
        StartScanning();
    OnIpAddressChanged(address);
}

void ComPortDevice::UpdateNetworkProfile()
{
    TOVIK_LOG_INFO("ComPortDevice::UpdateNetworkProfile()");
    Post(&ComPortDevice::Invoker_UpdateNetworkProfile);
}

void ComPortDevice::Invoker_UpdateNetworkProfile()
{
    const QSharedPointer<Connector> connector = InitializedConnector();
    if (!connector)
        return;
    const NetworkProfile profile = GetNetworkProfile();
    controller_->SetPdpContextParameters(QStringLiteral("IP"), profile.GetApn());
    connector->SetDialParams(profile.GetNumber(), profile.GetUserName(), profile.GetPassword());
    if (connector != controller_)
        connector->SetPdpContextParameters(QStringLiteral("IP"), profile.GetApn());
}

QString ComPortDevice::BaseStationId()
{
    return QString::number(controller_->GetNetworkId()) + controller_->GetLac() + controller_->GetBsid();
}

void ComPortDevice::Invoker_ScanningTimerRoutine()
{
    if (Invoker_RetrieveDeviceState() != DEVICE_STATE_Scanning)
        return;
    Invoker_UpdateNetworkProfile();
    const quint32 now = Environment::GetTickCount();
    quint32 sinceFail;
    quint32 sinceOk;
    quint32 sinceOn;
    {
        Lock lock(GetDeviceLock());
        sinceFail = now - scanningFailedTicks_;
        sinceOk = now - scanningSucceededTicks_;
        sinceOn = now - turnedOnTicks_;
    }
    const QString name = controller_->GetNetworkName();
    if (name.isEmpty()) {
        if (sinceOn < kScanningGraceMs)
            return;
        if (sinceFail < sinceOk && sinceFail < kScanningRepeatMs)
            return;
    } else {
        const int rssi = controller_->GetRssi();
        if (sinceOk < sinceFail && sinceOk < kScanningRepeatMs)
            return;
        if (TryRaiseOnScanningSucceeded(name, BaseStationId(), controller_->GetSinr(), rssi, controller_->GetRsrq(),
                controller_->GetRsrp(), CalculateSignalQualityPercentBySignalStrength(rssi))) {
            Lock lock(GetDeviceLock());
            scanningSucceededTicks_ = now;
            return;
        }
    }
    OnScanningFailed();
    OnDeviceStateChanged(GetDeviceState());
    Lock lock(GetDeviceLock());
    scanningFailedTicks_ = now;
}

void ComPortDevice::SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE preference)
{
    if (!IsStateInitialized())
        return;
    controller_->SetConnectionModePreference(preference);
    Lock lock(GetDeviceLock());
    const quint32 now = Environment::GetTickCount();
    scanningFailedTicks_ = now - kScanningRepeatMs;
    turnedOnTicks_ = now - kScanningGraceMs;
}

void ComPortDevice::SetConnectionModePreferenceSettings(bool preferredModesAllowed, bool singleModesAllowed)
{
    controller_->SetConnectionModePreferenceSettings(preferredModesAllowed, singleModesAllowed);
}

bool ComPortDevice::StartNetworkListRetrieval()
{
    controller_->RetrieveNetworkList();
    return true;
}

bool ComPortDevice::StartNetworkSelection(quint32 networkId)
{
    controller_->SelectNetwork(networkId);
    return true;
}

void ComPortDevice::SetAutoNetworkSelection() { controller_->SetAutoNetworkSelection(); }

void ComPortDevice::AtCommandController_ConnectionModePreferenceChangeCompleted(bool success)
{
    TOVIK_LOG_INFO(
        "ComPortDevice::AtCommandController_ConnectionModePreferenceChangeCompleted(isSucceeded = " << success << ")");
    OnConnectionModePreferenceChangeCompleted(success);
}

void ComPortDevice::AtCommandController_NetworkSelectionCompleted(bool success)
{
    OnNetworkSelectionCompleted(success);
}

void ComPortDevice::AtCommandController_NetworkListRetrievalCompleted(
    bool success, QMap<unsigned int, QString> networks)
{
    NetworkMap map;
    for (auto it = networks.cbegin(); it != networks.cend(); ++it)
        map.insert(it.key(), it.value());
    OnNetworkListRetrievalCompleted(success, map);
}

void ComPortDevice::UpdateNetworkStatisticsSignal(NetworkStatistics& statistics)
{
    if (!IsStateInitialized())
        return;
    const int rssi = controller_->GetRssi();
    statistics.UpdateSignal(
        BaseStationId(), 0, controller_->GetSinr(), rssi, CalculateSignalQualityPercentBySignalStrength(rssi), 44.0);
    statistics.UpdateReferenceSignalValues(controller_->GetRsrq(), controller_->GetRsrp());
}

void ComPortDevice::UpdateNetworkStatisticsTraffic(NetworkStatistics& statistics)
{
    if (!IsStateInitialized())
        return;
    const Facilities::AT_DEVICE_MODEL model = controller_->GetModel();
    const bool byAdapter = (model == Facilities::Huawei && controller_->IsHuaweiNdisModeSupported())
        || model == Facilities::WqKavo || model == Facilities::ArvelleLteBrisk || model == Facilities::ArvelleBrisk;
    if (byAdapter) {
        QString adapterId;
        {
            Lock lock(GetDeviceLock());
            adapterId = adapterId_;
        }
        qint64 received = 0;
        qint64 sent = 0;
        if (!adapterId.isEmpty() && IpHelper::TryRetrieveTrafficByAdapterId(adapterId, received, sent))
            statistics.UpdateTraffic32(quint32(received), quint32(sent));
        return;
    }
    const QSharedPointer<Connector> connector = GetConnector();
    if (TOVIK_ALARM_IF(!connector))
        return;
    unsigned int received = 0;
    unsigned int sent = 0;
    if (connector->TryGetConnectionStatistics(received, sent))
        statistics.UpdateTraffic32(received, sent);
}

void ComPortDevice::UpdateNetworkStatisticsConnectionMode(NetworkStatistics& statistics)
{
    if (!IsStateInitialized())
        return;
    statistics.UpdateConnectionMode(controller_->GetConnectionMode(), controller_->GetConnectionModePreference(),
        controller_->GetRegistrationStatus());
}

void ComPortDevice::UpdateNetworkStatisticsPasswordProtectionMode(NetworkStatistics& statistics)
{
    if (!IsStateInitialized())
        return;
    statistics.UpdatePasswordProtectionMode(controller_->GetPinEnabled());
}

void ComPortDevice::UpdateNetworkStatisticsPasswordsTriesRemained(NetworkStatistics& statistics)
{
    if (!IsStateInitialized())
        return;
    statistics.UpdatePasswordsTriesRemained(
        controller_->GetCardUnlockTries(), controller_->GetPinTries(), controller_->GetPukTries());
}

void ComPortDevice::UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics)
{
    if (!IsStateInitialized())
        return;
    statistics.UpdateNetworkInfo(controller_->GetNetworkName(), controller_->GetNetworkId());
    statistics.UpdateAutoNetworkSelection(controller_->IsAutoNetworkSelection());
}

// ---- messages and PIN ----

void ComPortDevice::DeleteMessageFromCache(const MessagePointer& message)
{
    if (message && message->GetDeviceId() == GetDeviceInfo().GetDeviceId())
        controller_->DeleteMessageFromCache(message);
}

void ComPortDevice::SendRawUssd(const QString& text, const QString& chatId)
{
    const QString request = controller_->GetModel() == Facilities::Huawei ? GsmUtils::EncodeUssd7Bit(text) : text;
    controller_->SendUssd(request, chatId);
}

void ComPortDevice::CancelRawUssd(const QString& chatId) { controller_->CancelUssd(chatId); }

void ComPortDevice::SendRawSms(const QString& pdu, const MessagePointer& message)
{
    controller_->SendSms(pdu, message ? message->GetMessageId() : QString());
}

void ComPortDevice::AtCommandController_SmsReceived(QString pdu, MessageReceipt receipt)
{
    Post(&ComPortDevice::Invoker_SmsReceived, pdu, receipt);
}

void ComPortDevice::Invoker_SmsReceived(QString pdu, MessageReceipt receipt)
{
    if (GetDeviceState() == DEVICE_STATE_Absent)
        return;
    OnRawSmsReceived(pdu, receipt);
}

void ComPortDevice::AtCommandController_DeviceSmsCacheInitialized(QStringList pdus, MessageReceipt receipt)
{
    Post(&ComPortDevice::Invoker_DeviceSmsCacheInitialized, pdus, receipt);
}

void ComPortDevice::Invoker_DeviceSmsCacheInitialized(QStringList pdus, MessageReceipt receipt)
{
    if (GetDeviceState() == DEVICE_STATE_Absent)
        return;
    TOVIK_LOG_INFO("ComPortDevice::Invoker_DeviceSmsCacheInitialized(pdu count = " << pdus.size() << ")");
    const QString deviceId = GetDeviceInfo().GetDeviceId();
    MessageList messages;
    for (const QString& pdu : pdus) {
        if (const MessagePointer message = GsmUtils::DecodeSms(pdu)) {
            message->SetDeviceId(deviceId);
            messages.append(message);
        }
    }
    OnDeviceMessageCacheInitialized(messages, receipt);
}

void ComPortDevice::AtCommandController_MessageDeletedFromCache(QSharedPointer<Message> message)
{
    OnMessageDeletedFromCache(message);
}

void ComPortDevice::AtCommandController_SmsSendingSucceeded(QString messageId, int messageNumber)
{
    TOVIK_LOG_INFO("ComPortDevice::AtCommandController_SmsSendingSucceeded(messageId = "
        << messageId << ", messageNumber = " << messageNumber << ")");
    OnMessageSendingSucceeded(messageId, messageNumber);
}

void ComPortDevice::AtCommandController_SmsSendingFailed(QString messageId, int errorCode)
{
    TOVIK_LOG_INFO("ComPortDevice::AtCommandController_SmsSendingFailed(messageId = " << messageId << ", errorCode = "
                                                                                      << errorCode << ")");
    OnMessageSendingFailed(messageId, errorCode);
}

void ComPortDevice::AtCommandController_UssdSendingFailed(QString chatId, int errorCode)
{
    TOVIK_LOG_INFO("ComPortDevice::AtCommandController_UssdSendingFailed(chatId = " << chatId << ", errorCode = "
                                                                                    << errorCode << ")");
    OnMessageSendingFailed(chatId, errorCode);
}

void ComPortDevice::AtCommandController_UssdReceived(
    QString data, AT_USSD_STATUS status, int dataCodingScheme, QString chatId)
{
    const Messages::USSD_STATUS ussdStatus =
        (status >= Facilities::AT_USSD_STATUS_NoFurtherAction && status <= Facilities::AT_USSD_STATUS_NetworkTimeout)
        ? Messages::USSD_STATUS(int(status))
        : Messages::USSD_STATUS_UnknownError;
    const QString text = dataCodingScheme == 15 && controller_->GetModel() == Facilities::Huawei
        ? GsmUtils::DecodeUssd7Bit(data)
        : GsmUtils::DecodeUssd(data, dataCodingScheme);
    if (const auto worker = Worker())
        worker->InvokeAsync(
            Delegate<void(QString, Messages::USSD_STATUS, QString)>(this, &ComPortDevice::Invoker_UssdReceived), text,
            ussdStatus, chatId);
    if (ussdStatus == Messages::USSD_STATUS_FurtherActionRequired)
        controller_->RestrictUssdToChatId(chatId);
    else
        controller_->UnrestrictUssd();
}

void ComPortDevice::Invoker_UssdReceived(QString text, Messages::USSD_STATUS status, QString chatId)
{
    OnRawUssdReceived(text, status, chatId);
}

void ComPortDevice::AtCommandController_UssdCanceled(QString chatId)
{
    controller_->UnrestrictUssd();
    OnRawUssdCanceled(chatId);
}

void ComPortDevice::AtCommandController_CbsReceived(QString page)
{
    const std::optional<QString> text = GsmUtils::DecodeCbs(page);
    TOVIK_LOG_INFO(ShortName() << ": CBS content: " << text.value_or(QString()));
}

bool ComPortDevice::AwaitsCode(DEVICE_STATE awaiting, const char* request) const
{
    const DEVICE_STATE state = GetDeviceState();
    if (!DeviceStateHelper::IsDeviceInitialized(state))
        return false;
    if (state != awaiting) {
        TOVIK_LOG_WARN(ShortName() << ": " << request << " called for a wrong device state");
        return false;
    }
    return true;
}

void ComPortDevice::EnterPassword(const QString& pin)
{
    if (AwaitsCode(DEVICE_STATE_PasswordRequired, "EnterPassword"))
        controller_->EnterPin(pin);
}

void ComPortDevice::ResetPassword(const QString& puk, const QString& newPin)
{
    if (AwaitsCode(DEVICE_STATE_PasswordResetRequired, "ResetPassword"))
        controller_->ResetPin(puk, newPin);
}

void ComPortDevice::EnterCardUnlockCode(const QString& code)
{
    if (AwaitsCode(DEVICE_STATE_CardUnlockCodeRequired, "EnterCardUnlockCode"))
        controller_->EnterCardUnlockCode(code);
}

void ComPortDevice::ChangePassword(const QString& oldPin, const QString& newPin)
{
    controller_->ChangePin(oldPin, newPin);
}
void ComPortDevice::EnablePassword(const QString& pin) { controller_->EnablePin(pin); }
void ComPortDevice::DisablePassword(const QString& pin) { controller_->DisablePin(pin); }

#define COMPORT_PIN_HANDLER(name, raise)                                                                               \
    void ComPortDevice::AtCommandController_##name(bool success)                                                       \
    {                                                                                                                  \
        TOVIK_LOG_INFO("ComPortDevice::AtCommandController_" #name "(isSucceeded = " << success << ")");               \
        raise(success);                                                                                                \
    }
COMPORT_PIN_HANDLER(EnterPinCompleted, OnEnterPasswordCompleted)
COMPORT_PIN_HANDLER(ResetPinCompleted, OnResetPasswordCompleted)
COMPORT_PIN_HANDLER(ChangePinCompleted, OnChangePasswordCompleted)
COMPORT_PIN_HANDLER(EnablePinCompleted, OnEnablePasswordCompleted)
COMPORT_PIN_HANDLER(DisablePinCompleted, OnDisablePasswordCompleted)
COMPORT_PIN_HANDLER(EnterCardUnlockCodeCompleted, OnEnterCardUnlockCodeCompleted)
#undef COMPORT_PIN_HANDLER

// ---- engine state and port failures ----

void ComPortDevice::AtCommandController_OperationStateChanged() { Post(&ComPortDevice::Invoker_InitializeDeviceStep2); }

void ComPortDevice::AtCommandController_PortReadFailed()
{
    TOVIK_LOG_INFO("ComPortDevice::AtCommandController_PortReadFailed()");
    Post(&ComPortDevice::Invoker_PortReadFailed);
}

void ComPortDevice::AtCommandController_PortWriteFailed()
{
    TOVIK_LOG_INFO("ComPortDevice::AtCommandController_PortWriteFailed()");
    Post(&ComPortDevice::Invoker_PortWriteFailed);
}

// ---- arrival, removal and CD-ROM ----

QStringList ComPortDevice::PresentCdromIds()
{
    QStringList ids;
    QList<Platform::Volumes::Volume> volumes;
    if (!Platform::Volumes::List(&volumes))
        return ids;
    for (const Platform::Volumes::Volume& volume : volumes) {
        if (volume.type != Platform::Volumes::Cdrom)
            continue;
        for (const QString& id : volume.parentHardwareIds) {
            if (!id.isEmpty() && id.size() <= 260)
                ids << id;
        }
    }
    return ids;
}

void ComPortDevice::ProcessGlobalDeviceInserted(const QString& devicePath)
{
    for (const QString& id : PresentCdromIds()) {
        if (devicePath.startsWith(id, Qt::CaseInsensitive)) {
            ProcessCdromInserted(devicePath);
            return;
        }
    }
    if (!IsSupportedDevicePath(devicePath))
        return;
    if (GetDeviceState() != DEVICE_STATE_Absent)
        return;
    TOVIK_LOG_INFO(ShortName() << ": device detected");
    Refresh(false);
}

void ComPortDevice::ProcessGlobalDeviceRemoved(const QString& devicePath)
{
    if (!IsSupportedDevicePath(devicePath))
        return;
    if (GetDeviceState() == DEVICE_STATE_Absent)
        return;
    {
        Lock lock(GetDeviceLock());
        removalChecksLeft_ = kRemovalChecks;
    }
    StartTimer(removalCheckTimer_, &ComPortDevice::Invoker_DeviceRemovalCheckTimerRoutine, 1000, true);
}

void ComPortDevice::Invoker_DeviceRemovalCheckTimerRoutine()
{
    QString atPort;
    {
        Lock lock(GetDeviceLock());
        if (!isInitialized_ || removalChecksLeft_ <= 0) {
            StopTimer(removalCheckTimer_);
            return;
        }
        --removalChecksLeft_;
        if (GetDeviceState() == DEVICE_STATE_Absent)
            return;
        atPort = atPortName_;
    }
    for (const Platform::DeviceInterface& port : Platform::Devices::Enumerate()) {
        if (port.deviceClass == QLatin1String("Ports") && port.port == atPort) {
            TOVIK_LOG_INFO(ShortName() << ": false device removal notification processed. Doing nothing");
            return;
        }
    }
    TOVIK_LOG_INFO(ShortName() << ": device removed");
    TryClose();
}

void ComPortDevice::ProcessCdromInserted(const QString& devicePath)
{
    TOVIK_LOG_INFO("ComPortDevice::ProcessCdromInserted(devicePath = " << devicePath << ")");
    const bool setupDue = IsModelEnabled(DEVICE_MODEL_Huawei)
        && devicePath.contains(QLatin1String("VEN_HUAWEI&PROD_Mass_Storage&"), Qt::CaseInsensitive);
    if (setupDue) {
        TOVIK_LOG_INFO(ShortName() << ": running DataCard_Setup");
        const QString program = System::IO::Path::Combine(GetToolFolder(),
            Environment::Is64BitOperatingSystem ? QStringLiteral("Huawei/DataCard_Setup64.exe")
                                                : QStringLiteral("Huawei/DataCard_Setup.exe"));
        QProcess setup;
        setup.setProgram(program);
        setup.setWorkingDirectory(QFileInfo(program).absolutePath());
        setup.start();
        if (!setup.waitForStarted())
            TOVIK_LOG_WARN(ShortName() << ": cannot start " << program << ": " << setup.errorString());
        else if (!setup.waitForFinished(kDatacardSetupWaitMs))
            TOVIK_LOG_WARN(ShortName() << ": " << program << " did not end in time");
    }
    {
        Lock lock(GetDeviceLock());
        cdromChecksLeft_ = kCdromChecks;
    }
    Invoker_CdromCheckTimerRoutine();
    StartTimer(cdromCheckTimer_, &ComPortDevice::Invoker_CdromCheckTimerRoutine, 500, false);
}

void ComPortDevice::Invoker_CdromCheckTimerRoutine()
{
    bool arvelle;
    bool pelko;
    bool lunetra;
    {
        Lock lock(GetDeviceLock());
        if (cdromChecksLeft_ <= 0) {
            StopTimer(cdromCheckTimer_);
            return;
        }
        --cdromChecksLeft_;
        arvelle =
            enabledModels_.contains(DEVICE_MODEL_ArvelleLteBrisk) || enabledModels_.contains(DEVICE_MODEL_ArvelleBrisk);
        pelko = enabledModels_.contains(DEVICE_MODEL_PelkoWqKavo);
        lunetra = enabledModels_.contains(DEVICE_MODEL_LunetraWqKavo);
    }
    if (arvelle)
        ProcessArvelleCdrom();
    if (pelko)
        ProcessPelkoWqKavoCdrom();
    if (lunetra)
        ProcessLunetraWqKavoCdrom();
}

void ComPortDevice::ProcessArvelleCdrom()
{
    const QString prefix = QStringLiteral("USB\\VID_fbbb&PID_f000");
    const QStringList drives = FindCdromVolumes(prefix, QStringLiteral("USBModem"), QStringLiteral("MMC Storage"))
        + FindCdromVolumes(prefix, QStringLiteral("ARVELLE"), QStringLiteral("Mass Storage"));
    for (const QString& drive : drives) {
        TOVIK_LOG_INFO(ShortName() << ": Detected CD-ROM for Arvelle LTE Brisk as drive \"" << drive << "\"");
        if (drive.isEmpty())
            continue;
        // The medium's own installer is never run: the drive is ejected and the modem goes on.
        System::IO::Drive::EjectMountedAt(drive);
    }
}

void ComPortDevice::ProcessWqKavoCdrom(const QStringList& prefixes, const QString& vendor, const QString& product,
    const QString& name, const QString& argument)
{
    QStringList drives;
    for (const QString& prefix : prefixes)
        drives += FindCdromVolumes(prefix, vendor, product);
    for (const QString& drive : drives)
        TOVIK_LOG_INFO(ShortName() << ": Detected CD-ROM for " << name << " as drive \"" << drive << "\"");
    if (drives.isEmpty())
        return;
    StartTool(
        Environment::Is64BitOperatingSystem ? QStringLiteral("DeviceTool64.exe") : QStringLiteral("DeviceTool.exe"),
        {argument});
}

void ComPortDevice::ProcessPelkoWqKavoCdrom()
{
    ProcessWqKavoCdrom({QStringLiteral("USB\\VID_0408&PID_ea40"), QStringLiteral("USB\\VID_0408&PID_ea41")},
        QStringLiteral("PELKO"), QStringLiteral("3G 4G LTE CD-ROM"), QStringLiteral("Pelko WQ Kavo"),
        QStringLiteral("/disable_pelko_wq_kavo_storage"));
}

void ComPortDevice::ProcessLunetraWqKavoCdrom()
{
    ProcessWqKavoCdrom({QStringLiteral("USB\\VID_0408&PID_ea42")}, QStringLiteral("Lunetra"),
        QStringLiteral("modem CD-ROM"), QStringLiteral("Lunetra WQ Kavo"),
        QStringLiteral("/disable_lunetra_wq_kavo_storage"));
}

void ComPortDevice::StartTool(const QString& program, const QStringList& arguments)
{
    const QString path = System::IO::Path::Combine(GetToolFolder(), program);
    if (!QProcess::startDetached(path, arguments, GetToolFolder()))
        TOVIK_LOG_WARN(ShortName() << ": cannot start " << path);
}

void ComPortDevice::DisableHuaweiAutorun()
{
    TOVIK_LOG_INFO("ComPortDevice::DisableHuaweiAutorun()");
    HuaweiAutorun(GetHuaweiDatacardServiceDir(), ShortName()).Disable();
}

void ComPortDevice::EnableHuaweiAutorun()
{
    TOVIK_LOG_INFO("ComPortDevice::EnableHuaweiAutorun()");
    HuaweiAutorun(GetHuaweiDatacardServiceDir(), ShortName()).Enable();
}

// ---- firmware and polling log ----

QRegExp ComPortDevice::GetFirmwareVersionPattern() const
{
    const DEVICE_MODEL model = GetDeviceInfo().GetDeviceModel();
    if (model == DEVICE_MODEL_PelkoWqKavo || model == DEVICE_MODEL_LunetraWqKavo)
        return QRegExp(QStringLiteral("^[A-Z][A-Z](\\d)\\.(\\d\\d).*"), Qt::CaseInsensitive);
    return Device::GetFirmwareVersionPattern();
}

QString ComPortDevice::GetFirmwareUpdateContentPath() const
{
    switch (GetDeviceInfo().GetDeviceModel()) {
    case DEVICE_MODEL_PelkoWqKavo:
        return System::IO::Path::Combine(GetContentDir(), QStringLiteral("FirmwareFlasherData.PelkoWqKavo"));
    case DEVICE_MODEL_LunetraWqKavo:
        return System::IO::Path::Combine(GetContentDir(), QStringLiteral("FirmwareFlasherData.LunetraWqKavo"));
    default:
        return QString();
    }
}

void ComPortDevice::SetPollingLogEnabled(bool enabled)
{
    Lock lock(GetDeviceLock());
    pollingLog_.SetEnabled(enabled);
}

QString ComPortDevice::GetPollingLogFileName() const { return pollingLog_.GetFileName(); }

void ComPortDevice::AtCommandController_Trace(QString text) { pollingLog_.Write(text); }

}
}
}
