#include "Network/Device.h"

#include "Network/DeviceManager.h"
#include "System/Environment.h"
#include "System/IO/Path.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/Type.h"

namespace Tovik {
namespace Network {

using System::Delegate;
using System::Lock;

const QString Device::CONNECTING_PHASE_Init = QStringLiteral("Initiating");
const QString Device::CONNECTING_PHASE_Ranging = QStringLiteral("Ranging");
const QString Device::CONNECTING_PHASE_SBC = QStringLiteral("SBC");
const QString Device::CONNECTING_PHASE_Auth = QStringLiteral("Auth");
const QString Device::CONNECTING_PHASE_Registration = QStringLiteral("Registration");
const QString Device::CONNECTING_PHASE_DSx = QStringLiteral("DSx");
const QString Device::CONNECTING_PHASE_Unknown = QStringLiteral("Unknown");
const QString Device::CONNECTING_PHASE_ObtainingIp = QStringLiteral("ObtainingIp");

QString Device::contentDir_;

Device::Device(DeviceManager* manager)
    : manager_(manager),
      isStarted_(false),
      deviceState_(DEVICE_STATE_Absent),
      currentConnectionId_(0),
      isFirmwareUpdateAvailable_(false),
      isAboutToSleep_(false),
      deviceIndex_(0)
{
}

Device::~Device() = default;

QString Device::ShortName() const
{
    return System::Type::GetShortName(*this);
}

void Device::LogUnsupported(const char* level, const char* operation) const
{
    TOVIK_LOG_LEVEL(level, ShortName() << "::" << operation << " called for the device that does not support it");
}

QSharedPointer<System::SingleThreadSynchronizeInvoke> Device::GetInvoker() const
{
    Lock lock(lock_);
    return invoker_;
}

// --- lifecycle ---

void Device::Initialize() {}

void Device::Deinitialize()
{
    if (!IsInitialized())
        return;
    const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker();
    if (invoker)
        invoker->Dispose(false);
}

void Device::Start()
{
    if (!IsInitialized())
        return;
    QSharedPointer<System::SingleThreadSynchronizeInvoke> worker(
        new System::SingleThreadSynchronizeInvoke(ShortName() + QStringLiteral("::Invoker")));
    {
        Lock lock(lock_);
        invoker_.swap(worker);
    }
    // The previous worker (if this was its last reference) ends here, outside the lock.
}

// --- defaults of the optional operations ---

void Device::UpdateNetworkStatisticsSignal(NetworkStatistics&) {}
void Device::UpdateNetworkStatisticsTraffic(NetworkStatistics&) {}
void Device::UpdateNetworkStatisticsConnectionMode(NetworkStatistics&) {}
void Device::UpdateNetworkStatisticsPasswordProtectionMode(NetworkStatistics&) {}
void Device::UpdateNetworkStatisticsPasswordsTriesRemained(NetworkStatistics&) {}
void Device::UpdateNetworkStatisticsNetworkName(NetworkStatistics&) {}

bool Device::IsGoodSignalForRelaxation(int signalQuality, int signalStrength) const
{
    return !(signalQuality < 10 || signalStrength < -89);
}

bool Device::IsReadyToConnectSupported() const { return false; }
bool Device::IsManualScanSupported() const { return false; }
bool Device::IsTurnOffSupported() const { return true; }
bool Device::IsLedSupported() const { return false; }
bool Device::IsExternalFirmwareUpdateSupported() const { return false; }
bool Device::Is3gppFeaturesSupported() const { return false; }
bool Device::IsMultipleAdaptersSupported() const { return false; }
void Device::SetLedMode(bool) {}
void Device::SetSupplicantLogEnabled(bool) {}
void Device::SetPollingLogEnabled(bool) {}
void Device::EnableDeviceModel(DEVICE_MODEL) {}

bool Device::IsFirmwareUpdateAvailable() const
{
    Lock lock(lock_);
    return isFirmwareUpdateAvailable_;
}

void Device::StartFirmwareUpdate() {}

System::TimeSpan Device::RetrieveWaitAutoconnectDelay()
{
    return System::TimeSpan(60 + System::Environment::GetRandomNumber(-10, 10));
}

QStringList Device::GetAvailableNetworks() const { return QStringList(); }

QString Device::GetExternalConnectionProfileName(const QString&, const QString&)
{
    LogUnsupported("WARN ", "GetExternalConnectionProfileName");
    return QString();
}

QString Device::GetExternalConnectionAdapterId() const
{
    LogUnsupported("WARN ", "GetExternalConnectionAdapterId");
    return QString();
}

QString Device::GetDeviceName() const { return QString(); }
void Device::ProcessGlobalDeviceInserted(const QString&) {}
void Device::ProcessGlobalDeviceRemoved(const QString&) {}
void Device::ProcessGlobalIpAddressChanged() {}
bool Device::IsThresholdLimitationSupported() const { return false; }

void Device::DeleteMessageFromCache(const MessagePointer&)
{
    LogUnsupported("ERROR", "DeleteMessageFromCache");
}

void Device::SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE)
{
    LogUnsupported("WARN ", "SetConnectionModePreference");
}

void Device::EnterPassword(const QString&) { LogUnsupported("WARN ", "EnterPassword"); }
void Device::ResetPassword(const QString&, const QString&) { LogUnsupported("WARN ", "ResetPassword"); }
void Device::ChangePassword(const QString&, const QString&) { LogUnsupported("WARN ", "ChangePassword"); }
void Device::EnablePassword(const QString&) { LogUnsupported("WARN ", "EnablePassword"); }
void Device::DisablePassword(const QString&) { LogUnsupported("WARN ", "DisablePassword"); }
void Device::EnterCardUnlockCode(const QString&) { LogUnsupported("WARN ", "EnterCardUnlockCode"); }
QStringList Device::GetSupportedDevicePaths() { return QStringList(); }
QString Device::GetExclusivityId() const { return QString(); }
bool Device::CheckExclusivity(const QString&, const QString&) const { return false; }
void Device::SetConnectionModePreferenceSettings(bool, bool) {}

void Device::ProcessWakeup(quint32)
{
    ClearIsAboutToSleepFlag();
    Refresh(true);
}

void Device::ProcessSleep()
{
    {
        Lock lock(lock_);
        isAboutToSleep_ = true;
    }
    TryClose();
}

void Device::SetPreferredAdapterId(const QString&) { LogUnsupported("WARN ", "SetPreferredAdapterId"); }
bool Device::StartNetworkListRetrieval() { return false; }
bool Device::StartNetworkSelection(quint32) { return false; }
void Device::SetAutoNetworkSelection() {}
void Device::UpdateNetworkProfile() {}

// --- state and identity ---

DeviceInfo Device::GetDeviceInfo() const
{
    Lock lock(lock_);
    return deviceInfo_;
}

DEVICE_STATE Device::GetDeviceState() const
{
    Lock lock(lock_);
    return deviceState_;
}

quint32 Device::GetCurrentConnectionId() const
{
    Lock lock(lock_);
    return currentConnectionId_;
}

bool Device::IsStarted() const
{
    if (!IsInitialized())
        return false;
    Lock lock(lock_);
    return isStarted_;
}

bool Device::IsNull() const
{
    return GetKind() == DEVICE_KIND_Null;
}

void Device::SetNetworkProfile(const NetworkProfile& profile)
{
    bool changed;
    {
        Lock lock(lock_);
        changed = !(networkProfile_ == profile);
        networkProfile_ = profile;
    }
    if (changed)
        UpdateNetworkProfile();
}

void Device::RefreshDeviceState()
{
    const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker();
    if (!invoker)
        return;
    invoker->Invoke(Delegate<void()>(this, &Device::Invoker_RefreshDeviceState));
}

void Device::Invoker_RefreshDeviceState()
{
    OnDeviceStateChanged(Invoker_RetrieveDeviceState());
}

void Device::ClearIsAboutToSleepFlag()
{
    Lock lock(lock_);
    isAboutToSleep_ = false;
}

void Device::SetIgnoredWimaxNetworkIds(const QSet<qint32>& ids)
{
    Lock lock(lock_);
    ignoredWimaxNetworkIds_ = ids;
}

void Device::SetPreferredWimaxNetworkIds(const QSet<qint32>& ids)
{
    Lock lock(lock_);
    preferredWimaxNetworkIds_ = ids;
}

void Device::SetContentDir(const QString& folder)
{
    contentDir_ = folder;
}

QString Device::GetContentDir()
{
    return contentDir_;
}

void Device::SetDeviceInfo(const DeviceInfo& info)
{
    {
        Lock lock(lock_);
        deviceInfo_ = info;
    }
    const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker();
    if (invoker)
        invoker->InvokeAsync(Delegate<void()>(this, &Device::OnDeviceInfoChanged));
    else
        OnDeviceInfoChanged();

    const NetworkTechnologies technologies = info.GetSupportedNetworkTechnologies();
    if (technologies == NetworkTechnologies())
        return;
    const QString name = ShortName();
    TOVIK_LOG_INFO(name << ": Driver version: " << info.GetDriverVersion());
    TOVIK_LOG_INFO(name << ": Model name: " << info.GetModelName());
    TOVIK_LOG_INFO(name << ": Firmware version: " << info.GetFirmwareVersion());
    if (technologies & NETWORK_TECHNOLOGY_Wimax)
        TOVIK_LOG_INFO(name << ": MAC address: " << info.GetMacAddress());
    if (technologies & (NETWORK_TECHNOLOGY_Lte | NETWORK_TECHNOLOGY_2g | NETWORK_TECHNOLOGY_3g)) {
        TOVIK_LOG_INFO(name << ": IMEI: " << info.GetImei());
        TOVIK_LOG_INFO(name << ": ICCID: " << info.GetIccid());
        TOVIK_LOG_INFO(name << ": IMSI: " << info.GetImsi());
    }
}

void Device::SetDeviceState(DEVICE_STATE state)
{
    Lock lock(lock_);
    deviceState_ = state;
}

void Device::UpdateDeviceState(DEVICE_STATE state)
{
    {
        Lock lock(lock_);
        if (deviceState_ == state)
            return;
        SetDeviceState(state);
    }
    OnDeviceStateChanged(GetDeviceState());
}

void Device::SetStarted(bool started)
{
    Lock lock(lock_);
    isStarted_ = started;
}

void Device::SetCurrentConnectionId(quint32 id)
{
    Lock lock(lock_);
    currentConnectionId_ = id;
}

bool Device::IsAboutToSleep()
{
    Lock lock(lock_);
    return isAboutToSleep_;
}

const QSet<qint32>& Device::GetIgnoredWimaxNetworkIds() { return ignoredWimaxNetworkIds_; }
const QSet<qint32>& Device::GetPreferredWimaxNetworkIds() { return preferredWimaxNetworkIds_; }

// --- firmware-update flags ---

QString Device::GetFirmwareUpdateNewVersion() const
{
    if (!IsFirmwareUpdateAvailable())
        return QString();
    Lock lock(lock_);
    return firmwareUpdateNewVersion_;
}

QString Device::GetFirmwareUpdateOldVersion() const
{
    if (!IsFirmwareUpdateAvailable())
        return QString();
    Lock lock(lock_);
    return firmwareUpdateOldVersion_;
}

void Device::SetFirmwareUpdateAvailable(bool available)
{
    Lock lock(lock_);
    isFirmwareUpdateAvailable_ = available;
}

void Device::SetFirmwareUpdateNewVersion(const QString& version)
{
    Lock lock(lock_);
    firmwareUpdateNewVersion_ = version;
}

void Device::SetFirmwareUpdateOldVersion(const QString& version)
{
    Lock lock(lock_);
    firmwareUpdateOldVersion_ = version;
}

QString Device::GetExternalFirmwareUpdateExecutable() const
{
    return QStringLiteral("DeviceTool.exe");
}

QString Device::GetExternalFirmwareUpdateArguments() const
{
    return QStringLiteral("/launch_firmware_flasher ") + System::IO::Path::QuoteFileName(GetFirmwareUpdateContentPath());
}

QString Device::GetFirmwareUpdateContentPath() const { return QString(); }
QRegExp Device::GetFirmwareVersionPattern() const { return QRegExp(); }

// --- events ---

bool Device::TryRaiseOnScanningSucceeded(const QString& networkName, const QString& baseStationId, int signalQuality,
                                         int signalStrength, double referenceSignalQuality,
                                         int referenceSignalStrength, int signalQualityPercent)
{
    if (IsThresholdLimitationSupported()) {
        // The device lock is not held here: the manager's lock comes first.
        const SignalThresholds thresholds = manager_->GetSignalThresholds(GetDeviceInfo().GetDeviceModel());
        if (signalQuality < thresholds.signalQuality || signalStrength < thresholds.signalStrength) {
            TOVIK_LOG_INFO(ShortName()
                           << ": Failing network search due to Signal Quality/Strength is below the threshold");
            return false;
        }
    }
    Raise(&Device::Invoker_OnScanningSucceeded, networkName, baseStationId, signalQuality, signalStrength,
          referenceSignalQuality, referenceSignalStrength, signalQualityPercent);
    return true;
}

void Device::OnDeviceStateChanged(DEVICE_STATE deviceState) { Raise(&Device::Invoker_OnDeviceStateChanged, deviceState); }
void Device::OnScanningFailed() { Raise(&Device::Invoker_OnScanningFailed); }
void Device::OnConnectionFailed(const QString& phase) { Raise(&Device::Invoker_OnConnectionFailed, phase); }
void Device::OnIpAddressChanged(QString ipAddress) { Raise(&Device::Invoker_OnIpAddressChanged, ipAddress); }
void Device::OnFirmwareUpdateDetected() { Raise(&Device::Invoker_OnFirmwareUpdateDetected); }
void Device::OnFirmwareUpdateDownloading(int percents) { Raise(&Device::Invoker_OnFirmwareUpdateDownloading, percents); }
void Device::OnFirmwareUpdateInstalling(int percents) { Raise(&Device::Invoker_OnFirmwareUpdateInstalling, percents); }
void Device::OnFirmwareUpdateCompleted(FIRMWARE_UPDATE_RESULT result) { Raise(&Device::Invoker_OnFirmwareUpdateCompleted, result); }
void Device::OnBatteryStatusChanged(bool isDischarging, int batteryLevel)
{
    Raise(&Device::Invoker_OnBatteryStatusChanged, isDischarging, batteryLevel);
}
void Device::OnMessageReceived(const MessagePointer& message) { Raise(&Device::Invoker_OnMessageReceived, message); }
void Device::OnMessageSendingStarted(const MessagePointer& message) { Raise(&Device::Invoker_OnMessageSendingStarted, message); }
void Device::OnMessageSendingSucceeded(const QString& messageId, int messageNumber)
{
    Raise(&Device::Invoker_OnMessageSendingSucceeded, messageId, messageNumber);
}
void Device::OnMessageSendingFailed(const QString& messageId, int errorCode)
{
    Raise(&Device::Invoker_OnMessageSendingFailed, messageId, errorCode);
}
void Device::OnEnterPasswordCompleted(bool success) { Raise(&Device::Invoker_OnEnterPasswordCompleted, success); }
void Device::OnResetPasswordCompleted(bool success) { Raise(&Device::Invoker_OnResetPasswordCompleted, success); }
void Device::OnChangePasswordCompleted(bool success) { Raise(&Device::Invoker_OnChangePasswordCompleted, success); }
void Device::OnEnablePasswordCompleted(bool success) { Raise(&Device::Invoker_OnEnablePasswordCompleted, success); }
void Device::OnDisablePasswordCompleted(bool success) { Raise(&Device::Invoker_OnDisablePasswordCompleted, success); }
void Device::OnEnterCardUnlockCodeCompleted(bool success) { Raise(&Device::Invoker_OnEnterCardUnlockCodeCompleted, success); }
void Device::OnConnectionModePreferenceChangeCompleted(bool success)
{
    Raise(&Device::Invoker_OnConnectionModePreferenceChangeCompleted, success);
}
void Device::OnDeviceInfoChanged() { Raise(&Device::Invoker_OnDeviceInfoChanged); }
void Device::OnNetworkSelectionCompleted(bool success) { Raise(&Device::Invoker_OnNetworkSelectionCompleted, success); }
void Device::OnNetworkListRetrievalCompleted(bool success, const NetworkMap& networks)
{
    Raise(&Device::Invoker_OnNetworkListRetrievalCompleted, success, networks);
}
void Device::OnDeviceMessageCacheInitialized(const MessageList& messages)
{
    Raise(&Device::Invoker_OnDeviceMessageCacheInitialized, messages);
}
void Device::OnMessageDeletedFromCache(const MessagePointer& message)
{
    Raise(&Device::Invoker_OnMessageDeletedFromCache, message);
}

void Device::Invoker_OnDeviceStateChanged(DEVICE_STATE deviceState) { Invoke(DeviceStateChanged, deviceState); }
void Device::Invoker_OnScanningSucceeded(QString networkName, QString baseStationId, int signalQuality,
                                         int signalStrength, double referenceSignalQuality,
                                         int referenceSignalStrength, int signalQualityPercent)
{
    Invoke(ScanningSucceeded, networkName, baseStationId, signalQuality, signalStrength, referenceSignalQuality,
           referenceSignalStrength, signalQualityPercent);
}
void Device::Invoker_OnScanningFailed() { Invoke(ScanningFailed); }
void Device::Invoker_OnConnectionFailed(QString phase) { Invoke(ConnectionFailed, phase); }
void Device::Invoker_OnIpAddressChanged(QString ipAddress) { Invoke(IpAddressChanged, ipAddress); }
void Device::Invoker_OnFirmwareUpdateDetected() { Invoke(FirmwareUpdateDetected); }
void Device::Invoker_OnFirmwareUpdateDownloading(int percents) { Invoke(FirmwareUpdateDownloading, percents); }
void Device::Invoker_OnFirmwareUpdateInstalling(int percents) { Invoke(FirmwareUpdateInstalling, percents); }
void Device::Invoker_OnFirmwareUpdateCompleted(FIRMWARE_UPDATE_RESULT result) { Invoke(FirmwareUpdateCompleted, result); }
void Device::Invoker_OnBatteryStatusChanged(bool isDischarging, int batteryLevel)
{
    Invoke(BatteryStatusChanged, isDischarging, batteryLevel);
}
void Device::Invoker_OnMessageReceived(MessagePointer message) { Invoke(MessageReceived, message); }
void Device::Invoker_OnMessageSendingStarted(MessagePointer message) { Invoke(MessageSendingStarted, message); }
void Device::Invoker_OnMessageSendingSucceeded(QString messageId, int messageNumber)
{
    Invoke(MessageSendingSucceeded, messageId, messageNumber);
}
void Device::Invoker_OnMessageSendingFailed(QString messageId, int errorCode)
{
    Invoke(MessageSendingFailed, messageId, errorCode);
}
void Device::Invoker_OnEnterPasswordCompleted(bool success) { Invoke(EnterPasswordCompleted, success); }
void Device::Invoker_OnResetPasswordCompleted(bool success) { Invoke(ResetPasswordCompleted, success); }
void Device::Invoker_OnChangePasswordCompleted(bool success) { Invoke(ChangePasswordCompleted, success); }
void Device::Invoker_OnEnablePasswordCompleted(bool success) { Invoke(EnablePasswordCompleted, success); }
void Device::Invoker_OnDisablePasswordCompleted(bool success) { Invoke(DisablePasswordCompleted, success); }
void Device::Invoker_OnEnterCardUnlockCodeCompleted(bool success) { Invoke(EnterCardUnlockCodeCompleted, success); }
void Device::Invoker_OnConnectionModePreferenceChangeCompleted(bool success)
{
    Invoke(ConnectionModePreferenceChangeCompleted, success);
}
void Device::Invoker_OnDeviceInfoChanged() { Invoke(DeviceInfoChanged); }
void Device::Invoker_OnNetworkSelectionCompleted(bool success) { Invoke(NetworkSelectionCompleted, success); }
void Device::Invoker_OnNetworkListRetrievalCompleted(bool success, NetworkMap networks)
{
    Invoke(NetworkListRetrievalCompleted, success, networks);
}
void Device::Invoker_OnDeviceMessageCacheInitialized(MessageList messages)
{
    Invoke(DeviceMessageCacheInitialized, messages);
}
void Device::Invoker_OnMessageDeletedFromCache(MessagePointer message) { Invoke(MessageDeletedFromCache, message); }

}
}
