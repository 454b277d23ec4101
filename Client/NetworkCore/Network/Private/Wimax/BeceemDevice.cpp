#include "Network/Private/Wimax/BeceemDevice.h"

#include "Network/DeviceManager.h"
#include "Network/IpHelper.h"
#include "Network/Private/DeviceFactories.h"
#include "Network/Private/DeviceInstance.h"
#include "Network/Private/SystemNames.h"
#include "Network/Private/Wimax/BeceemMessages.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/IO/Path.h"
#include "System/Logger.h"
#include "System/Process.h"

#include "Platform/Processes.h"
#include "Platform/Volumes.h"

#include <QDir>
#include <QProcessEnvironment>

namespace Tovik {
namespace Network {
namespace Private {

namespace {

// The answer normally comes at once; a card that never answers must not hold the worker.
const int kDeviceInformationWaitMs = 5000;
const int kSupplicantExitWaitMs = 2000;
const int kSlowBlinkMs = 500;
const int kFastBlinkMs = 50;
const char* const kCdromVendor = "BCM-CD V";

const bool registered = DeviceFactories::Register(DEVICE_KIND_Beceem, [](DeviceManager* manager) -> Device* {
    return BeceemDevice::CreateInstance(manager, manager ? manager->GetExpectedBeceemDriverVersion() : QString(),
        manager ? manager->GetExpectedBeceemFirmwareVersion() : QString());
});

}

QString BLINK_INVOKER_STATE_ToString(int value)
{
    switch (value) {
    case BLINK_INVOKER_STATE_None:
        return QStringLiteral("BLINK_INVOKER_STATE_None");
    case BLINK_INVOKER_STATE_Connecting:
        return QStringLiteral("BLINK_INVOKER_STATE_Connecting");
    case BLINK_INVOKER_STATE_NoNetwork:
        return QStringLiteral("BLINK_INVOKER_STATE_NoNetwork");
    case BLINK_INVOKER_STATE_Connected:
        return QStringLiteral("BLINK_INVOKER_STATE_Connected");
    default:
        return QStringLiteral("unknown");
    }
}

BeceemDevice::BeceemDevice(
    DeviceManager* manager, const QString& expectedDriverVersion, const QString& expectedFirmwareVersion)
    : CommonApiDeviceImpl<BeceemDevice>(manager)
    , expectedDriverVersion_(expectedDriverVersion)
    , expectedFirmwareVersion_(expectedFirmwareVersion)
    , supplicantProcessId_(0)
    , deviceInformationEvent_(System::EventHandle::CreateAutoResetEvent())
    , blinkTimer_(0)
    , supplicantLogEnabled_(false)
    , blinkState_(BLINK_INVOKER_STATE_None)
    , ledMode_(true)
    , counterReceived_(0)
    , counterSent_(0)
    , previousReceived_(0)
    , previousSent_(0)
    , ledToggle_(false)
{
    (void)registered;
}

BeceemDevice::~BeceemDevice()
{
    if (const auto blink = GetBlinkWorker())
        blink->Dispose(false);
    if (const auto worker = GetWorker())
        worker->Dispose(false);
    DeviceInstance<BeceemDevice>::Forget(this);
}

BeceemDevice* BeceemDevice::CreateInstance(
    DeviceManager* manager, const QString& expectedDriverVersion, const QString& expectedFirmwareVersion)
{
    return DeviceInstance<BeceemDevice>::Create(
        [&] { return new BeceemDevice(manager, expectedDriverVersion, expectedFirmwareVersion); });
}

BeceemDevice* BeceemDevice::GetInstance() { return DeviceInstance<BeceemDevice>::Get(); }

QString BeceemDevice::GetLibraryPath() const
{
    return System::IO::Path::Combine(GetVendorRoot(), QStringLiteral("Beceem/libxvi010.dll"));
}

void BeceemDevice::Initialize()
{
    InitializeVendor([this] {
        BindOptional("SubscribeNetworkSearch", SubscribeNetworkSearch_);
        BindOptional("UnsubscribeNetworkSearch", UnsubscribeNetworkSearch_);
        BindOptional("SetSearchThreshold", SetSearchThreshold_);
        BindOptional("RegisterBeceemProprietaryCallback", RegisterBeceemProprietaryCallback_);
        BindOptional("SendBeceemProprietaryMessage", SendBeceemProprietaryMessage_);
    });
    if (!IsInitialized())
        return;
    // Beside the program, never in whatever folder the service was started from.
    supplicantFile_ = QFileInfo(System::IO::Path::Combine(GetVendorRoot(), QStringLiteral("Beceem/eap_supplicant")));
    for (unsigned id : System::Process::GetProcesses()) {
        const QFileInfo running(System::Process::GetProcessPath(id));
        if (running.exists() && running == supplicantFile_)
            System::Process::Kill(id, 0);
    }
}

void BeceemDevice::Deinitialize()
{
    CommonApiDevice::Deinitialize();
    QSharedPointer<System::SingleThreadSynchronizeInvoke> blink;
    {
        Lock lock(blinkLock_);
        blink.swap(blinkWorker_);
    }
    if (blink)
        blink->Dispose(false);
    GetLibrary().SetAutoUnload(false);
}

void BeceemDevice::Start()
{
    if (!IsInitialized())
        return;
    RunCdromInstallers();
    CommonApiDevice::Start();
    Call(QStringLiteral("SetSearchThreshold()"), SetSearchThreshold_, -92, 3);
    const auto blink =
        System::SingleThreadSynchronizeInvoke::CreateShared(ShortName() + QStringLiteral("::BlinkInvoker"));
    QSharedPointer<System::SingleThreadSynchronizeInvoke> previous;
    {
        Lock lock(blinkLock_);
        previous = blinkWorker_;
        blinkWorker_ = blink;
    }
    if (previous)
        previous->Dispose(false);
    blink->Invoke(Delegate<void()>(this, &BeceemDevice::CreateBlinkTimer));
    Lock lock(GetDeviceLock());
    SetStarted(true);
}

void BeceemDevice::CreateBlinkTimer() { blinkTimer_ = GetBlinkWorker()->CreateTimer(); }

QSharedPointer<System::SingleThreadSynchronizeInvoke> BeceemDevice::GetBlinkWorker() const
{
    Lock lock(blinkLock_);
    return blinkWorker_;
}

// ---- subscriptions ----

void BeceemDevice::NetworkSearchForwarder(CommonApiDeviceId* id, const void* list, quint32 listSize, quint32 progress)
{
    if (BeceemDevice* device = GetInstance())
        device->NetworkSearchRoutine(id, list, listSize, progress);
}

void BeceemDevice::ProprietaryForwarder(void*, const void* message)
{
    if (BeceemDevice* device = GetInstance())
        device->BeceemProprietaryCallbackRoutine(message);
}

bool BeceemDevice::SubscribeDeviceNotifications(const CommonApiDeviceId& card)
{
    if (!CommonApiDeviceImpl<BeceemDevice>::SubscribeDeviceNotifications(card))
        return false;
    CommonApiDeviceId id = card;
    const int result = Call(QStringLiteral("SubscribeNetworkSearch()"), SubscribeNetworkSearch_, &id,
        &BeceemDevice::NetworkSearchForwarder);
    if (!Succeeded(result))
        return false;
    Call(QStringLiteral("RegisterBeceemProprietaryCallback()"), RegisterBeceemProprietaryCallback_,
        &BeceemDevice::ProprietaryForwarder, static_cast<void*>(this));
    return true;
}

void BeceemDevice::UnsubscribeDeviceNotifications(const CommonApiDeviceId& card)
{
    CommonApiDeviceImpl<BeceemDevice>::UnsubscribeDeviceNotifications(card);
    CommonApiDeviceId id = card;
    Call(QStringLiteral("UnsubscribeNetworkSearch()"), UnsubscribeNetworkSearch_, &id);
}

void BeceemDevice::SendMessage(const QByteArray& message)
{
    if (SendBeceemProprietaryMessage_)
        SendBeceemProprietaryMessage_(message.constData(), quint32(message.size()));
}

// ---- the card ----

void BeceemDevice::ProcessDeviceAppeared()
{
    if (!IsInitialized())
        return;
    CommonApiDevice::TurnOn();
    SendMessage(BeceemMessages::DeviceInformationRequest());
    if (SendBeceemProprietaryMessage_ && !deviceInformationEvent_.WaitOne(kDeviceInformationWaitMs))
        TOVIK_LOG_WARN(ShortName() << ": The device information did not come; going on without it");
    if (const auto blink = GetBlinkWorker())
        blink->InvokeAsync(Delegate<void()>(this, &BeceemDevice::ResetLeds));
    StartSupplicant();
}

void BeceemDevice::StartSupplicant()
{
    Lock lock(GetDeviceLock());
    Platform::Processes::StartInfo info;
    info.arguments << supplicantFile_.absoluteFilePath();
    if (supplicantLogEnabled_)
        info.arguments << QStringLiteral("LOGON");
    info.workingDirectory = supplicantFile_.absolutePath();
    info.environment = QProcessEnvironment::systemEnvironment().toStringList();
    pid_t pid = 0;
    if (Platform::Processes::StartDetached(info, &pid)) {
        TOVIK_LOG_INFO(ShortName() << ": Supplicant started");
        supplicantProcessId_ = quint32(pid);
    } else {
        TOVIK_LOG_ERROR(ShortName() << ": Supplicant couldn't be started");
    }
}

void BeceemDevice::StopSupplicant()
{
    Lock lock(GetDeviceLock());
    if (supplicantProcessId_ == 0)
        return;
    // Only our own child: a process id that now names another program is left alone.
    if (QFileInfo(Platform::Processes::ExecutablePath(supplicantProcessId_)) == supplicantFile_) {
        Platform::Processes::Kill(supplicantProcessId_, kSupplicantExitWaitMs);
        TOVIK_LOG_INFO(ShortName() << ": Supplicant terminated");
    }
    supplicantProcessId_ = 0;
}

bool BeceemDevice::TryClose()
{
    if (!IsInitialized())
        return false;
    SetBlinkStateNow(BLINK_INVOKER_STATE_None);
    StopSupplicant();
    return CommonApiDevice::TryClose();
}

bool BeceemDevice::TurnOff()
{
    SetBlinkStateNow(BLINK_INVOKER_STATE_None);
    return CommonApiDevice::TurnOff();
}

void BeceemDevice::CheckVersions(const DeviceInfo& info)
{
    TOVIK_LOG_INFO(ShortName() << "::CheckVersions()");
    CheckVersion(
        QStringLiteral("driver"), System::Version(info.GetDriverVersion()), System::Version(expectedDriverVersion_));
    CheckVersion(QStringLiteral("firmware"), System::Version(info.GetFirmwareVersion()),
        System::Version(expectedFirmwareVersion_));
}

void BeceemDevice::SetSupplicantLogEnabled(bool enabled)
{
    Lock lock(GetDeviceLock());
    supplicantLogEnabled_ = enabled;
}

// ---- search and connection ----

void BeceemDevice::StartScanning()
{
    if (!MaySearch())
        return;
    if (RequestSearch() == WIMAX_API_RET_PERMISSION_DENIED)
        ProcessPermissionDenied();
}

void BeceemDevice::NetworkSearchRoutine(
    CommonApiDeviceId* id, const void* list, quint32 listSize, quint32 searchProgress)
{
    if (!id)
        return;
    {
        Lock lock(GetDeviceLock());
        const DEVICE_STATE state = GetDeviceState();
        if (id->deviceIndex != GetDeviceIndex() || state == DEVICE_STATE_PermissionDenied
            || DeviceStateHelper::IsDeviceOff(state) || (state != DEVICE_STATE_Ready && state != DEVICE_STATE_Scanning))
            return;
    }
    TOVIK_LOG_INFO(ShortName() << "::NetworkSearchRoutine(deviceIndex = " << id->deviceIndex
                               << ", listSize = " << listSize << ", searchProgress = " << searchProgress << ")");
    NspRecord found;
    const NspRecord* result = ChooseSearchResult(list, listSize, searchProgress, &found) ? &found : nullptr;
    if (result) {
        if (result->cinr == 10 && result->rssi == 123) {
            TOVIK_LOG_ERROR(ShortName() << ": RSSI and CINR are 0. Skipping the scan response");
            return;
        }
        PostBlinkState(BLINK_INVOKER_STATE_None, false);
        const int quality = int(result->cinr) - 10;
        if (!TryRaiseOnScanningSucceeded(result->name, QString(), quality, int(result->rssi) - 123, 0.0, 0,
                CalculateSignalQualityPercentBySignalQuality(quality)))
            ScanFailed();
        return;
    }
    if (searchProgress == 100)
        ScanFailed();
}

void BeceemDevice::ScanFailed()
{
    PostBlinkState(BLINK_INVOKER_STATE_NoNetwork, true);
    OnScanningFailed();
}

void BeceemDevice::StartConnecting(const QString& network)
{
    if (!IsInitialized())
        return;
    PostBlinkState(BLINK_INVOKER_STATE_Connecting, true);
    SendMessage(BeceemMessages::SplitEapSupplicantModeOn());
    CommonApiDevice::StartConnecting(network);
}

void BeceemDevice::UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics)
{
    if (!IsInitialized())
        return;
    CommonApiDevice::UpdateNetworkStatisticsNetworkName(statistics);
    CommonApiDeviceId id = CurrentDeviceId();
    QByteArray record = MakeCommonApiRecord(CommonApiRecordSize::LinkStatus);
    const int result = Call(QStringLiteral("GetLinkStatus()"), GetLinkStatus_, &id, static_cast<void*>(record.data()));
    LinkStatusRecord link;
    if (result == WIMAX_API_RET_SUCCESS && ParseLinkStatus(record, &link)) {
        const quint32 networkId =
            (quint32(link.baseStationId[0]) << 16) | (quint32(link.baseStationId[1]) << 8) | link.baseStationId[2];
        statistics.UpdateNetworkInfo(statistics.GetNetworkName(), networkId);
    } else if (result == WIMAX_API_RET_PERMISSION_DENIED) {
        ProcessPermissionDenied();
    }
}

void BeceemDevice::Invoker_ProcessDeviceStatusChange(quint8 deviceIndex, int status, int reason, int progress)
{
    CommonApiDevice::Invoker_ProcessDeviceStatusChange(deviceIndex, status, reason, progress);
    switch (status) {
    case WIMAX_API_DEVICE_STATUS_Connecting:
        PostBlinkState(BLINK_INVOKER_STATE_Connecting, true);
        break;
    case WIMAX_API_DEVICE_STATUS_Ready:
    case WIMAX_API_DEVICE_STATUS_Scanning:
        break;
    case WIMAX_API_DEVICE_STATUS_Data_Connected:
        PostBlinkState(BLINK_INVOKER_STATE_Connected, true);
        break;
    default:
        PostBlinkState(BLINK_INVOKER_STATE_None, false);
        break;
    }
}

// ---- proprietary messages ----

void BeceemDevice::BeceemProprietaryCallbackRoutine(const void* message)
{
    if (!message)
        return;
    const uchar* bytes = static_cast<const uchar*>(message);
    const quint16 type = quint16(bytes[0] | (bytes[1] << 8));
    const quint16 subtype = quint16(bytes[2] | (bytes[3] << 8));
    const int length = BeceemMessages::ReceivedLength(type, subtype);
    if (length == 0)
        return;
    const BeceemMessages::Received received =
        BeceemMessages::Parse(QByteArray(static_cast<const char*>(message), length));
    switch (received.kind) {
    case BeceemMessages::Received::Counter: {
        Lock lock(blinkLock_);
        (received.counter == BeceemMessages::CounterReceived ? counterReceived_ : counterSent_) = received.value;
        break;
    }
    case BeceemMessages::Received::SplitEapAnswer:
        TOVIK_LOG_INFO(ShortName() << "::BeceemProprietaryCallbackRoutine(msg.usType = TYPE_SET_WIMAX_OPTIONS, "
                                      "msg.usSubType = SUBTYPE_SET_WIMAX_OPTIONS_RESP)");
        if (received.status == 0)
            TOVIK_LOG_INFO(ShortName() << ": Switching to Split EAP Supplicant mode succeeded");
        else
            TOVIK_LOG_ERROR(ShortName() << ": Switching to Split EAP Supplicant mode failed");
        break;
    case BeceemMessages::Received::DeviceInformation: {
        DeviceInfo info;
        info.SetSupportedNetworkTechnologies(NETWORK_TECHNOLOGY_Wimax);
        info.SetDriverVersion(received.driverVersion);
        info.SetModelName(QStringLiteral("Marlo"));
        info.SetDeviceModel(DEVICE_MODEL_Beceem);
        info.SetFirmwareVersion(
            QStringLiteral("%1.%2.%3").arg(received.firmware[0]).arg(received.firmware[1]).arg(received.firmware[2]));
        info.SetMacAddress(FormatMacAddress(received.macAddress));
        SetDeviceInfo(info);
        CheckVersions(info);
        deviceInformationEvent_.Set();
        break;
    }
    case BeceemMessages::Received::IpRefresh:
        TOVIK_LOG_INFO(ShortName() << "::BeceemProprietaryCallbackRoutine(msg.usType = TYPE_NETWORK_LAYER_CONTROL, "
                                      "msg.usSubType = SUBTYPE_IP_REFRESH_INDICATION)");
        IpHelper::RefreshIpAddress(GetDeviceInfo().GetMacAddress());
        break;
    case BeceemMessages::Received::Ignored:
        break;
    }
}

// ---- LEDs ----

void BeceemDevice::PostBlinkState(BLINK_INVOKER_STATE state, bool unlessAlready)
{
    if (unlessAlready) {
        Lock lock(blinkLock_);
        if (blinkState_ == state)
            return;
    }
    // Outside Start..Deinitialize there is no blink worker: the request is dropped.
    if (const auto blink = GetBlinkWorker())
        blink->InvokeAsync(Delegate<void(int)>(this, &BeceemDevice::BlinkInvoker_SetState), int(state));
}

void BeceemDevice::SetBlinkStateNow(BLINK_INVOKER_STATE state)
{
    if (const auto blink = GetBlinkWorker())
        blink->Invoke(Delegate<void(int)>(this, &BeceemDevice::BlinkInvoker_SetState), int(state));
}

void BeceemDevice::BlinkInvoker_SetState(int state)
{
    TOVIK_LOG_INFO(ShortName() << "::BlinkInvoker_SetState(state = " << BLINK_INVOKER_STATE_ToString(state) << ")");
    const auto blink = GetBlinkWorker();
    if (!blink)
        return;
    blink->StopTimer(blinkTimer_);
    if (state == BLINK_INVOKER_STATE_Connecting || state == BLINK_INVOKER_STATE_NoNetwork)
        blink->StartTimer(blinkTimer_, Delegate<void()>(this, &BeceemDevice::BlinkTimerRoutine), kSlowBlinkMs, false);
    else if (state == BLINK_INVOKER_STATE_Connected)
        blink->StartTimer(blinkTimer_, Delegate<void()>(this, &BeceemDevice::BlinkTimerRoutine), kFastBlinkMs, false);
    {
        Lock lock(blinkLock_);
        blinkState_ = BLINK_INVOKER_STATE(state);
        ledToggle_ = false;
    }
    SendMessage(BeceemMessages::LedValue(BeceemMessages::LedConnection, 1));
    SendMessage(BeceemMessages::LedValue(BeceemMessages::LedActivity, 1));
}

void BeceemDevice::BlinkTimerRoutine()
{
    bool mode;
    BLINK_INVOKER_STATE state;
    bool toggle;
    {
        Lock lock(blinkLock_);
        mode = ledMode_;
        state = blinkState_;
        toggle = ledToggle_;
    }
    if (!mode)
        return;
    switch (state) {
    case BLINK_INVOKER_STATE_None:
        break;
    case BLINK_INVOKER_STATE_Connecting:
        SendMessage(BeceemMessages::LedValue(BeceemMessages::LedConnection, toggle ? 0 : 1));
        break;
    case BLINK_INVOKER_STATE_NoNetwork:
        SendMessage(BeceemMessages::LedValue(BeceemMessages::LedConnection, toggle ? 0 : 1));
        SendMessage(BeceemMessages::LedValue(BeceemMessages::LedActivity, toggle ? 1 : 0));
        break;
    case BLINK_INVOKER_STATE_Connected: {
        SendMessage(BeceemMessages::CounterRequest(BeceemMessages::CounterSent));
        SendMessage(BeceemMessages::CounterRequest(BeceemMessages::CounterReceived));
        quint64 growth;
        {
            Lock lock(blinkLock_);
            growth = (counterReceived_ - previousReceived_) + (counterSent_ - previousSent_);
            previousReceived_ = counterReceived_;
            previousSent_ = counterSent_;
        }
        if (growth != 0) {
            SendMessage(BeceemMessages::LedValue(BeceemMessages::LedActivity, toggle ? 1 : 0));
        } else if (toggle) {
            SendMessage(BeceemMessages::LedValue(BeceemMessages::LedActivity, 1));
            Lock lock(blinkLock_);
            ledToggle_ = false;
            return;
        } else {
            return;
        }
        break;
    }
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(state);
        return;
    }
    if (state != BLINK_INVOKER_STATE_None) {
        Lock lock(blinkLock_);
        ledToggle_ = !ledToggle_;
    }
}

void BeceemDevice::ResetLeds()
{
    bool mode;
    {
        Lock lock(blinkLock_);
        mode = ledMode_;
        if (!mode)
            ledToggle_ = false;
    }
    if (!mode) {
        SendMessage(BeceemMessages::LedValue(BeceemMessages::LedConnection, 1));
        SendMessage(BeceemMessages::LedValue(BeceemMessages::LedActivity, 1));
    }
    SendMessage(BeceemMessages::LedConfiguration(mode));
}

void BeceemDevice::SetLedMode(bool enabled)
{
    if (const auto blink = GetBlinkWorker())
        blink->InvokeAsync(Delegate<void(bool)>(this, &BeceemDevice::BlinkInvoker_SetLedMode), enabled);
}

void BeceemDevice::BlinkInvoker_SetLedMode(bool mode)
{
    {
        Lock lock(blinkLock_);
        ledMode_ = mode;
    }
    ResetLeds();
}

// ---- the modem's CD-ROM ----

void BeceemDevice::ProcessGlobalDeviceInserted(const QString&) { RunCdromInstallers(); }

void BeceemDevice::RunCdromInstallers()
{
    QList<Platform::Volumes::Volume> volumes;
    if (!Platform::Volumes::List(&volumes))
        return;
    for (const Platform::Volumes::Volume& volume : volumes) {
        if (volume.type != Platform::Volumes::Cdrom || !volume.ready || volume.mountPath.isEmpty()
            || volume.vendor.trimmed() != QLatin1String(kCdromVendor))
            continue;
        TOVIK_LOG_INFO(ShortName() << ": Device inserted as drive " << volume.mountPath << ":");
        // The medium's program is never run by the service itself: it is offered in the user's
        // session, with the user's rights.
        const QString installer = System::IO::Path::Combine(volume.mountPath, QStringLiteral("AutoInstall.exe"));
        if (!System::Environment::StartInteractiveProcess(System::IO::Path::QuoteFileName(installer), false))
            TOVIK_LOG_WARN(ShortName() << ": The installer on the modem's CD-ROM could not be offered: " << installer);
    }
}

}
}
}
