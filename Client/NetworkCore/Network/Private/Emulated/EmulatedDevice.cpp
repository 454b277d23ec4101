#include "Network/Private/Emulated/EmulatedDevice.h"

#include "Network/DeviceManager.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/IncomingSmsStatusReportMessage.h"
#include "Network/Messages/OutgoingPartialSmsMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/Private/DeviceFactories.h"
#include "Network/Private/DeviceInstance.h"
#include "Network/Private/Emulated/EmulatedWifiDevice.h"
#include "Network/Private/Facilities/DeviceEmulatorProxy.h"
#include "Network/Private/Facilities/GsmUtils.h"
#include "Network/Private/SystemNames.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/Logger.h"

#include <QRegExp>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace Tovik {
namespace Network {
namespace Private {

using Facilities::DeviceEmulatorProxy;
using Facilities::GsmUtils;

namespace {

const int kEmulatorLinkPeriodMs = 5000;
const int kSmsSendingErrorCode = 50;
const int kUssdRefusedErrorCode = 0;
const quint8 kDeliveredStatusCode = 1;
const int kTextEncoding = 15;
// NetworkListResult: the list, an error, or no answer at all.
const int kNetworkListAnswered = 0;
const int kNetworkListUnanswered = 2;

// The link-loss routines running now, on any thread, and how many of them on this one.
struct LinkCallbacks
{
    std::mutex lock;
    std::condition_variable idle;
    int running = 0;
};

LinkCallbacks& RunningLinkCallbacks()
{
    static LinkCallbacks callbacks;
    return callbacks;
}

thread_local int linkCallbacksOnThisThread = 0;

class LinkCallbackScope
{
public:
    LinkCallbackScope()
    {
        LinkCallbacks& callbacks = RunningLinkCallbacks();
        std::lock_guard<std::mutex> guard(callbacks.lock);
        ++callbacks.running;
        ++linkCallbacksOnThisThread;
    }
    ~LinkCallbackScope()
    {
        LinkCallbacks& callbacks = RunningLinkCallbacks();
        {
            std::lock_guard<std::mutex> guard(callbacks.lock);
            --callbacks.running;
            --linkCallbacksOnThisThread;
        }
        callbacks.idle.notify_all();
    }
};

const bool registered = DeviceFactories::Register(DEVICE_KIND_Emulated, [](DeviceManager* manager) -> Device* {
    return EmulatedDevice::CreateInstance(manager, manager->GetDeviceEmulatorPipeName(), manager->GetProductVersion());
});

void ReportUnexpectedKind(MESSAGE_KIND kind, int line)
{
    if (!System::Assert::IsEnabled())
        return;
    System::Assert::ShowAssertMessage(TOVIK_SOURCE_FILE_NAME + QStringLiteral("(") + QString::number(line)
        + QStringLiteral("):\r\nUnexpected message kind: ") + MESSAGE_KIND_ToString(kind));
}

// The status-report reference of an outgoing part, and whether a report was asked for.
bool ReadOutgoing(const MessagePointer& message, bool* reportRequired, quint16* reference, int line)
{
    switch (message->GetKind()) {
    case MESSAGE_KIND_OutgoingSms: {
        auto sms = message.staticCast<Messages::OutgoingSmsMessage>();
        *reportRequired = sms->IsStatusReportRequired();
        *reference = sms->GetStatusReportMessageReference();
        return true;
    }
    case MESSAGE_KIND_OutgoingPartialSms: {
        auto part = message.staticCast<Messages::OutgoingPartialSmsMessage>();
        *reportRequired = part->IsStatusReportRequired();
        *reference = part->GetStatusReportMessageReference();
        return true;
    }
    default:
        ReportUnexpectedKind(message->GetKind(), line);
        return false;
    }
}

// One entry of the emulator's network list: "<operator id>:<home|available|forbidden>:<name>".
struct ListedNetwork
{
    quint32 id = 0;
    bool forbidden = false;
    QString name;
};

bool ParseListedNetwork(const QString& entry, ListedNetwork* network)
{
    bool ok = false;
    network->id = entry.section(QLatin1Char(':'), 0, 0).trimmed().toUInt(&ok);
    network->forbidden = entry.section(QLatin1Char(':'), 1, 1).trimmed() == QLatin1String("forbidden");
    network->name = entry.section(QLatin1Char(':'), 2).trimmed();
    return ok && !network->name.isEmpty();
}

}

EmulatedDevice::EmulatedDevice(DeviceManager* manager, const QString& pipeName, const QString& productVersion)
    : EmulatorLinkedDevice(manager)
    , pipeName_(pipeName)
    , productVersion_(productVersion)
    , emulatorLinkTimer_(0)
    , stateTimer_(0)
    , smsSendingTimer_(0)
    , smsDeliveringTimer_(0)
    , ussdAnswerTimer_(0)
    , networkListTimer_(0)
    , networkSelectionTimer_(0)
    , firmwareTimer_(0)
    , networkToSelect_(0)
    , autoNetworkSelection_(true)
    , ledOn_(true)
    , passwordProtectionEnabled_(true)
    , pinTries_(0)
    , pukTries_(0)
    , cardUnlockTries_(0)
    , messageReference_(0)
    , connectionModePreference_(DEVICE_CONNECTION_MODE_PREFERENCE_Unknown)
    , lastTrafficTick_(0)
    , wasSoftwareOff_(false)
    , firmwareProgress_(0)
    , firmwareDownloading_(false)
    , firmwareInstalling_(false)
    ,
#define EMULATED_DEVICE_INIT(Name, Type, Initial) Name##_(Initial),
    EMULATED_DEVICE_PLAIN_VALUES(EMULATED_DEVICE_INIT) EMULATED_DEVICE_HANDLED_VALUES(EMULATED_DEVICE_INIT)
#undef EMULATED_DEVICE_INIT
        SupportsExclusiveDevices_(false)
{
    (void)registered;
    DoHardReset();
}

EmulatedDevice::~EmulatedDevice()
{
    WaitForEmulatorLinkCallbacks();
    DeviceInstance<EmulatedDevice>::Forget(this);
}

EmulatedDevice* EmulatedDevice::CreateInstance(
    DeviceManager* manager, const QString& pipeName, const QString& productVersion)
{
    return DeviceInstance<EmulatedDevice>::Create(
        [&] { return new EmulatedDevice(manager, pipeName, productVersion); });
}

EmulatedDevice* EmulatedDevice::GetInstance() { return DeviceInstance<EmulatedDevice>::Get(); }

void EmulatedDevice::WaitForEmulatorLinkCallbacks()
{
    LinkCallbacks& callbacks = RunningLinkCallbacks();
    std::unique_lock<std::mutex> guard(callbacks.lock);
    // A routine on this thread (a handler of the events it raises) cannot be waited for.
    callbacks.idle.wait(guard, [&callbacks] { return callbacks.running <= linkCallbacksOnThisThread; });
}

// --- lifecycle ---

void EmulatedDevice::Deinitialize() { LeaveInitialized(); }

template <typename T> T EmulatedDevice::ReadLocked(const T& value) const
{
    Lock lock(GetDeviceLock());
    return value;
}

template <typename T> bool EmulatedDevice::StoreChanged(T& stored, T value)
{
    if (stored == value)
        return false;
    stored = value;
    return true;
}

bool EmulatedDevice::IsInitialized() const { return ReadInitialized(); }

void EmulatedDevice::Start()
{
    if (!IsInitialized())
        return;
    Device::Start();
    const QSharedPointer<System::SingleThreadSynchronizeInvoke> worker = GetWorker();
    {
        Lock lock(GetDeviceLock());
        emulatorLinkTimer_ = worker->CreateTimer();
        stateTimer_ = worker->CreateTimer();
        smsSendingTimer_ = worker->CreateTimer();
        smsDeliveringTimer_ = worker->CreateTimer();
        ussdAnswerTimer_ = worker->CreateTimer();
        networkListTimer_ = worker->CreateTimer();
        networkSelectionTimer_ = worker->CreateTimer();
        firmwareTimer_ = worker->CreateTimer();
    }
    StartTimer(emulatorLinkTimer_, &EmulatedDevice::OnEmulatorLinkTimer, kEmulatorLinkPeriodMs);
    SetStarted(true);
}

void EmulatedDevice::Refresh(bool) { PostRefresh(); }

void EmulatedDevice::StartTimer(unsigned int timer, void (EmulatedDevice::*routine)(), int intervalMs)
{
    if (const auto worker = GetWorker())
        worker->StartTimer(timer, Delegate<void()>(this, routine), intervalMs, false);
}

void EmulatedDevice::StopTimer(unsigned int timer)
{
    if (const auto worker = GetWorker())
        worker->StopTimer(timer);
}

// --- the emulator link ---

void EmulatedDevice::OnEmulatorLinkTimer()
{
    if (!DeviceEmulatorProxy::TryConnect(
            pipeName_, productVersion_, Delegate<void()>(this, &EmulatedDevice::EmulatorLink_Disconnected)))
        return;
    {
        Lock lock(GetDeviceLock());
        if (!DeviceEmulatorProxy::GetInstance())
            return;
        ReportMainState();
        ReportLedState();
        StopTimer(emulatorLinkTimer_);
    }
    // Outside this device's lock: the Wi-Fi device takes its own, and its handlers take ours.
    if (EmulatedWifiDevice* wifi = EmulatedWifiDevice::GetInstance())
        wifi->SendWifiState();
    if (const auto proxy = DeviceEmulatorProxy::GetInstance())
        proxy->InvokeAsync_RefreshConfiguration(true);
}

void EmulatedDevice::EmulatorLink_Disconnected()
{
    const LinkCallbackScope scope;
    // The retries are armed first, so they are queued before anything the devices raise below.
    {
        Lock lock(GetDeviceLock());
        StartTimer(emulatorLinkTimer_, &EmulatedDevice::OnEmulatorLinkTimer, kEmulatorLinkPeriodMs);
    }
    TryClose();
    if (EmulatedWifiDevice* wifi = EmulatedWifiDevice::GetInstance())
        wifi->TryClose();
}

void EmulatedDevice::Invoker_Refresh()
{
    Lock lock(GetDeviceLock());
    const auto proxy = DeviceEmulatorProxy::GetInstance();
    if (DeviceAvailable_ || !proxy)
        return;
    ReportMainState();
    ReportLedState();
    proxy->InvokeAsync_RefreshConfiguration(false);
}

// --- reports ---

bool EmulatedDevice::IsSimReported() const { return DeviceAvailable_ && Supports3gpp_; }

void EmulatedDevice::ReportMainState()
{
    Lock lock(GetDeviceLock());
    if (const auto proxy = DeviceEmulatorProxy::GetInstance())
        proxy->InvokeAsync_SetMainState(StateText(GetDeviceState()));
}

void EmulatedDevice::ReportLedState()
{
    Lock lock(GetDeviceLock());
    if (const auto proxy = DeviceEmulatorProxy::GetInstance())
        proxy->InvokeAsync_SetLedState(
            DeviceAvailable_ && SupportsLed_ ? (ledOn_ ? QStringLiteral("On") : QStringLiteral("Off")) : QString());
}

void EmulatedDevice::ReportPasswordProtection()
{
    Lock lock(GetDeviceLock());
    if (const auto proxy = DeviceEmulatorProxy::GetInstance())
        proxy->InvokeAsync_SetPasswordProtectionEnabled(IsSimReported()
                ? (passwordProtectionEnabled_ ? QStringLiteral("Enabled") : QStringLiteral("Disabled"))
                : QString());
}

void EmulatedDevice::ReportPin()
{
    Lock lock(GetDeviceLock());
    if (const auto proxy = DeviceEmulatorProxy::GetInstance())
        proxy->InvokeAsync_SetPin(IsSimReported() ? pin_ : QString());
}

void EmulatedDevice::ReportPinTries()
{
    Lock lock(GetDeviceLock());
    if (const auto proxy = DeviceEmulatorProxy::GetInstance())
        proxy->InvokeAsync_SetPinTries(IsSimReported() ? QString::number(pinTries_) : QString());
}

void EmulatedDevice::ReportPukTries()
{
    Lock lock(GetDeviceLock());
    if (const auto proxy = DeviceEmulatorProxy::GetInstance())
        proxy->InvokeAsync_SetPukTries(IsSimReported() ? QString::number(pukTries_) : QString());
}

void EmulatedDevice::ReportCardUnlockTries()
{
    Lock lock(GetDeviceLock());
    if (const auto proxy = DeviceEmulatorProxy::GetInstance())
        proxy->InvokeAsync_SetCardUnlockTries(IsSimReported() ? QString::number(cardUnlockTries_) : QString());
}

void EmulatedDevice::ReportSimAndLed()
{
    ReportLedState();
    ReportPasswordProtection();
    ReportPin();
    ReportPinTries();
    ReportPukTries();
    ReportCardUnlockTries();
}

void EmulatedDevice::MessagesLog(const QString& line)
{
    if (const auto proxy = DeviceEmulatorProxy::GetInstance())
        proxy->InvokeAsync_MessagesLog(line);
}

void EmulatedDevice::MessagesRawLog(const QString& line)
{
    if (const auto proxy = DeviceEmulatorProxy::GetInstance())
        proxy->InvokeAsync_MessagesRawLog(line);
}

// --- presence, switch and SIM ---

DEVICE_STATE EmulatedDevice::SimRestingState(bool lookAtHardwareSwitch) const
{
    if (lookAtHardwareSwitch && HardwareOff_)
        return DEVICE_STATE_HardwareOff;
    if (Supports3gpp_ && SimCardAbsent_)
        return DEVICE_STATE_SimAbsent;
    if (Supports3gpp_ && SimCardLocked_)
        return DEVICE_STATE_CardUnlockCodeRequired;
    if (Supports3gpp_ && passwordProtectionEnabled_)
        return pinTries_ != 0 ? DEVICE_STATE_PasswordRequired : DEVICE_STATE_PasswordResetRequired;
    return DEVICE_STATE_Absent;
}

DeviceInfo EmulatedDevice::BuildDeviceInfo() const
{
    DeviceInfo info;
    info.SetSupportedNetworkTechnologies(SupportedNetworkTechnologies_);
    info.SetDeviceModel(DeviceModel_);
    info.SetDriverVersion(DriverVersion_);
    info.SetModelName(ModelName_);
    info.SetFirmwareVersion(FirmwareVersion_);
    info.SetEmulated(true);
    info.SetWebGuiUrl(WebGuiUrl_);
    info.SetMacAddress(MacAddress_);
    info.SetImei(Imei_);
    info.SetIccid(Iccid_);
    info.SetImsi(Imsi_);
    return info;
}

void EmulatedDevice::PostForcedScan()
{
    if (const auto worker = GetWorker())
        worker->InvokeAsync(Delegate<void(bool)>(this, &EmulatedDevice::Invoker_StartScanning), true);
}

void EmulatedDevice::DeviceAvailable_ValueChanged(bool available)
{
    if (!available) {
        TryClose();
        return;
    }
    const QSet<Device*> exclusive =
        manager_ ? manager_->FindExclusiveDevices(this, GetExclusivityId()) : QSet<Device*>();
    DEVICE_STATE state;
    bool firmwarePending;
    bool discharging;
    int level;
    {
        Lock lock(GetDeviceLock());
        if (DeviceAvailable_)
            return;
        StopTimer(stateTimer_);
        DeviceAvailable_ = true;
        autoNetworkSelection_ = true;
        firmwarePending = SupportsFirmwareUpdate_ && FirmwareUpdateAvailable_;
        discharging = BatteryDischarging_;
        level = BatteryLevel_;
        const DeviceInfo info = BuildDeviceInfo();
        state = SimRestingState(true);
        if (state == DEVICE_STATE_HardwareOff)
            wasSoftwareOff_ = true;
        if (state == DEVICE_STATE_Absent)
            state = IsAnyActive(exclusive) ? DEVICE_STATE_SoftwareOff : DEVICE_STATE_Ready;
        SetDeviceInfo(info);
        SetDeviceState(state);
        ReportSimAndLed();
    }
    OnDeviceStateChanged(state);
    OnBatteryStatusChanged(discharging, level);
    if (state == DEVICE_STATE_Ready)
        PostForcedScan();
    if (firmwarePending)
        OnFirmwareUpdateDetected();
    for (Device* other : exclusive)
        manager_->AddExclusivePair(this, other);
}

bool EmulatedDevice::TryClose()
{
    StopTimer(stateTimer_);
    StopTimer(smsSendingTimer_);
    StopTimer(smsDeliveringTimer_);
    StopTimer(ussdAnswerTimer_);
    StopTimer(networkListTimer_);
    StopTimer(networkSelectionTimer_);
    StopTimer(firmwareTimer_);
    bool downloading;
    bool installing;
    {
        Lock lock(GetDeviceLock());
        if (!MarkGone(DeviceAvailable_))
            return false;
        messageReference_ = 0;
        messagesToSend_.clear();
        messagesToDeliver_.clear();
        ussdChatId_.clear();
        ReportSimAndLed();
        downloading = firmwareDownloading_;
        installing = firmwareInstalling_;
        firmwareDownloading_ = false;
        firmwareInstalling_ = false;
    }
    if (downloading)
        OnFirmwareUpdateCompleted(FIRMWARE_UPDATE_RESULT_DeviceLostOnDownload);
    else if (installing)
        OnFirmwareUpdateCompleted(FIRMWARE_UPDATE_RESULT_DeviceLostOnInstall);
    AnnounceGone();
    return true;
}

void EmulatedDevice::HardwareOff_ValueChanged(bool off)
{
    DEVICE_STATE state;
    {
        Lock lock(GetDeviceLock());
        if (!StoreChanged(HardwareOff_, off))
            return;
        StopTimer(stateTimer_);
        if (!DeviceAvailable_)
            return;
        if (off) {
            wasSoftwareOff_ = GetDeviceState() == DEVICE_STATE_SoftwareOff;
            state = DEVICE_STATE_HardwareOff;
        } else {
            state = SimRestingState(true);
            if (state == DEVICE_STATE_Absent)
                state = wasSoftwareOff_ ? DEVICE_STATE_SoftwareOff : DEVICE_STATE_Ready;
        }
        SetDeviceState(state);
    }
    AnnounceState(state);
}

void EmulatedDevice::SimCardAbsent_ValueChanged(bool value)
{
    DEVICE_STATE state;
    {
        Lock lock(GetDeviceLock());
        if (!StoreChanged(SimCardAbsent_, value))
            return;
        if (!DeviceAvailable_ || !Supports3gpp_)
            return;
        state = EnterSimRestingState();
    }
    AnnounceState(state);
}

void EmulatedDevice::SimCardLocked_ValueChanged(bool value)
{
    DEVICE_STATE state;
    {
        Lock lock(GetDeviceLock());
        if (!StoreChanged(SimCardLocked_, value))
            return;
        if (!DeviceAvailable_ || !Supports3gpp_ || SimCardAbsent_)
            return;
        state = EnterSimRestingState();
    }
    AnnounceState(state);
}

DEVICE_STATE EmulatedDevice::EnterSimRestingState()
{
    DEVICE_STATE state = SimRestingState(false);
    if (state == DEVICE_STATE_Absent)
        state = DEVICE_STATE_Ready;
    SetDeviceState(state);
    return state;
}

void EmulatedDevice::AnnounceState(DEVICE_STATE state)
{
    OnDeviceStateChanged(state);
    if (state == DEVICE_STATE_Ready)
        PostForcedScan();
}

// --- plain values ---

#define EMULATED_DEVICE_STORE(Name, Type, Initial)                                                                     \
    void EmulatedDevice::Name##_ValueChanged(Type value)                                                               \
    {                                                                                                                  \
        Lock lock(GetDeviceLock());                                                                                    \
        Name##_ = value;                                                                                               \
    }
EMULATED_DEVICE_PLAIN_VALUES(EMULATED_DEVICE_STORE)
EMULATED_DEVICE_STORE(SupportsExclusiveDevices, bool, false)
#undef EMULATED_DEVICE_STORE

// --- slots ---

DEVICE_STATE EmulatedDevice::Invoker_RetrieveDeviceState() { return GetDeviceState(); }

void EmulatedDevice::SetDeviceState(DEVICE_STATE state)
{
    Lock lock(GetDeviceLock());
    const bool changed = GetDeviceState() != state;
    Device::SetDeviceState(state);
    // The periodic search sets Scanning again on every round: the emulator hears of changes only
    // (a new link is told the state whatever it is).
    if (changed)
        ReportMainState();
}

System::DateTime EmulatedDevice::GetConnectedTime() { return System::DateTime::Now(); }

void EmulatedDevice::UpdateNetworkStatisticsSignal(NetworkStatistics& statistics)
{
    Lock lock(GetDeviceLock());
    const int percent = CalculateSignalQualityPercentBySignalQuality(SignalQuality_);
    statistics.UpdateSignal(BaseStationId_, CenterFrequency_, SignalQuality_, SignalStrength_, percent, TransmitPower_);
    if (ConnectionMode_ == DEVICE_CONNECTION_MODE_Lte)
        statistics.UpdateReferenceSignalValues(ReferenceSignalQuality_, ReferenceSignalStrength_);
    else
        statistics.UpdateReferenceSignalValues(127.0, 127);
}

void EmulatedDevice::UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics)
{
    Lock lock(GetDeviceLock());
    statistics.UpdateNetworkInfo(NetworkName_, unsigned(NetworkId_));
    statistics.UpdateAutoNetworkSelection(autoNetworkSelection_);
}

bool EmulatedDevice::IsReadyToConnectSupported() const { return ReadLocked(SupportsReadyToConnect_); }
bool EmulatedDevice::IsManualScanSupported() const { return ReadLocked(SupportsManualScan_); }
bool EmulatedDevice::IsTurnOffSupported() const { return ReadLocked(SupportsTurnOff_); }
bool EmulatedDevice::IsLedSupported() const { return ReadLocked(SupportsLed_); }
bool EmulatedDevice::Is3gppFeaturesSupported() const { return ReadLocked(Supports3gpp_); }
bool EmulatedDevice::IsThresholdLimitationSupported() const { return ReadLocked(SupportsSignalThresholdLimitation_); }
bool EmulatedDevice::CheckExclusivity(const QString&, const QString&) const
{
    return ReadLocked(SupportsExclusiveDevices_);
}
void EmulatedDevice::SetLedMode(bool enabled)
{
    Lock lock(GetDeviceLock());
    ledOn_ = enabled;
    ReportLedState();
}

QString EmulatedDevice::RetrieveDefaultGateway()
{
    Lock lock(GetDeviceLock());
    return GetDeviceState() == DEVICE_STATE_Connected ? DefaultGateway_ : QString();
}

QString EmulatedDevice::RetrieveIpAddress()
{
    Lock lock(GetDeviceLock());
    return GetDeviceState() == DEVICE_STATE_Connected ? IpAddress_ : QString();
}

QString EmulatedDevice::GetDeviceName() const { return GetDeviceInfo().GetModelName(); }

// --- SIM codes ---

void EmulatedDevice::DoHardReset()
{
    Lock lock(GetDeviceLock());
    passwordProtectionEnabled_ = true;
    pin_ = QStringLiteral("6284");
    pinTries_ = 3;
    pukTries_ = 10;
    cardUnlockTries_ = 10;
    ReportSimAndLed();
}

void EmulatedDevice::UpdateNetworkStatisticsPasswordProtectionMode(NetworkStatistics& statistics)
{
    Lock lock(GetDeviceLock());
    if (!DeviceStateHelper::IsDeviceInitialized(GetDeviceState()))
        return;
    statistics.UpdatePasswordProtectionMode(!Supports3gpp_ ? PASSWORD_PROTECTION_MODE_Unknown
            : passwordProtectionEnabled_                   ? PASSWORD_PROTECTION_MODE_Enabled
                                                           : PASSWORD_PROTECTION_MODE_Disabled);
}

void EmulatedDevice::UpdateNetworkStatisticsPasswordsTriesRemained(NetworkStatistics& statistics)
{
    Lock lock(GetDeviceLock());
    if (!DeviceStateHelper::IsDeviceInitialized(GetDeviceState()))
        return;
    statistics.UpdatePasswordsTriesRemained(cardUnlockTries_, pinTries_, pukTries_);
}

void EmulatedDevice::RunCompletion(
    void (Device::*completed)(bool), bool success, DEVICE_STATE newState, bool forcedScan)
{
    (this->*completed)(success);
    if (newState != DEVICE_STATE_Absent) {
        SetDeviceState(newState);
        OnDeviceStateChanged(newState);
    }
    if (forcedScan)
        PostForcedScan();
}

void EmulatedDevice::RunCodeEntry(DEVICE_STATE awaited, const int& tries, void (Device::*completed)(bool),
    const std::function<bool(DEVICE_STATE*)>& check)
{
    bool success;
    DEVICE_STATE newState = DEVICE_STATE_Absent;
    {
        Lock lock(GetDeviceLock());
        if (GetDeviceState() != awaited || tries <= 0)
            return;
        success = check(&newState);
    }
    RunCompletion(completed, success, newState, newState == DEVICE_STATE_Ready);
}

void EmulatedDevice::EnterPassword(const QString& pin)
{
    RunCodeEntry(DEVICE_STATE_PasswordRequired, pinTries_, &EmulatedDevice::OnEnterPasswordCompleted,
        [this, &pin](DEVICE_STATE* newState) {
            const bool right = CheckPin(pin, newState);
            if (right)
                *newState = DEVICE_STATE_Ready;
            ReportPinTries();
            return right;
        });
}

void EmulatedDevice::ResetPassword(const QString& puk, const QString& newPin)
{
    RunCodeEntry(DEVICE_STATE_PasswordResetRequired, pukTries_, &EmulatedDevice::OnResetPasswordCompleted,
        [this, &puk, &newPin](DEVICE_STATE* newState) {
            const bool right = puk == Puk_;
            if (right) {
                pin_ = newPin;
                ReportPin();
                pinTries_ = 3;
                ReportPinTries();
                pukTries_ = 10;
                *newState = DEVICE_STATE_Ready;
            } else {
                --pukTries_;
            }
            ReportPukTries();
            return right;
        });
}

bool EmulatedDevice::CheckPin(const QString& pin, DEVICE_STATE* newState)
{
    if (pin == pin_) {
        pinTries_ = 3;
        return true;
    }
    if (pinTries_ >= 1) {
        if (pinTries_ == 1)
            *newState = DEVICE_STATE_PasswordResetRequired;
        --pinTries_;
    }
    return false;
}

void EmulatedDevice::RunPinRequest(
    const QString& pin, void (Device::*completed)(bool), bool scanOnSuccess, const std::function<void()>& onRight)
{
    bool success;
    DEVICE_STATE newState = DEVICE_STATE_Absent;
    {
        Lock lock(GetDeviceLock());
        const DEVICE_STATE state = GetDeviceState();
        if (!DeviceStateHelper::IsDeviceInitialized(state) || DeviceStateHelper::IsDeviceSimState(state))
            return;
        success = CheckPin(pin, &newState);
        if (success)
            onRight();
        ReportPinTries();
    }
    RunCompletion(completed, success, newState, scanOnSuccess && success);
}

void EmulatedDevice::ChangePassword(const QString& oldPin, const QString& newPin)
{
    RunPinRequest(oldPin, &EmulatedDevice::OnChangePasswordCompleted, false, [this, newPin] {
        pin_ = newPin;
        ReportPin();
    });
}

void EmulatedDevice::EnablePassword(const QString& pin) { SetPasswordEnabled(true, pin); }

void EmulatedDevice::DisablePassword(const QString& pin) { SetPasswordEnabled(false, pin); }

void EmulatedDevice::SetPasswordEnabled(bool enable, const QString& pin)
{
    RunPinRequest(pin,
        enable ? &EmulatedDevice::OnEnablePasswordCompleted : &EmulatedDevice::OnDisablePasswordCompleted, true,
        [this, enable] {
            passwordProtectionEnabled_ = enable;
            ReportPasswordProtection();
        });
}

void EmulatedDevice::EnterCardUnlockCode(const QString& code)
{
    RunCodeEntry(DEVICE_STATE_CardUnlockCodeRequired, cardUnlockTries_, &EmulatedDevice::OnEnterCardUnlockCodeCompleted,
        [this, &code](DEVICE_STATE* newState) {
            const bool right = code == UnlockCode_;
            if (right) {
                cardUnlockTries_ = 10;
                if (passwordProtectionEnabled_)
                    *newState = pinTries_ != 0 ? DEVICE_STATE_PasswordRequired : DEVICE_STATE_PasswordResetRequired;
                else
                    *newState = DEVICE_STATE_Ready;
            } else {
                --cardUnlockTries_;
            }
            ReportCardUnlockTries();
            return right;
        });
}

// --- scanning, connecting and power ---

void EmulatedDevice::RunAfter(unsigned int timer, void (EmulatedDevice::*routine)(), int seconds)
{
    if (seconds <= 0)
        (this->*routine)();
    else
        StartTimer(timer, routine, seconds * 1000);
}

void EmulatedDevice::StartStateTimer(void (EmulatedDevice::*routine)(), int seconds)
{
    RunAfter(stateTimer_, routine, seconds);
}

void EmulatedDevice::StopStateTimer() { StopTimer(stateTimer_); }

void EmulatedDevice::StartScanning()
{
    if (const auto worker = GetWorker())
        worker->InvokeAsync(Delegate<void(bool)>(this, &EmulatedDevice::Invoker_StartScanning), false);
}

void EmulatedDevice::StartConnecting(const QString& network)
{
    if (const auto worker = GetWorker())
        worker->InvokeAsync(
            Delegate<void(QString, bool)>(this, &EmulatedDevice::Invoker_StartConnecting), network, false);
}

bool EmulatedDevice::StartTransition(const int& durationSeconds, void (EmulatedDevice::*finished)())
{
    StopStateTimer();
    StartStateTimer(finished, ReadLocked(durationSeconds));
    return true;
}

bool EmulatedDevice::StartDisconnecting()
{
    return StartTransition(TurningOffDuration_, &EmulatedDevice::OnDisconnectingFinished);
}
bool EmulatedDevice::TurnOn() { return StartTransition(TurningOnDuration_, &EmulatedDevice::OnTurningOnFinished); }
bool EmulatedDevice::TurnOff() { return StartTransition(TurningOffDuration_, &EmulatedDevice::OnTurningOffFinished); }

void EmulatedDevice::SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE preference)
{
    Lock lock(GetDeviceLock());
    if (DeviceStateHelper::IsDeviceInitialized(GetDeviceState()))
        connectionModePreference_ = preference;
}

DEVICE_CONNECTION_MODE EmulatedDevice::GetEffectiveConnectionMode() const
{
    Lock lock(GetDeviceLock());
    const DEVICE_CONNECTION_MODE mode = ConnectionMode_;
    const NETWORK_TECHNOLOGY technology =
        DeviceConnectionModeHelper::DEVICE_CONNECTION_MODE_To_NETWORK_TECHNOLOGY(mode);
    if (technology != NETWORK_TECHNOLOGY_2g && technology != NETWORK_TECHNOLOGY_3g
        && technology != NETWORK_TECHNOLOGY_Lte)
        return mode;
    switch (connectionModePreference_) {
    case DEVICE_CONNECTION_MODE_PREFERENCE_Unknown:
    case DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred:
        return mode;
    case DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly:
        return mode <= DEVICE_CONNECTION_MODE_Edge ? mode : DEVICE_CONNECTION_MODE_NoService;
    case DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly:
        return mode <= DEVICE_CONNECTION_MODE_Edge ? DEVICE_CONNECTION_MODE_NoService : mode;
    case DEVICE_CONNECTION_MODE_PREFERENCE_LteOnly:
        return mode > DEVICE_CONNECTION_MODE_HspaPlus ? mode : DEVICE_CONNECTION_MODE_NoService;
    case DEVICE_CONNECTION_MODE_PREFERENCE_2gPreferred:
        return mode <= DEVICE_CONNECTION_MODE_Edge ? mode : DEVICE_CONNECTION_MODE_Edge;
    case DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred:
        return mode <= DEVICE_CONNECTION_MODE_HspaPlus ? mode : DEVICE_CONNECTION_MODE_HspaPlus;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(connectionModePreference_);
        return mode;
    }
}

bool EmulatedDevice::IsNetworkUsable() const
{
    Lock lock(GetDeviceLock());
    if (!NetworkAvailable_)
        return false;
    if (!Supports3gpp_)
        return true;
    if (RegistrationStatus_ == DEVICE_REGISTRATION_STATUS_RegisteredHome
        || RegistrationStatus_ == DEVICE_REGISTRATION_STATUS_Denied
        || RegistrationStatus_ == DEVICE_REGISTRATION_STATUS_Unknown)
        return false;
    return GetEffectiveConnectionMode() != DEVICE_CONNECTION_MODE_NoService;
}

QString EmulatedDevice::FailedPhaseName() const
{
    if (LastConnectingPhaseIndex_ >= 0 && LastConnectingPhaseIndex_ < SupportedConnectingPhases_.size())
        return SupportedConnectingPhases_.at(LastConnectingPhaseIndex_);
    return QString();
}

void EmulatedDevice::Invoker_StartScanning(bool force)
{
    int seconds;
    {
        Lock lock(GetDeviceLock());
        if (!force && !SupportsManualScan_)
            return;
        const DEVICE_STATE state = GetDeviceState();
        if (state != DEVICE_STATE_Ready && state != DEVICE_STATE_Scanning)
            return;
        // Only a search that goes ahead takes the state timer: one refused in another state must not
        // cancel the connecting step or the power change that owns it.
        StopStateTimer();
        SetDeviceState(DEVICE_STATE_Scanning);
        seconds = ScanningDuration_;
    }
    OnDeviceStateChanged(DEVICE_STATE_Scanning);
    StartStateTimer(&EmulatedDevice::OnScanningFinished, seconds);
}

void EmulatedDevice::OnRescanTimer()
{
    StopStateTimer();
    Invoker_StartScanning(true);
}

void EmulatedDevice::ScheduleRescan(int seconds)
{
    // An immediate rescan is posted rather than called, so that a search without delays repeats
    // through the worker's queue instead of recursing.
    if (seconds > 0) {
        StartTimer(stateTimer_, &EmulatedDevice::OnRescanTimer, seconds * 1000);
    } else if (const auto worker = GetWorker()) {
        worker->InvokeAsync(Delegate<void(bool)>(this, &EmulatedDevice::Invoker_StartScanning), true);
    }
}

void EmulatedDevice::OnScanningFinished()
{
    StopStateTimer();
    bool usable;
    bool readyToConnect;
    int noNetworkSeconds;
    QString networkName;
    QString baseStationId;
    int signalQuality;
    int signalStrength;
    double referenceSignalQuality;
    int referenceSignalStrength;
    {
        Lock lock(GetDeviceLock());
        usable = IsNetworkUsable();
        readyToConnect = SupportsReadyToConnect_;
        noNetworkSeconds = NoNetworkDuration_;
        networkName = NetworkName_;
        baseStationId = BaseStationId_;
        signalQuality = SignalQuality_;
        signalStrength = SignalStrength_;
        referenceSignalQuality = ReferenceSignalQuality_;
        referenceSignalStrength = ReferenceSignalStrength_;
    }
    if (!usable) {
        OnScanningFailed();
        ScheduleRescan(noNetworkSeconds);
        return;
    }
    if (!readyToConnect) {
        Invoker_StartConnecting(networkName, true);
        return;
    }
    const int percent = CalculateSignalQualityPercentBySignalQuality(signalQuality);
    if (!TryRaiseOnScanningSucceeded(networkName, baseStationId, signalQuality, signalStrength, referenceSignalQuality,
            referenceSignalStrength, percent))
        OnScanningFailed();
    ScheduleRescan(noNetworkSeconds);
}

void EmulatedDevice::Invoker_StartConnecting(QString network, bool fromScan)
{
    QString reason;
    bool refused = false;
    bool failed = false;
    int seconds = 0;
    {
        Lock lock(GetDeviceLock());
        if (!fromScan && !SupportsReadyToConnect_)
            return;
        const DEVICE_STATE state = GetDeviceState();
        if (state != DEVICE_STATE_Scanning && state != DEVICE_STATE_Ready) {
            // From an absent, switched-off or locked device a refused request must not leave it Ready.
            refused = true;
            reason = FailedPhaseName();
        } else {
            StopStateTimer();
            failed = network != NetworkName_;
            if (failed)
                reason = FailedPhaseName();
            seconds = ConnectingDuration_;
            SetDeviceState(DEVICE_STATE_Connecting);
        }
    }
    if (refused) {
        OnConnectionFailed(reason);
        return;
    }
    OnDeviceStateChanged(DEVICE_STATE_Connecting);
    if (failed) {
        OnConnectionFailed(reason);
        SetDeviceState(DEVICE_STATE_Ready);
        OnDeviceStateChanged(DEVICE_STATE_Ready);
        return;
    }
    StartStateTimer(&EmulatedDevice::OnConnectingFinished, seconds);
}

void EmulatedDevice::OnConnectingFinished()
{
    StopStateTimer();
    bool succeeded;
    int noNetworkSeconds;
    int obtainingIpSeconds;
    DEVICE_STATE state;
    QString reason;
    {
        Lock lock(GetDeviceLock());
        succeeded = IsNetworkUsable() && ConnectingSucceeds_;
        noNetworkSeconds = NoNetworkDuration_;
        obtainingIpSeconds = ObtainingIpDuration_;
        if (succeeded) {
            state = obtainingIpSeconds != 0 ? DEVICE_STATE_ObtainingIp : DEVICE_STATE_Connected;
            lastTrafficTick_ = System::Environment::GetTickCount();
        } else {
            state = DEVICE_STATE_Ready;
            reason = FailedPhaseName();
        }
        SetDeviceState(state);
    }
    if (!succeeded) {
        OnConnectionFailed(reason);
        OnDeviceStateChanged(DEVICE_STATE_Ready);
        ScheduleRescan(noNetworkSeconds);
        return;
    }
    OnDeviceStateChanged(state);
    if (state == DEVICE_STATE_ObtainingIp)
        StartStateTimer(&EmulatedDevice::OnObtainingIpFinished, obtainingIpSeconds);
}

void EmulatedDevice::OnObtainingIpFinished()
{
    StopStateTimer();
    QString address;
    {
        Lock lock(GetDeviceLock());
        SetDeviceState(DEVICE_STATE_Connected);
        address = IpAddress_;
    }
    OnDeviceStateChanged(DEVICE_STATE_Connected);
    OnIpAddressChanged(address);
}

void EmulatedDevice::OnTurningOnFinished()
{
    StopStateTimer();
    SetDeviceState(DEVICE_STATE_Ready);
    OnDeviceStateChanged(DEVICE_STATE_Ready);
    PostForcedScan();
}

void EmulatedDevice::OnDisconnectingFinished() { OnTurningOnFinished(); }

void EmulatedDevice::OnTurningOffFinished()
{
    StopStateTimer();
    SetDeviceState(DEVICE_STATE_SoftwareOff);
    OnDeviceStateChanged(DEVICE_STATE_SoftwareOff);
}

void EmulatedDevice::IpAddress_ValueChanged(QString address) { StoreIpAddress(IpAddress_, address); }

bool EmulatedDevice::DropConnection()
{
    const DEVICE_STATE state = GetDeviceState();
    if (state != DEVICE_STATE_Connected && state != DEVICE_STATE_ObtainingIp)
        return false;
    // The connecting step that owns the state timer must not finish after the fall-back.
    StopStateTimer();
    SetDeviceState(DEVICE_STATE_Ready);
    return true;
}

void EmulatedDevice::NetworkAvailable_ValueChanged(bool value)
{
    {
        Lock lock(GetDeviceLock());
        if (!StoreChanged(NetworkAvailable_, value))
            return;
        if (IsNetworkUsable() || !DropConnection())
            return;
    }
    PostForcedScan();
}

void EmulatedDevice::ConnectingSucceeds_ValueChanged(bool value)
{
    {
        Lock lock(GetDeviceLock());
        if (!StoreChanged(ConnectingSucceeds_, value))
            return;
        if (value || !DropConnection())
            return;
    }
    PostForcedScan();
}

void EmulatedDevice::UpdateNetworkStatisticsConnectionMode(NetworkStatistics& statistics)
{
    {
        Lock lock(GetDeviceLock());
        if (!DeviceStateHelper::IsDeviceInitialized(GetDeviceState()))
            return;
        statistics.UpdateConnectionMode(GetEffectiveConnectionMode(), connectionModePreference_, RegistrationStatus_);
        if (IsNetworkUsable() || !DropConnection())
            return;
    }
    OnDeviceStateChanged(DEVICE_STATE_Ready);
    PostForcedScan();
}

void EmulatedDevice::UpdateNetworkStatisticsTraffic(NetworkStatistics& statistics)
{
    Lock lock(GetDeviceLock());
    AddTraffic(statistics, lastTrafficTick_, DownloadSpeed_, UploadSpeed_);
}

// --- SMS and USSD ---

void EmulatedDevice::DeleteMessageFromCache(const MessagePointer& message)
{
    // Said at once, so that the store stops keeping it as one the device still holds; another
    // device's message waits for that device.
    if (message && !message->GetDeviceId().isEmpty() && message->GetDeviceId() == GetDeviceInfo().GetDeviceId())
        OnMessageDeletedFromCache(message);
}

void EmulatedDevice::SendRawSms(const QString& pdu, const MessagePointer& message)
{
    if (const auto worker = GetWorker())
        worker->InvokeAsync(
            Delegate<void(QString, MessagePointer)>(this, &EmulatedDevice::Invoker_SendRawSms), pdu, message);
}

void EmulatedDevice::SendRawUssd(const QString& text, const QString& chatId)
{
    if (const auto worker = GetWorker())
        worker->InvokeAsync(Delegate<void(QString, QString)>(this, &EmulatedDevice::Invoker_SendRawUssd), text, chatId);
}

void EmulatedDevice::CancelRawUssd(const QString& chatId)
{
    if (const auto worker = GetWorker())
        worker->InvokeAsync(Delegate<void(QString)>(this, &EmulatedDevice::Invoker_CancelRawUssd), chatId);
}

void EmulatedDevice::Invoker_SendRawSms(QString pdu, MessagePointer message)
{
    if (!message)
        return;
    MessagesLog(QStringLiteral("Sending SMS: address = ") + message->GetAddress() + QStringLiteral(", content = ")
        + message->GetContent());
    MessagesRawLog(QStringLiteral("Sending SMS: PDU = ") + pdu);
    Enqueue(messagesToSend_, message, SmsSendingDuration_, smsSendingTimer_, &EmulatedDevice::OnSmsSendingTimer);
}

void EmulatedDevice::Enqueue(QList<MessagePointer>& queue, const MessagePointer& message, const int& durationSeconds,
    unsigned int timer, void (EmulatedDevice::*routine)())
{
    int seconds;
    bool wasEmpty;
    {
        Lock lock(GetDeviceLock());
        seconds = durationSeconds;
        wasEmpty = queue.isEmpty();
        queue.append(message);
    }
    if (seconds > 0) {
        if (wasEmpty)
            StartTimer(timer, routine, seconds * 1000);
        return;
    }
    // A zero duration reports inside the call, each queued message in turn.
    StopTimer(timer);
    for (;;) {
        (this->*routine)();
        Lock lock(GetDeviceLock());
        if (queue.isEmpty())
            break;
    }
}

bool EmulatedDevice::TakeQueued(QList<MessagePointer>& queue, unsigned int timer, MessagePointer* message)
{
    if (TOVIK_ALARM_IF(queue.isEmpty()))
        return false;
    *message = queue.takeFirst();
    if (queue.isEmpty())
        StopTimer(timer);
    return true;
}

void EmulatedDevice::OnSmsSendingTimer()
{
    MessagePointer message;
    quint16 reference;
    bool succeeded;
    {
        Lock lock(GetDeviceLock());
        if (!TakeQueued(messagesToSend_, smsSendingTimer_, &message))
            return;
        reference = ++messageReference_;
        succeeded = SmsSendingSucceeds_;
    }
    const QString line = QStringLiteral("SMS sending: address = ") + message->GetAddress()
        + QStringLiteral(", messageReference = ") + QString::number(reference);
    if (!succeeded) {
        MessagesLog(QStringLiteral("Failed ") + line);
        OnMessageSendingFailed(message->GetMessageId(), kSmsSendingErrorCode);
        return;
    }
    MessagesLog(QStringLiteral("Succeeded ") + line);
    OnMessageSendingSucceeded(message->GetMessageId(), reference);

    bool reportRequired = false;
    quint16 ignored;
    if (!ReadOutgoing(message, &reportRequired, &ignored, __LINE__))
        return;
    if (message->GetKind() == MESSAGE_KIND_OutgoingSms)
        message.staticCast<Messages::OutgoingSmsMessage>()->SetStatusReportMessageReference(reference);
    else
        message.staticCast<Messages::OutgoingPartialSmsMessage>()->SetStatusReportMessageReference(reference);
    if (!reportRequired)
        return;

    Enqueue(messagesToDeliver_, message, SmsDeliveringDuration_, smsDeliveringTimer_,
        &EmulatedDevice::OnSmsDeliveringTimer);
}

void EmulatedDevice::OnSmsDeliveringTimer()
{
    MessagePointer message;
    bool succeeded;
    QString deviceId;
    {
        Lock lock(GetDeviceLock());
        if (!TakeQueued(messagesToDeliver_, smsDeliveringTimer_, &message))
            return;
        succeeded = SmsDeliveringSucceeds_;
        deviceId = GetDeviceInfo().GetDeviceId();
    }
    if (!succeeded)
        return;
    bool reportRequired;
    quint16 reference;
    if (!ReadOutgoing(message, &reportRequired, &reference, __LINE__))
        return;
    QSharedPointer<Messages::IncomingSmsStatusReportMessage> report(new Messages::IncomingSmsStatusReportMessage());
    report->SetDeviceId(deviceId);
    report->SetMessageReference(reference);
    report->SetAddress(message->GetAddress());
    report->SetTimeStamp(System::DateTime::Now());
    report->SetStatusCode(kDeliveredStatusCode);
    MessagesLog(QStringLiteral("Delivered SMS: address = ") + message->GetAddress()
        + QStringLiteral(", messageReference = ") + QString::number(reference));
    OnMessageReceived(report);
}

void EmulatedDevice::SmsReceived(const QString& address, const QString& content)
{
    QString deviceId;
    {
        Lock lock(GetDeviceLock());
        if (!DeviceAvailable_)
            return;
        deviceId = GetDeviceInfo().GetDeviceId();
    }
    QSharedPointer<Messages::IncomingSimpleSmsMessage> sms(new Messages::IncomingSimpleSmsMessage());
    const System::DateTime now = System::DateTime::Now();
    sms->SetDeviceId(deviceId);
    sms->SetMessageReference(GsmUtils::GenerateMessageReference());
    sms->SetAddress(address);
    sms->SetContent(content);
    sms->SetTimeStamp(now);
    sms->SetPartsCount(1);
    sms->SetPartTimeStamp(0, now);
    MessagesLog(QStringLiteral("Received SMS: address = ") + address + QStringLiteral(", content = ") + content);
    OnMessageReceived(sms);
}

void EmulatedDevice::RawSmsPduReceived(const QString& pdu)
{
    {
        Lock lock(GetDeviceLock());
        if (!DeviceAvailable_)
            return;
    }
    const QString clean = QString(pdu).remove(QRegExp(QStringLiteral("\\s")));
    MessagesRawLog(QStringLiteral("Received SMS: PDU = ") + clean);
    OnRawSmsReceived(clean);
}

void EmulatedDevice::Invoker_SendRawUssd(QString text, QString chatId)
{
    MessagesLog(QStringLiteral("Sending USSD: content = ") + text);
    bool refused;
    int seconds = 0;
    {
        Lock lock(GetDeviceLock());
        refused = !ussdChatId_.isEmpty() && ussdChatId_ != chatId;
        if (!refused) {
            ussdChatId_ = chatId;
            seconds = UssdSendingDuration_;
        }
    }
    if (refused) {
        MessagesLog(QStringLiteral("Failed USSD sending"));
        OnMessageSendingFailed(chatId, kUssdRefusedErrorCode);
        return;
    }
    RunAfter(ussdAnswerTimer_, &EmulatedDevice::OnUssdAnswerTimer, seconds);
}

void EmulatedDevice::OnUssdAnswerTimer()
{
    StopTimer(ussdAnswerTimer_);
    Messages::USSD_STATUS status;
    QString chatId;
    QString answer;
    {
        Lock lock(GetDeviceLock());
        status = UssdSendingResult_;
        chatId = ussdChatId_;
        if (status == Messages::USSD_STATUS_NoFurtherAction || status == Messages::USSD_STATUS_FurtherActionRequired) {
            if (!chatId.isEmpty())
                MessagesLog(QStringLiteral("Succeeded USSD sending"));
            if (IncomingUssdAnswerEncoding_ == kTextEncoding) {
                answer = IncomingUssdAnswer_;
            } else {
                const QString raw = QString(IncomingUssdAnswer_).remove(QRegExp(QStringLiteral("\\s")));
                MessagesRawLog(QStringLiteral("Received USSD: content = ") + raw);
                answer = GsmUtils::DecodeUssd(raw, IncomingUssdAnswerEncoding_);
            }
        }
        MessagesLog(QStringLiteral("Received USSD: content = ") + answer);
        if (status != Messages::USSD_STATUS_FurtherActionRequired) {
            ussdChatId_.clear();
            MessagesLog(QStringLiteral("Finished USSD chat"));
        }
    }
    OnRawUssdReceived(answer, status, chatId);
}

void EmulatedDevice::UssdReceived()
{
    {
        Lock lock(GetDeviceLock());
        if (!DeviceAvailable_)
            return;
    }
    if (const auto worker = GetWorker())
        worker->InvokeAsync(Delegate<void()>(this, &EmulatedDevice::OnUssdAnswerTimer));
}

void EmulatedDevice::Invoker_CancelRawUssd(QString chatId)
{
    {
        Lock lock(GetDeviceLock());
        if (ussdChatId_.isEmpty() || ussdChatId_ != chatId)
            return;
        ussdChatId_.clear();
    }
    StopTimer(ussdAnswerTimer_);
    MessagesLog(QStringLiteral("Canceling USSD"));
}

// --- manual network selection ---

// Like a modem's own command channel: no search while the radio is off, absent or held by the SIM.
bool EmulatedDevice::IsNetworkRequestPossible() const
{
    Lock lock(GetDeviceLock());
    return Supports3gpp_ && IsActive(GetDeviceState());
}

bool EmulatedDevice::StartNetworkListRetrieval()
{
    const auto worker = GetWorker();
    if (!worker || !IsNetworkRequestPossible())
        return false;
    worker->InvokeAsync(Delegate<void()>(this, &EmulatedDevice::Invoker_StartNetworkListRetrieval));
    return true;
}

void EmulatedDevice::Invoker_StartNetworkListRetrieval()
{
    MessagesLog(QStringLiteral("Retrieving network list"));
    RunAfter(networkListTimer_, &EmulatedDevice::OnNetworkListTimer, ReadLocked(NetworkListDuration_));
}

void EmulatedDevice::OnNetworkListTimer()
{
    StopTimer(networkListTimer_);
    NetworkMap networks;
    bool success;
    {
        Lock lock(GetDeviceLock());
        // A modem that never answers: the request is simply lost.
        if (NetworkListResult_ == kNetworkListUnanswered)
            return;
        success = NetworkListResult_ == kNetworkListAnswered && IsActive(GetDeviceState());
        if (success) {
            for (const QString& entry : NetworkList_) {
                ListedNetwork network;
                if (ParseListedNetwork(entry, &network))
                    networks.insert(network.id, network.name);
            }
        }
    }
    OnNetworkListRetrievalCompleted(success, networks);
}

bool EmulatedDevice::StartNetworkSelection(quint32 networkId)
{
    const auto worker = GetWorker();
    if (!worker || !IsNetworkRequestPossible())
        return false;
    worker->InvokeAsync(Delegate<void(quint32)>(this, &EmulatedDevice::Invoker_StartNetworkSelection), networkId);
    return true;
}

void EmulatedDevice::Invoker_StartNetworkSelection(quint32 networkId)
{
    MessagesLog(QStringLiteral("Selecting network ") + QString::number(networkId));
    int seconds;
    {
        Lock lock(GetDeviceLock());
        networkToSelect_ = networkId;
        seconds = NetworkSelectionDuration_;
    }
    RunAfter(networkSelectionTimer_, &EmulatedDevice::OnNetworkSelectionTimer, seconds);
}

// Registration succeeds on a listed network that is not forbidden, which then names the network.
void EmulatedDevice::OnNetworkSelectionTimer()
{
    StopTimer(networkSelectionTimer_);
    bool success = false;
    quint32 selected = 0;
    {
        Lock lock(GetDeviceLock());
        if (IsActive(GetDeviceState())) {
            for (const QString& entry : NetworkList_) {
                ListedNetwork network;
                if (!ParseListedNetwork(entry, &network) || network.id != networkToSelect_)
                    continue;
                success = !network.forbidden;
                if (success) {
                    NetworkName_ = network.name;
                    NetworkId_ = int(network.id);
                    autoNetworkSelection_ = false;
                    selected = network.id;
                }
                break;
            }
        }
    }
    if (success)
        MessagesLog(QStringLiteral("Network ") + QString::number(selected) + QStringLiteral(" selected manually"));
    OnNetworkSelectionCompleted(success);
}

void EmulatedDevice::SetAutoNetworkSelection()
{
    if (const auto worker = GetWorker())
        worker->InvokeAsync(Delegate<void()>(this, &EmulatedDevice::Invoker_SetAutoNetworkSelection));
}

void EmulatedDevice::Invoker_SetAutoNetworkSelection()
{
    {
        Lock lock(GetDeviceLock());
        autoNetworkSelection_ = true;
    }
    MessagesLog(QStringLiteral("Selecting networks automatically"));
}

// --- firmware update and battery ---

bool EmulatedDevice::IsFirmwareUpdateAvailable() const
{
    Lock lock(GetDeviceLock());
    return SupportsFirmwareUpdate_ && FirmwareUpdateAvailable_;
}

void EmulatedDevice::StartFirmwareUpdate()
{
    if (const auto worker = GetWorker())
        worker->InvokeAsync(Delegate<void()>(this, &EmulatedDevice::Invoker_StartFirmwareUpdate));
}

void EmulatedDevice::FirmwareUpdateAvailable_ValueChanged(bool available)
{
    bool detected;
    {
        Lock lock(GetDeviceLock());
        if (!StoreChanged(FirmwareUpdateAvailable_, available))
            return;
        detected = SupportsFirmwareUpdate_ && available;
    }
    if (detected)
        OnFirmwareUpdateDetected();
}

void EmulatedDevice::Invoker_StartFirmwareUpdate()
{
    int seconds;
    {
        Lock lock(GetDeviceLock());
        // An update may be offered before the device is there, but only a device that is there
        // flashes: the flash of an absent one would wait for ever for a device that was never lost.
        if (!DeviceAvailable_ || !SupportsFirmwareUpdate_ || !FirmwareUpdateAvailable_)
            return;
        // A flash that runs is not started again from the beginning.
        if (firmwareDownloading_ || firmwareInstalling_) {
            TOVIK_LOG_INFO("EmulatedDevice: StartFirmwareUpdate() ignored: a firmware update runs");
            return;
        }
        seconds = FirmwareDownloadingDuration_;
        firmwareProgress_ = 0;
        firmwareDownloading_ = true;
    }
    StopStateTimer();
    StartFirmwareStage(
        &EmulatedDevice::OnFirmwareUpdateDownloading, seconds, 20, &EmulatedDevice::OnFirmwareDownloadingTimer);
}

void EmulatedDevice::StartFirmwareStage(
    void (Device::*announce)(int), int seconds, int ticks, void (EmulatedDevice::*tick)())
{
    (this->*announce)(0);
    if (seconds > 0) {
        StartTimer(firmwareTimer_, tick, seconds * 1000 / ticks);
        return;
    }
    {
        Lock lock(GetDeviceLock());
        firmwareProgress_ = 100;
    }
    (this->*tick)();
}

void EmulatedDevice::OnFirmwareDownloadingTimer()
{
    int progress;
    bool succeeded;
    int installingSeconds;
    {
        Lock lock(GetDeviceLock());
        firmwareProgress_ += 5;
        progress = firmwareProgress_;
        succeeded = FirmwareDownloadingSucceeds_;
        installingSeconds = FirmwareInstallingDuration_;
    }
    if (progress < 100) {
        OnFirmwareUpdateDownloading(progress);
        return;
    }
    StopTimer(firmwareTimer_);
    {
        Lock lock(GetDeviceLock());
        firmwareDownloading_ = false;
        if (succeeded) {
            firmwareInstalling_ = true;
            firmwareProgress_ = 0;
        }
    }
    if (!succeeded) {
        OnFirmwareUpdateCompleted(FIRMWARE_UPDATE_RESULT_DownloadFail);
        return;
    }
    StartFirmwareStage(
        &EmulatedDevice::OnFirmwareUpdateInstalling, installingSeconds, 5, &EmulatedDevice::OnFirmwareInstallingTimer);
}

void EmulatedDevice::OnFirmwareInstallingTimer()
{
    int progress;
    bool succeeded;
    {
        Lock lock(GetDeviceLock());
        succeeded = FirmwareInstallingSucceeds_;
        firmwareProgress_ += 20;
        progress = firmwareProgress_;
    }
    if (progress <= 99) {
        OnFirmwareUpdateInstalling(progress);
        return;
    }
    StopTimer(firmwareTimer_);
    {
        Lock lock(GetDeviceLock());
        firmwareInstalling_ = false;
    }
    OnFirmwareUpdateCompleted(succeeded ? FIRMWARE_UPDATE_RESULT_Success : FIRMWARE_UPDATE_RESULT_InstallFail);
    SetDeviceState(DEVICE_STATE_Ready);
    OnDeviceStateChanged(DEVICE_STATE_Ready);
    Invoker_StartScanning(true);
}

template <typename T> void EmulatedDevice::StoreBatteryValue(T& stored, T value)
{
    bool raise;
    bool discharging;
    int level;
    {
        Lock lock(GetDeviceLock());
        if (!StoreChanged(stored, value))
            return;
        raise = SupportsBattery_;
        discharging = BatteryDischarging_;
        level = BatteryLevel_;
    }
    if (raise)
        OnBatteryStatusChanged(discharging, level);
}

void EmulatedDevice::BatteryLevel_ValueChanged(int level) { StoreBatteryValue(BatteryLevel_, level); }

void EmulatedDevice::BatteryDischarging_ValueChanged(bool discharging)
{
    StoreBatteryValue(BatteryDischarging_, discharging);
}

}
}
}
