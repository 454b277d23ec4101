#include "Network/Private/DravoApi/DravoApiDevice.h"

#include "Network/DeviceManager.h"
#include "Network/IpHelper.h"
#include "Network/Messages/IncomingIncompleteSmsMessage.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/IncomingSmsStatusReportMessage.h"
#include "Network/Private/DeviceFactories.h"
#include "Network/Private/DeviceInstance.h"
#include "Network/Private/Facilities/GsmUtils.h"
#include "Network/Private/SystemNames.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/IO/Drive.h"
#include "System/IO/Path.h"
#include "System/Logger.h"

#include "Platform/Volumes.h"

#include <QHostAddress>

#include <chrono>
#include <cstring>
#include <tuple>

namespace Tovik {
namespace Network {
namespace Private {

using Facilities::GsmUtils;
using System::Environment;

namespace {

// The SDK's routines arrive on its threads: each holds this while it uses the instance, and the
// destructor takes it to withdraw the instance, so no routine reaches a device being destroyed.
std::recursive_mutex routineLock;

const char* const kUsbIds[] = {"USB\\VID_F9D2&PID_1225", "USB\\VID_F9D2&PID_1403"};

// A fixed text field that may lack its terminating zero.
QString BoundedText(const char* text, size_t room) { return QString::fromLatin1(text, int(strnlen(text, room))); }

QString BoundedText(const DV_WCHAR* text, size_t room)
{
    size_t length = 0;
    while (length < room && text[length] != 0)
        ++length;
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), int(length));
}

struct RegisteredFactory
{
    RegisteredFactory()
    {
        DeviceFactories::Register(
            DEVICE_KIND_Dravo, [](DeviceManager* manager) { return DravoApiDevice::CreateInstance(manager); });
    }
} registeredFactory;

}

// The SDK entries, bound by name in this order.
#define DRAVO_SDK_FUNCTIONS(X)                                                                                         \
    X(DV_SdkAttach)                                                                                                    \
    X(DV_SdkDetach)                                                                                                    \
    X(DV_OpenDevice) X(DV_CloseDevice) X(DV_StartDevice) X(DV_GetCurrentDevice) X(DV_SetLogPath) X(                    \
        DV_InitNetWorkService) X(DV_UninitNetWorkService) X(DV_InitDataService) X(DV_UninitDataService) X(DV_GetIMSI)  \
        X(DV_GetICCID) X(DV_GetIMEI) X(DV_GetManufacturer) X(DV_GetModelID) X(DV_GetFirmwareRevision)                  \
            X(DV_ScanNetwork) X(DV_SetNetworkRegistrationMode) X(DV_GetNetworkSelectionMode) X(DV_GetServingNetwork)   \
                X(DV_GetHomeNetwork) X(DV_StartDataSession) X(DV_StopDataSession) X(DV_GetAutoconnectState)            \
                    X(DV_SetAutoconnectState) X(DV_SetDefaultProfile) X(DV_GetSignalStrength) X(DV_GetPINStatus)       \
                        X(DV_ChangePIN) X(DV_UnblockPIN) X(DV_VerifyPIN) X(DV_SetPINProtection) X(DV_GetIPAddress)     \
                            X(DV_GetByteTotals) X(DV_SetSessionStateCallback) X(DV_SetSessionStateCallbackIpv6)        \
                                X(DV_GetNetworkPreference) X(DV_SetNetworkPreference) X(DV_InitUssdService)            \
                                    X(DV_UninitUssdService) X(DV_USSDSendResponse) X(DV_USSDCancel)                    \
                                        X(DV_SetUSSDEventCallback) X(DV_InitSmsService) X(DV_UninitSmsService)         \
                                            X(DV_DeleteSMS) X(DV_GetSMSIndexList) X(DV_GetSMS_Http)                    \
                                                X(DV_ModifySMSStatus) X(DV_SendSMS_Http) X(DV_SetNewSMSCallback)       \
                                                    X(DV_SetNewClass0SmsHttpCallback) X(DV_GetSMSConfig)               \
                                                        X(DV_SetSMSConfig) X(DV_GetSmsStorability) X(DV_GetXRSSIInfo)  \
                                                            X(DV_GetSDKVersion) X(DV_GetCregMode) X(DV_GetProductType) \
                                                                X(DV_GetLockStatus) X(DV_SetLockCode)                  \
                                                                    X(DV_GetLockRetriesLeft)

#define DRAVO_DEVICES_FUNCTIONS(X)                                                                                     \
    X(DV_InitDeviceManager) X(DV_UninitDeviceManager) X(DV_GetDeviceCount) X(DV_GetDeviceName)

struct DravoApiDevice::Api
{
#define DRAVO_MEMBER(name) decltype(&::name) name = nullptr;
    DRAVO_SDK_FUNCTIONS(DRAVO_MEMBER)
    DRAVO_DEVICES_FUNCTIONS(DRAVO_MEMBER)
#undef DRAVO_MEMBER

    bool BindSdk(const System::DynamicLibrary& library)
    {
#define DRAVO_BIND(name) &&library.TryGetFunction(#name, name)
        return true DRAVO_SDK_FUNCTIONS(DRAVO_BIND);
    }
    bool BindDevices(const System::DynamicLibrary& library)
    {
        return true DRAVO_DEVICES_FUNCTIONS(DRAVO_BIND);
#undef DRAVO_BIND
    }
};

// One SDK call under the SDK lock; timed calls write their result and duration when the scope ends.
class DravoApiDevice::ApiCallLog
{
public:
    ApiCallLog(const DravoApiDevice* device, const char* label, bool timed = true)
        : device_(device)
        , label_(label)
        , timed_(timed)
        , start_(Environment::GetTickCount())
    {
    }
    ~ApiCallLog()
    {
        if (!timed_)
            return;
        TOVIK_LOG_INFO(device_->ShortName()
            << ": " << label_ << " returned " << quint32(result_) << " (" << MsdkErrorToString(result_)
            << "), invocation time: " << quint32(Environment::GetTickCount() - start_) << " ms");
    }
    template <typename F, typename... A> DV_RESULT operator()(F* function, A... args)
    {
        std::unique_lock<std::timed_mutex> guard(device_->sdkLock_, std::defer_lock);
        if (!guard.try_lock_for(std::chrono::milliseconds(SdkLockWaitMs))) {
            TOVIK_LOG_WARN(device_->ShortName() << ": " << label_ << " not called: the SDK is busy with a call");
            result_ = MSDK_ERROR_FALSE;
            return result_;
        }
        result_ = function(args...);
        return result_;
    }

private:
    const DravoApiDevice* device_;
    const char* label_;
    bool timed_;
    quint32 start_;
    DV_RESULT result_ = 0;
};

#define SDK_CALL(name, ...) ApiCallLog(this, #name)(api_->name, ##__VA_ARGS__)
#define SDK_CALL_UNTIMED(name, ...) ApiCallLog(this, #name, false)(api_->name, ##__VA_ARGS__)

QString DravoApiDevice::libraryFolder_;

DravoApiDevice::DravoApiDevice(DeviceManager* manager)
    : SdkModemDevice(manager)
    , api_(new Api)
    , isInitialized_(false)
    , isUssdInProgress_(false)
    , cdromRoundsLeft_(0)
    , isSmsConfigRead_(false)
    , isAutoNetworkSelection_(true)
    , pendingConnectionModePreference_(0)
    , rxBaseline_(0)
    , txBaseline_(0)
    , rxTotal_(0)
    , txTotal_(0)
    , cdromTimer_(0)
    , preferenceDelayTimer_(0)
    , ussdDelayTimer_(0)
    , pollTimer_(0)
{
    const quint32 now = Environment::GetTickCount();
    deviceAttachedTicks_ = scanningPeriodStart_ = lastScanningSuccess_ = simReadyTicks_ = now;
    std::memset(&smsConfig_, 0, sizeof smsConfig_);
}

DravoApiDevice::~DravoApiDevice()
{
    {
        std::lock_guard<std::recursive_mutex> guard(routineLock);
        DeviceInstance<DravoApiDevice>::Forget(this);
    }
    // The poll and the posted calls run this class's code on the device's worker: end it before any
    // of this object goes (the base would end it only after this destructor).
    Device::Deinitialize();
    // The worker's routines use the SDK: end it before the libraries go.
    if (worker_)
        worker_->Dispose(false);
    worker_.reset();
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        ussdQueue_.clear();
    }
    modemSdkDevices_.Unload();
    modemSdk_.Unload();
}

Device* DravoApiDevice::CreateInstance(DeviceManager* manager)
{
    return DeviceInstance<DravoApiDevice>::Create([&] { return new DravoApiDevice(manager); });
}

DravoApiDevice* DravoApiDevice::GetInstance() { return DeviceInstance<DravoApiDevice>::Get(); }

void DravoApiDevice::SetLibraryFolder(const QString& folder) { libraryFolder_ = folder; }

QString DravoApiDevice::MsdkErrorToString(DV_RESULT code)
{
    switch (code) {
#define DRAVO_CODE(name)                                                                                               \
    case name:                                                                                                         \
        return QStringLiteral(#name);
        DRAVO_CODE(MSDK_ERROR_SUCCESS)
        DRAVO_CODE(MSDK_ERROR_FALSE)
        DRAVO_CODE(MSDK_ERROR_SDK_ALREADY_ATTACHED) DRAVO_CODE(MSDK_ERROR_NOT_ATTACHED) DRAVO_CODE(
            MSDK_ERROR_DEVICE_OPENED) DRAVO_CODE(MSDK_ERROR_DEVICE_NOT_EXIST) DRAVO_CODE(MSDK_ERROR_DEVICE_NOT_CLOSED)
            DRAVO_CODE(MSDK_ERROR_DEVICE_NOT_OPENED) DRAVO_CODE(MSDK_ERROR_DEVICE_NOT_ONLINE) DRAVO_CODE(
                MSDK_ERROR_SIM_NOT_READY) DRAVO_CODE(MSDK_ERROR_NO_SERVICE) DRAVO_CODE(MSDK_ERROR_DATA_DISCONNECTED)
                DRAVO_CODE(MSDK_ERROR_DATA_CONNECTED) DRAVO_CODE(MSDK_ERROR_INVALID_PARAMETER) DRAVO_CODE(
                    MSDK_ERROR_WRITE_DATA_FAILED) DRAVO_CODE(MSDK_ERROR_PORT_NOT_OPEN)
                    DRAVO_CODE(MSDK_ERROR_MODEM_NOT_READY) DRAVO_CODE(MSDK_ERROR_PTHREAD_OPERATION) DRAVO_CODE(
                        MSDK_ERROR_STRING_SIZE_TOO_SMALL) DRAVO_CODE(MSDK_ERROR_BK_FAIL)
                        DRAVO_CODE(MSDK_ERROR_BK_INVALID_ARG) DRAVO_CODE(MSDK_ERROR_BK_COMM_NOT_OPEN) DRAVO_CODE(
                            MSDK_ERROR_BK_SEND_ERROR) DRAVO_CODE(MSDK_ERROR_BK_PARSE_FAIL)
                            DRAVO_CODE(MSDK_ERROR_SETTING_CPIN_INCORRECT_PASS) DRAVO_CODE(
                                MSDK_ERROR_SETTING_CPIN_PUKPASS_REQUIRED) DRAVO_CODE(MSDK_ERROR_SETTING_CPIN_SIM_FAILURE)
                                DRAVO_CODE(MSDK_ERROR_SETTING_CPIN_SIM_BUSY) DRAVO_CODE(
                                    MSDK_ERROR_SETTING_CPIN_SIM_NOT_INSERTED) DRAVO_CODE(MSDK_ERROR_SETTING_UNKNOWN)
                                    DRAVO_CODE(MSDK_ERROR_NOT_SUPPORTED) DRAVO_CODE(MSDK_ERROR_INVALID_ERROR) DRAVO_CODE(
                                        MSDK_ERROR_COMM_FAILURE) DRAVO_CODE(MSDK_ERROR_NOT_INITIALIZED)
                                        DRAVO_CODE(MSDK_ERROR_MEMORY_FULL) DRAVO_CODE(
                                            MSDK_ERROR_NOT_STARTED) DRAVO_CODE(MSDK_ERROR_GPS_DISABLE)
                                            DRAVO_CODE(MSDK_ERROR_INITIALIZED) DRAVO_CODE(
                                                MSDK_ERROR_GPS_SESSION_BUSY) DRAVO_CODE(MSDK_ERROR_GPS_SESSION_IDLE)
                                                DRAVO_CODE(MSDK_ERROR_XTRA_NOT_INITIALIZED) DRAVO_CODE(
                                                    MSDK_ERROR_XTRA_INITIALIZED)
                                                    DRAVO_CODE(MSDK_ERROR_ONLY_EMERGENCY_CALL) DRAVO_CODE(
                                                        MSDK_ERROR_OTHER_TYPE_INITIALIZED)
                                                        DRAVO_CODE(MSDK_ERROR_SMS_NOT_SUPPORTED) DRAVO_CODE(
                                                            MSDK_ERROR_PB_NOT_SUPPORTED)
                                                            DRAVO_CODE(MSDK_ERROR_CLIENT_NOT_READY) DRAVO_CODE(
                                                                MSDK_ERROR_CLIENT_INIT_FAILED)
                                                                DRAVO_CODE(MSDK_ERROR_SIM_UNKNOWN) DRAVO_CODE(
                                                                    MSDK_ERROR_SIM_NOT_INSERTED)
                                                                    DRAVO_CODE(MSDK_ERROR_SIM_PIN_REQUIRED) DRAVO_CODE(
                                                                        MSDK_ERROR_SIM_PUK_REQUIRED)
                                                                        DRAVO_CODE(MSDK_ERROR_SIM_FAILURE)
                                                                            DRAVO_CODE(MSDK_ERROR_SIM_BUSY) DRAVO_CODE(
                                                                                MSDK_ERROR_SIM_INVALID)
                                                                                DRAVO_CODE(
                                                                                    MSDK_ERROR_SERVER_START_FAILED)
                                                                                    DRAVO_CODE(
                                                                                        MSDK_ERROR_OTHERCLIENT_ISUSING)
#undef DRAVO_CODE
                                                                                        case 802
            : return QStringLiteral("MSDK_ERROR_SMS_INDEX_INVALID");
    default:
        return QStringLiteral("unknown");
    }
}

void DravoApiDevice::LogError(const char* name, DV_RESULT code) const
{
    TOVIK_LOG_ERROR(ShortName() << ": " << name << " returned an error: " << quint32(code) << " ("
                                << MsdkErrorToString(code) << ")");
}

// The SDK's calls have a worker of their own, made by Start apart from the device's.
QSharedPointer<System::SingleThreadSynchronizeInvoke> DravoApiDevice::GetSdkWorker() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return worker_;
}

void DravoApiDevice::StartTimer(unsigned int timer, void (DravoApiDevice::*routine)(), int interval, bool runNow)
{
    if (worker_ && timer)
        worker_->StartTimer(timer, Delegate<void()>(this, routine), interval, runNow);
}

void DravoApiDevice::StopTimer(unsigned int timer)
{
    if (worker_ && timer)
        worker_->StopTimer(timer);
}

bool DravoApiDevice::IsAboutToSleepNow() { return IsAboutToSleep(); }

// --- lifecycle ---

DEVICE_KIND DravoApiDevice::GetKind() const { return DEVICE_KIND_Dravo; }
bool DravoApiDevice::IsInitialized() const { return isInitialized_.load(); }
void DravoApiDevice::SetInitialized(bool initialized) { isInitialized_.store(initialized); }
void DravoApiDevice::Refresh(bool) { }
bool DravoApiDevice::TurnOn() { return false; }
bool DravoApiDevice::TurnOff() { return false; }
System::DateTime DravoApiDevice::GetConnectedTime() { return System::DateTime::Now(); }
bool DravoApiDevice::IsTurnOffSupported() const { return false; }
bool DravoApiDevice::Is3gppFeaturesSupported() const { return true; }

QStringList DravoApiDevice::GetSupportedDevicePaths()
{
    static const QStringList paths{QString::fromLatin1(kUsbIds[0]), QString::fromLatin1(kUsbIds[1])};
    return paths;
}

void DravoApiDevice::Initialize()
{
    SetInitialized(false);
    const QString folder =
        System::IO::Path::Combine(libraryFolder_.isEmpty() ? Environment::GetBaseLibraryDirectory() : libraryFolder_,
            QStringLiteral("DravoSeamless"));
    // The SDK's helper libraries (traffic counters, zlib, curl, threads) come from the system here:
    // the SDK links them itself, so they are not loaded from the folder.
    static std::once_flag helpersNoted;
    std::call_once(helpersNoted, [this]() {
        TOVIK_LOG_INFO(ShortName() << ": AdapterTraffic, zlib1, libcurl and pthreadVC2 are provided by the system");
    });
    modemSdk_.Load(System::IO::Path::Combine(folder, QStringLiteral("ModemSdk.dll")));
    modemSdkDevices_.Load(System::IO::Path::Combine(folder, QStringLiteral("ModemSdkDevices.dll")));
    if (!modemSdk_.IsLoaded()) {
        TOVIK_LOG_ERROR(ShortName() << ": Could not load DravoApi dll");
        return;
    }
    if (!modemSdkDevices_.IsLoaded()) {
        TOVIK_LOG_ERROR(ShortName() << ": Could not load DravoApiDevManager dll");
        return;
    }
    if (!api_->BindSdk(modemSdk_)) {
        TOVIK_LOG_ERROR(ShortName() << ": Could not load all DravoApi functions");
        return;
    }
    if (!api_->BindDevices(modemSdkDevices_)) {
        TOVIK_LOG_ERROR(ShortName() << ": Could not load all DravoApiDevManager functions");
        return;
    }
    DV_RESULT result = SDK_CALL(DV_SdkAttach);
    if (result != MSDK_ERROR_SUCCESS) {
        LogError("DV_SdkAttach", result);
        return;
    }
#define DRAVO_REGISTER(name, routine)                                                                                  \
    result = SDK_CALL(name, routine);                                                                                  \
    if (result != MSDK_ERROR_SUCCESS) {                                                                                \
        LogError(#name, result);                                                                                       \
        return;                                                                                                        \
    }
    DRAVO_REGISTER(DV_SetSessionStateCallback, &DravoApiDevice::SessionStateRoutine)
    DRAVO_REGISTER(DV_SetSessionStateCallbackIpv6, &DravoApiDevice::SessionStateIpv6Routine)
    DRAVO_REGISTER(DV_SetNewSMSCallback, &DravoApiDevice::NewSmsRoutine)
    DRAVO_REGISTER(DV_SetNewClass0SmsHttpCallback, &DravoApiDevice::NewClass0SmsRoutine)
    DRAVO_REGISTER(DV_SetUSSDEventCallback, &DravoApiDevice::UssdEventRoutine)
#undef DRAVO_REGISTER
    SetInitialized(true);
}

void DravoApiDevice::Start()
{
    if (!IsInitialized())
        return;
    Device::Start();
    QSharedPointer<System::SingleThreadSynchronizeInvoke> worker =
        System::SingleThreadSynchronizeInvoke::CreateShared(ShortName() + QStringLiteral("::SdkInvoker"));
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        worker_ = worker;
    }
    cdromTimer_ = worker->CreateTimer();
    preferenceDelayTimer_ = worker->CreateTimer();
    ussdDelayTimer_ = worker->CreateTimer();
    // The present CD-ROM drives stand in for the CD-ROM interface devices: one id per drive.
    QList<Platform::Volumes::Volume> volumes;
    if (Platform::Volumes::List(&volumes)) {
        for (const Platform::Volumes::Volume& volume : volumes) {
            if (volume.type == Platform::Volumes::Cdrom && !volume.parentHardwareIds.isEmpty())
                ProcessCdromInserted(volume.parentHardwareIds.first());
        }
    }
    pollTimer_ = worker->CreateTimer();
    StartTimer(pollTimer_, &DravoApiDevice::Invoker_PollTimerRoutine, 1000, false);
    SetStarted(true);
}

void DravoApiDevice::Invoker_PollTimerRoutine()
{
    if (!IsInitialized())
        return;
    CheckDevicePresence();
    const DEVICE_STATE state = GetDeviceState();
    switch (state) {
    case DEVICE_STATE_SimAbsent:
    case DEVICE_STATE_PasswordRequired:
    case DEVICE_STATE_PasswordResetRequired:
    case DEVICE_STATE_CardUnlockCodeRequired:
        RetrieveSimState();
        break;
    case DEVICE_STATE_Scanning:
        RetrieveSimState();
        RetrieveSignal();
        RetrieveNetworkPreference();
        EvaluateScanning();
        break;
    case DEVICE_STATE_WaitAutoconnect:
    case DEVICE_STATE_Connecting:
    case DEVICE_STATE_ObtainingIp:
    case DEVICE_STATE_Connected:
        if (!IsModemAnswering()) {
            CheckSilentModem(state);
            break;
        }
        silentPolls_ = 0;
        RetrieveServingNetwork();
        RetrieveSignal();
        RetrieveNetworkPreference();
        break;
    case DEVICE_STATE_Ready:
        System::Assert::AlarmIfHelperFunction(true,
            QStringLiteral("DEVICE_STATE_Ready is not permitted for this device"), QStringLiteral(__FILE__), __LINE__);
        break;
    case DEVICE_STATE_Absent:
    case DEVICE_STATE_HardwareOff:
    case DEVICE_STATE_SoftwareOff:
    case DEVICE_STATE_PermissionDenied:
        break;
    default:
        System::Assert::ReportUnexpectedSwitchValue(QStringLiteral(__FILE__), __LINE__, QString::number(int(state)));
        break;
    }
}

void DravoApiDevice::CheckDevicePresence()
{
    if (IsAboutToSleepNow())
        return;
    int32_t count = 0;
    DV_RESULT result = SDK_CALL_UNTIMED(DV_GetDeviceCount, &count);
    if (result != MSDK_ERROR_SUCCESS) {
        LogError("DV_GetDeviceCount", result);
        return;
    }
    const DEVICE_STATE state = GetDeviceState();
    if (count <= 0) {
        if (state != DEVICE_STATE_Absent)
            TryClose();
        return;
    }
    if (state != DEVICE_STATE_Absent)
        return;
    char name[256] = {};
    result = SDK_CALL(DV_GetDeviceName, 0, name, int32_t(sizeof name));
    if (result != MSDK_ERROR_SUCCESS) {
        LogError("DV_GetDeviceName", result);
        return;
    }
    name[sizeof name - 1] = 0;
    TOVIK_LOG_INFO(ShortName() << ": Device name: " << QString::fromLatin1(name));
    result = SDK_CALL(DV_OpenDevice, name);
    if (result != MSDK_ERROR_SUCCESS) {
        LogError("DV_OpenDevice", result);
        TryClose();
        return;
    }
    result = SDK_CALL(DV_StartDevice);
    if (result == MSDK_ERROR_SUCCESS || (result >= MSDK_ERROR_SIM_NOT_INSERTED && result <= MSDK_ERROR_SIM_FAILURE)) {
        RetrieveDeviceInformation();
    } else {
        LogError("DV_StartDevice", result);
        TryClose();
    }
}

void DravoApiDevice::RetrieveDeviceInformation()
{
    DeviceInfo info;
    char buffer[256];
    auto text = [&buffer]() { return BoundedText(buffer, 255); };

    std::memset(buffer, 0, sizeof buffer);
    NetworkTechnologies technologies(NETWORK_TECHNOLOGY_Lte | NETWORK_TECHNOLOGY_3g | NETWORK_TECHNOLOGY_2g);
    if (SDK_CALL(DV_GetProductType, 255, buffer) == MSDK_ERROR_SUCCESS) {
        if (!text().contains(QLatin1String("lte"), Qt::CaseInsensitive))
            technologies = NetworkTechnologies(NETWORK_TECHNOLOGY_3g | NETWORK_TECHNOLOGY_2g);
    } else {
        TOVIK_LOG_WARN(ShortName() << ": could not determine supported technologies");
    }
    info.SetSupportedNetworkTechnologies(technologies);

    std::memset(buffer, 0, sizeof buffer);
    if (SDK_CALL(DV_GetSDKVersion, 255, buffer) == MSDK_ERROR_SUCCESS) {
        info.SetDriverVersion(text());
        TOVIK_LOG_INFO(ShortName() << ": Dravo API SDK Version: " << text());
    }
    std::memset(buffer, 0, sizeof buffer);
    if (SDK_CALL(DV_GetIMEI, 255, buffer) == MSDK_ERROR_SUCCESS)
        info.SetImei(text());
    QString model;
    std::memset(buffer, 0, sizeof buffer);
    if (SDK_CALL(DV_GetManufacturer, 255, buffer) == MSDK_ERROR_SUCCESS)
        model = text();
    std::memset(buffer, 0, sizeof buffer);
    if (SDK_CALL(DV_GetModelID, 255, buffer) == MSDK_ERROR_SUCCESS) {
        if (!model.isEmpty())
            model += QLatin1Char(' ');
        model += text();
    }
    info.SetModelName(model);
    std::memset(buffer, 0, sizeof buffer);
    if (SDK_CALL(DV_GetFirmwareRevision, 255, buffer) == MSDK_ERROR_SUCCESS)
        info.SetFirmwareVersion(text());

    SetDeviceInfo(info);
    TOVIK_LOG_INFO(ShortName() << ": reset deviceAttachedTicks_");
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        deviceAttachedTicks_ = Environment::GetTickCount();
    }
    RetrieveSimState();
}

void DravoApiDevice::RetrieveSimState()
{
    if (IsAboutToSleepNow())
        return;
    int pinTries = NetworkStatistics::TRIES_REMAINED_UNDEFINED;
    int pukTries = NetworkStatistics::TRIES_REMAINED_UNDEFINED;
    int32_t unlockTries = NetworkStatistics::TRIES_REMAINED_UNDEFINED;
    PASSWORD_PROTECTION_MODE protection = PASSWORD_PROTECTION_MODE_Unknown;
    DEVICE_STATE newState = DEVICE_STATE_Absent;
    bool simReady = false;

    DeviceInfo info = GetDeviceInfo();
    int32_t status = 0;
    DV_RESULT result = SDK_CALL_UNTIMED(DV_GetPINStatus, 1, &status, &pinTries, &pukTries);
    const DEVICE_STATE current = GetDeviceState();
    bool checkLock = true;
    if (result == MSDK_ERROR_FALSE) {
        // No answer, or one that could not be read: it tells nothing about the SIM.
        LogError("DV_GetPINStatus", result);
        return;
    }
    if (result != MSDK_ERROR_SUCCESS) {
        if (result != MSDK_ERROR_SETTING_CPIN_SIM_FAILURE && result != MSDK_ERROR_SETTING_CPIN_SIM_BUSY
            && result != MSDK_ERROR_SETTING_CPIN_SIM_NOT_INSERTED) {
            LogError("DV_GetPINStatus", result);
            TryClose();
            return;
        }
        newState = DEVICE_STATE_SimAbsent;
    } else {
        switch (status) {
        case 0:
            // Not known (the modem may wait for its unlock code): only the lock check can tell.
            newState = current;
            break;
        case 1:
        case 2:
            protection = status == 1 ? PASSWORD_PROTECTION_MODE_Enabled : PASSWORD_PROTECTION_MODE_Disabled;
            simReady = true;
            newState = DEVICE_STATE_Scanning;
            break;
        case 3:
            newState = DEVICE_STATE_SimAbsent;
            break;
        case 4:
            protection = PASSWORD_PROTECTION_MODE_Enabled;
            newState = DEVICE_STATE_PasswordRequired;
            checkLock = false;
            break;
        case 5:
            protection = PASSWORD_PROTECTION_MODE_Enabled;
            newState = DEVICE_STATE_PasswordResetRequired;
            checkLock = false;
            break;
        case 6:
            TOVIK_LOG_WARN(ShortName() << ": SIM failure");
            return;
        case 7:
            TOVIK_LOG_WARN(ShortName() << ": SIM busy");
            return;
        default:
            protection = PASSWORD_PROTECTION_MODE_Enabled;
            newState = DEVICE_STATE_PasswordResetRequired;
            pukTries = 0;
            checkLock = false;
            break;
        }
    }

    if (checkLock) {
        int32_t lockStatus = 0;
        result = SDK_CALL_UNTIMED(DV_GetLockStatus, &lockStatus);
        if (result != MSDK_ERROR_SUCCESS) {
            LogError("DV_GetLockStatus", result);
            // As for the PIN status: an unreadable reply tells nothing, even right after a good one.
            if (result != MSDK_ERROR_FALSE)
                TryClose();
            return;
        }
        if (lockStatus == 4) {
            newState = DEVICE_STATE_CardUnlockCodeRequired;
            result = SDK_CALL_UNTIMED(DV_GetLockRetriesLeft, &unlockTries);
            if (result != MSDK_ERROR_SUCCESS)
                LogError("DV_GetLockRetriesLeft", result);
        } else if (simReady && current <= DEVICE_STATE_CardUnlockCodeRequired) {
            // The SIM has just become usable.
            char buffer[256] = {};
            result = SDK_CALL_UNTIMED(DV_GetIMSI, 255, buffer);
            if (result == MSDK_ERROR_SUCCESS)
                info.SetImsi(BoundedText(buffer, 255));
            else
                TOVIK_LOG_WARN(ShortName() << ": Unexpected return value from GetIMSI: " << quint32(result) << " ("
                                           << MsdkErrorToString(result) << ")");
            std::memset(buffer, 0, sizeof buffer);
            result = SDK_CALL_UNTIMED(DV_GetICCID, 255, buffer);
            if (result == MSDK_ERROR_SUCCESS)
                info.SetIccid(BoundedText(buffer, 255).remove(QLatin1Char('?')));
            else
                TOVIK_LOG_WARN(ShortName() << ": Unexpected return value from UIMGetICCID: " << quint32(result) << " ("
                                           << MsdkErrorToString(result) << ")");
            if (info.GetImsi().isEmpty()) {
                TOVIK_LOG_WARN(ShortName() << ": IMSI is empty");
                return;
            }
            if (!InitializeServices())
                return;
            SetDeviceInfo(info);
            TOVIK_LOG_INFO(ShortName() << ": reset deviceAttachedTicks_");
            std::lock_guard<std::recursive_mutex> guard(lock_);
            simReadyTicks_ = deviceAttachedTicks_ = Environment::GetTickCount();
        }
    }

    {
        Lock lock(GetDeviceLock());
        unlockCodeTries_ = unlockTries;
        StorePinState(protection, pinTries, pukTries);
    }
    // A usable SIM says nothing about the data session: a connection state stands (StartConnecting
    // runs on the caller's thread and may have set one while this poll was under way).
    const bool inSession = current == DEVICE_STATE_WaitAutoconnect || current == DEVICE_STATE_Connecting
        || current == DEVICE_STATE_ObtainingIp || current == DEVICE_STATE_Connected;
    if (simReady && inSession)
        newState = current;
    if (!UpdateDeviceStateFrom(current, newState))
        TOVIK_LOG_INFO(ShortName() << ": SIM state left as the device state changed meanwhile");
}

bool DravoApiDevice::InitializeServices()
{
    // The first service that does not start closes the device, and the rest are not tried.
    auto started = [this](const char* name, DV_RESULT result) {
        if (result == MSDK_ERROR_SUCCESS || result == MSDK_ERROR_INITIALIZED)
            return true;
        LogError(name, result);
        TryClose();
        return false;
    };
    if (!started("DV_InitDataService", SDK_CALL(DV_InitDataService, 2))
        || !started("DV_InitNetWorkService", SDK_CALL(DV_InitNetWorkService))
        || !started("DV_InitUssdService", SDK_CALL(DV_InitUssdService))
        || !started("DV_InitSmsService", SDK_CALL(DV_InitSmsService)))
        return false;
    int32_t autoconnect = 0;
    SDK_CALL(DV_GetAutoconnectState, &autoconnect);
    if (autoconnect == 1)
        ApiCallLog(this, "SetEnhancedAutoconnect")(api_->DV_SetAutoconnectState, 0);
    Invoker_ReadSmsConfig();
    Invoker_CheckNewSms();
    uint32_t mode = 0;
    const DV_RESULT result = SDK_CALL(DV_GetNetworkSelectionMode, &mode);
    if (result != MSDK_ERROR_SUCCESS) {
        LogError("DV_GetNetworkSelectionMode", result);
        TryClose();
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(lock_);
    isAutoNetworkSelection_ = mode == 0;
    return true;
}

bool DravoApiDevice::TryClose()
{
    if (!IsInitialized())
        return false;
    // With no modem of the SDK ever opened its services were never started: their refusal to
    // stop is expected, not worth a warning the user cannot act on.
    const bool wasPresent = GetDeviceState() != DEVICE_STATE_Absent;
    SetDeviceInfo(DeviceInfo());
    SetDeviceState(DEVICE_STATE_Absent);
    OnDeviceStateChanged(GetDeviceState());
    StopTimer(preferenceDelayTimer_);
    StopTimer(ussdDelayTimer_);
    ResetRadioState();
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        ussdQueue_.clear();
        isUssdInProgress_ = false;
        locationArea_.clear();
        cellId_.clear();
        isSmsConfigRead_ = false;
        isAutoNetworkSelection_ = true;
    }
    if (manager_)
        manager_->RemoveAllExclusivity(this);
    if (SDK_CALL(DV_UninitSmsService) != MSDK_ERROR_SUCCESS && wasPresent)
        TOVIK_LOG_WARN(ShortName() << ": DV_UninitSmsService failed");
    if (SDK_CALL(DV_UninitUssdService) != MSDK_ERROR_SUCCESS && wasPresent)
        TOVIK_LOG_WARN(ShortName() << ": DV_UninitUssdService failed");
    if (SDK_CALL(DV_UninitDataService) != MSDK_ERROR_SUCCESS && wasPresent)
        TOVIK_LOG_WARN(ShortName() << ": DV_UninitDataService failed");
    if (SDK_CALL(DV_UninitNetWorkService) != MSDK_ERROR_SUCCESS && wasPresent)
        TOVIK_LOG_WARN(ShortName() << ": DV_UninitNetWorkService failed");
    SDK_CALL(DV_CloseDevice);
    return true;
}

void DravoApiDevice::Deinitialize()
{
    if (!IsInitialized())
        return;
    // Stopped on the worker, so that a poll under way ends first: it could open the modem again
    // between the close and the detach, and the SDK would stay attached.
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> worker = GetSdkWorker())
        worker->Invoke(Delegate<void(unsigned int)>(this, &DravoApiDevice::StopTimer), pollTimer_);
    if (GetDeviceState() != DEVICE_STATE_PermissionDenied)
        TryClose();
    if (SDK_CALL(DV_SdkDetach) != MSDK_ERROR_SUCCESS)
        TOVIK_LOG_WARN(ShortName() << ": DV_SdkDetach failed");
}

// --- SDK routines ---

void DravoApiDevice::SessionStateRoutine(uint32_t state, uint32_t sessionEndReason)
{
    std::lock_guard<std::recursive_mutex> guard(routineLock);
    if (DravoApiDevice* device = GetInstance())
        device->Post(&DravoApiDevice::Invoker_ProcessSessionStateChanged, quint32(state), quint32(sessionEndReason));
}

void DravoApiDevice::SessionStateIpv6Routine(uint32_t state, uint32_t sessionEndReason)
{
    SessionStateRoutine(state, sessionEndReason);
}

void DravoApiDevice::NewSmsRoutine(uint32_t storageType, uint32_t smsType, uint32_t index)
{
    std::lock_guard<std::recursive_mutex> guard(routineLock);
    DravoApiDevice* device = GetInstance();
    if (!device)
        return;
    TOVIK_LOG_INFO(device->ShortName() << "::NewSmsRoutine(storageType = " << quint32(storageType)
                                       << ", SmsType = " << quint32(smsType) << ", index = " << quint32(index) << ")");
    device->Post(&DravoApiDevice::Invoker_ReadSms, quint32(storageType), quint32(index), smsType != 0);
}

void DravoApiDevice::NewClass0SmsRoutine(const DV_SmsMessage* record)
{
    std::lock_guard<std::recursive_mutex> guard(routineLock);
    DravoApiDevice* device = GetInstance();
    if (!device)
        return;
    TOVIK_LOG_INFO(device->ShortName() << "::NewClass0SmsRoutine()");
    if (record)
        device->OnMessageReceived(device->CreateIncomingMessage(*record, false));
}

void DravoApiDevice::UssdEventRoutine(uint32_t enableResponse, uint32_t dataLen, const char* data, uint32_t dcs)
{
    std::lock_guard<std::recursive_mutex> guard(routineLock);
    DravoApiDevice* device = GetInstance();
    if (!device)
        return;
    const QString text = data ? QString::fromLatin1(data, int(strnlen(data, dataLen))) : QString();
    TOVIK_LOG_INFO(device->ShortName() << "::UssdEventRoutine(enableResponse = " << quint32(enableResponse)
                                       << ", dataLen = " << quint32(dataLen) << ", data = " << text
                                       << ", dcs = " << quint32(dcs) << ")");
    device->Post(&DravoApiDevice::Invoker_ProcessUssdEvent, quint32(enableResponse), text, quint32(dcs));
}

// --- network and connection ---

namespace {

DEVICE_CONNECTION_MODE ConnectionModeOf(uint32_t mode)
{
    switch (mode) {
    case 0:
        return DEVICE_CONNECTION_MODE_NoService;
    case 1:
        return DEVICE_CONNECTION_MODE_LimitedService;
    case 2:
    case 3:
    case 4:
        return DEVICE_CONNECTION_MODE_Cdma2000;
    case 5:
    case 20:
        return DEVICE_CONNECTION_MODE_Gsm;
    case 6:
        return DEVICE_CONNECTION_MODE_Edge;
    case 7:
    case 19:
        return DEVICE_CONNECTION_MODE_Umts;
    case 12:
        return DEVICE_CONNECTION_MODE_Gprs;
    case 13:
        return DEVICE_CONNECTION_MODE_Hsdpa;
    case 14:
    case 16:
    case 18:
        return DEVICE_CONNECTION_MODE_HspaPlus;
    case 15:
        return DEVICE_CONNECTION_MODE_Hsupa;
    case 17:
        return DEVICE_CONNECTION_MODE_Hspa;
    case 21:
        return DEVICE_CONNECTION_MODE_Lte;
    default:
        return DEVICE_CONNECTION_MODE_Unknown;
    }
}

DEVICE_CONNECTION_MODE_PREFERENCE PreferenceOf(uint32_t value)
{
    switch (value) {
    case 3:
        return DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly;
    case 4:
        return DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly;
    case 9:
        return DEVICE_CONNECTION_MODE_PREFERENCE_LteOnly;
    case 1:
    case 15:
    case 17:
        return DEVICE_CONNECTION_MODE_PREFERENCE_2gPreferred;
    case 2:
    case 12:
        return DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred;
    case 0:
    case 10:
    case 13:
    case 18:
    case 20:
        return DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred;
    default:
        return DEVICE_CONNECTION_MODE_PREFERENCE_Unknown;
    }
}

uint32_t SdkPreferenceOf(int preference)
{
    switch (preference) {
    case DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly:
        return 3;
    case DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly:
        return 4;
    case DEVICE_CONNECTION_MODE_PREFERENCE_LteOnly:
        return 9;
    case DEVICE_CONNECTION_MODE_PREFERENCE_2gPreferred:
        return 1;
    case DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred:
        return 2;
    default:
        return 0;
    }
}

bool IsRegistered(DEVICE_REGISTRATION_STATUS status)
{
    return status == DEVICE_REGISTRATION_STATUS_RegisteredHome
        || status == DEVICE_REGISTRATION_STATUS_RegisteredRoaming;
}

}

// A modem that no longer answers has no link either: the session is given up once, and the
// device goes back to its search until the modem answers again.
void DravoApiDevice::CheckSilentModem(DEVICE_STATE state)
{
    if (++silentPolls_ < SilentPollsBeforeFailure || state == DEVICE_STATE_WaitAutoconnect)
        return;
    silentPolls_ = 0;
    TOVIK_LOG_WARN(ShortName() << ": the modem has not answered for " << SilentPollsBeforeFailure
                               << " polls; the connection is given up");
    OnConnectionFailed(CONNECTING_PHASE_Unknown);
    UpdateDeviceStateFrom(state, DEVICE_STATE_Scanning);
}

// The SDK answers the network and signal reads from what its own poll last saw; the SIM status is
// read from the modem each time.
bool DravoApiDevice::IsModemAnswering()
{
    int32_t status = 0, pinTries = 0, pukTries = 0;
    return SDK_CALL_UNTIMED(DV_GetPINStatus, 1, &status, &pinTries, &pukTries) != MSDK_ERROR_FALSE;
}

void DravoApiDevice::RetrieveServingNetwork()
{
    uint32_t registration = 0, cs = 0, ps = 0, ran = 0, roaming = 0, roamType = 0;
    uint16_t mcc = 0, mnc = 0;
    char name[256] = {};
    char registeredName[256] = {};
    DV_RESULT result = SDK_CALL_UNTIMED(DV_GetServingNetwork, &registration, &cs, &ps, &ran, &roaming, &mcc, &mnc,
        uint8_t(255), name, uint8_t(255), registeredName, &roamType);
    if (result != MSDK_ERROR_SUCCESS) {
        LogError("DV_GetServingNetwork", result);
        return;
    }
    DEVICE_REGISTRATION_STATUS status;
    switch (registration) {
    case 0:
        status = DEVICE_REGISTRATION_STATUS_NotRegistered;
        break;
    // The SDK's roaming output is 1 on the home network.
    case 1:
        status =
            roaming == 1 ? DEVICE_REGISTRATION_STATUS_RegisteredHome : DEVICE_REGISTRATION_STATUS_RegisteredRoaming;
        break;
    case 2:
        status = DEVICE_REGISTRATION_STATUS_Searching;
        break;
    case 3:
        status = DEVICE_REGISTRATION_STATUS_Denied;
        break;
    default:
        status = DEVICE_REGISTRATION_STATUS_Unknown;
        break;
    }
    {
        Lock lock(GetDeviceLock());
        registrationStatus_ = status;
        if (registration == 1) {
            networkId_ = mnc <= 99 ? quint32(mcc) * 100 + mnc : quint32(mcc) * 1000 + mnc;
            networkName_ = BoundedText(registeredName, 255);
            if (networkName_.isEmpty())
                networkName_ = QString::number(networkId_);
        }
    }
    DV_CregInfo creg;
    std::memset(&creg, 0, sizeof creg);
    result = SDK_CALL_UNTIMED(DV_GetCregMode, &creg);
    if (result != MSDK_ERROR_SUCCESS) {
        LogError("DV_GetCregMode", result);
        return;
    }
    const QString cell =
        BoundedText(creg.cell, sizeof creg.cell).rightJustified(4, QLatin1Char('0')).right(4).toUpper();
    const QString area =
        BoundedText(creg.locationArea, sizeof creg.locationArea).rightJustified(4, QLatin1Char('0')).toUpper();
    std::lock_guard<std::recursive_mutex> guard(lock_);
    cellId_ = cell;
    locationArea_ = area;
}

void DravoApiDevice::RetrieveSignal()
{
    uint8_t first = 0, second = 0;
    uint32_t mode = 0;
    DV_RESULT result = SDK_CALL_UNTIMED(DV_GetSignalStrength, &first, &second, &mode);
    if (result == MSDK_ERROR_SUCCESS) {
        Lock lock(GetDeviceLock());
        connectionMode_ = ConnectionModeOf(mode);
    } else {
        LogError("DV_GetSignalStrength", result);
    }
    DV_XrssiInfo info;
    std::memset(&info, 0, sizeof info);
    result = SDK_CALL_UNTIMED(DV_GetXRSSIInfo, &info);
    if (result != MSDK_ERROR_SUCCESS) {
        LogError("DV_GetXRSSIInfo", result);
        return;
    }
    Lock lock(GetDeviceLock());
    signalStrength_ = info.rssi;
    referenceSignalQuality_ = info.lteRsrq;
    referenceSignalStrength_ = info.lteRsrp;
    signalQuality_ = info.lteSnr;
}

void DravoApiDevice::RetrieveNetworkPreference()
{
    uint32_t value = 0;
    DV_RESULT result = SDK_CALL_UNTIMED(DV_GetNetworkPreference, &value);
    if (result != MSDK_ERROR_SUCCESS) {
        LogError("DV_GetNetworkPreference", result);
        return;
    }
    Lock lock(GetDeviceLock());
    connectionModePreference_ = PreferenceOf(value);
}

// The two locks are taken one after the other, never one inside the other.
QString DravoApiDevice::BaseStationId() const
{
    quint32 networkId;
    {
        Lock lock(GetDeviceLock());
        networkId = networkId_;
    }
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return QString::number(networkId) + locationArea_ + cellId_;
}

void DravoApiDevice::EvaluateScanning()
{
    RetrieveServingNetwork();
    const QString baseStationId = BaseStationId();
    const auto [status, name, quality, strength, rsq, rss] = [this] {
        Lock lock(GetDeviceLock());
        return std::make_tuple(registrationStatus_, networkName_, signalQuality_, signalStrength_,
            referenceSignalQuality_, referenceSignalStrength_);
    }();
    std::unique_lock<std::recursive_mutex> guard(lock_);
    const quint32 now = Environment::GetTickCount();
    const quint32 scanning = now - scanningPeriodStart_;
    const quint32 sinceSuccess = now - lastScanningSuccess_;
    const quint32 sinceReady = now - simReadyTicks_;
    const quint32 sinceAttached = now - deviceAttachedTicks_;
    guard.unlock();

    bool failed = false;
    if (sinceReady >= 3000 && IsRegistered(status)) {
        if (sinceSuccess >= scanning || sinceSuccess >= 10000) {
            if (TryRaiseOnScanningSucceeded(name, baseStationId, quality, strength, double(rsq), rss,
                    CalculateSignalQualityPercentBySignalStrength(strength))) {
                std::lock_guard<std::recursive_mutex> relock(lock_);
                lastScanningSuccess_ = now;
            } else {
                failed = true;
            }
        }
    } else if (sinceAttached >= 20000 && (scanning >= sinceSuccess || scanning >= 10000)) {
        failed = true;
    }
    if (failed) {
        OnScanningFailed();
        OnDeviceStateChanged(GetDeviceState());
        std::lock_guard<std::recursive_mutex> relock(lock_);
        scanningPeriodStart_ = now;
    }
}

void DravoApiDevice::StartScanning() { Post(&DravoApiDevice::Invoker_StartScanning); }

void DravoApiDevice::Invoker_StartScanning()
{
    if (IsAboutToSleepNow())
        return;
    const DEVICE_STATE state = GetDeviceState();
    if (state <= DEVICE_STATE_CardUnlockCodeRequired || state == DEVICE_STATE_PermissionDenied)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        scanningPeriodStart_ = Environment::GetTickCount();
    }
    SetDeviceState(DEVICE_STATE_Scanning);
    OnDeviceStateChanged(GetDeviceState());
}

void DravoApiDevice::StartConnecting(const QString&)
{
    if (!IsInitialized() || IsAboutToSleepNow() || GetDeviceState() == DEVICE_STATE_Absent)
        return;
    const NetworkProfile profile = GetNetworkProfile();
    const QByteArray apn = profile.GetApn().toLatin1();
    const QByteArray number = profile.GetNumber().toLatin1();
    const QByteArray user = profile.GetUserName().toLatin1();
    const QByteArray password = profile.GetPassword().toLatin1();
    uint32_t connectType = 2, dns1 = 0, dns2 = 0, nbns1 = 0, nbns2 = 0, address = 0, authentication = 3, pdp = 0,
             reason = 0;
    DV_RESULT result = SDK_CALL(DV_StartDataSession, &connectType, &dns1, &dns2, &nbns1, &nbns2, apn.constData(),
        number.constData(), &address, &authentication, &pdp, user.constData(), password.constData(), &reason);
    if (result == MSDK_ERROR_SUCCESS) {
        UpdateDeviceState(DEVICE_STATE_Connecting);
        return;
    }
    LogError("DV_StartDataSession", result);
    OnConnectionFailed(CONNECTING_PHASE_Unknown);
    StartScanning();
}

bool DravoApiDevice::StartDisconnecting()
{
    if (!IsInitialized())
        return false;
    if (SDK_CALL(DV_StopDataSession) == MSDK_ERROR_SUCCESS)
        return true;
    StartScanning();
    return false;
}

void DravoApiDevice::Invoker_ProcessSessionStateChanged(quint32 state, quint32 sessionEndReason)
{
    if (IsAboutToSleepNow() || GetDeviceState() == DEVICE_STATE_Absent)
        return;
    TOVIK_LOG_INFO(ShortName() << "::Invoker_ProcessSessionStateChanged(state = " << state
                               << ", sessionEndReason = " << sessionEndReason << ")");
    if (state == 1) {
        if (GetDeviceState() == DEVICE_STATE_Connecting)
            OnConnectionFailed(CONNECTING_PHASE_Unknown);
        UpdateDeviceState(DEVICE_STATE_Scanning);
    } else if (state == 2) {
        const QString address = RetrieveIpAddress();
        UpdateDeviceState(IsGoodIpAddress(address) ? DEVICE_STATE_Connected : DEVICE_STATE_ObtainingIp);
    }
}

QString DravoApiDevice::RetrieveIpAddress()
{
    if (!api_->DV_GetIPAddress)
        return QString();
    char mac[100] = {};
    uint32_t address = 0, mask = 0, dhcp = 0, server = 0, gateway = 0;
    if (SDK_CALL(DV_GetIPAddress, uint8_t(100), mac, &address, &mask, &dhcp, &server, &gateway) != MSDK_ERROR_SUCCESS)
        return QString();
    // The SDK gives the first octet in the most significant byte.
    return QHostAddress(quint32(address)).toString();
}

QString DravoApiDevice::RetrieveDefaultGateway()
{
    return IpHelper::RetrieveDefaultGateway(GetDeviceInfo().GetMacAddress());
}

void DravoApiDevice::ProcessGlobalIpAddressChanged()
{
    // The address is read before the lock: the SDK lock is never taken under the device lock.
    const QString address = RetrieveIpAddress();
    bool notify = false;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (address != lastIpAddress_) {
            const DEVICE_STATE state = GetDeviceState();
            notify = state == DEVICE_STATE_ObtainingIp || state == DEVICE_STATE_Connected;
            if (notify)
                TOVIK_LOG_INFO(ShortName() << ": IP change notification received");
            lastIpAddress_ = address;
        }
    }
    if (IsGoodIpAddress(address))
        RefreshDeviceState();
    if (notify)
        OnIpAddressChanged(address);
}

void DravoApiDevice::UpdateNetworkStatisticsTraffic(NetworkStatistics& statistics)
{
    if (!IsInitialized())
        return;
    uint64_t tx = 0, rx = 0;
    DV_RESULT result = SDK_CALL_UNTIMED(DV_GetByteTotals, &tx, &rx);
    if (result != MSDK_ERROR_SUCCESS) {
        LogError("DV_GetByteTotals", result);
        return;
    }
    qint64 received, sent;
    {
        // A total below the last one means the counters restarted: it all counts as new traffic.
        std::lock_guard<std::recursive_mutex> guard(lock_);
        rxTotal_ += rx >= rxBaseline_ ? rx - rxBaseline_ : rx;
        txTotal_ += tx >= txBaseline_ ? tx - txBaseline_ : tx;
        rxBaseline_ = rx;
        txBaseline_ = tx;
        received = qint64(rxTotal_);
        sent = qint64(txTotal_);
    }
    statistics.UpdateTraffic(received, sent);
}

void DravoApiDevice::UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics)
{
    SdkModemDevice::UpdateNetworkStatisticsNetworkName(statistics);
    if (!IsInitialized())
        return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    statistics.UpdateAutoNetworkSelection(isAutoNetworkSelection_);
}

bool DravoApiDevice::StartNetworkListRetrieval()
{
    Post(&DravoApiDevice::Invoker_StartNetworkListRetrieval);
    return true;
}

void DravoApiDevice::Invoker_StartNetworkListRetrieval()
{
    std::vector<DV_NetworkScanEntry> entries(50);
    std::memset(entries.data(), 0, entries.size() * sizeof(DV_NetworkScanEntry));
    uint32_t count = uint32_t(entries.size());
    if (SDK_CALL(DV_ScanNetwork, entries.data(), &count) != MSDK_ERROR_SUCCESS) {
        OnNetworkListRetrievalCompleted(false, NetworkMap());
        return;
    }
    NetworkMap networks;
    for (uint32_t i = 0; i < count && i < entries.size(); ++i) {
        const DV_NetworkScanEntry& entry = entries[i];
        bool ok = false;
        quint32 code = BoundedText(entry.networkCode, sizeof entry.networkCode).toUInt(&ok);
        if (!ok)
            code = 0;
        const QString name = BoundedText(entry.shortName, sizeof entry.shortName);
        QString value;
        switch (entry.accessTechnology) {
        case 0:
            value = QStringLiteral("%0, 2G").arg(name);
            break;
        case 2:
            value = QStringLiteral("%0, 3G").arg(name);
            break;
        case 7:
            value = QStringLiteral("%0, LTE").arg(name);
            break;
        default:
            value = name;
            break;
        }
        networks.insert((entry.accessTechnology & 0xFF) + (code << 8), value);
    }
    OnNetworkListRetrievalCompleted(true, networks);
}

bool DravoApiDevice::StartNetworkSelection(quint32 networkId)
{
    TOVIK_LOG_INFO(ShortName() << ": rat = " << (networkId & 0xFF) << ", id = " << (networkId >> 8));
    Post(&DravoApiDevice::Invoker_StartNetworkSelection, quint32(networkId >> 8), quint32(networkId & 0xFF));
    return true;
}

void DravoApiDevice::Invoker_StartNetworkSelection(quint32 operatorCode, quint32 accessTechnology)
{
    const QByteArray code = QByteArray::number(operatorCode);
    const bool success =
        SDK_CALL(DV_SetNetworkRegistrationMode, uint32_t(1), code.constData(), uint32_t(0), uint32_t(accessTechnology))
        == MSDK_ERROR_SUCCESS;
    if (success) {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        isAutoNetworkSelection_ = false;
    }
    OnNetworkSelectionCompleted(success);
}

void DravoApiDevice::SetAutoNetworkSelection() { Post(&DravoApiDevice::Invoker_SetAutoNetworkSelection); }

void DravoApiDevice::Invoker_SetAutoNetworkSelection()
{
    if (SDK_CALL(DV_SetNetworkRegistrationMode, uint32_t(0), "", uint32_t(0), uint32_t(0)) == MSDK_ERROR_SUCCESS) {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        isAutoNetworkSelection_ = true;
    }
}

void DravoApiDevice::SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE preference)
{
    if (IsInitialized())
        Post(&DravoApiDevice::Invoker_SetConnectionModePreference, int(preference));
}

void DravoApiDevice::Invoker_SetConnectionModePreference(int preference)
{
    quint32 elapsed;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        elapsed = Environment::GetTickCount() - deviceAttachedTicks_;
    }
    if (elapsed >= 6000) {
        DV_RESULT result = SDK_CALL(DV_SetNetworkPreference, SdkPreferenceOf(preference));
        if (result != MSDK_ERROR_SUCCESS)
            LogError("DV_SetNetworkPreference", result);
        OnConnectionModePreferenceChangeCompleted(result == MSDK_ERROR_SUCCESS);
        return;
    }
    const int delay = int(6500 - elapsed);
    TOVIK_LOG_INFO(ShortName() << ": Delaying connection more preference change for " << delay << " ms");
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        pendingConnectionModePreference_ = preference;
    }
    StartTimer(preferenceDelayTimer_, &DravoApiDevice::Invoker_ConnectionModePreferenceTimerRoutine, delay, false);
}

void DravoApiDevice::Invoker_ConnectionModePreferenceTimerRoutine()
{
    StopTimer(preferenceDelayTimer_);
    if (!IsInitialized() || IsAboutToSleepNow() || GetDeviceState() == DEVICE_STATE_Absent)
        return;
    int preference;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        preference = pendingConnectionModePreference_;
    }
    Invoker_SetConnectionModePreference(preference);
}

void DravoApiDevice::UpdateNetworkProfile() { Post(&DravoApiDevice::Invoker_UpdateNetworkProfile); }

void DravoApiDevice::Invoker_UpdateNetworkProfile()
{
    TOVIK_LOG_INFO(ShortName() << "::Invoker_UpdateNetworkProfile()");
    const NetworkProfile profile = GetNetworkProfile();
    const QByteArray apn = profile.GetApn().toLatin1();
    const QByteArray number = profile.GetNumber().toLatin1();
    const QByteArray user = profile.GetUserName().toLatin1();
    const QByteArray password = profile.GetPassword().toLatin1();
    ApiCallLog(this, "SetDefaultProfile")(api_->DV_SetDefaultProfile, int32_t(2), static_cast<uint32_t*>(nullptr),
        static_cast<uint32_t*>(nullptr), static_cast<uint32_t*>(nullptr), static_cast<uint32_t*>(nullptr),
        static_cast<uint32_t*>(nullptr), static_cast<const char*>(nullptr), apn.constData(), number.constData(),
        user.constData(), password.constData());
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        simReadyTicks_ = Environment::GetTickCount();
    }
    EvaluateScanning();
}

// --- messaging ---

void DravoApiDevice::SendMessageW(const MessagePointer& message)
{
    if (!message || !DeviceStateHelper::IsDeviceInitialized(GetDeviceState()))
        return;
    TOVIK_LOG_INFO(ShortName() << "::SendMessageW(kind = " << MESSAGE_KIND_ToString(message->GetKind())
                               << ", messageId = " << message->GetMessageId() << ")");
    const QString deviceId = GetDeviceInfo().GetDeviceId();
    switch (message->GetKind()) {
    case MESSAGE_KIND_OutgoingSms: {
        const QSharedPointer<Messages::OutgoingSmsMessage> sms = MakeSendingSms(message, deviceId);
        sms->SetPartsCount(quint8(GsmUtils::EncodeSms(sms).size()));
        OnMessageSendingStarted(sms->Clone());
        Post(&DravoApiDevice::Invoker_SendSms, sms);
        break;
    }
    case MESSAGE_KIND_OutgoingUssd: {
        const QSharedPointer<Messages::OutgoingUssdMessage> ussd = MakeSendingUssd(message, deviceId);
        OnMessageSendingStarted(ussd->Clone());
        {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            ussdQueue_.append(ussd);
        }
        Post(&DravoApiDevice::Invoker_ProcessUssdQueue);
        break;
    }
    case MESSAGE_KIND_CancelUssd: {
        Post(&DravoApiDevice::Invoker_CancelUssd, MakeUssdCancel(message, deviceId));
        break;
    }
    default:
        TOVIK_LOG_ERROR(ShortName() << ": Unsupported message kind");
        break;
    }
}

void DravoApiDevice::Invoker_SendSms(QSharedPointer<Messages::OutgoingSmsMessage> message)
{
    bool configRead;
    DV_SmsConfig config;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        configRead = isSmsConfigRead_;
        if (configRead)
            smsConfig_.deliveryReport = message->IsStatusReportRequired() ? 1 : 0;
        config = smsConfig_;
    }
    if (configRead)
        SDK_CALL(DV_SetSMSConfig, &config);
    else
        TOVIK_LOG_ERROR(ShortName() << ": Cannot enable/disable delivery report. Config not read");
    const QString number = GsmUtils::NormalizePhoneNumber(message->GetAddress());
    const QString text = message->GetContent();
    const DV_WCHAR* recipients[1] = {reinterpret_cast<const DV_WCHAR*>(number.utf16())};
    uint32_t reference = 0;
    const DV_RESULT result = SDK_CALL(DV_SendSMS_Http, uint32_t(text.size()),
        reinterpret_cast<const DV_WCHAR*>(text.utf16()), recipients, uint32_t(1), &reference);
    if (result == MSDK_ERROR_SUCCESS)
        OnMessageSendingSucceeded(message->GetMessageId(), int(reference));
    else
        OnMessageSendingFailed(message->GetMessageId(), 0);
}

void DravoApiDevice::Invoker_ReadSmsConfig()
{
    TOVIK_LOG_INFO(ShortName() << "::Invoker_ReadSmsConfig()");
    DV_SmsConfig config;
    std::memset(&config, 0, sizeof config);
    const DV_RESULT result = SDK_CALL_UNTIMED(DV_GetSMSConfig, &config);
    if (result != MSDK_ERROR_SUCCESS) {
        LogError("DV_GetSMSConfig", result);
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(lock_);
    smsConfig_ = config;
    isSmsConfigRead_ = true;
}

void DravoApiDevice::Invoker_CheckNewSms()
{
    TOVIK_LOG_INFO(ShortName() << "::Invoker_CheckNewSms()");
    uint32_t storage;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (!isSmsConfigRead_) {
            TOVIK_LOG_ERROR(ShortName() << ": Cannot check new SMSes. Config not read");
            return;
        }
        storage = smsConfig_.storage;
    }
    DV_SmsStorability storability;
    std::memset(&storability, 0, sizeof storability);
    DV_RESULT result = SDK_CALL_UNTIMED(DV_GetSmsStorability, storage, &storability);
    if (result != MSDK_ERROR_SUCCESS) {
        LogError("DV_GetSmsStorability", result);
        return;
    }
    if (storability.used1 == 0)
        return;
    // The room is given in identifiers, as the SDK's header has it.
    uint32_t indexes[255] = {};
    uint32_t count = 255;
    if (SDK_CALL(DV_GetSMSIndexList, storage, &count, indexes) != MSDK_ERROR_SUCCESS)
        return;
    for (uint32_t i = 0; i < count && i < 255; ++i)
        Invoker_ReadSms(storage, indexes[i], false);
}

void DravoApiDevice::Invoker_ReadSms(quint32 storageType, quint32 index, bool isDeliveryReport)
{
    QScopedPointer<DV_SmsMessage> record(new DV_SmsMessage);
    std::memset(record.data(), 0, sizeof(DV_SmsMessage));
    uint32_t status = 0, format = 0;
    if (SDK_CALL(DV_GetSMS_Http, storageType, index, &status, &format, record.data()) != MSDK_ERROR_SUCCESS)
        return;
    // The modem's copy goes only once the store holding the message is on disk: a crash or a full
    // disk in between loses nothing. A multi-part message that is still incomplete stays.
    MessageReceipt receipt;
    if (record->partsReceived >= record->partsTotal) {
        const QWeakPointer<System::SingleThreadSynchronizeInvoke> worker = GetSdkWorker();
        receipt = MessageReceipt([this, worker, storageType, index] {
            if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> alive = worker.toStrongRef())
                alive->InvokeAsync(System::Delegate<void(quint32, quint32)>(this, &DravoApiDevice::Invoker_DeleteSms),
                    storageType, index);
        });
    }
    OnMessageReceived(CreateIncomingMessage(*record, isDeliveryReport), receipt);
}

void DravoApiDevice::Invoker_DeleteSms(quint32 storageType, quint32 index)
{
    SDK_CALL(DV_DeleteSMS, storageType, index, uint32_t(0));
}

MessagePointer DravoApiDevice::CreateIncomingMessage(const DV_SmsMessage& record, bool isDeliveryReport)
{
    const QString address = BoundedText(record.address, sizeof record.address / sizeof record.address[0]);
    const System::DateTime timeStamp(true, int(record.year), int(record.month), int(record.day), int(record.hour),
        int(record.minute), int(record.second));
    const QString deviceId = GetDeviceInfo().GetDeviceId();
    const QString text = BoundedText(record.text, sizeof record.text / sizeof record.text[0]);
    if (isDeliveryReport) {
        QSharedPointer<Messages::IncomingSmsStatusReportMessage> report(new Messages::IncomingSmsStatusReportMessage);
        report->SetMessageReference(quint16(record.reportReference));
        report->SetAddress(address);
        report->SetTimeStamp(timeStamp);
        report->SetStatusCode(0);
        report->SetDeviceId(deviceId);
        return report;
    }
    if (record.partsTotal == 1) {
        QSharedPointer<Messages::IncomingSimpleSmsMessage> sms(new Messages::IncomingSimpleSmsMessage);
        sms->SetAddress(address);
        sms->SetContent(text);
        sms->SetTimeStamp(timeStamp);
        sms->SetDeviceId(deviceId);
        sms->SetPartsCount(1);
        sms->SetPartTimeStamp(0, timeStamp);
        return sms;
    }
    QSharedPointer<Messages::IncomingIncompleteSmsMessage> sms(new Messages::IncomingIncompleteSmsMessage);
    sms->SetAddress(address);
    sms->SetContent(record.partsReceived == record.partsTotal ? text : text + QStringLiteral("???"));
    sms->SetTimeStamp(timeStamp);
    sms->SetPartsCount(quint8(record.partsTotal));
    sms->SetReadyPartsCount(quint8(record.partsReceived));
    sms->SetMessageReference(quint16(record.concatReference));
    sms->SetDeviceId(deviceId);
    return sms;
}

void DravoApiDevice::Invoker_ProcessUssdQueue()
{
    QSharedPointer<Messages::OutgoingUssdMessage> head;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (isUssdInProgress_ || ussdQueue_.isEmpty())
            return;
        head = ussdQueue_.first();
        isUssdInProgress_ = true;
    }
    const QByteArray text = head->GetContent().toLatin1();
    const DV_RESULT result = SDK_CALL(DV_USSDSendResponse, uint32_t(text.size()), text.constData(), uint32_t(0));
    if (result == MSDK_ERROR_SUCCESS)
        return;
    LogError("DV_USSDSendResponse", result);
    QString chatId;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (ussdQueue_.isEmpty()) {
            System::Assert::AlarmIfHelperFunction(
                true, QStringLiteral("ussdQueue_.isEmpty()"), QStringLiteral(__FILE__), __LINE__);
        } else {
            chatId = ussdQueue_.takeFirst()->GetChatId();
        }
        isUssdInProgress_ = false;
    }
    OnMessageSendingFailed(chatId, int(result));
}

void DravoApiDevice::Invoker_ProcessUssdEvent(quint32 enableResponse, QString text, quint32 dcs)
{
    const Messages::USSD_STATUS status =
        enableResponse <= 5 ? Messages::USSD_STATUS(enableResponse) : Messages::USSD_STATUS_UnknownError;
    QString chatId;
    bool delay = false;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (!ussdQueue_.isEmpty())
            chatId = ussdQueue_.takeFirst()->GetChatId();
        if (status <= Messages::USSD_STATUS_FurtherActionRequired)
            isUssdInProgress_ = false;
        else
            delay = true;
    }
    if (delay) {
        TOVIK_LOG_INFO(ShortName() << ": USSD failed. Inserting a 3 seconds delay to the USSD queue");
        StartTimer(ussdDelayTimer_, &DravoApiDevice::Invoker_UssdDelayTimerRoutine, 3000, false);
    }
    OnRawUssdReceived(GsmUtils::DecodeUssd(text, int(dcs)), status, chatId);
    Invoker_ProcessUssdQueue();
}

void DravoApiDevice::Invoker_UssdDelayTimerRoutine()
{
    TOVIK_LOG_INFO(ShortName() << ": USSD delay finished. Continue processing USSDs");
    StopTimer(ussdDelayTimer_);
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        isUssdInProgress_ = false;
    }
    Invoker_ProcessUssdQueue();
}

void DravoApiDevice::Invoker_CancelUssd(QSharedPointer<Messages::CancelUssdMessage>)
{
    const DV_RESULT result = SDK_CALL(DV_USSDCancel);
    if (result != MSDK_ERROR_SUCCESS)
        LogError("DV_USSDCancel", result);
}

// --- SIM codes ---

void DravoApiDevice::EnterCardUnlockCode(const QString& code)
{
    if (IsInitialized())
        Post(&DravoApiDevice::Invoker_EnterCardUnlockCode, code);
}

template <typename F, typename... A> bool DravoApiDevice::RunCodeCall(const char* name, F* function, A... args)
{
    int32_t pinTries = NetworkStatistics::TRIES_REMAINED_UNDEFINED;
    int32_t pukTries = NetworkStatistics::TRIES_REMAINED_UNDEFINED;
    const bool success = ApiCallLog(this, name)(function, args..., &pinTries, &pukTries) == MSDK_ERROR_SUCCESS;
    if (!success)
        StoreTries(pinTries, pukTries);
    return success;
}

#define SDK_CODE_CALL(name, ...) RunCodeCall(#name, api_->name, __VA_ARGS__)

bool DravoApiDevice::ReadPinStatus(int32_t* status, int32_t* pinTries, int32_t* pukTries)
{
    *pinTries = NetworkStatistics::TRIES_REMAINED_UNDEFINED;
    *pukTries = NetworkStatistics::TRIES_REMAINED_UNDEFINED;
    const DV_RESULT result = SDK_CALL(DV_GetPINStatus, int32_t(1), status, pinTries, pukTries);
    if (result == MSDK_ERROR_SUCCESS)
        return true;
    LogError("DV_GetPINStatus", result);
    return false;
}

void DravoApiDevice::Invoker_EnterPassword(QString pin)
{
    OnEnterPasswordCompleted(SDK_CODE_CALL(DV_VerifyPIN, int32_t(1), pin.toLatin1().constData()));
    RetrieveSimState();
}

void DravoApiDevice::Invoker_ResetPassword(QString puk, QString newPin)
{
    OnResetPasswordCompleted(
        SDK_CODE_CALL(DV_UnblockPIN, int32_t(1), puk.toLatin1().constData(), newPin.toLatin1().constData()));
    RetrieveSimState();
}

void DravoApiDevice::Invoker_ChangePassword(QString oldPin, QString newPin)
{
    const bool success =
        SDK_CODE_CALL(DV_ChangePIN, int32_t(1), oldPin.toLatin1().constData(), newPin.toLatin1().constData());
    int32_t status = 0, pinTries, pukTries;
    if (!ReadPinStatus(&status, &pinTries, &pukTries)) {
        OnChangePasswordCompleted(false);
        return;
    }
    StoreTries(pinTries, pukTries);
    OnChangePasswordCompleted(success);
    if (status == 5)
        RetrieveSimState();
}

void DravoApiDevice::Invoker_SetPasswordProtection(QString pin, bool enable)
{
    const bool success = SDK_CODE_CALL(
        DV_SetPINProtection, "SC", int32_t(enable ? 1 : 0), pin.toLatin1().constData(), int32_t(7), int32_t(0));
    auto complete = [this, enable](bool result) {
        if (enable)
            OnEnablePasswordCompleted(result);
        else
            OnDisablePasswordCompleted(result);
    };
    int32_t status = 0, pinTries, pukTries;
    if (!ReadPinStatus(&status, &pinTries, &pukTries)) {
        complete(false);
        return;
    }
    PASSWORD_PROTECTION_MODE mode = PASSWORD_PROTECTION_MODE_Unknown;
    if (status == 1)
        mode = PASSWORD_PROTECTION_MODE_Enabled;
    else if (status == 2)
        mode = PASSWORD_PROTECTION_MODE_Disabled;
    else if (status != 3)
        RetrieveSimState();
    StorePinState(mode, pinTries, pukTries);
    complete(success);
}

void DravoApiDevice::Invoker_EnterCardUnlockCode(QString code)
{
    const QByteArray value = code.toLatin1();
    const bool success = SDK_CALL(DV_SetLockCode, value.constData()) == MSDK_ERROR_SUCCESS;
    OnEnterCardUnlockCodeCompleted(success);
    RetrieveSimState();
}

// --- CD-ROM ---

void DravoApiDevice::ProcessGlobalDeviceInserted(const QString& devicePath)
{
    QList<Platform::Volumes::Volume> volumes;
    if (!Platform::Volumes::List(&volumes))
        return;
    for (const Platform::Volumes::Volume& volume : volumes) {
        if (volume.type != Platform::Volumes::Cdrom)
            continue;
        for (const QString& id : volume.parentHardwareIds) {
            if (!id.isEmpty() && devicePath.startsWith(id, Qt::CaseInsensitive)) {
                ProcessCdromInserted(devicePath);
                return;
            }
        }
    }
}

void DravoApiDevice::ProcessCdromInserted(const QString& devicePath)
{
    TOVIK_LOG_INFO(ShortName() << "::ProcessCdromInserted(devicePath = " << devicePath << ")");
    if (GetDeviceState() != DEVICE_STATE_Absent)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        cdromRoundsLeft_ = 10;
    }
    StartTimer(cdromTimer_, &DravoApiDevice::Invoker_CdromTimerRoutine, 500, true);
}

void DravoApiDevice::Invoker_CdromTimerRoutine()
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (cdromRoundsLeft_ <= 0) {
            StopTimer(cdromTimer_);
            return;
        }
        --cdromRoundsLeft_;
    }
    if (GetDeviceState() != DEVICE_STATE_Absent) {
        StopTimer(cdromTimer_);
        return;
    }
    QStringList drives;
    for (const char* id : kUsbIds)
        drives += FindCdromVolumes(QString::fromLatin1(id), QStringLiteral("DRVO"), QStringLiteral("USB_SCSI_CD-ROM"));
    if (drives.isEmpty())
        return;
    for (const QString& drive : drives) {
        TOVIK_LOG_INFO(ShortName() << ": Detected CD-ROM for Dravo as drive \"" << drive << "\"");
        if (drive.isEmpty())
            continue;
        System::IO::Drive::EjectMountedAt(drive);
    }
}

}
}
}
