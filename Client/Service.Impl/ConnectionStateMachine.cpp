/*
 * Runs the state of the machine's main mobile connection: it takes user requests, device events
 * and timer ticks and turns them into one current state that is pushed to the clients through the
 * host. Public requests go through Post to Invoker_ methods, which choose a Goto method; that one
 * updates the statistics, calls ChangeState and pushes the result. A failure can stay displayed
 * for a while after the real state has moved on, so the displayed and the real state are kept
 * apart. Fields are shared under lock_, which nested calls take again on the same thread, so it
 * must be re-entrant. Invoker_Start has to run before a timer is used.
 */
#include "ConnectionStateMachine.h"

#include "Network/Device.h"
#include "System/Assert.h"
#include "System/Delegate.h"
#include "System/Environment.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/SynchronizeInvoke.h"

namespace Tovik {

using namespace Network;
using System::DateTime;
using System::Lock;
using System::TimeSpan;

// The name has to be a string literal, as it is joined to its neighbours by literal concatenation.
#define MACHINE_TRACE(name) TOVIK_LOG_INFO("MainService::" name "()")

namespace {

// The states whose entry keeps both timers running (a shown failure stays shown).
bool KeepsTimers(STATE state)
{
    // ChangeState asks this after each transition. Example: ConnectionFail followed by Scanning
    // leaves the failure on display until its timer ends, while ConnectionFail followed by
    // Connecting takes it down at once.
    switch (state) {
    case STATE_Scanning:
    case STATE_ReadyToConnect:
    case STATE_NoNetwork:
    case STATE_ConnectionFail:
    case STATE_Disconnecting:
    case STATE_WaitAutoconnect:
        return true;
    // A state added to the enumeration lands here and so stops both timers on entry, unless it is
    // listed above.
    default:
        return false;
    }
}

// The states in which a scan result is still of use. A result that arrives late, say when
// Connecting has begun, is dropped by the two scan handlers, so it cannot pull the machine back.
bool IsScanResultState(STATE state)
{
    return state == STATE_Scanning || state == STATE_ReadyToConnect || state == STATE_NoNetwork
        || state == STATE_WaitAutoconnect;
}

// Gives an empty string for a null device, so the statistics calls on the host need no check of
// their own.
QString DeviceId(Device* device) { return device ? device->GetDeviceInfo().GetDeviceId() : QString(); }

}

// Hands out the object already owned by a shared_ptr. The host and the lock come in by reference
// and stay the caller's to keep alive.
std::shared_ptr<ConnectionStateMachine> ConnectionStateMachine::Create(
    Host& host, QSharedPointer<System::SynchronizeInvoke> invoker, System::CriticalSection& lock)
{
    return std::shared_ptr<ConnectionStateMachine>(new ConnectionStateMachine(host, std::move(invoker), lock));
}

// Both timer ids start at 0, which stands for no timer until Invoker_Start creates them. The last
// scan failure is set back by the whole quiet time, so the quiet check in
// Invoker_ProcessMainDeviceStateChanged has already run out at the start and does not hold back
// the first scan.
ConnectionStateMachine::ConnectionStateMachine(
    Host& host, QSharedPointer<System::SynchronizeInvoke> invoker, System::CriticalSection& lock)
    : host_(host)
    , invoker_(std::move(invoker))
    , lock_(lock)
    , connectionFailTimerId_(0)
    , autoconnectTimerId_(0)
    , state_(STATE_DeviceAbsent)
    , currentMainDeviceKind_(DEVICE_KIND_Null)
    , currentWifiDeviceKind_(DEVICE_KIND_Null)
    , currentFixedDeviceKind_(DEVICE_KIND_Null)
    , connectedTime_(DateTime::MinValue)
    , timeToStartConnecting_(DateTime::MinValue)
    , isConnectionFailShown_(false)
    , isRelaxationRequired_(false)
    , isDisconnectRequested_(false)
    , lastScanningFailureTick_(System::Environment::GetTickCount() - ScanFailureQuietMs)
    , deviceToTurnOn_(DEVICE_KIND_Null)
{
}

ConnectionStateMachine::~ConnectionStateMachine() = default;

void ConnectionStateMachine::Invoker_Start()
{
    stopped_ = false;
    connectionFailTimerId_ = invoker_->CreateTimer();
    autoconnectTimerId_ = invoker_->CreateTimer();
}

// The timers are stopped before they are disposed of. A second call does no harm, since the ids
// are 0 by then.
void ConnectionStateMachine::Invoker_Stop()
{
    stopped_ = true;
    StopConnectionFailTimer();
    StopAutoconnectTimer();
    if (connectionFailTimerId_)
        invoker_->DisposeTimer(connectionFailTimerId_);
    if (autoconnectTimerId_)
        invoker_->DisposeTimer(autoconnectTimerId_);
    // With the ids back at 0, a later StopConnectionFailTimer or StopAutoconnectTimer passes over
    // timers that no longer exist.
    connectionFailTimerId_ = autoconnectTimerId_ = 0;
}

// The real state, on which the transitions are decided. Clients are sent GetDisplayedState
// instead.
STATE ConnectionStateMachine::GetState()
{
    Lock lock(lock_);
    return state_;
}

STATE ConnectionStateMachine::GetDisplayedState()
{
    Lock lock(lock_);
    // Example: a connect fails and the device goes back to scanning; state_ is Scanning, yet the
    // clients are still told ConnectionFail until the flag is cleared.
    return isConnectionFailShown_ ? STATE_ConnectionFail : state_;
}

DEVICE_KIND ConnectionStateMachine::GetCurrentMainDeviceKind()
{
    Lock lock(lock_);
    return currentMainDeviceKind_;
}

// Stores the kinds for routing device events and pushes nothing. The main kind is not set here but
// in Invoker_ResetForMainDevice, because a change of it has to restart the state machine.
void ConnectionStateMachine::SetCurrentKinds(DEVICE_KIND wifiKind, DEVICE_KIND fixedKind)
{
    Lock lock(lock_);
    currentWifiDeviceKind_ = wifiKind;
    currentFixedDeviceKind_ = fixedKind;
}

// Returns a copy made under the lock, so the caller can read several fields of one consistent
// snapshot.
NetworkStatistics ConnectionStateMachine::GetNetworkStatistics()
{
    Lock lock(lock_);
    return networkStatisticsMain_;
}

DateTime ConnectionStateMachine::GetConnectedTime()
{
    Lock lock(lock_);
    return connectedTime_;
}

DateTime ConnectionStateMachine::GetTimeToStartConnecting()
{
    Lock lock(lock_);
    return timeToStartConnecting_;
}

bool ConnectionStateMachine::IsRelaxationRequired()
{
    Lock lock(lock_);
    return isRelaxationRequired_;
}

bool ConnectionStateMachine::IsConnectionFailShown()
{
    Lock lock(lock_);
    return isConnectionFailShown_;
}

int ConnectionStateMachine::GetConnectionFailureCount()
{
    Lock lock(lock_);
    // Counts what the list holds now. Failures older than the window drop out only when
    // RemoveOldConnectionFailures runs, which the connect and failure paths do.
    return connectionFailureTimes_.size();
}

// The lock covers the lookup and is released on return, so it does not protect the device behind
// the pointer. The result can be null, and callers test for that.
Device* ConnectionStateMachine::MainDevice()
{
    Lock lock(lock_);
    return host_.GetDevice(currentMainDeviceKind_);
}

// Besides stopping the timer this takes the failure off display. It pushes nothing, so a caller
// that wants the clients to see the real state again has to push it.
void ConnectionStateMachine::StopConnectionFailTimer()
{
    Lock lock(lock_);
    if (connectionFailTimerId_)
        invoker_->StopTimer(connectionFailTimerId_);
    isConnectionFailShown_ = false;
}

// Leaves timeToStartConnecting_ as it was; the time has a meaning only while the state is
// WaitAutoconnect.
void ConnectionStateMachine::StopAutoconnectTimer()
{
    if (autoconnectTimerId_)
        invoker_->StopTimer(autoconnectTimerId_);
}

void ConnectionStateMachine::PushStatisticsAndState()
{
    // One lock spans both pushes, so the figures and the state sent together belong together.
    Lock lock(lock_);
    host_.PushNetworkStatistics(networkStatisticsMain_);
    host_.PushState(GetDisplayedState());
}

// The one place where the state changes.
void ConnectionStateMachine::ChangeState(STATE newState)
{
    // The old state is read first because the leave actions depend on it, and they run while
    // state_ still holds it: a GetState call made from them returns the old state.
    STATE oldState;
    {
        Lock lock(lock_);
        oldState = state_;
    }
    // Entering the same state again runs no leave actions, but the timer rule below still applies.
    if (oldState != newState)
        Invoker_ProcessStateChanged(oldState, newState);
    {
        Lock lock(lock_);
        state_ = newState;
    }
    // Also clears isConnectionFailShown_ through StopConnectionFailTimer, so a push that follows
    // ChangeState shows the new state and not the old failure.
    if (!KeepsTimers(newState)) {
        StopConnectionFailTimer();
        StopAutoconnectTimer();
    }
}

void ConnectionStateMachine::Invoker_ProcessStateChanged(STATE oldState, STATE newState)
{
    TOVIK_LOG_INFO("MainService::Invoker_ProcessStateChanged(oldState = " << STATE_ToString(oldState) << ", newState = "
                                                                          << STATE_ToString(newState) << ")");
    // Each way out of Connected passes here, so the host learns of the end of a connection in one
    // place, whatever caused it. The matching SetWwanConnected(true) is in
    // Invoker_GotoConnectedState.
    if (oldState == STATE_Connected && newState != STATE_Connected) {
        host_.ConnectionLeft();
        host_.SetWwanConnected(false);
    }
}

void ConnectionStateMachine::Invoker_GotoDeviceAbsentState()
{
    MACHINE_TRACE("Invoker_GotoDeviceAbsentState");
    {
        Lock lock(lock_);
        // A missing device ends both the forced waiting after failures and the user's wish to stay
        // disconnected, so a device that appears later may connect automatically.
        isRelaxationRequired_ = false;
        isDisconnectRequested_ = false;
        networkStatisticsMain_.ClearIpAddress();
        ChangeState(STATE_DeviceAbsent);
    }
    PushStatisticsAndState();
}

void ConnectionStateMachine::Invoker_GotoScanningState()
{
    MACHINE_TRACE("Invoker_GotoScanningState");
    Lock lock(lock_);
    networkStatisticsMain_.ClearIpAddress();
    ChangeState(STATE_Scanning);
    // While a failure is on display the push would only repeat ConnectionFail. The state is sent
    // when the failure timer ends, by its routine.
    if (!isConnectionFailShown_)
        PushStatisticsAndState();
}

void ConnectionStateMachine::Invoker_GotoReadyToConnectState()
{
    MACHINE_TRACE("Invoker_GotoReadyToConnectState");
    Lock lock(lock_);
    // Scan results keep coming while the machine is ready; without this return each one would push
    // the state again.
    if (state_ == STATE_ReadyToConnect)
        return;
    networkStatisticsMain_.ClearIpAddress();
    ChangeState(STATE_ReadyToConnect);
    // Needed here because ChangeState keeps both timers for ReadyToConnect; a countdown left over
    // from WaitAutoconnect would otherwise start a connection.
    StopAutoconnectTimer();
    PushStatisticsAndState();
}

void ConnectionStateMachine::Invoker_GotoNoNetworkState()
{
    MACHINE_TRACE("Invoker_GotoNoNetworkState");
    Lock lock(lock_);
    if (state_ == STATE_NoNetwork)
        return;
    // With no network in reach the earlier failures say little about the next attempt, so the
    // waiting they caused is lifted.
    isRelaxationRequired_ = false;
    networkStatisticsMain_.ClearIpAddress();
    ChangeState(STATE_NoNetwork);
    StopAutoconnectTimer();
    if (!isConnectionFailShown_)
        PushStatisticsAndState();
}

void ConnectionStateMachine::Invoker_GotoConnectingState()
{
    MACHINE_TRACE("Invoker_GotoConnectingState");
    Lock lock(lock_);
    networkStatisticsMain_.ClearIpAddress();
    ChangeState(STATE_Connecting);
    // Comes after ChangeState, so the host's traffic pass already finds the state Connecting.
    host_.TrafficPass();
    // A new connect overrides an earlier disconnect; from here on automatic connecting is allowed
    // again.
    isDisconnectRequested_ = false;
    PushStatisticsAndState();
}

// Failures are appended in time order, so the oldest is at the front and the loop can stop at the
// first one that is young enough. One that is exactly FailureWindowSeconds old stays, as the
// comparison is strict. The relaxation flag is not recalculated here.
void ConnectionStateMachine::RemoveOldConnectionFailures()
{
    Lock lock(lock_);
    const DateTime oldest = host_.Now() - TimeSpan(FailureWindowSeconds);
    while (!connectionFailureTimes_.isEmpty() && connectionFailureTimes_.first() < oldest)
        connectionFailureTimes_.removeFirst();
}

void ConnectionStateMachine::Invoker_GotoConnectionFailState()
{
    MACHINE_TRACE("Invoker_GotoConnectionFailState");
    Lock lock(lock_);
    RemoveOldConnectionFailures();
    const DateTime now = host_.Now();
    // Two reports with the same time stamp count as one failure.
    if (connectionFailureTimes_.isEmpty() || connectionFailureTimes_.last() != now)
        connectionFailureTimes_.append(now);
    // The limit itself is still allowed: with a count of 3, the fourth failure inside the window
    // sets the flag. It then stays set, even when the failures grow old, until a state such as
    // NoNetwork, ObtainingIp or DeviceAbsent, or a reset of the main device, clears it.
    if (connectionFailureTimes_.size() > RelaxationFailureCount)
        isRelaxationRequired_ = true;
    networkStatisticsMain_.ClearIpAddress();
    ChangeState(STATE_ConnectionFail);
    // ChangeState leaves the timers alone for ConnectionFail, so a pending automatic connect has
    // to be stopped by hand.
    StopAutoconnectTimer();
    ShowConnectionFail();
    PushStatisticsAndState();
}

// Changes what is displayed and leaves state_ alone, so it also serves for a Wi-Fi failure while
// the main connection stays up. Calling it again starts the display time afresh.
void ConnectionStateMachine::ShowConnectionFail()
{
    Lock lock(lock_);
    // Has to come before the flag is set, because stopping the timer clears the flag.
    StopConnectionFailTimer();
    isConnectionFailShown_ = true;
    // The id is passed on unchecked, so the timer must exist by now: Invoker_Start comes first.
    invoker_->StartTimer(connectionFailTimerId_,
        System::Delegate<void()>(this, &ConnectionStateMachine::Invoker_NotifyConnectionFailTimeoutTimerRoutine),
        ConnectionFailShownMs, false);
}

void ConnectionStateMachine::Invoker_GotoObtainingIpState()
{
    MACHINE_TRACE("Invoker_GotoObtainingIpState");
    // MainDevice takes the lock by itself, and the device can be null; the state then changes
    // without a name or address.
    Device* device = MainDevice();
    Lock lock(lock_);
    // Reaching this point means the network accepted the connection, so the count of failures no
    // longer forces a wait.
    isRelaxationRequired_ = false;
    isDisconnectRequested_ = false;
    if (device) {
        device->UpdateNetworkStatisticsNetworkName(networkStatisticsMain_);
        networkStatisticsMain_.UpdateIpAddress(device->RetrieveIpAddress());
    }
    ChangeState(STATE_ObtainingIp);
    PushStatisticsAndState();
}

// The first sample of a connection only becomes the base of the traffic ring, yet it already holds
// what the connection carried while it was being made: the session total shows it, so the day,
// month and year totals count it too. Only for a connection seen from its start: one found up
// (after a restart of the service) was counted before.
void ConnectionStateMachine::CountTrafficBeforeFirstSample()
{
    Lock lock(lock_);
    NetworkStatistics& r = networkStatisticsMain_;
    const qint64 received = r.GetTotalBytesReceived();
    const qint64 sent = r.GetTotalBytesSent();
    if (received <= 0 && sent <= 0)
        return;
    // Example: the first sample holds 3000 bytes received and 500 sent, and today's totals are
    // 10000 and 2000. They become 13000 and 2500, and the month and the year grow by the same 3000
    // and 500. The session totals are read but not changed, so calling this twice for one
    // connection would count its start twice.
    r.SetTotalBytes(r.GetTotalBytesReceivedToday() + received, r.GetTotalBytesSentToday() + sent,
        r.GetTotalBytesReceivedThisMonth() + received, r.GetTotalBytesSentThisMonth() + sent,
        r.GetTotalBytesReceivedThisYear() + received, r.GetTotalBytesSentThisYear() + sent);
}

// A passing state: it prepares the figures for a new connection, takes the first traffic sample
// and goes straight on to Connected. The clients are sent it in between.
void ConnectionStateMachine::Invoker_GotoConnectionStatusCheckState()
{
    MACHINE_TRACE("Invoker_GotoConnectionStatusCheckState");
    Device* device = MainDevice();
    bool retrieveConnectedTimeFromDevice;
    {
        Lock lock(lock_);
        isRelaxationRequired_ = false;
        if (device)
            device->UpdateNetworkStatisticsNetworkName(networkStatisticsMain_);
        const QString address = device ? device->RetrieveIpAddress() : QString();
        // Clears the traffic of the last connection before the first sample is taken below;
        // otherwise the old totals would be taken for this connection's start.
        networkStatisticsMain_.ClearTraffic();
        networkStatisticsMain_.UpdateIpAddress(address);
        // Must be read before ChangeState overwrites state_. Coming from Connecting or
        // ObtainingIp, the service saw the connection begin and its own clock will do; from
        // another state, such as DeviceAbsent after a start of the service, the connection was
        // already up and the device has to tell its time.
        retrieveConnectedTimeFromDevice = state_ != STATE_ObtainingIp && state_ != STATE_Connecting;
        ChangeState(STATE_ConnectionStatusCheck);
        PushStatisticsAndState();
    }
    // The gateway, the first sample and the count of early traffic follow in this order, since
    // CountTrafficBeforeFirstSample reads the totals that the traffic pass has brought in.
    host_.SetCurrentGateway(device ? device->RetrieveDefaultGateway() : QString());
    host_.TrafficPass();
    if (!retrieveConnectedTimeFromDevice)
        CountTrafficBeforeFirstSample();
    // The connection id is taken here and compared again on arrival, so a connection replaced in
    // the meantime is not reported as this one.
    Invoker_GotoConnectedState(retrieveConnectedTimeFromDevice, device ? device->GetCurrentConnectionId() : 0);
}

// Enters Connected from ConnectionStatusCheck, or refreshes what the clients know when the state
// is Connected already. In the second case the connected time stays and the host is not told of a
// new connection.
void ConnectionStateMachine::Invoker_GotoConnectedState(bool retrieveConnectedTimeFromDevice, unsigned int connectionId)
{
    TOVIK_LOG_INFO("MainService::Invoker_GotoConnectedState(retrieveConnectedTimeFromDevice = "
        << retrieveConnectedTimeFromDevice << ", connectionId = " << connectionId << ")");
    Device* device = MainDevice();
    Lock lock(lock_);
    isDisconnectRequested_ = false;
    // Only the status check prepares the figures, so a jump from another state would show the
    // numbers of an earlier connection. The call is logged and ignored.
    if (state_ != STATE_ConnectionStatusCheck && state_ != STATE_Connected) {
        TOVIK_LOG_ERROR("MainService: Invoker_GotoConnectedState called from a wrong state");
        return;
    }
    if (!device || connectionId != device->GetCurrentConnectionId()) {
        TOVIK_LOG_ERROR("MainService: Invoker_GotoConnectedState called for a wrong connection ID: " << connectionId);
        return;
    }
    // Has to be noted before ChangeState, after which the two cases look the same.
    const bool entering = state_ != STATE_Connected;
    if (state_ == STATE_ConnectionStatusCheck) {
        const DateTime now = host_.Now();
        connectedTime_ = retrieveConnectedTimeFromDevice ? device->GetConnectedTime() : now;
        // A device clock that runs ahead would give a negative duration. Example: the device says
        // 12:05 and it is 12:00 here, so 12:00 is used.
        if (now < connectedTime_)
            connectedTime_ = now;
    }
    if (entering) {
        host_.TrafficPass();
        host_.SetWwanConnected(true);
    }
    host_.ReloadBaseStationSettings();
    if (entering)
        ChangeState(STATE_Connected);
    // The time goes out before the state, so a client that reacts to Connected already has the
    // right start time.
    host_.PushConnectedTime(connectedTime_);
    PushStatisticsAndState();
    host_.CheckPreferredWifiNetworks();
}

// Both flags are dropped because turning the device off starts things afresh: once it is on again,
// neither earlier failures nor an earlier disconnect hold back an automatic connect.
void ConnectionStateMachine::Invoker_GotoSoftwareOffState()
{
    MACHINE_TRACE("Invoker_GotoSoftwareOffState");
    Lock lock(lock_);
    isDisconnectRequested_ = false;
    isRelaxationRequired_ = false;
    networkStatisticsMain_.ClearIpAddress();
    ChangeState(STATE_SoftwareOff);
    PushStatisticsAndState();
}

void ConnectionStateMachine::Invoker_GotoHardwareOffState()
{
    MACHINE_TRACE("Invoker_GotoHardwareOffState");
    Lock lock(lock_);
    isDisconnectRequested_ = false;
    isRelaxationRequired_ = false;
    networkStatisticsMain_.ClearIpAddress();
    ChangeState(STATE_HardwareOff);
    PushStatisticsAndState();
}

// Unlike the two off states, this one leaves the disconnect request and the relaxation flag as
// they are.
void ConnectionStateMachine::Invoker_GotoSimAbsentState()
{
    MACHINE_TRACE("Invoker_GotoSimAbsentState");
    Lock lock(lock_);
    networkStatisticsMain_.ClearIpAddress();
    ChangeState(STATE_SimAbsent);
    PushStatisticsAndState();
}

void ConnectionStateMachine::Invoker_GotoPasswordRequiredState()
{
    MACHINE_TRACE("Invoker_GotoPasswordRequiredState");
    Device* device = MainDevice();
    Lock lock(lock_);
    networkStatisticsMain_.ClearIpAddress();
    // The remaining tries are read before the push, so the clients get the number together with
    // the request for the password. The next two states do the same for their codes.
    if (device)
        device->UpdateNetworkStatisticsPasswordsTriesRemained(networkStatisticsMain_);
    ChangeState(STATE_PasswordRequired);
    PushStatisticsAndState();
}

void ConnectionStateMachine::Invoker_GotoPasswordResetRequiredState()
{
    MACHINE_TRACE("Invoker_GotoPasswordResetRequiredState");
    Device* device = MainDevice();
    Lock lock(lock_);
    networkStatisticsMain_.ClearIpAddress();
    if (device)
        device->UpdateNetworkStatisticsPasswordsTriesRemained(networkStatisticsMain_);
    ChangeState(STATE_PasswordResetRequired);
    PushStatisticsAndState();
}

void ConnectionStateMachine::Invoker_GotoCardUnlockCodeRequiredState()
{
    MACHINE_TRACE("Invoker_GotoCardUnlockCodeRequiredState");
    Device* device = MainDevice();
    Lock lock(lock_);
    networkStatisticsMain_.ClearIpAddress();
    if (device)
        device->UpdateNetworkStatisticsPasswordsTriesRemained(networkStatisticsMain_);
    ChangeState(STATE_CardUnlockCodeRequired);
    PushStatisticsAndState();
}

// Waits before the next automatic connect and tells the clients when it is due. The delay comes
// from the device, through the callers.
void ConnectionStateMachine::Invoker_GotoWaitAutoconnectState(TimeSpan delay)
{
    TOVIK_LOG_INFO("MainService::Invoker_GotoWaitAutoconnectState(delay = " << delay.GetTotalSeconds() << ")");
    Lock lock(lock_);
    // A wait that is running keeps its first deadline. Otherwise each repeated device event would
    // push the connect further off.
    if (state_ == STATE_WaitAutoconnect)
        return;
    networkStatisticsMain_.ClearIpAddress();
    ChangeState(STATE_WaitAutoconnect);
    // ChangeState keeps the timers for this state, so an earlier countdown is ended before the new
    // one starts.
    StopAutoconnectTimer();
    timeToStartConnecting_ = host_.Now() + delay;
    // The timer takes milliseconds: a delay of 30 seconds becomes 30000. The product has to fit an
    // int, which it does up to about 2147483 seconds.
    invoker_->StartTimer(autoconnectTimerId_,
        System::Delegate<void()>(this, &ConnectionStateMachine::Invoker_NotifyAutoconnectTimeoutTimerRoutine),
        static_cast<int>(delay.GetTotalSeconds() * 1000), false);
    // Sent before the state, so that a client has the time for its countdown when WaitAutoconnect
    // arrives.
    host_.PushTimeToStartConnecting(timeToStartConnecting_);
    PushStatisticsAndState();
}

void ConnectionStateMachine::Invoker_GotoPermissionDeniedState()
{
    MACHINE_TRACE("Invoker_GotoPermissionDeniedState");
    Lock lock(lock_);
    networkStatisticsMain_.ClearIpAddress();
    ChangeState(STATE_PermissionDenied);
    PushStatisticsAndState();
}

// Requests.

void ConnectionStateMachine::StartConnecting() { Post<&ConnectionStateMachine::Invoker_StartConnecting>(true); }

void ConnectionStateMachine::StartDisconnecting() { Post<&ConnectionStateMachine::Invoker_StartDisconnecting>(); }

void ConnectionStateMachine::StartScanning() { Post<&ConnectionStateMachine::Invoker_StartScanning>(); }

// The state is not tested here but in the posted method, since it may change before that one runs.
void ConnectionStateMachine::StartConnectingIfReadyToConnect()
{
    Post<&ConnectionStateMachine::Invoker_StartConnectingIfReadyToConnect>();
}

void ConnectionStateMachine::ProcessDeviceStateChanged(DEVICE_KIND kind, DEVICE_STATE deviceState)
{
    Post<&ConnectionStateMachine::Invoker_ProcessDeviceStateChanged>(kind, deviceState);
}

// The Invoker_ method takes the strings by value, so the work does not depend on the caller's
// strings once it has been posted.
void ConnectionStateMachine::ProcessScanningSucceeded(DEVICE_KIND kind, const QString& networkName,
    const QString& baseStationId, int signalQuality, int signalStrength, double referenceSignalQuality,
    int referenceSignalStrength, int signalQualityPercent)
{
    Post<&ConnectionStateMachine::Invoker_ProcessScanningSucceeded>(kind, networkName, baseStationId, signalQuality,
        signalStrength, referenceSignalQuality, referenceSignalStrength, signalQualityPercent);
}

void ConnectionStateMachine::ProcessScanningFailed(DEVICE_KIND kind)
{
    Post<&ConnectionStateMachine::Invoker_ProcessScanningFailed>(kind);
}

void ConnectionStateMachine::ProcessConnectionFailed(DEVICE_KIND kind, const QString& phase)
{
    Post<&ConnectionStateMachine::Invoker_ProcessConnectionFailed>(kind, phase);
}

// With force set, for a user's request or an expired countdown, the connection starts whatever
// failures came before. Without it, for an automatic connect after a scan, the relaxation flag can
// turn the attempt into a wait.
void ConnectionStateMachine::Invoker_StartConnecting(bool force)
{
    TOVIK_LOG_INFO("MainService::Invoker_StartConnecting(force = " << force << ")");
    Device* device = MainDevice();
    QString networkName;
    {
        Lock lock(lock_);
        if (!device) {
            // A forced request is answered even when there is no device, because the client's
            // button waits for a state.
            if (force)
                host_.PushState(GetDisplayedState());
            return;
        }
        switch (state_) {
        case STATE_DeviceAbsent:
        case STATE_Connected:
        case STATE_Connecting:
        case STATE_PermissionDenied:
        case STATE_PasswordRequired:
        case STATE_PasswordResetRequired:
        case STATE_CardUnlockCodeRequired:
        case STATE_SimAbsent:
            return;
        // An automatic attempt must not cut the running wait short; a forced one may.
        case STATE_WaitAutoconnect:
            if (!force)
                return;
            break;
        default:
            break;
        }
        RemoveOldConnectionFailures();
        if (force) {
            // A forced start shows Connecting at once. An automatic one leaves that to the
            // device's own Connecting event.
            Invoker_GotoConnectingState();
        } else if (isRelaxationRequired_) {
            Invoker_GotoWaitAutoconnectState(device ? device->RetrieveWaitAutoconnectDelay() : TimeSpan());
            return;
        }
        // Copied under the lock, so that the call to the device below can run without it and other
        // threads can read the state meanwhile.
        networkName = networkStatisticsMain_.GetNetworkName();
    }
    device->StartConnecting(networkName);
}

void ConnectionStateMachine::Invoker_StartConnectingIfReadyToConnect()
{
    MACHINE_TRACE("Invoker_StartConnectingIfReadyToConnect");
    if (GetState() == STATE_ReadyToConnect)
        Invoker_StartConnecting(true);
}

void ConnectionStateMachine::Invoker_StartDisconnecting()
{
    MACHINE_TRACE("Invoker_StartDisconnecting");
    Device* device = MainDevice();
    {
        Lock lock(lock_);
        // Without a device nothing would ever report the end of Disconnecting: the client is
        // answered with the state that stays.
        if (!device || state_ == STATE_DeviceAbsent) {
            TOVIK_LOG_INFO("MainService: no main device, the disconnect is refused");
            host_.PushState(GetDisplayedState());
            return;
        }
        // Invoker_ProcessScanningSucceeded reads this flag: the scan that follows a disconnect
        // would otherwise connect again straight away. It stays set until a new connection begins
        // or the device is absent or turned off.
        isDisconnectRequested_ = true;
    }
    ChangeState(STATE_Disconnecting);
    host_.PushState(GetDisplayedState());
    // If the device does not take the request, its present state is asked for again, so that the
    // machine can leave Disconnecting.
    if (!device->StartDisconnecting())
        Invoker_RefreshDeviceState();
}

void ConnectionStateMachine::Invoker_StartScanning()
{
    MACHINE_TRACE("Invoker_StartScanning");
    Device* device = MainDevice();
    // Nothing could be scanned, so the client is answered with the state that stays.
    if (!device || device->GetDeviceState() == DEVICE_STATE_Absent) {
        host_.PushState(GetDisplayedState());
        return;
    }
    // The state comes first: the scan handlers drop a result that arrives outside the scan states.
    Invoker_GotoScanningState();
    if (device && device->IsManualScanSupported())
        device->StartScanning();
}

// The turn off/on queue.

void ConnectionStateMachine::TurnOffDevice()
{
    {
        // Only queues the kind; the work is done by Invoker_ProcessDelayedTurnOnOff. A second
        // request queues the same kind twice, and the extra entry is discarded once the device is
        // off.
        Lock lock(lock_);
        if (Device* device = host_.GetDevice(currentMainDeviceKind_))
            devicesToTurnOff_.append(device->GetKind());
        // The latest wish wins: a turn on still waiting for its partners is given up.
        deviceToTurnOn_ = DEVICE_KIND_Null;
    }
    Post<&ConnectionStateMachine::Invoker_ProcessDelayedTurnOnOff>();
}

void ConnectionStateMachine::TurnOffWifi()
{
    {
        Lock lock(lock_);
        if (Device* device = host_.GetDevice(currentWifiDeviceKind_))
            devicesToTurnOff_.append(device->GetKind());
        deviceToTurnOn_ = DEVICE_KIND_Null;
    }
    Post<&ConnectionStateMachine::Invoker_ProcessDelayedTurnOnOff>();
}

// Plans a turn on: devices that cannot run beside this one are queued to go off first. The caller
// holds the lock. Example: if the modem and the Wi-Fi adapter exclude each other, turning on Wi-Fi
// queues the modem's kind and remembers the adapter's; the adapter is started when the modem is
// off.
void ConnectionStateMachine::FillTurnOn(Device* device)
{
    if (!device)
        return;
    for (Device* partner : host_.GetExclusiveDevices(device))
        if (partner && partner->IsTurnOffSupported())
            devicesToTurnOff_.append(partner->GetKind());
    deviceToTurnOn_ = device->GetKind();
}

void ConnectionStateMachine::TurnOnDevice()
{
    {
        Lock lock(lock_);
        FillTurnOn(host_.GetDevice(currentMainDeviceKind_));
    }
    Post<&ConnectionStateMachine::Invoker_ProcessDelayedTurnOnOff>();
}

void ConnectionStateMachine::TurnOnWifi()
{
    {
        Lock lock(lock_);
        FillTurnOn(host_.GetDevice(currentWifiDeviceKind_));
    }
    Post<&ConnectionStateMachine::Invoker_ProcessDelayedTurnOnOff>();
}

// Takes one step of the queue at a time. It drops entries that need no work, starts the first real
// turn off and returns with that entry still at the head; the device's SoftwareOff event calls it
// again for the rest.
void ConnectionStateMachine::Invoker_ProcessDelayedTurnOnOff()
{
    MACHINE_TRACE("Invoker_ProcessDelayedTurnOnOff");
    Lock lock(lock_);
    while (!devicesToTurnOff_.isEmpty()) {
        Device* device = host_.GetDevice(devicesToTurnOff_.first());
        const DEVICE_STATE state = device ? device->GetDeviceState() : DEVICE_STATE_Absent;
        // Nothing to turn off here: the device is gone, already off, not yet initialized or
        // stopped at a SIM state.
        if (!device || DeviceStateHelper::IsDeviceOff(state) || !DeviceStateHelper::IsDeviceInitialized(state)
            || DeviceStateHelper::IsDeviceSimState(state)) {
            devicesToTurnOff_.removeFirst();
            continue;
        }
        const DEVICE_KIND kind = device->GetKind();
        if (DeviceKindHelper::IsMainDeviceKind(kind)) {
            // The entry is left at the head on purpose, as Invoker_ProcessDeviceStateChanged
            // recognizes the awaited device by it.
            Post<&ConnectionStateMachine::Invoker_TurnOffMainDevice>(kind);
            return;
        }
        if (DeviceKindHelper::IsWifiDeviceKind(kind)) {
            invoker_->InvokeAsync(System::Delegate<void(DEVICE_KIND)>(&host_, &Host::TurnOffWifiDevice), kind);
            return;
        }
        // Left in place it would stop the queue for good, or loop on it.
        TOVIK_LOG_WARN("MainService: devicesToTurnOff_ had a NULL device inside. Possible logic error.");
        devicesToTurnOff_.removeFirst();
    }
    // Reached only with an empty queue, so the exclusive partners are out of the way before the
    // turn on is sent.
    const DEVICE_KIND kind = deviceToTurnOn_;
    if (DeviceKindHelper::IsMainDeviceKind(kind))
        Post<&ConnectionStateMachine::Invoker_TurnOnMainDevice>(kind);
    else if (DeviceKindHelper::IsWifiDeviceKind(kind))
        invoker_->InvokeAsync(System::Delegate<void(DEVICE_KIND)>(&host_, &Host::TurnOnWifiDevice), kind);
    // Cleared once the request is posted, so a later pass over the queue does not turn the device
    // on again.
    deviceToTurnOn_ = DEVICE_KIND_Null;
}

void ConnectionStateMachine::Invoker_TurnOffMainDevice(DEVICE_KIND kind)
{
    TOVIK_LOG_INFO("MainService::Invoker_TurnOffMainDevice(kind = " << DeviceKindHelper::ToString(kind) << ")");
    STATE previous;
    bool isCurrent;
    {
        Lock lock(lock_);
        // Kept so that the state can be put back if the device refuses. A device that is not the
        // current main one is switched without touching the displayed state.
        previous = state_;
        isCurrent = kind == currentMainDeviceKind_;
        if (isCurrent) {
            networkStatisticsMain_.ClearIpAddress();
            ChangeState(STATE_TurningOff);
            PushStatisticsAndState();
        }
    }
    Device* device = host_.GetDevice(kind);
    // On success nothing more is done here; the SoftwareOff event of the device finishes the
    // transition.
    if (!device || device->TurnOff() || !isCurrent)
        return;
    {
        Lock lock(lock_);
        // The lock was free during TurnOff, so an event may have moved the state on; that newer
        // state must not be overwritten with the old one.
        if (state_ != STATE_TurningOff)
            return;
        ChangeState(previous);
        // The address was cleared on the way to TurningOff and has to be read again for a
        // connection that is still up.
        if (previous == STATE_Connected)
            networkStatisticsMain_.UpdateIpAddress(device->RetrieveIpAddress());
    }
    Invoker_RefreshDeviceState();
    PushStatisticsAndState();
}

void ConnectionStateMachine::Invoker_TurnOnMainDevice(DEVICE_KIND kind)
{
    TOVIK_LOG_INFO("MainService::Invoker_TurnOnMainDevice(kind = " << DeviceKindHelper::ToString(kind) << ")");
    STATE previous;
    bool isCurrent;
    {
        Lock lock(lock_);
        previous = state_;
        isCurrent = kind == currentMainDeviceKind_;
        // Turning on makes sense only from an off or a switching state. With the state HardwareOff
        // or Connected, for example, the request ends here.
        if (isCurrent && previous != STATE_TurningOff && previous != STATE_TurningOn && previous != STATE_SoftwareOff)
            return;
        if (isCurrent) {
            ChangeState(STATE_TurningOn);
            host_.PushState(GetDisplayedState());
        }
    }
    Device* device = host_.GetDevice(kind);
    if (!device || device->TurnOn() || !isCurrent)
        return;
    {
        Lock lock(lock_);
        // As in the turn off: the state is put back only if no event has changed it while the
        // device was being called.
        if (state_ != STATE_TurningOn)
            return;
        ChangeState(previous);
    }
    Invoker_RefreshDeviceState();
    host_.PushState(GetDisplayedState());
}

// Device events.

void ConnectionStateMachine::Invoker_ProcessDeviceStateChanged(DEVICE_KIND kind, DEVICE_STATE deviceState)
{
    TOVIK_LOG_INFO("MainService::Invoker_ProcessDeviceStateChanged(kind = "
        << DeviceKindHelper::ToString(kind)
        << ", deviceState = " << DeviceStateHelper::DEVICE_STATE_ToString(deviceState) << ")");
    // The kinds are copied under the lock and the event is routed without it. The main kind is
    // compared first, so a kind that holds several roles is handled as the main device.
    DEVICE_KIND mainKind, wifiKind, fixedKind;
    {
        Lock lock(lock_);
        mainKind = currentMainDeviceKind_;
        wifiKind = currentWifiDeviceKind_;
        fixedKind = currentFixedDeviceKind_;
    }
    if (kind == mainKind)
        Invoker_ProcessMainDeviceStateChanged(kind, deviceState);
    else if (kind == wifiKind)
        host_.ProcessWifiDeviceStateChanged(kind, deviceState);
    else if (kind == fixedKind)
        host_.ProcessFixedDeviceStateChanged(kind, deviceState);

    Lock lock(lock_);
    // Goes on with the queue when the device at its head reports that it is off. This comes after
    // the routing, so the machine has already entered SoftwareOff. A turn off that the queue did
    // not ask for does not match the head and changes nothing here.
    if (deviceState == DEVICE_STATE_SoftwareOff && !devicesToTurnOff_.isEmpty() && devicesToTurnOff_.first() == kind) {
        TOVIK_LOG_INFO("MainService: A device was turned off. deviceKind = " << DeviceKindHelper::ToString(kind));
        Invoker_ProcessDelayedTurnOnOff();
    }
}

void ConnectionStateMachine::Invoker_ProcessMainDeviceStateChanged(DEVICE_KIND kind, DEVICE_STATE deviceState)
{
    TOVIK_LOG_INFO("MainService::Invoker_ProcessMainDeviceStateChanged(kind = "
        << DeviceKindHelper::ToString(kind)
        << ", deviceState = " << DeviceStateHelper::DEVICE_STATE_ToString(deviceState) << ")");
    Device* device = host_.GetDevice(kind);
    // Taken once, before the switch: most cases compare with it so that a repeated report of the
    // same device state does not enter the state again.
    const STATE s = GetState();
    switch (deviceState) {
    case DEVICE_STATE_Absent:
        Invoker_GotoDeviceAbsentState();
        break;
    case DEVICE_STATE_SimAbsent:
        if (s != STATE_SimAbsent)
            Invoker_GotoSimAbsentState();
        break;
    case DEVICE_STATE_PasswordRequired:
        if (s != STATE_PasswordRequired)
            Invoker_GotoPasswordRequiredState();
        break;
    case DEVICE_STATE_PasswordResetRequired:
        if (s != STATE_PasswordResetRequired)
            Invoker_GotoPasswordResetRequiredState();
        break;
    case DEVICE_STATE_CardUnlockCodeRequired:
        if (s != STATE_CardUnlockCodeRequired)
            Invoker_GotoCardUnlockCodeRequiredState();
        break;
    case DEVICE_STATE_HardwareOff: {
        {
            Lock lock(lock_);
            // With the hardware switch off, the queued turn offs and the pending turn on are
            // dropped, so they do not take effect by surprise later.
            devicesToTurnOff_.clear();
            deviceToTurnOn_ = DEVICE_KIND_Null;
        }
        Invoker_GotoHardwareOffState();
        break;
    }
    case DEVICE_STATE_SoftwareOff:
        Invoker_GotoSoftwareOffState();
        break;
    case DEVICE_STATE_Ready:
        // Ready starts a scan only when the device has just become usable. In states such as
        // Connecting or NoNetwork it brings no change here.
        if (s == STATE_DeviceAbsent || s == STATE_SoftwareOff || s == STATE_HardwareOff || s == STATE_PermissionDenied)
            Invoker_StartScanning();
        break;
    case DEVICE_STATE_Scanning: {
        // ReadyToConnect and WaitAutoconnect already build on a scan result, and a background scan
        // should not throw them back.
        if (s == STATE_Scanning || s == STATE_ReadyToConnect || s == STATE_WaitAutoconnect)
            break;
        quint32 lastFailure;
        {
            Lock lock(lock_);
            lastFailure = lastScanningFailureTick_;
        }
        // Keeps NoNetwork from flickering while the device scans again and again. Example: after a
        // failure at tick 1000, a Scanning report is ignored until ScanFailureQuietMs have passed
        // since 1000; the first one after that shows Scanning.
        if (s == STATE_NoNetwork && System::Environment::GetTickCount() - lastFailure < ScanFailureQuietMs)
            break;
        Invoker_GotoScanningState();
        break;
    }
    case DEVICE_STATE_WaitAutoconnect:
        if (s != STATE_WaitAutoconnect)
            Invoker_GotoWaitAutoconnectState(device ? device->RetrieveWaitAutoconnectDelay() : TimeSpan());
        break;
    case DEVICE_STATE_Connecting:
        if (s != STATE_Connecting)
            Invoker_GotoConnectingState();
        break;
    case DEVICE_STATE_ObtainingIp:
        if (s != STATE_ObtainingIp)
            Invoker_GotoObtainingIpState();
        break;
    case DEVICE_STATE_Connected: {
        if (s != STATE_ConnectionStatusCheck && s != STATE_Connected)
            Invoker_GotoConnectionStatusCheckState();
        // Read after the transition, which has just refreshed the network name and the traffic.
        // The entry is added for each Connected report, repeated ones included.
        const NetworkStatistics statistics = GetNetworkStatistics();
        host_.AddConnectedNetworkEntry(
            DeviceId(device), statistics.GetBaseStationId(), statistics.GetNetworkTechnology());
        break;
    }
    case DEVICE_STATE_PermissionDenied:
        if (s != STATE_PermissionDenied)
            Invoker_GotoPermissionDeniedState();
        break;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(static_cast<int>(deviceState));
        break;
    }
}

void ConnectionStateMachine::Invoker_ProcessScanningSucceeded(DEVICE_KIND kind, QString networkName,
    QString baseStationId, int signalQuality, int signalStrength, double referenceSignalQuality,
    int referenceSignalStrength, int signalQualityPercent)
{
    TOVIK_LOG_INFO("MainService::Invoker_ProcessScanningSucceeded(kind = "
        << DeviceKindHelper::ToString(kind) << ", networkName = " << networkName
        << ", baseStationId = " << baseStationId << ", signalQuality = " << signalQuality
        << ", signalStrength = " << signalStrength << ", referenceSignalQuality = " << referenceSignalQuality
        << ", referenceSignalStrength = " << referenceSignalStrength
        << ", signalQualityPercent = " << signalQualityPercent << ")");
    Device* device = host_.GetDevice(kind);
    bool connect;
    {
        Lock lock(lock_);
        // Results count for the current main or Wi-Fi device, and only while the machine still
        // waits for one.
        if ((kind != currentMainDeviceKind_ && kind != currentWifiDeviceKind_) || !IsScanResultState(state_))
            return;
        networkStatisticsMain_.UpdateNetworkInfo(networkName, networkStatisticsMain_.GetNetworkId());
        networkStatisticsMain_.UpdateSignal(
            baseStationId, 0, signalQuality, signalStrength, signalQualityPercent, 44.0);
        host_.PushNetworkStatistics(networkStatisticsMain_);
        // Read together with the state under the lock; the pause and the connect below run without
        // it.
        connect = !isDisconnectRequested_;
    }
    if (device && device->IsReadyToConnectSupported()) {
        if (connect && host_.IsAutoConnectEnabled()) {
            // The state can change during the pause. That is why Invoker_StartConnecting looks at
            // it again instead of relying on the check above. The attempt is not forced, so it
            // respects the wait after too many failures.
            host_.Pause(AutoconnectPauseMs);
            Invoker_StartConnecting(false);
        } else {
            Invoker_GotoReadyToConnectState();
        }
    }
    host_.AddScanningSuccess(DeviceId(device));
}

void ConnectionStateMachine::Invoker_ProcessScanningFailed(DEVICE_KIND kind)
{
    TOVIK_LOG_INFO("MainService::Invoker_ProcessScanningFailed(kind = " << DeviceKindHelper::ToString(kind) << ")");
    {
        Lock lock(lock_);
        if ((kind != currentMainDeviceKind_ && kind != currentWifiDeviceKind_) || !IsScanResultState(state_))
            return;
        // Only the failure that leads into NoNetwork sets the time. Example: failures at ticks
        // 1000 and 1500 leave 1000, so repeated failures cannot stretch the quiet time without
        // end.
        if (state_ != STATE_NoNetwork)
            lastScanningFailureTick_ = System::Environment::GetTickCount();
    }
    Invoker_GotoNoNetworkState();
    host_.AddScanningFailure(DeviceId(host_.GetDevice(kind)));
}

void ConnectionStateMachine::Invoker_ProcessConnectionFailed(DEVICE_KIND kind, QString phase)
{
    TOVIK_LOG_INFO("MainService::Invoker_ProcessConnectionFailed(kind = " << DeviceKindHelper::ToString(kind)
                                                                          << ", phase = " << phase << ")");
    {
        Lock lock(lock_);
        if (kind != currentMainDeviceKind_ && kind != currentWifiDeviceKind_)
            return;
        // The service makes no Wi-Fi connection: the adapter's failure is of a connect made outside
        // it (a refused pass phrase), and the state is the main device's. The user is shown the
        // failure for its time; the main device's state, failure count and automatic connect stay.
        if (state_ != STATE_Connecting) {
            if (kind == currentWifiDeviceKind_) {
                // state_ stays, say, Connected; only the displayed state becomes ConnectionFail
                // until the timer ends.
                ShowConnectionFail();
                host_.PushState(GetDisplayedState());
            }
            // A main device that reports the same failure twice is counted once: the first report
            // has already moved the state from Connecting to ConnectionFail.
            return;
        }
    }
    Invoker_GotoConnectionFailState();
    const NetworkStatistics statistics = GetNetworkStatistics();
    host_.AddConnectionFailure(
        DeviceId(host_.GetDevice(kind)), statistics.GetBaseStationId(), phase, statistics.GetNetworkTechnology());
}

// Starts over for another main device, or for none. The figures, the kind and the failure history
// are replaced under one lock, so no reader sees the new device with the old statistics.
void ConnectionStateMachine::Invoker_ResetForMainDevice(DEVICE_KIND kind, const NetworkStatistics& statistics)
{
    {
        Lock lock(lock_);
        networkStatisticsMain_ = statistics;
        currentMainDeviceKind_ = kind;
        isRelaxationRequired_ = false;
        connectionFailureTimes_.clear();
        StopAutoconnectTimer();
        StopConnectionFailTimer();
    }
    // Going through DeviceAbsent makes the new device's state count as a change. A device that is
    // already Ready starts a scan only because the state is DeviceAbsent here.
    ChangeState(STATE_DeviceAbsent);
    Device* device = host_.GetDevice(kind);
    // No event will repeat the state the device already has, so it is fed in by hand; a missing
    // device is handled as Absent, which also pushes the new figures.
    Invoker_ProcessDeviceStateChanged(kind, device ? device->GetDeviceState() : DEVICE_STATE_Absent);
}

// Timer routines.

void ConnectionStateMachine::Invoker_NotifyAutoconnectTimeoutTimerRoutine()
{
    MACHINE_TRACE("Invoker_NotifyAutoconnectTimeoutTimerRoutine");
    StopAutoconnectTimer();
    // Forced, because an automatic attempt would return at WaitAutoconnect and the wait would
    // never lead to a connection.
    Invoker_StartConnecting(true);
}

void ConnectionStateMachine::Invoker_NotifyConnectionFailTimeoutTimerRoutine()
{
    MACHINE_TRACE("Invoker_NotifyConnectionFailTimeoutTimerRoutine");
    StopConnectionFailTimer();
    // If the real state is still ConnectionFail, the device is asked where it stands, so that the
    // machine can move on. Otherwise the state has changed behind the displayed failure, and it is
    // enough to push it now.
    if (GetState() == STATE_ConnectionFail)
        Invoker_RefreshDeviceState();
    else
        host_.PushState(GetDisplayedState());
}

// Asks the main and the Wi-Fi device to report their state anew. This method sets no state itself;
// the transitions come from the events that follow.
void ConnectionStateMachine::Invoker_RefreshDeviceState()
{
    MACHINE_TRACE("Invoker_RefreshDeviceState");
    DEVICE_KIND mainKind, wifiKind;
    {
        Lock lock(lock_);
        mainKind = currentMainDeviceKind_;
        wifiKind = currentWifiDeviceKind_;
    }
    Device* main = host_.GetDevice(mainKind);
    if (main)
        main->RefreshDeviceState();
    if (Device* wifi = host_.GetDevice(wifiKind))
        wifi->RefreshDeviceState();
    // A Ready report does not lead out of ConnectionFail or Disconnecting by itself, so a scan is
    // started to get the device going again.
    if (main && main->IsManualScanSupported() && main->GetDeviceState() == DEVICE_STATE_Ready)
        main->StartScanning();
}

}
