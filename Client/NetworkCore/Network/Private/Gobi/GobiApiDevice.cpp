/*
 * Drives a modem through the loaded Gobi library and turns its answers into device states, SIM
 * state, signal readings and scan results. Initialize binds the library and Start sets up a poll
 * that picks its query by the current state: Absent looks for a device, the SIM states reread the
 * SIM, Scanning reads signal and network. Session, bearer, removal and power callbacks are posted
 * to the worker, while byte totals are stored at once. The device lock is taken around the session
 * id, totals, ticks and readings. TryClose goes back to Absent, from where the poll can open the
 * modem again.
 */
#include "Network/Private/Gobi/GobiApiDevice.h"

#include "Network/DeviceManager.h"
#include "Network/IpHelper.h"
#include "Network/Private/Facilities/GsmUtils.h"
#include "Network/Private/SystemNames.h"
#include "System/Assert.h"

#include <QHostAddress>

#include <cstring>

namespace Tovik {
namespace Network {
namespace Private {

using Facilities::GsmUtils;
using System::Environment;

namespace {

// The largest size the library's 8-bit size parameters can carry. Buffers are declared one byte
// longer and zeroed, so even a text of 255 characters is followed by a zero.
const int kRoom = 255;
// Passed to all the PIN calls below, so status, verification, change and unblocking concern the
// same code.
const quint32 kPinId = 1;

// A fixed text buffer the library filled, read up to its zero and never past its end.
template <size_t N> QString BoundedText(const char (&buffer)[N])
{
    // N comes from the array type, so a bare pointer does not compile here. A 256-byte buffer
    // without any zero gives 256 characters.
    return QString::fromLatin1(buffer, int(strnlen(buffer, N)));
}

// Tries as the library reports them; anything out of range is not a count.
int TriesOf(quint32 value) { return value > 255 ? NetworkStatistics::TRIES_REMAINED_UNDEFINED : int(value); }

}

GobiApiDevice::GobiApiDevice(DeviceManager* manager)
    : SdkModemDevice(manager)
    , api_(new Api)
    , initialized_(false)
    , pollTimer_(0)
    , sessionId_(0)
    , totalBytesSent_(0)
    , totalBytesReceived_(0)
{
    // The ticks start at the present, so the first elapsed times are measured from construction
    // and not from tick 0.
    turnOnTick_ = scanningFailedTick_ = scanningSucceededTick_ = Environment::GetTickCount();
}

GobiApiDevice::~GobiApiDevice()
{
    // The poll and the posted routines use the library: end the worker before it goes.
    Device::Deinitialize();
    library_.Unload();
}

// The library's calls run on the device's own worker.
QSharedPointer<System::SingleThreadSynchronizeInvoke> GobiApiDevice::GetSdkWorker() const { return GetWorker(); }

void GobiApiDevice::LogError(const char* name, quint32 code) const
{
    TOVIK_LOG_ERROR(
        ShortName() << ": " << name << " returned an error: " << code << " (" << GobiErrorToString(code) << ")");
}

// --- binding and lifecycle ---

bool GobiApiDevice::IsInitialized() const { return initialized_.load(); }
void GobiApiDevice::SetInitialized(bool initialized) { initialized_.store(initialized); }
void GobiApiDevice::Refresh(bool) { }
System::DateTime GobiApiDevice::GetConnectedTime() { return System::DateTime::Now(); }

// The flag is cleared first and set only after both loading and binding worked. The other methods
// test it before they touch the library, so after a failure Start, the power calls and the
// connection calls do nothing.
void GobiApiDevice::Initialize()
{
    SetInitialized(false);
    if (!library_.Load(GetLibraryPath())) {
        TOVIK_LOG_ERROR(ShortName() << ": Could not load GobiApi dll");
        return;
    }
    if (!api_->Bind(library_)) {
        TOVIK_LOG_ERROR(ShortName() << ": Could not load all GobiApi functions");
        return;
    }
    SetInitialized(true);
}

// The modem is closed before the base class is taken down. In PermissionDenied the close is
// skipped, and after a failed Initialize neither step runs.
void GobiApiDevice::Deinitialize()
{
    if (!IsInitialized())
        return;
    if (GetDeviceState() != DEVICE_STATE_PermissionDenied)
        TryClose();
    Device::Deinitialize();
}

void GobiApiDevice::Start()
{
    if (!IsInitialized())
        return;
    Device::Start();
    const QSharedPointer<System::SingleThreadSynchronizeInvoke> worker = GetWorker();
    // The timer belongs to the device's worker, so the poll runs where the library's other calls
    // run.
    pollTimer_ = worker->CreateTimer();
    worker->StartTimer(pollTimer_, Delegate<void()>(this, &GobiApiDevice::Invoker_PollTimerRoutine), 1000, false);
}

void GobiApiDevice::Invoker_PollTimerRoutine()
{
    if (!IsInitialized())
        return;
    const DEVICE_STATE state = GetDeviceState();
    switch (state) {
    case DEVICE_STATE_Absent:
        CheckDevicePresence();
        break;
    case DEVICE_STATE_SimAbsent:
    case DEVICE_STATE_PasswordRequired:
    case DEVICE_STATE_PasswordResetRequired:
    case DEVICE_STATE_CardUnlockCodeRequired:
        RetrieveSimState();
        break;
    // These states are not polled. The two off states can be left through a power mode report,
    // while Invoker_StartScanning refuses to leave PermissionDenied.
    case DEVICE_STATE_HardwareOff:
    case DEVICE_STATE_SoftwareOff:
    case DEVICE_STATE_PermissionDenied:
        break;
    case DEVICE_STATE_Ready:
        System::Assert::AlarmIfHelperFunction(true,
            QStringLiteral("DEVICE_STATE_Ready is not permitted for this device"), QStringLiteral(__FILE__), __LINE__);
        break;
    case DEVICE_STATE_Scanning:
        // The signal comes first because RetrieveServingNetwork hands the stored strength and
        // quality on with a successful scan.
        RetrieveSignal();
        RetrieveServingNetwork();
        break;
    case DEVICE_STATE_WaitAutoconnect:
    case DEVICE_STATE_Connecting:
    case DEVICE_STATE_ObtainingIp:
    case DEVICE_STATE_Connected:
        RetrieveSignal();
        break;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(state);
        break;
    }
}

void GobiApiDevice::CheckDevicePresence()
{
    // Goes in as the room in the array and comes back as the number of devices found. Finding none
    // is normal while no modem is attached, so it is not logged; of several, only the first is
    // opened.
    quint8 count = 5;
    GobiDeviceRecord devices[5];
    std::memset(devices, 0, sizeof devices);
    const quint32 result = api_->QCWWAN2kEnumerateDevices(&count, devices);
    if (result != 0) {
        TOVIK_LOG_ERROR("QCWWAN2kEnumerateDevices() returned " << result << " (" << GobiErrorToString(result) << ")");
        return;
    }
    if (count == 0)
        return;
    // The library may leave a field without its zero.
    devices[0].deviceNode[sizeof devices[0].deviceNode - 1] = 0;
    devices[0].deviceKey[sizeof devices[0].deviceKey - 1] = 0;
    // The state is still Absent when RetrieveDeviceInformation runs, and that is how it knows that
    // the callbacks have yet to be subscribed.
    if (Traced("QCWWAN2kConnect", api_->QCWWAN2kConnect, devices[0].deviceNode, devices[0].deviceKey) == 0)
        RetrieveDeviceInformation();
    else
        TOVIK_LOG_ERROR("Could not open the attached device");
}

void GobiApiDevice::RetrieveDeviceInformation()
{
    // Done once for each opening of the modem. Without its callbacks the device would miss session
    // changes and removal, so a failed subscription closes it again and the next poll starts over.
    if (GetDeviceState() == DEVICE_STATE_Absent) {
        if (!SubscribeCallbacks()) {
            TryClose();
            return;
        }
        quint32 setting = 0;
        quint32 roaming = 0;
        Traced("GetEnhancedAutoconnect", api_->GetEnhancedAutoconnect, &setting, &roaming);
        // Autoconnect is written as setting 0 with roaming value 1. The results are not checked,
        // so a modem that refuses is used all the same.
        roaming = 1;
        Traced("SetEnhancedAutoconnect", api_->SetEnhancedAutoconnect, quint32(0), &roaming);
    }
    DeviceInfo info;
    info.SetSupportedNetworkTechnologies(NETWORK_TECHNOLOGY_Lte | NETWORK_TECHNOLOGY_2g | NETWORK_TECHNOLOGY_3g);
    char esn[kRoom + 1] = {};
    char imei[kRoom + 1] = {};
    char meid[kRoom + 1] = {};
    if (Traced("GetSerialNumbers", api_->GetSerialNumbers, quint8(kRoom), esn, quint8(kRoom), imei, quint8(kRoom), meid)
        == 0)
        info.SetImei(BoundedText(imei));
    // Maker and model id are joined with a space. If the maker could not be read, the id stands
    // alone without a leading space; if neither could, the name stays empty.
    QString model;
    char text[kRoom + 1] = {};
    if (Traced("GetManufacturer", api_->GetManufacturer, quint8(kRoom), text) == 0) {
        model = BoundedText(text);
        if (model.contains(QLatin1String("Sierra Wireless, Incorporated"), Qt::CaseInsensitive))
            model = QStringLiteral("Sierra AirPrime");
    }
    // The buffer is reused, so it is cleared to keep the tail of the previous text from showing
    // behind a shorter one.
    std::memset(text, 0, sizeof text);
    if (Traced("GetModelID", api_->GetModelID, quint8(kRoom), text) == 0) {
        if (!model.isEmpty())
            model += QLatin1Char(' ');
        model += BoundedText(text);
    }
    info.SetModelName(model);
    std::memset(text, 0, sizeof text);
    if (Traced("GetFirmwareRevision", api_->GetFirmwareRevision, quint8(kRoom), text) == 0)
        info.SetFirmwareVersion(BoundedText(text));
    // Must come before RetrieveSimState, which starts from the stored info and gives up when that
    // has no IMEI.
    SetDeviceInfo(info);
    {
        Lock lock(GetDeviceLock());
        // Starts the 20000-tick grace period in which RetrieveServingNetwork does not count a
        // missing registration as a failed scan.
        turnOnTick_ = Environment::GetTickCount();
    }
    // The SIM comes before the power mode: Invoker_StartScanning refuses while the state is Absent
    // or a SIM state, so the SIM's result has to be in place first.
    RetrieveSimState();
    RetrievePowerMode();
}

// If the mode cannot be read, the device state stays as it is.
void GobiApiDevice::RetrievePowerMode()
{
    quint32 mode = 0;
    if (Traced("GetPower", api_->GetPower, &mode) != 0)
        return;
    TOVIK_LOG_INFO(ShortName() << ": powerMode = " << mode);
    Invoker_ProcessPowerModeChange(mode);
}

void GobiApiDevice::Invoker_RetrievePowerMode()
{
    if (IsInitialized())
        RetrievePowerMode();
}

void GobiApiDevice::Invoker_ProcessPowerModeChange(quint32 mode)
{
    TOVIK_LOG_INFO(ShortName() << "::Invoker_ProcessPowerModeChange(operatingMode = " << mode << ")");
    // TurnOn sends 0 and TurnOff sends 1, so their modes lead to scanning and to SoftwareOff here.
    switch (mode) {
    case 0:
    case 2:
    case 4:
    case 5:
        Invoker_StartScanning();
        break;
    case 1:
        UpdateDeviceState(DEVICE_STATE_SoftwareOff);
        break;
    case 3:
    case 6:
        UpdateDeviceState(DEVICE_STATE_HardwareOff);
        break;
    default:
        // An unknown mode changes nothing.
        TOVIK_UNEXPECTED_SWITCH_VALUE(mode);
        break;
    }
}

void GobiApiDevice::Invoker_StartScanning()
{
    {
        // Test and change happen under one lock, so no other holder of it can change the state in
        // between.
        Lock lock(GetDeviceLock());
        const DEVICE_STATE state = GetDeviceState();
        if (state == DEVICE_STATE_Absent || state == DEVICE_STATE_SimAbsent || state == DEVICE_STATE_PasswordRequired
            || state == DEVICE_STATE_PasswordResetRequired || state == DEVICE_STATE_CardUnlockCodeRequired
            || state == DEVICE_STATE_PermissionDenied)
            return;
        // Makes a failure the latest scan event. A network found next is then reported at once,
        // while a missing one is reported only after 10000 ticks.
        scanningFailedTick_ = Environment::GetTickCount();
        SetDeviceState(DEVICE_STATE_Scanning);
    }
    // Called after the lock is released, so whatever reacts to the change does not run under it.
    OnDeviceStateChanged(GetDeviceState());
}

// Sets no state itself: the worker asks the modem for its power mode, and the answer decides
// between scanning and an off state.
void GobiApiDevice::StartScanning() { Post(&GobiApiDevice::Invoker_RetrievePowerMode); }

bool GobiApiDevice::TurnOn()
{
    if (!IsInitialized())
        return false;
    {
        Lock lock(GetDeviceLock());
        // Set before the call, so the time the modem takes to start counts towards the grace
        // period.
        turnOnTick_ = Environment::GetTickCount();
    }
    return Traced("SetPower", api_->SetPower, quint32(0)) == 0;
}

bool GobiApiDevice::TurnOff() { return IsInitialized() && Traced("SetPower", api_->SetPower, quint32(1)) == 0; }

// Copies the profile under the lock and converts it outside. The library wants writable character
// pointers, so the result owns its bytes, and callers keep it in a local variable until the
// library call has returned.
GobiApiDevice::ProfileText GobiApiDevice::ReadProfileText() const
{
    NetworkProfile profile;
    {
        Lock lock(GetDeviceLock());
        profile = GetNetworkProfile();
    }
    return {profile.GetApn().toLatin1(), profile.GetUserName().toLatin1(), profile.GetPassword().toLatin1()};
}

void GobiApiDevice::StartConnecting(const QString&)
{
    if (!IsInitialized())
        return;
    ProfileText profile = ReadProfileText();
    quint32 session = 0;
    quint32 reason = 0;
    // Null is passed for the values this device neither sets nor reads. Success only means that a
    // session was opened; Connected or ObtainingIp follows from the session-state callback.
    const quint32 result = Traced("StartDataSession2", api_->StartDataSession2, static_cast<uint32_t*>(nullptr),
        static_cast<uint32_t*>(nullptr), static_cast<uint32_t*>(nullptr), static_cast<uint32_t*>(nullptr),
        static_cast<uint32_t*>(nullptr), profile.apn.data(), static_cast<uint32_t*>(nullptr),
        static_cast<uint32_t*>(nullptr), profile.user.data(), profile.password.data(), &session, &reason);
    // The session id is left alone on failure. The failure is reported first, then StartScanning
    // lets the power mode pick the next state.
    if (result != 0) {
        TOVIK_LOG_ERROR(ShortName() << ": StartDataSession2 fail reason = " << reason);
        OnConnectionFailed(CONNECTING_PHASE_Unknown);
        StartScanning();
        return;
    }
    Lock lock(GetDeviceLock());
    sessionId_ = session;
}

bool GobiApiDevice::StartDisconnecting()
{
    if (!IsInitialized())
        return false;
    quint32 session;
    {
        // The id is copied so that the lock is not held during the library call.
        Lock lock(GetDeviceLock());
        session = sessionId_;
    }
    // If stopping fails, the id is kept, so a later attempt can still name the session.
    if (Traced("StopDataSession", api_->StopDataSession, session) != 0) {
        StartScanning();
        return false;
    }
    Lock lock(GetDeviceLock());
    sessionId_ = 0;
    return true;
}

QString GobiApiDevice::RetrieveIpAddress()
{
    if (!IsInitialized())
        return QString();
    quint32 address = 0;
    if (Traced("GetIPAddress", api_->GetIPAddress, &address) != 0)
        return QString();
    // QHostAddress takes the number in host byte order: 0xC0A80102 gives 192.168.1.2.
    return QHostAddress(address).toString();
}

QString GobiApiDevice::RetrieveDefaultGateway()
{
    // The gateway is looked up in the system by the adapter's MAC address; the modem library is
    // not asked.
    return IpHelper::RetrieveDefaultGateway(GetDeviceInfo().GetMacAddress());
}

void GobiApiDevice::ProcessGlobalIpAddressChanged() { FollowIpAddress(ipAddress_); }

// Returns false only when the library is not initialized. The answer to the disconnect is not
// checked, so the device becomes Absent even if that call fails, which suits a modem already
// pulled out.
bool GobiApiDevice::TryClose()
{
    if (!IsInitialized())
        return false;
    // Callbacks go first, so the library has none registered when the connection is closed.
    UnsubscribeCallbacks();
    Traced("QCWWANDisconnect", api_->QCWWANDisconnect);
    SetDeviceInfo(DeviceInfo());
    SetDeviceState(DEVICE_STATE_Absent);
    OnDeviceStateChanged(GetDeviceState());
    ResetRadioState();
    if (manager_)
        manager_->RemoveAllExclusivity(this);
    return true;
}

void GobiApiDevice::UpdateNetworkProfile() { Post(&GobiApiDevice::Invoker_UpdateNetworkProfile); }

void GobiApiDevice::Invoker_UpdateNetworkProfile()
{
    TOVIK_LOG_INFO(ShortName() << "::Invoker_UpdateNetworkProfile()");
    if (!IsInitialized())
        return;
    ProfileText profile = ReadProfileText();
    // Only access point name, user name and password are given; the other profile fields are
    // passed as null.
    Traced("SetDefaultProfile", api_->SetDefaultProfile, quint32(0), static_cast<uint32_t*>(nullptr),
        static_cast<uint32_t*>(nullptr), static_cast<uint32_t*>(nullptr), static_cast<uint32_t*>(nullptr),
        static_cast<uint32_t*>(nullptr), static_cast<char*>(nullptr), profile.apn.data(), profile.user.data(),
        profile.password.data());
}

// --- callbacks ---

void GobiApiDevice::SessionStateRoutine(quint32 state, quint32 reason)
{
    TOVIK_LOG_INFO(ShortName() << "::SessionStateRoutine()");
    // Posted because the handling may call GetIPAddress, which would otherwise run inside the
    // library's own callback.
    Post(&GobiApiDevice::Invoker_ProcessSessionStateChanged, state, reason);
}

void GobiApiDevice::Invoker_ProcessSessionStateChanged(quint32 state, quint32 reason)
{
    TOVIK_LOG_INFO(ShortName() << "::Invoker_ProcessSessionStateChanged(state = " << state
                               << ", sessionEndReason = " << reason << ")");
    // State 1 ends the session: back to Scanning, and the id is forgotten. State 2 means a session
    // is up, but it counts as Connected only once the modem has a good address. Other values
    // change nothing.
    if (state == 1) {
        UpdateDeviceState(DEVICE_STATE_Scanning);
        Lock lock(GetDeviceLock());
        sessionId_ = 0;
    } else if (state == 2) {
        UpdateDeviceState(IsGoodIpAddress(RetrieveIpAddress()) ? DEVICE_STATE_Connected : DEVICE_STATE_ObtainingIp);
    }
}

void GobiApiDevice::DataBearerRoutine(quint32 technology)
{
    TOVIK_LOG_INFO(ShortName() << "::DataBearerRoutine()");
    Post(&GobiApiDevice::Invoker_ProcessDataBearerChanged, technology);
}

void GobiApiDevice::Invoker_ProcessDataBearerChanged(quint32 technology)
{
    TOVIK_LOG_INFO(ShortName() << "::Invoker_ProcessDataBearerChanged(dataBearerTechnology = " << technology << ")");
}

void GobiApiDevice::DeviceRemovalRoutine()
{
    TOVIK_LOG_INFO(ShortName() << "::DeviceRemovalRoutine()");
    // Posted because TryClose unsubscribes the callbacks and disconnects, which should not happen
    // from within one of those callbacks.
    Post(&GobiApiDevice::Invoker_ProcessDeviceRemoval);
}

void GobiApiDevice::Invoker_ProcessDeviceRemoval()
{
    TOVIK_LOG_INFO(ShortName() << "::Invoker_ProcessDeviceRemoval()");
    TryClose();
}

void GobiApiDevice::ByteTotalsRoutine(quint64 sent, quint64 received)
{
    // Nothing is posted here, as only two numbers are stored. UpdateNetworkStatisticsTraffic takes
    // the same lock, so it sees both totals from one report.
    Lock lock(GetDeviceLock());
    totalBytesSent_ = sent;
    totalBytesReceived_ = received;
}

void GobiApiDevice::PowerRoutine(quint32 mode) { Post(&GobiApiDevice::Invoker_ProcessPowerModeChange, mode); }

// --- SIM codes ---

void GobiApiDevice::StoreReportedTries(quint32 pinTries, quint32 pukTries)
{
    // A count of 3 stays 3, while an untouched quint32(-1), which is 4294967295, becomes
    // TRIES_REMAINED_UNDEFINED.
    StoreTries(TriesOf(pinTries), TriesOf(pukTries));
}

void GobiApiDevice::RetrieveSimState()
{
    // Works on a copy of the stored info, so that the IMEI, model and firmware read earlier are
    // kept when it is written back.
    DeviceInfo info = GetDeviceInfo();
    // Start values outside the range of a count: if the library does not fill them in, TriesOf
    // reports the tries as undefined rather than as 0.
    quint32 verifyTries = quint32(-1);
    quint32 unblockTries = quint32(-1);
    PASSWORD_PROTECTION_MODE mode = PASSWORD_PROTECTION_MODE(0);
    DEVICE_STATE state = DEVICE_STATE_Absent;
    quint32 status = 0;
    const quint32 result = api_->UIMGetPINStatus(kPinId, &status, &verifyTries, &unblockTries);
    bool readIdentity = false;
    // These refusals tell what the status would have told: PUK needed (4), PUK blocked (5), no SIM (0).
    if (result == 1035)
        status = 4;
    else if (result == 1036)
        status = 5;
    else if (result == 1037)
        status = 0;
    else if (result != 0) {
        // Any other error says nothing about the SIM, so the device is closed and the poll can
        // open it afresh.
        LogError("UIMGetPINStatus", result);
        TryClose();
        return;
    }
    switch (status) {
    case 0:
        state = DEVICE_STATE_SimAbsent;
        break;
    case 1:
        mode = PASSWORD_PROTECTION_MODE(1);
        state = DEVICE_STATE_PasswordRequired;
        break;
    // Statuses 2 and 3 need no code from the user, so the SIM's identity can be read and the
    // device goes on to Scanning. They differ only in the protection mode stored.
    case 2:
        mode = PASSWORD_PROTECTION_MODE(1);
        readIdentity = true;
        break;
    case 3:
        mode = PASSWORD_PROTECTION_MODE(2);
        readIdentity = true;
        break;
    case 5:
        // Blocked for good: no unblocking tries are left either.
        unblockTries = 0;
        [[fallthrough]];
    case 4:
        mode = PASSWORD_PROTECTION_MODE(1);
        state = DEVICE_STATE_PasswordResetRequired;
        break;
    default:
        // An unknown status changes nothing.
        TOVIK_UNEXPECTED_SWITCH_VALUE(status);
        return;
    }
    if (readIdentity) {
        state = DEVICE_STATE_Scanning;
        char buffer[kRoom + 1] = {};
        quint32 code = api_->GetIMSI(quint8(kRoom), buffer);
        if (code == 0)
            info.SetImsi(BoundedText(buffer));
        else if (code != 1025 && code != 1037)
            TOVIK_LOG_WARN(ShortName() << ": Unexpected return value from GetIMSI: " << code << " ("
                                       << GobiErrorToString(code) << ")");
        std::memset(buffer, 0, sizeof buffer);
        code = api_->UIMGetICCID(quint8(kRoom), buffer);
        if (code == 0)
            info.SetIccid(BoundedText(buffer));
        else if (code != 1025 && code != 1037)
            TOVIK_LOG_WARN(ShortName() << ": Unexpected return value from UIMGetICCID: " << code << " ("
                                       << GobiErrorToString(code) << ")");
        // Without IMSI or IMEI nothing is stored and the state stays put. In Absent or a SIM state
        // the next poll therefore tries again, which helps when the SIM answers late.
        if (info.GetImsi().isEmpty() || info.GetImei().isEmpty())
            return;
        SetDeviceInfo(info);
    }
    // Stored before the state changes, so mode and tries already fit when the new state is seen.
    StorePinState(mode, TriesOf(verifyTries), TriesOf(unblockTries));
    UpdateDeviceState(state);
}

namespace {

// The answers that mean the SIM turned the code down, as opposed to a call that failed. 1035 and
// 1036 are the ones RetrieveSimState reads as PUK needed and PUK blocked.
bool IsCodeRefusal(quint32 code) { return code == 1011 || code == 1012 || code == 1035 || code == 1036; }

// A SIM code as the library takes it, wiped when the call is done with it.
class SimCode
{
public:
    explicit SimCode(const QString& text)
        : bytes_(text.toLatin1())
    {
    }
    ~SimCode() { bytes_.fill(0); }
    SimCode(const SimCode&) = delete;
    SimCode& operator=(const SimCode&) = delete;
    // The pointer is good only while this object lives.
    char* data() { return bytes_.data(); }

private:
    QByteArray bytes_;
};
}

// A refused code still tells the tries left; any answer but a failed call changes the SIM's state.
void GobiApiDevice::FinishCodeCall(
    const char* call, quint32 result, quint32 verify, quint32 unblock, void (Device::*completed)(bool))
{
    // The order matters: after a refusal the tries are stored before the completion is reported,
    // so its receiver finds the new count. The SIM state is reread last, and not at all after a
    // failed call.
    if (result == 0) {
        (this->*completed)(true);
        RetrieveSimState();
    } else if (IsCodeRefusal(result)) {
        StoreReportedTries(verify, unblock);
        (this->*completed)(false);
        RetrieveSimState();
    } else {
        LogError(call, result);
        (this->*completed)(false);
    }
}

bool GobiApiDevice::ReadPinStatus(quint32* status, quint32* verify, quint32* unblock)
{
    // Stricter than RetrieveSimState: 1035, 1036 and 1037 count as failures here and are not
    // translated into a status.
    const quint32 result = api_->UIMGetPINStatus(kPinId, status, verify, unblock);
    if (result != 0)
        LogError("UIMGetPINStatus", result);
    return result == 0;
}

void GobiApiDevice::Invoker_EnterPassword(QString pin)
{
    quint32 verify = quint32(-1);
    quint32 unblock = quint32(-1);
    // The temporary SimCode lives until the end of this statement, so the code is there for the
    // whole call and wiped right after it.
    const quint32 result = api_->UIMVerifyPIN(kPinId, SimCode(pin).data(), &verify, &unblock);
    FinishCodeCall("UIMVerifyPIN", result, verify, unblock, &GobiApiDevice::OnEnterPasswordCompleted);
}

void GobiApiDevice::Invoker_ResetPassword(QString puk, QString newPin)
{
    quint32 verify = quint32(-1);
    quint32 unblock = quint32(-1);
    // PUK and new PIN are two separate temporaries, both wiped when the statement ends.
    const quint32 result = api_->UIMUnblockPIN(kPinId, SimCode(puk).data(), SimCode(newPin).data(), &verify, &unblock);
    FinishCodeCall("UIMUnblockPIN", result, verify, unblock, &GobiApiDevice::OnResetPasswordCompleted);
}

void GobiApiDevice::Invoker_ChangePassword(QString oldPin, QString newPin)
{
    quint32 verify = quint32(-1);
    quint32 unblock = quint32(-1);
    const quint32 result =
        api_->UIMChangePIN(kPinId, SimCode(oldPin).data(), SimCode(newPin).data(), &verify, &unblock);
    bool success = true;
    bool reread = false;
    // With 1011 and 1012 only the tries have changed. 1035 and 1036 mean that the SIM now wants
    // its PUK or is blocked, so the state is reread at the end.
    if (result == 1011 || result == 1012) {
        success = false;
        StoreReportedTries(verify, unblock);
    } else if (result == 1035 || result == 1036) {
        success = false;
        reread = true;
        StoreReportedTries(verify, unblock);
    } else if (result != 0) {
        LogError("UIMChangePIN", result);
        OnChangePasswordCompleted(false);
        return;
    }
    quint32 status = 0;
    // Asked after a success as well as after a refusal, so that the stored tries are the SIM's own
    // latest count.
    if (!ReadPinStatus(&status, &verify, &unblock)) {
        OnChangePasswordCompleted(false);
        return;
    }
    StoreReportedTries(verify, unblock);
    OnChangePasswordCompleted(success);
    if (reread)
        RetrieveSimState();
}

void GobiApiDevice::Invoker_SetPasswordProtection(QString pin, bool enable)
{
    // Enabling and disabling share this routine but report through different completions, chosen
    // by the request.
    auto complete = [this, enable](bool ok) {
        if (enable)
            OnEnablePasswordCompleted(ok);
        else
            OnDisablePasswordCompleted(ok);
    };
    quint32 verify = quint32(-1);
    quint32 unblock = quint32(-1);
    const quint32 result = api_->UIMSetPINProtection(kPinId, enable ? 1 : 0, SimCode(pin).data(), &verify, &unblock);
    bool success = true;
    // A refusal does not end the routine: the status is still read, so the stored mode follows the
    // SIM.
    if (IsCodeRefusal(result)) {
        success = false;
        StoreReportedTries(verify, unblock);
    } else if (result != 0) {
        LogError("UIMSetPINProtection", result);
        complete(false);
        return;
    }
    quint32 status = 0;
    if (!ReadPinStatus(&status, &verify, &unblock)) {
        complete(false);
        return;
    }
    PASSWORD_PROTECTION_MODE mode;
    // The mode is taken from the status and not from enable, so a refused request stores what is
    // really in force.
    switch (status) {
    case 0:
        mode = PASSWORD_PROTECTION_MODE(0);
        break;
    case 2:
        mode = PASSWORD_PROTECTION_MODE(1);
        break;
    case 3:
        mode = PASSWORD_PROTECTION_MODE(2);
        break;
    case 1:
    case 4:
    case 5:
        RetrieveSimState();
        return;
    default:
        // The outcome is unknown: report the request as failed.
        TOVIK_UNEXPECTED_SWITCH_VALUE(status);
        complete(false);
        return;
    }
    // Stored before the completion, so its receiver already finds the new mode.
    StorePinState(mode, TriesOf(verify), TriesOf(unblock));
    complete(success);
}

// --- signal, network and statistics ---

DEVICE_CONNECTION_MODE GobiApiDevice::ConnectionModeOf(quint32 radioInterface)
{
    // The result also picks which of the per-radio readings RetrieveSignal keeps.
    switch (radioInterface) {
    case 0:
        return DEVICE_CONNECTION_MODE_NoService;
    case 1:
    case 2:
        return DEVICE_CONNECTION_MODE_Cdma2000;
    case 4:
        return DEVICE_CONNECTION_MODE_Gsm;
    case 5:
        return DEVICE_CONNECTION_MODE_Umts;
    case 8:
        return DEVICE_CONNECTION_MODE_Lte;
    default:
        return DEVICE_CONNECTION_MODE_Unknown;
    }
}

DEVICE_REGISTRATION_STATUS GobiApiDevice::RegistrationStatusOf(quint32 state, quint32 roaming)
{
    // roaming matters only in state 1: 1 means the home network, anything else is taken as
    // roaming.
    switch (state) {
    case 0:
        return DEVICE_REGISTRATION_STATUS_NotRegistered;
    case 1:
        return roaming == 1 ? DEVICE_REGISTRATION_STATUS_RegisteredHome : DEVICE_REGISTRATION_STATUS_RegisteredRoaming;
    case 2:
        return DEVICE_REGISTRATION_STATUS_Searching;
    case 3:
        return DEVICE_REGISTRATION_STATUS_Denied;
    default:
        return DEVICE_REGISTRATION_STATUS_Unknown;
    }
}

quint32 GobiApiDevice::NetworkIdOf(quint16 mcc, quint16 mnc)
{
    // Joins the codes as decimal digits, with room for two or three digits of mnc: 262 and 1 give
    // 26201, 310 and 410 give 310410.
    return mnc > 99 ? quint32(mcc) * 1000 + mnc : quint32(mcc) * 100 + mnc;
}

// Steps of 0.2 starting at -20: 100 gives 0, 150 gives 10 and 255 gives 31.
int GobiApiDevice::SinrOf(quint8 value) { return (int(value) * 2 - 200) / 10; }

QString GobiApiDevice::BaseStationId() const
{
    Lock lock(GetDeviceLock());
    // No cell is known here, so the id is the network id followed by seven zeros: 26201 gives
    // 262010000000.
    return QString::number(networkId_) + QStringLiteral("0000000");
}

void GobiApiDevice::RetrieveSignal()
{
    quint32 count = 5;
    int8_t strengths[5] = {};
    uint32_t interfaces[5] = {};
    const quint32 result = api_->GetSignalStrengths(&count, strengths, interfaces);
    if (result == 0 && count > 0) {
        Lock lock(GetDeviceLock());
        // Only the first entry is used. Its radio sets the connection mode, which the switch
        // further down relies on.
        signalStrength_ = strengths[0];
        connectionMode_ = ConnectionModeOf(interfaces[0]);
    } else {
        LogError("GetSignalStrengths", result);
    }
    int8_t cdmaRssi = 0, hdrRssi = 0, gsmRssi = 0, umtsRssi = 0, lteRssi = 0, lteRsrq = 0;
    int16_t cdmaEcio = 0, hdrEcio = 0, umtsEcio = 0, lteRsrp = 0;
    uint8_t hdrSinr = 0, lteSinr = 0;
    int32_t hdrIo = 0;
    const quint32 swi = api_->SwiGetSignalStrengthInfo(&cdmaRssi, &cdmaEcio, &hdrRssi, &hdrEcio, &hdrSinr, &hdrIo,
        &gsmRssi, &umtsRssi, &umtsEcio, &lteRssi, &lteRsrq, &lteRsrp, &lteSinr);
    // If the detailed call fails, the strength and mode from the first call stay in place.
    if (swi != 0) {
        LogError("SwiGetSignalStrengthInfo", swi);
        return;
    }
    Lock lock(GetDeviceLock());
    // Only LTE fills all four values. For the other radios 127 is stored in the three that are not
    // read, so that no LTE reading lingers after a change of radio.
    switch (connectionMode_) {
    case DEVICE_CONNECTION_MODE_Gsm:
        signalStrength_ = gsmRssi;
        referenceSignalStrength_ = referenceSignalQuality_ = signalQuality_ = 127;
        break;
    case DEVICE_CONNECTION_MODE_Umts:
        signalStrength_ = umtsRssi;
        referenceSignalStrength_ = referenceSignalQuality_ = signalQuality_ = 127;
        break;
    case DEVICE_CONNECTION_MODE_Lte:
        referenceSignalStrength_ = lteRsrp;
        referenceSignalQuality_ = lteRsrq;
        signalStrength_ = lteRssi;
        signalQuality_ = SinrOf(lteSinr);
        break;
    default:
        referenceSignalStrength_ = referenceSignalQuality_ = signalQuality_ = 127;
        break;
    }
}

void GobiApiDevice::RetrieveServingNetwork()
{
    quint32 registration = 0, cs = 0, ps = 0, ran = 0, roaming = 0;
    quint8 interfaceCount = 20;
    quint8 interfaces[20] = {};
    quint16 mcc = 0, mnc = 0;
    char name[kRoom + 1] = {};
    const quint32 result = api_->GetServingNetwork(
        &registration, &cs, &ps, &ran, &interfaceCount, interfaces, &roaming, &mcc, &mnc, quint8(kRoom), name);
    if (result != 0) {
        TOVIK_LOG_ERROR("GetServingNetwork() returned " << result << " (" << GobiErrorToString(result) << ")");
        return;
    }
    // One time for all three differences, so they can be compared. Unsigned subtraction stays
    // right when the counter wraps: now 5 and tick 4294967291 give 10.
    const quint32 now = Environment::GetTickCount();
    quint32 sinceSuccess;
    quint32 sinceFailure;
    quint32 sinceTurnOn;
    {
        Lock lock(GetDeviceLock());
        registrationStatus_ = RegistrationStatusOf(registration, roaming);
        sinceSuccess = now - scanningSucceededTick_;
        sinceFailure = now - scanningFailedTick_;
        sinceTurnOn = now - turnOnTick_;
    }
    // Reports first and sets the tick last, so the next interval is counted from the end of the
    // reporting.
    auto fail = [this] {
        OnScanningFailed();
        OnDeviceStateChanged(GetDeviceState());
        Lock lock(GetDeviceLock());
        scanningFailedTick_ = Environment::GetTickCount();
    };
    if (registration == 1) {
        QString network;
        int strength;
        int quality;
        {
            Lock lock(GetDeviceLock());
            networkId_ = NetworkIdOf(mcc, mnc);
            // The built-in name for the id comes first, then the name the modem gave, then the id
            // as digits, so the name is not left empty.
            networkName_ = GsmUtils::GetNetworkNameByNetworkId(networkId_);
            if (networkName_.isEmpty())
                networkName_ = BoundedText(name);
            if (networkName_.isEmpty())
                networkName_ = QString::number(networkId_);
            network = networkName_;
            strength = signalStrength_;
            quality = signalQuality_;
        }
        // While the latest event was a success, a new one is raised only every 10000 ticks. After
        // a failure it is raised at once.
        if (sinceSuccess < sinceFailure && sinceSuccess < 10000)
            return;
        // If the success is not accepted, the scan counts as failed and the failure tick is set
        // instead.
        if (TryRaiseOnScanningSucceeded(network, BaseStationId(), quality, strength, 127.0, 127,
                CalculateSignalQualityPercentBySignalStrength(strength))) {
            Lock lock(GetDeviceLock());
            scanningSucceededTick_ = Environment::GetTickCount();
        } else {
            fail();
        }
        return;
    }
    // A modem just opened or turned on needs time to register, so for 20000 ticks a missing
    // network is not reported.
    if (sinceTurnOn < 20000)
        return;
    // Right after a success the loss is reported at once; repeated failures are spaced by at least
    // 10000 ticks.
    if (sinceFailure >= sinceSuccess || sinceFailure >= 10000)
        fail();
}

void GobiApiDevice::UpdateNetworkStatisticsTraffic(NetworkStatistics& statistics)
{
    if (!IsInitialized())
        return;
    Lock lock(GetDeviceLock());
    // UpdateTraffic is given the received bytes first and the sent bytes second, the reverse of
    // the order in ByteTotalsRoutine.
    statistics.UpdateTraffic(qint64(totalBytesReceived_), qint64(totalBytesSent_));
}

}
}
}
