#include "Network/Device.h"

#include "Network/DeviceManager.h"
#include "Network/Messages/CancelUssdMessage.h"
#include "Network/Messages/IncomingUssdMessage.h"
#include "Network/Messages/OutgoingPartialSmsMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/Messages/OutgoingUssdMessage.h"
#include "Network/Private/Facilities/GsmUtils.h"
#include "Network/SmsAddress.h"
#include "Platform/Volumes.h"
#include "System/Environment.h"
#include "System/IO/File.h"
#include "System/IO/Path.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/Type.h"

#include <QDir>
#include <QFileInfo>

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
    : manager_(manager)
    , isStarted_(false)
    , deviceState_(DEVICE_STATE_Absent)
    , currentConnectionId_(0)
    , isFirmwareUpdateAvailable_(false)
    , isAboutToSleep_(false)
    , deviceIndex_(0)
{
}

Device::~Device() = default;

QString Device::ShortName() const { return System::Type::GetShortName(*this); }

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

void Device::Initialize() { }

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
    // Events raised on the worker hold the invoker while a restart on another thread drops it.
    QSharedPointer<System::SingleThreadSynchronizeInvoke> worker =
        System::SingleThreadSynchronizeInvoke::CreateShared(ShortName() + QStringLiteral("::Invoker"));
    {
        Lock lock(lock_);
        invoker_.swap(worker);
    }
    // The previous worker (if this was its last reference) ends here, outside the lock.
}

// --- defaults of the optional operations ---

void Device::UpdateNetworkStatisticsSignal(NetworkStatistics&) { }
void Device::UpdateNetworkStatisticsTraffic(NetworkStatistics&) { }
void Device::UpdateNetworkStatisticsConnectionMode(NetworkStatistics&) { }
void Device::UpdateNetworkStatisticsPasswordProtectionMode(NetworkStatistics&) { }
void Device::UpdateNetworkStatisticsPasswordsTriesRemained(NetworkStatistics&) { }
void Device::UpdateNetworkStatisticsNetworkName(NetworkStatistics&) { }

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
void Device::SetLedMode(bool) { }
void Device::SetSupplicantLogEnabled(bool) { }
void Device::SetPollingLogEnabled(bool) { }
void Device::EnableDeviceModel(DEVICE_MODEL) { }

bool Device::IsFirmwareUpdateAvailable() const
{
    Lock lock(lock_);
    return isFirmwareUpdateAvailable_;
}

void Device::StartFirmwareUpdate() { }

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
void Device::ProcessGlobalDeviceInserted(const QString&) { }
void Device::ProcessGlobalDeviceRemoved(const QString&) { }
void Device::ProcessGlobalIpAddressChanged() { }
bool Device::IsThresholdLimitationSupported() const { return false; }

void Device::DeleteMessageFromCache(const MessagePointer&) { LogUnsupported("ERROR", "DeleteMessageFromCache"); }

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
void Device::SetConnectionModePreferenceSettings(bool, bool) { }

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
void Device::SetAutoNetworkSelection() { }
void Device::UpdateNetworkProfile() { }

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

bool Device::IsNull() const { return GetKind() == DEVICE_KIND_Null; }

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

NetworkProfile Device::GetNetworkProfile() const
{
    Lock lock(lock_);
    return networkProfile_;
}

void Device::RefreshDeviceState()
{
    const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker();
    if (!invoker)
        return;
    invoker->Invoke(Delegate<void()>(this, &Device::Invoker_RefreshDeviceState));
}

void Device::Invoker_RefreshDeviceState() { OnDeviceStateChanged(Invoker_RetrieveDeviceState()); }

void Device::PostRefreshDeviceState()
{
    if (const auto worker = GetWorker())
        worker->InvokeAsync(Delegate<void()>(this, &Device::Invoker_RefreshDeviceState));
}

bool Device::TakeIpAddressChange(QString& last, QString& address)
{
    Lock lock(GetDeviceLock());
    address = RetrieveIpAddress();
    if (address == last)
        return false;
    last = address;
    const DEVICE_STATE state = GetDeviceState();
    if (state != DEVICE_STATE_ObtainingIp && state != DEVICE_STATE_Connected)
        return false;
    TOVIK_LOG_INFO(ShortName() << ": IP change notification received");
    return true;
}

void Device::FollowIpAddress(QString& last)
{
    QString address;
    const bool notify = TakeIpAddressChange(last, address);
    if (IsGoodIpAddress(address))
        RefreshDeviceState();
    if (notify)
        OnIpAddressChanged(address);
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

void Device::SetContentDir(const QString& folder) { contentDir_ = folder; }

QString Device::GetContentDir() { return contentDir_; }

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

bool Device::UpdateDeviceStateFrom(DEVICE_STATE expected, DEVICE_STATE state)
{
    {
        Lock lock(lock_);
        if (deviceState_ != expected)
            return false;
        if (deviceState_ == state)
            return true;
        SetDeviceState(state);
    }
    OnDeviceStateChanged(GetDeviceState());
    return true;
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

QString Device::GetExternalFirmwareUpdateExecutable() const { return QStringLiteral("DeviceTool.exe"); }

QString Device::GetExternalFirmwareUpdateArguments() const
{
    return QStringLiteral("/launch_firmware_flasher ")
        + System::IO::Path::QuoteFileName(GetFirmwareUpdateContentPath());
}

QString Device::GetFirmwareUpdateContentPath() const { return QString(); }
QRegExp Device::GetFirmwareVersionPattern() const { return QRegExp(); }

// --- messaging ---

void Device::SendMessageW(const MessagePointer& message)
{
    if (!message)
        return;
    const MESSAGE_KIND kind = message->GetKind();
    // A message that is not sent must not stay "sending": its sender hears of the failure.
    const auto drop = [this, &message, kind] {
        if (kind != MESSAGE_KIND_CancelUssd)
            OnMessageSendingFailed(message->GetMessageId(), MESSAGE_SENDING_ERROR_NotSent);
    };
    if (!Is3gppFeaturesSupported()) {
        TOVIK_LOG_ERROR(ShortName() << "::SendMessageW"
                                    << " called for the device that does not support it");
        drop();
        return;
    }
    if (!DeviceStateHelper::IsDeviceInitialized(GetDeviceState())) {
        drop();
        return;
    }
    TOVIK_LOG_INFO(ShortName() << "::SendMessageW"
                               << "("
                               << "kind = " << MESSAGE_KIND_ToString(kind)
                               << ", messageId = " << message->GetMessageId() << ")");
    const QString deviceId = GetDeviceInfo().GetDeviceId();
    switch (kind) {
    case MESSAGE_KIND_OutgoingSms: {
        const QSharedPointer<Messages::OutgoingSmsMessage> sms = MakeSendingSms(message, deviceId);
        // No network takes an SMS without a recipient: the sender sees it fail instead of "sent".
        if (sms->GetAddress().trimmed().isEmpty()) {
            TOVIK_LOG_WARN(ShortName() << "::SendMessageW: SMS " << sms->GetMessageId()
                                       << " not sent: it has no recipient address");
            OnMessageSendingStarted(sms->Clone());
            OnMessageSendingFailed(sms->GetMessageId(), MESSAGE_SENDING_ERROR_NoAddress);
            return;
        }
        if (!IsSendableSmsAddress(sms->GetAddress())) {
            TOVIK_LOG_WARN(ShortName() << "::SendMessageW: SMS " << sms->GetMessageId()
                                       << " not sent: no SMS can carry its address " << sms->GetAddress());
            OnMessageSendingStarted(sms->Clone());
            OnMessageSendingFailed(sms->GetMessageId(), MESSAGE_SENDING_ERROR_BadAddress);
            return;
        }
        bool whole = true;
        const QStringList pdus = Private::Facilities::GsmUtils::EncodeSms(sms, &whole);
        if (!whole) {
            // Sending a part of the text would report a success the user never had.
            TOVIK_LOG_ERROR(ShortName() << "::SendMessageW: the text needs more parts than an SMS may have");
            drop();
            return;
        }
        sms->SetPartsCount(quint8(pdus.size()));
        OnMessageSendingStarted(sms->Clone());
        if (pdus.size() == 1) {
            SendRawSms(pdus.first(), sms);
            return;
        }
        for (const QString& pdu : pdus) {
            QSharedPointer<Messages::OutgoingPartialSmsMessage> part(new Messages::OutgoingPartialSmsMessage());
            part->SetParentMessageId(sms->GetMessageId());
            part->SetAddress(sms->GetAddress());
            part->SetStatusReportRequired(sms->IsStatusReportRequired());
            part->SetMessageReference(sms->GetMessageReference());
            part->SetTimeStamp(System::DateTime::Now());
            part->SetDeviceId(deviceId);
            part->SetSendingStatus(MESSAGE_SENDING_STATUS_Sending);
            OnMessageSendingStarted(part->Clone());
            SendRawSms(pdu, part);
        }
        return;
    }
    case MESSAGE_KIND_OutgoingUssd: {
        const QSharedPointer<Messages::OutgoingUssdMessage> ussd = MakeSendingUssd(message, deviceId);
        OnMessageSendingStarted(ussd->Clone());
        SendRawUssd(ussd->GetContent(), ussd->GetChatId());
        return;
    }
    case MESSAGE_KIND_CancelUssd: {
        CancelRawUssd(MakeUssdCancel(message, deviceId)->GetChatId());
        return;
    }
    default:
        TOVIK_LOG_ERROR(ShortName() << ": Unsupported message kind");
        drop();
        return;
    }
}

QSharedPointer<Messages::OutgoingSmsMessage> Device::MakeSendingSms(
    const MessagePointer& request, const QString& deviceId)
{
    QSharedPointer<Messages::OutgoingSmsMessage> sms(new Messages::OutgoingSmsMessage());
    sms->SetMessageId(request->GetMessageId());
    sms->SetAddress(request->GetAddress());
    sms->SetContent(request->GetContent());
    const auto given = request.dynamicCast<Messages::OutgoingSmsMessage>();
    sms->SetStatusReportRequired(given && given->IsStatusReportRequired());
    sms->SetMessageReference(Private::Facilities::GsmUtils::GenerateMessageReference());
    sms->SetTimeStamp(System::DateTime::Now());
    sms->SetDeviceId(deviceId);
    sms->SetSendingStatus(MESSAGE_SENDING_STATUS_Sending);
    return sms;
}

QSharedPointer<Messages::OutgoingUssdMessage> Device::MakeSendingUssd(
    const MessagePointer& request, const QString& deviceId)
{
    QSharedPointer<Messages::OutgoingUssdMessage> ussd(new Messages::OutgoingUssdMessage());
    ussd->SetMessageId(request->GetMessageId());
    ussd->SetContent(request->GetContent());
    ussd->SetTimeStamp(System::DateTime::Now());
    ussd->SetDeviceId(deviceId);
    ussd->SetSendingStatus(MESSAGE_SENDING_STATUS_Sending);
    ussd->SetLabel(request->GetLabel());
    if (const auto given = request.dynamicCast<Messages::OutgoingUssdMessage>())
        ussd->SetChatId(given->GetChatId());
    return ussd;
}

QSharedPointer<Messages::CancelUssdMessage> Device::MakeUssdCancel(
    const MessagePointer& request, const QString& deviceId)
{
    QSharedPointer<Messages::CancelUssdMessage> cancel(new Messages::CancelUssdMessage());
    cancel->SetMessageId(request->GetMessageId());
    cancel->SetTimeStamp(System::DateTime::Now());
    cancel->SetDeviceId(deviceId);
    if (const auto given = request.dynamicCast<Messages::CancelUssdMessage>())
        cancel->SetChatId(given->GetChatId());
    return cancel;
}

void Device::SendRawSms(const QString&, const MessagePointer& message)
{
    TOVIK_LOG_ERROR(ShortName() << "::SendRawSms"
                                << " is not implemented");
    if (message)
        OnMessageSendingFailed(message->GetMessageId(), MESSAGE_SENDING_ERROR_NotSent);
}

void Device::SendRawUssd(const QString&, const QString& chatId)
{
    TOVIK_LOG_ERROR(ShortName() << "::SendRawUssd"
                                << " is not implemented");
    // A conversation is kept under its chat id.
    OnMessageSendingFailed(chatId, MESSAGE_SENDING_ERROR_NotSent);
}

void Device::CancelRawUssd(const QString&)
{
    TOVIK_LOG_ERROR(ShortName() << "::CancelRawUssd"
                                << " is not implemented");
}

void Device::OnRawSmsReceived(const QString& pdu, const MessageReceipt& receipt)
{
    TOVIK_LOG_INFO(ShortName() << "::OnRawSmsReceived"
                               << "("
                               << "pdu = " << pdu << ")");
    const MessagePointer message = Private::Facilities::GsmUtils::DecodeSms(pdu);
    if (!message)
        return;
    message->SetDeviceId(GetDeviceInfo().GetDeviceId());
    OnMessageReceived(message, receipt);
}

void Device::OnRawUssdReceived(const QString& text, Messages::USSD_STATUS status, const QString& chatId)
{
    TOVIK_LOG_INFO(ShortName() << "::OnRawUssdReceived"
                               << "("
                               << "status = " << int(status) << ")");
    QSharedPointer<Messages::IncomingUssdMessage> ussd(new Messages::IncomingUssdMessage());
    ussd->SetUssdStatus(status);
    if (status == Messages::USSD_STATUS_NoFurtherAction || status == Messages::USSD_STATUS_FurtherActionRequired)
        ussd->SetContent(text);
    if (!chatId.isEmpty())
        ussd->SetChatId(chatId);
    ussd->SetDeviceId(GetDeviceInfo().GetDeviceId());
    ussd->SetTimeStamp(System::DateTime::Now());
    OnMessageReceived(ussd->Clone());
}

void Device::OnRawUssdCanceled(const QString& chatId)
{
    TOVIK_LOG_INFO(ShortName() << "::OnRawUssdCanceled"
                               << "("
                               << "chatId = " << chatId << ")");
    QSharedPointer<Messages::CancelUssdMessage> cancel(new Messages::CancelUssdMessage());
    cancel->SetTimeStamp(System::DateTime::Now());
    cancel->SetDeviceId(GetDeviceInfo().GetDeviceId());
    cancel->SetChatId(chatId);
    OnMessageReceived(cancel);
}

// --- firmware updates in the content folder ---

void Device::CheckFirmwareUpdateAvailableInContent()
{
    const bool wasKnown = IsFirmwareUpdateAvailable();
    SetFirmwareUpdateAvailable(false);

    const QString firmware = GetDeviceInfo().GetFirmwareVersion();
    if (firmware.isEmpty()) {
        TOVIK_LOG_WARN(ShortName() << ": Could not check firmware update in content. Device's FW string is empty");
        return;
    }
    // The warning names whose text held no version.
    const auto versionOf = [this](const QString& text, const char* whose, System::Version& version) {
        if (TryExtractFirmwareVersion(text, version, GetFirmwareVersionPattern()))
            return true;
        TOVIK_LOG_WARN(ShortName() << ": Could not check firmware update in content. Cannot parse " << whose
                                   << "'s firmware to Version: " << text);
        return false;
    };
    System::Version deviceVersion;
    if (!versionOf(firmware, "Device", deviceVersion))
        return;
    const QString contentPath = GetFirmwareUpdateContentPath();
    if (contentPath.isEmpty()) {
        TOVIK_LOG_WARN(ShortName() << ": Could not check firmware update in content. Unknown content path");
        return;
    }
    const QFileInfo folder(contentPath);
    if (!folder.exists() || !folder.isDir())
        return;

    QList<QFileInfo> programs;
    for (const QFileInfo& file : QDir(contentPath).entryInfoList(QDir::Files, QDir::Unsorted)) {
        if (System::IO::File::IsExecutable(file.absoluteFilePath()))
            programs.append(file);
    }
    if (programs.size() != 1) {
        TOVIK_LOG_WARN("Could not find exactly one executable in the content dir. Found " << programs.size() << ":");
        for (const QFileInfo& file : programs)
            TOVIK_LOG_WARN(file.fileName());
        return;
    }
    const QString name = programs.first().completeBaseName();
    System::Version contentVersion;
    if (!versionOf(name, "Content", contentVersion))
        return;
    if (!(contentVersion > deviceVersion))
        return;
    if (!wasKnown)
        OnFirmwareUpdateDetected();
    SetFirmwareUpdateAvailable(true);
    SetFirmwareUpdateNewVersion(name);
    SetFirmwareUpdateOldVersion(firmware);
}

// --- helpers ---

int Device::CalculateSignalQualityPercentBySignalStrength(int signalStrength)
{
    if (signalStrength >= -29)
        return 100;
    if (signalStrength < -123)
        return 0;
    return (signalStrength + 123) * 100 / 93;
}

int Device::CalculateSignalQualityPercentBySignalQuality(int signalQuality)
{
    if (signalQuality > 53)
        return 100;
    if (signalQuality < -10)
        return 0;
    return (signalQuality + 10) * 100 / 63;
}

bool Device::IsGoodIpAddress(const QString& address)
{
    return !address.isEmpty() && !address.startsWith(QLatin1String("169.254."));
}

QString Device::NormalizeAdapterId(const QString& adapterId)
{
    QString id = adapterId.toLower();
    id.remove(QLatin1Char('{'));
    id.remove(QLatin1Char('}'));
    return id;
}

QString Device::NormalizeAdapterName(const QString& adapterName)
{
    QString name = adapterName;
    const int dash = name.lastIndexOf(QLatin1String(" - "));
    if (dash >= 0)
        name.truncate(dash);
    int p = name.lastIndexOf(QLatin1Char('#'));
    if (p < 0)
        return name;
    for (int i = p + 1; i < name.size(); ++i) {
        if (name[i] < QLatin1Char('0') || name[i] > QLatin1Char('9'))
            return name;
    }
    while (p > 1 && name[p - 1].isSpace())
        --p;
    name.truncate(p);
    return name;
}

QString Device::FormatMacAddress(const unsigned char* address)
{
    QString parts[6];
    for (int i = 0; i < 6; ++i)
        parts[i] = QStringLiteral("%1").arg(address[i], 2, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("%0:%1:%2:%3:%4:%5").arg(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
}

QStringList Device::FindCdromVolumes(const QString& hardwareIdPrefix, const QString& vendor, const QString& product)
{
    QString pathPattern;
    if (!vendor.isEmpty() && !product.isEmpty()) {
        pathPattern = QStringLiteral("\\\\?\\USBSTOR#CDROM&VEN_%0&PROD_%1&").arg(vendor, product);
        pathPattern.replace(QLatin1Char(' '), QLatin1Char('_'));
    }
    QStringList result;
    QList<Platform::Volumes::Volume> volumes;
    if (!Platform::Volumes::List(&volumes))
        return result;
    for (const Platform::Volumes::Volume& volume : volumes) {
        if (volume.type != Platform::Volumes::Cdrom || !volume.ready)
            continue;
        if (!pathPattern.isEmpty()) {
            QString path = QStringLiteral("\\\\?\\USBSTOR#CDROM&VEN_%0&PROD_%1&").arg(volume.vendor, volume.product);
            path.replace(QLatin1Char(' '), QLatin1Char('_'));
            if (!path.startsWith(pathPattern, Qt::CaseInsensitive))
                continue;
        }
        if (!hardwareIdPrefix.isEmpty()) {
            bool belongs = false;
            for (const QString& id : volume.parentHardwareIds)
                belongs = belongs || id.startsWith(hardwareIdPrefix, Qt::CaseInsensitive);
            if (!belongs)
                continue;
        }
        if (!volume.mountPath.isEmpty())
            result.append(volume.mountPath);
    }
    return result;
}

bool Device::TryExtractFirmwareVersion(const QString& text, System::Version& version, const QRegExp& pattern)
{
    if (pattern.captureCount() < 1 || pattern.captureCount() > 4) {
        TOVIK_LOG_ERROR("Device"
            << ": Incorrect regexp passed to TryExtractFirmwareVersion: " << pattern.pattern());
        return false;
    }
    QRegExp matcher(pattern);
    if (matcher.indexIn(text, 0) < 0) {
        TOVIK_LOG_INFO("Device"
            << ": A version string '" << text << "' did not match the regexp: " << pattern.pattern()
            << ". Considering a very old version");
        version = System::Version();
        return true;
    }
    QStringList captures = matcher.capturedTexts();
    captures.removeFirst();
    if (TOVIK_ALARM_IF(captures.size() > 4))
        return false;
    int parts[4] = {0, 0, 0, 0};
    for (int i = 0; i < captures.size(); ++i) {
        bool ok = false;
        parts[i] = captures[i].toInt(&ok, 10);
        if (!ok)
            return false;
    }
    version = System::Version(parts[0], parts[1], parts[2], parts[3]);
    return true;
}

// --- events ---

bool Device::TryRaiseOnScanningSucceeded(const QString& networkName, const QString& baseStationId, int signalQuality,
    int signalStrength, double referenceSignalQuality, int referenceSignalStrength, int signalQualityPercent)
{
    if (IsThresholdLimitationSupported()) {
        // The device lock is not held here: the manager's lock comes first.
        const SignalThresholds thresholds = manager_->GetSignalThresholds(GetDeviceInfo().GetDeviceModel());
        if (signalQuality < thresholds.signalQuality || signalStrength < thresholds.signalStrength) {
            TOVIK_LOG_INFO(
                ShortName() << ": Failing network search due to Signal Quality/Strength is below the threshold");
            return false;
        }
    }
    Raise(&Device::Invoker_OnScanningSucceeded, networkName, baseStationId, signalQuality, signalStrength,
        referenceSignalQuality, referenceSignalStrength, signalQualityPercent);
    return true;
}

void Device::OnDeviceStateChanged(DEVICE_STATE deviceState)
{
    Raise(&Device::Invoker_OnDeviceStateChanged, deviceState);
}
void Device::OnScanningFailed() { Raise(&Device::Invoker_OnScanningFailed); }
void Device::OnConnectionFailed(const QString& phase) { Raise(&Device::Invoker_OnConnectionFailed, phase); }
void Device::OnIpAddressChanged(QString ipAddress) { Raise(&Device::Invoker_OnIpAddressChanged, ipAddress); }
void Device::OnFirmwareUpdateDetected() { Raise(&Device::Invoker_OnFirmwareUpdateDetected); }
void Device::OnFirmwareUpdateDownloading(int percents)
{
    Raise(&Device::Invoker_OnFirmwareUpdateDownloading, percents);
}
void Device::OnFirmwareUpdateInstalling(int percents) { Raise(&Device::Invoker_OnFirmwareUpdateInstalling, percents); }
void Device::OnFirmwareUpdateCompleted(FIRMWARE_UPDATE_RESULT result)
{
    Raise(&Device::Invoker_OnFirmwareUpdateCompleted, result);
}
void Device::OnBatteryStatusChanged(bool isDischarging, int batteryLevel)
{
    Raise(&Device::Invoker_OnBatteryStatusChanged, isDischarging, batteryLevel);
}
void Device::OnMessageReceived(const MessagePointer& message, const MessageReceipt& receipt)
{
    Raise(&Device::Invoker_OnMessageReceived, message, receipt);
}
void Device::OnMessageSendingStarted(const MessagePointer& message)
{
    Raise(&Device::Invoker_OnMessageSendingStarted, message);
}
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
void Device::OnEnterCardUnlockCodeCompleted(bool success)
{
    Raise(&Device::Invoker_OnEnterCardUnlockCodeCompleted, success);
}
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
void Device::OnDeviceMessageCacheInitialized(const MessageList& messages, const MessageReceipt& receipt)
{
    Raise(&Device::Invoker_OnDeviceMessageCacheInitialized, messages, receipt);
}
void Device::OnMessageDeletedFromCache(const MessagePointer& message)
{
    Raise(&Device::Invoker_OnMessageDeletedFromCache, message);
}

void Device::Invoker_OnDeviceStateChanged(DEVICE_STATE deviceState) { Invoke(DeviceStateChanged, deviceState); }
void Device::Invoker_OnScanningSucceeded(QString networkName, QString baseStationId, int signalQuality,
    int signalStrength, double referenceSignalQuality, int referenceSignalStrength, int signalQualityPercent)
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
void Device::Invoker_OnFirmwareUpdateCompleted(FIRMWARE_UPDATE_RESULT result)
{
    Invoke(FirmwareUpdateCompleted, result);
}
void Device::Invoker_OnBatteryStatusChanged(bool isDischarging, int batteryLevel)
{
    Invoke(BatteryStatusChanged, isDischarging, batteryLevel);
}
void Device::Invoker_OnMessageReceived(MessagePointer message, MessageReceipt receipt)
{
    Invoke(MessageReceived, message, receipt);
}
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
void Device::Invoker_OnDeviceMessageCacheInitialized(MessageList messages, MessageReceipt receipt)
{
    Invoke(DeviceMessageCacheInitialized, messages, receipt);
}
void Device::Invoker_OnMessageDeletedFromCache(MessagePointer message) { Invoke(MessageDeletedFromCache, message); }

}
}
