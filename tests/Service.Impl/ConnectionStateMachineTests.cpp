/*
 * Drives a ConnectionStateMachine through scripted devices and a recording host, then checks its
 * state, what it pushed to clients and what it asked of the devices. The fixture runs calls on the
 * service thread and waits for them, so assertions follow finished work. A device event first
 * changes the scripted device and then tells the machine; longer paths to a state are built from
 * such events. Two clocks are in play: the simulated Platform::Clock drives the timers, while the
 * host's own time dates failures and connections, and neither moves the other.
 */
#include "ConnectionStateMachine.h"

#include "LoggedTest.h"

#include "Network/Device.h"
#include "Network/DeviceManager.h"
#include "Network/Private/DeviceFactories.h"
#include "System/Delegate.h"
#include "System/SingleThreadSynchronizeInvoke.h"

#include "Platform/Clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace Tovik;
using namespace Tovik::Network;
using System::DateTime;
using System::TimeSpan;

namespace {

// The fixture makes the first kind the main device and gives the other two to SetCurrentKinds as
// Wi-Fi and fixed line. The kinds must differ, since devices are looked up by kind.
const DEVICE_KIND MainKind = DEVICE_KIND_ComPort;
const DEVICE_KIND WifiKind = DEVICE_KIND_Wlan;
const DEVICE_KIND FixedKind = DEVICE_KIND_Ethernet;

// A device whose answers the test sets and whose requests it records.
class ScriptedDevice : public Device
{
public:
    ScriptedDevice(DeviceManager* manager, DEVICE_KIND kind)
        : Device(manager)
        , kind_(kind)
    {
    }

    DEVICE_KIND GetKind() const override { return kind_; }
    bool IsInitialized() const override { return true; }
    void Refresh(bool) override { }
    bool TryClose() override { return true; }
    void StartScanning() override { calls << QStringLiteral("StartScanning"); }
    void StartConnecting(const QString& network) override
    {
        calls << QStringLiteral("StartConnecting(%1)").arg(network);
    }
    bool StartDisconnecting() override
    {
        calls << QStringLiteral("StartDisconnecting");
        return disconnectAccepted;
    }
    bool TurnOn() override
    {
        // TurnOn and TurnOff share one answer, so setting turnAccepted to false refuses both. The
        // request is recorded before it is refused, so a refused call still shows up in calls.
        calls << QStringLiteral("TurnOn");
        return turnAccepted;
    }
    bool TurnOff() override
    {
        calls << QStringLiteral("TurnOff");
        return turnAccepted;
    }
    DateTime GetConnectedTime() override { return connectedTime; }
    QString RetrieveDefaultGateway() override { return QStringLiteral("10.0.0.1"); }
    QString RetrieveIpAddress() override { return QStringLiteral("10.0.0.7"); }
    TimeSpan RetrieveWaitAutoconnectDelay() override { return waitDelay; }
    bool IsReadyToConnectSupported() const override { return readyToConnect; }
    bool IsManualScanSupported() const override { return manualScan; }
    bool IsTurnOffSupported() const override { return true; }

    using Device::SetCurrentConnectionId;
    using Device::SetDeviceInfo;
    using Device::SetDeviceState;

    // Requests in the order they came, as method names, with the network name in parentheses for
    // StartConnecting. Tests compare these strings literally.
    QStringList calls;
    bool disconnectAccepted = true;
    bool turnAccepted = true;
    bool readyToConnect = true;
    bool manualScan = true;
    DateTime connectedTime;
    // Counted in seconds: a test that sets 20 here sees the automatic connect start after 20000 ms
    // of simulated time.
    TimeSpan waitDelay = TimeSpan(30);

protected:
    // Answers with the state the test last set, so a fresh query of the device never overrides the
    // script.
    DEVICE_STATE Invoker_RetrieveDeviceState() override { return GetDeviceState(); }

private:
    DEVICE_KIND kind_;
};

// Answers the machine's questions from plain fields and appends what it is told to lists, so a
// test can check order and repetition as well as content. Callbacks that no test looks at have
// empty bodies.
class RecordingHost : public ConnectionStateMachine::Host
{
public:
    explicit RecordingHost(DeviceManager& manager)
        : manager_(manager)
    {
    }

    Device* GetDevice(DEVICE_KIND kind) override { return manager_.GetDevice(kind); }
    // A device without an entry yields an empty list, so nothing is exclusive until a test fills
    // the map.
    QList<Device*> GetExclusiveDevices(Device* device) override { return exclusive.value(device); }
    void PushState(STATE state) override { states << state; }
    void PushNetworkStatistics(const NetworkStatistics&) override { ++statisticsPushes; }
    void PushConnectedTime(const DateTime& time) override { connectedTimes << time; }
    void PushTimeToStartConnecting(const DateTime& time) override { timesToStart << time; }
    bool IsAutoConnectEnabled() override { return autoConnect; }
    // Host time stands still unless a test changes now; advancing the simulated clock leaves it
    // alone. A start time computed as Now() plus 20 seconds can therefore still be compared
    // exactly with host_.now after Advance.
    DateTime Now() override { return now; }
    // Records the length instead of sleeping, so the pause before an automatic connect costs the
    // test no time and does not move either clock.
    void Pause(int ms) override { pauses << ms; }
    void TrafficPass() override { }
    void SetWwanConnected(bool connected) override { wwan << connected; }
    void ConnectionLeft() override { }
    void SetCurrentGateway(const QString&) override { }
    void ReloadBaseStationSettings() override { }
    void CheckPreferredWifiNetworks() override { }
    // Wi-Fi switching goes through the host and not through the scripted device, so tests look for
    // it in wifiRequests and not in the Wi-Fi device's calls.
    void TurnOffWifiDevice(DEVICE_KIND kind) override { wifiRequests << QStringLiteral("TurnOff %1").arg(int(kind)); }
    void TurnOnWifiDevice(DEVICE_KIND kind) override { wifiRequests << QStringLiteral("TurnOn %1").arg(int(kind)); }
    void ProcessWifiDeviceStateChanged(DEVICE_KIND, DEVICE_STATE) override { }
    void ProcessFixedDeviceStateChanged(DEVICE_KIND, DEVICE_STATE) override { }
    void AddScanningSuccess(const QString& deviceId) override
    {
        records << QStringLiteral("ScanningSuccess ") + deviceId;
    }
    void AddScanningFailure(const QString& deviceId) override
    {
        records << QStringLiteral("ScanningFailure ") + deviceId;
    }
    // The network technology is left out of the record, so tests check only the two ids here.
    void AddConnectedNetworkEntry(const QString& deviceId, const QString& baseStationId, NETWORK_TECHNOLOGY) override
    {
        records << QStringLiteral("Connected %1 %2").arg(deviceId, baseStationId);
    }
    void AddConnectionFailure(
        const QString& deviceId, const QString& baseStationId, const QString& phase, NETWORK_TECHNOLOGY) override
    {
        records << QStringLiteral("ConnectionFailure %1 %2 %3").arg(deviceId, baseStationId, phase);
    }

    QList<STATE> states;
    int statisticsPushes = 0;
    QList<DateTime> connectedTimes;
    QList<DateTime> timesToStart;
    QList<int> pauses;
    QList<bool> wwan;
    QStringList wifiRequests;
    QStringList records;
    bool autoConnect = false;
    DateTime now = DateTime(1700000000);
    QMap<Device*, QList<Device*>> exclusive;

private:
    DeviceManager& manager_;
};

// Wraps a std::function in an object with a method, the form in which Run hands work to
// System::Delegate.
class Runner
{
public:
    explicit Runner(std::function<void()> f)
        : f_(std::move(f))
    {
    }
    void Call() { f_(); }

private:
    std::function<void()> f_;
};

// Gives each device model the same default-constructed thresholds, so signal limits play no part
// in the results.
SignalThresholds NoThresholds(DEVICE_MODEL) { return SignalThresholds(); }

// Builds a running machine with three scripted devices and offers the steps the tests are made of.
// SetUp leaves the main device in SoftwareOff with the recordings cleared, so a test sees just
// what it causes itself.
class ConnectionStateMachineTest : public LoggedTest
{
protected:
    ConnectionStateMachineTest()
        : manager_(DeviceManager::ThresholdsDelegate(&NoThresholds))
        , host_(manager_)
    {
    }

    void SetUp() override
    {
        LoggedTest::SetUp();
        // Set before the invoker and the machine exist, so that their timers start on simulated
        // time. TearDown goes back to the machine's clock only after both have been shut down.
        Platform::Clock::UseSimulated(1000000);
        for (DEVICE_KIND kind : {MainKind, WifiKind, FixedKind}) {
            // The factory has to be registered before RegisterDevice for the same kind. The lambda
            // copies kind because it outlives this pass of the loop.
            Private::DeviceFactories::Register(
                kind, [kind](DeviceManager* m) -> Device* { return new ScriptedDevice(m, kind); });
            manager_.RegisterDevice(kind);
        }
        invoker_.reset(new System::SingleThreadSynchronizeInvoke(QStringLiteral("MainService::Invoker")));
        machine_ = ConnectionStateMachine::Create(host_, invoker_, lock_);
        // The main device gets its state before the reset, because the reset acts on the state it
        // finds: a device already Connected would send the machine through ConnectionStatusCheck.
        Run([this] {
            machine_->Invoker_Start();
            machine_->SetCurrentKinds(WifiKind, FixedKind);
            Main()->SetDeviceState(DEVICE_STATE_SoftwareOff);
            machine_->Invoker_ResetForMainDevice(MainKind, NetworkStatistics());
        });
        Clear();
    }
    void TearDown() override
    {
        // Invoker_Stop runs on the service thread, so it must come before the invoker is disposed.
        // The null check is needed because one test releases the machine itself.
        Run([this] {
            if (machine_)
                machine_->Invoker_Stop();
        });
        invoker_->Dispose(false);
        machine_.reset();
        manager_.Stop();
        // Undoes the registration from SetUp, so the next test can register its own factories for
        // the same kinds.
        for (DEVICE_KIND kind : {MainKind, WifiKind, FixedKind})
            Private::DeviceFactories::Unregister(kind);
        Platform::Clock::UseMachine();
        LoggedTest::TearDown();
    }

    // Runs on the service thread and waits; also lets everything queued before it run first.
    void Run(std::function<void()> f)
    {
        // The runner lives on this stack frame and the delegate points to it, which works only
        // because Invoke returns after the call has finished.
        Runner runner(std::move(f));
        invoker_->Invoke(System::Delegate<void()>(&runner, &Runner::Call));
    }
    // The first pass runs what is already queued, and the second runs what those items queued in
    // their turn. Work nested deeper than that needs another Flush.
    void Flush()
    {
        Run([] {});
        Run([] {});
    }
    // Moves the timers' clock and then lets the work that came due run. host_.now stays as it is,
    // so a test that needs older failures must change that field as well.
    void Advance(uint64_t ms)
    {
        Platform::Clock::Advance(ms);
        Flush();
    }
    // The cast holds because the factories registered in SetUp create nothing but ScriptedDevice
    // for these kinds.
    ScriptedDevice* Dev(DEVICE_KIND kind) { return static_cast<ScriptedDevice*>(manager_.GetDevice(kind)); }
    ScriptedDevice* Main() { return Dev(MainKind); }
    // Empties only what is listed here. pauses, timesToStart, wwan and wifiRequests go on growing
    // through a test, as do the calls of the Wi-Fi and fixed devices, and settings such as
    // autoConnect and exclusive keep their values.
    void Clear()
    {
        host_.states.clear();
        host_.statisticsPushes = 0;
        host_.connectedTimes.clear();
        host_.records.clear();
        Main()->calls.clear();
    }
    void Event(DEVICE_STATE state, DEVICE_KIND kind = MainKind)
    {
        // The device changes first, so that it already agrees with the report if the machine
        // queries it while handling the event.
        Dev(kind)->SetDeviceState(state);
        Run([=] { machine_->Invoker_ProcessDeviceStateChanged(kind, state); });
    }
    // Brings the machine into the state through the events that lead there.
    void Reach(STATE state)
    {
        switch (state) {
        case STATE_DeviceAbsent:
            Event(DEVICE_STATE_Absent);
            break;
        case STATE_SoftwareOff:
            Event(DEVICE_STATE_SoftwareOff);
            break;
        case STATE_Scanning:
            // SoftwareOff comes first because Ready starts a scan from there but is ignored in
            // states such as Connected or ConnectionFail. This makes Scanning reachable from
            // wherever the last row or step ended.
            Event(DEVICE_STATE_SoftwareOff);
            Event(DEVICE_STATE_Ready);
            break;
        case STATE_ReadyToConnect:
            Reach(STATE_Scanning);
            Run([this] { machine_->Invoker_GotoReadyToConnectState(); });
            break;
        case STATE_NoNetwork:
            Reach(STATE_Scanning);
            // No device event in this switch leads to NoNetwork; it takes the report of a failed
            // scan.
            Run([this] { machine_->Invoker_ProcessScanningFailed(MainKind); });
            break;
        case STATE_Connecting:
            Reach(STATE_Scanning);
            Event(DEVICE_STATE_Connecting);
            break;
        case STATE_ObtainingIp:
            Reach(STATE_Connecting);
            Event(DEVICE_STATE_ObtainingIp);
            break;
        case STATE_Connected:
            Reach(STATE_ObtainingIp);
            Event(DEVICE_STATE_Connected);
            break;
        case STATE_WaitAutoconnect:
            Reach(STATE_Scanning);
            Event(DEVICE_STATE_WaitAutoconnect);
            break;
        case STATE_PasswordRequired:
            Event(DEVICE_STATE_PasswordRequired);
            break;
        case STATE_PermissionDenied:
            Event(DEVICE_STATE_PermissionDenied);
            break;
        case STATE_ConnectionFail:
            // A failure counts only while connecting, hence the step before. The failure is still
            // being shown when Reach returns, so a test that needs it gone must advance the clock
            // by ConnectionFailShownMs.
            Reach(STATE_Connecting);
            Run([this] { machine_->Invoker_ProcessConnectionFailed(MainKind, QStringLiteral("Auth")); });
            break;
        default:
            FAIL() << "no way to " << STATE_ToString(state).toStdString();
        }
        ASSERT_EQ(machine_->GetState(), state);
        Clear();
    }
    // Goes through Connecting each time, because a failure reported in another state is not
    // counted. Host time also moves after the last failure: Fail(6, 10) dates them 0 to 50 seconds
    // from the start and leaves now at 60.
    void Fail(int times, int secondsApart)
    {
        for (int i = 0; i < times; ++i) {
            Event(DEVICE_STATE_Connecting);
            Run([this] { machine_->Invoker_ProcessConnectionFailed(MainKind, QString()); });
            host_.now += TimeSpan(secondsApart);
        }
    }

    // Members are destroyed in reverse order, so the machine goes before the invoker, host and
    // lock it was created with, and the host goes before the manager it refers to.
    System::CriticalSection lock_;
    DeviceManager manager_;
    RecordingHost host_;
    QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker_;
    std::shared_ptr<ConnectionStateMachine> machine_;
};

// One step of the table: the state to start in, the device event, the state expected after it, and
// whether clients are sent anything. In these rows a push goes with a change of state, and a
// repeated or ignored event is silent.
struct DeviceEventRow
{
    STATE from;
    DEVICE_STATE event;
    STATE to;
    bool pushes;
};

TEST_F(ConnectionStateMachineTest, DeviceStatesMoveTheMachineAsTheTableSays)
{
    const DeviceEventRow rows[] = {
        {STATE_Connected, DEVICE_STATE_Absent, STATE_DeviceAbsent, true},
        {STATE_Scanning, DEVICE_STATE_SimAbsent, STATE_SimAbsent, true},
        {STATE_Scanning, DEVICE_STATE_PasswordRequired, STATE_PasswordRequired, true},
        {STATE_PasswordRequired, DEVICE_STATE_PasswordRequired, STATE_PasswordRequired, false},
        {STATE_Scanning, DEVICE_STATE_PasswordResetRequired, STATE_PasswordResetRequired, true},
        {STATE_Scanning, DEVICE_STATE_CardUnlockCodeRequired, STATE_CardUnlockCodeRequired, true},
        {STATE_Connected, DEVICE_STATE_HardwareOff, STATE_HardwareOff, true},
        {STATE_Connected, DEVICE_STATE_SoftwareOff, STATE_SoftwareOff, true},
        {STATE_SoftwareOff, DEVICE_STATE_Ready, STATE_Scanning, true},
        {STATE_PermissionDenied, DEVICE_STATE_Ready, STATE_Scanning, true},
        {STATE_Connected, DEVICE_STATE_Ready, STATE_Connected, false},
        {STATE_ConnectionFail, DEVICE_STATE_Ready, STATE_ConnectionFail, false},
        {STATE_ReadyToConnect, DEVICE_STATE_Scanning, STATE_ReadyToConnect, false},
        {STATE_WaitAutoconnect, DEVICE_STATE_Scanning, STATE_WaitAutoconnect, false},
        {STATE_Connected, DEVICE_STATE_Scanning, STATE_Scanning, true},
        {STATE_Scanning, DEVICE_STATE_WaitAutoconnect, STATE_WaitAutoconnect, true},
        {STATE_WaitAutoconnect, DEVICE_STATE_WaitAutoconnect, STATE_WaitAutoconnect, false},
        {STATE_ReadyToConnect, DEVICE_STATE_Connecting, STATE_Connecting, true},
        {STATE_Connecting, DEVICE_STATE_Connecting, STATE_Connecting, false},
        {STATE_Connecting, DEVICE_STATE_ObtainingIp, STATE_ObtainingIp, true},
        {STATE_ObtainingIp, DEVICE_STATE_Connected, STATE_Connected, true},
        {STATE_Connected, DEVICE_STATE_Connected, STATE_Connected, false},
        {STATE_Scanning, DEVICE_STATE_PermissionDenied, STATE_PermissionDenied, true},
    };
    for (const DeviceEventRow& row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 + %2")
                         .arg(STATE_ToString(row.from), DeviceStateHelper::DEVICE_STATE_ToString(row.event))
                         .toStdString());
        Reach(row.from);
        Event(row.event);
        EXPECT_EQ(machine_->GetState(), row.to);
        EXPECT_EQ(!host_.states.isEmpty(), row.pushes);
        if (row.pushes) {
            // Compared with the displayed state and not with GetState, because the two differ
            // while a connection failure is being shown.
            EXPECT_EQ(host_.states.last(), machine_->GetDisplayedState());
        }
        // Let any shown failure run out so that the next row starts clean.
        Advance(ConnectionStateMachine::ConnectionFailShownMs);
    }
}

// Nothing would ever end Disconnecting or Connecting without a device: the requests are refused
// and the client is answered with the state that stays.
TEST_F(ConnectionStateMachineTest, RequestsWithoutAMainDeviceLeaveDeviceAbsent)
{
    struct Row
    {
        DEVICE_KIND mainKind;
        bool disconnectFirst;
    };
    const Row rows[] = {{MainKind, false}, {MainKind, true}, {DEVICE_KIND_Null, false}, {DEVICE_KIND_Null, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << DeviceKindHelper::ToString(row.mainKind).toStdString()
                                        << (row.disconnectFirst ? " disconnect, connect" : " connect, disconnect"));
        Run([&] { machine_->Invoker_ResetForMainDevice(row.mainKind, NetworkStatistics()); });
        // With no main kind at all the reset alone must give DeviceAbsent; with a kind set, the
        // device has to report itself absent first.
        if (row.mainKind == MainKind)
            Reach(STATE_DeviceAbsent);
        Clear();
        for (int i = 0; i < 3; ++i) {
            if (i == 2)
                machine_->StartScanning();
            else if ((i == 0) == row.disconnectFirst)
                machine_->StartDisconnecting();
            else
                machine_->StartConnecting();
            Flush();
            EXPECT_EQ(machine_->GetState(), STATE_DeviceAbsent);
        }
        // Looks at each push and not just the final state, so a Connecting or Disconnecting sent
        // for a moment and then taken back would also fail the test.
        for (STATE state : host_.states)
            EXPECT_EQ(state, STATE_DeviceAbsent);
        EXPECT_TRUE(host_.states.contains(STATE_DeviceAbsent)) << "the refused disconnect is answered";
        EXPECT_TRUE(Main()->calls.isEmpty());
    }
}

// Requests and reports queued behind the machine's stop, or behind its end, are dropped.
TEST_F(ConnectionStateMachineTest, QueuedWorkIsDroppedOnceTheMachineHasStoppedOrGone)
{
    Reach(STATE_ReadyToConnect);
    const auto queueConnect = [this] {
        machine_->StartConnecting();
        Dev(MainKind)->SetDeviceState(DEVICE_STATE_Connecting);
        machine_->ProcessDeviceStateChanged(MainKind, DEVICE_STATE_Connecting);
    };
    // Queued from the service thread itself, so the work waits behind the step that ends it.
    Run([&] {
        queueConnect();
        machine_->Invoker_Stop();
    });
    Flush();
    // The state can still be read after the stop and is the one held when the machine stopped.
    EXPECT_EQ(machine_->GetState(), STATE_ReadyToConnect);
    EXPECT_TRUE(host_.states.isEmpty());
    EXPECT_TRUE(Main()->calls.isEmpty());

    // A weak pointer shows whether queued work keeps the machine alive: it must have expired once
    // the queue has run.
    const std::weak_ptr<ConnectionStateMachine> gone = machine_;
    Run([&] {
        // Started again so that the earlier stop cannot be what drops the work this time; only the
        // end of the machine is left to do it.
        machine_->Invoker_Start();
        queueConnect();
        machine_.reset();
    });
    Flush();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(host_.states.isEmpty());
    EXPECT_TRUE(Main()->calls.isEmpty());
}

TEST_F(ConnectionStateMachineTest, ScanAndConnectionResultsActOnlyInTheirStates)
{
    Reach(STATE_Scanning);
    Run([this] { machine_->Invoker_ProcessScanningSucceeded(FixedKind, "net", "bs", 1, -70, 0, 0, 50); });
    EXPECT_EQ(machine_->GetState(), STATE_Scanning) << "a device that is not current is ignored";
    // The current Wi-Fi device's scan counts as well as the main device's, and the network name it
    // reports ends up in the statistics.
    Run([this] { machine_->Invoker_ProcessScanningSucceeded(WifiKind, "net", "bs", 1, -70, 0, 0, 50); });
    EXPECT_EQ(machine_->GetState(), STATE_ReadyToConnect);
    EXPECT_EQ(machine_->GetNetworkStatistics().GetNetworkName(), QStringLiteral("net"));

    Run([this] { machine_->Invoker_ProcessConnectionFailed(MainKind, QString()); });
    EXPECT_EQ(machine_->GetState(), STATE_ReadyToConnect) << "a failure outside Connecting is ignored";
    Run([this] { machine_->Invoker_ProcessScanningFailed(MainKind); });
    EXPECT_EQ(machine_->GetState(), STATE_NoNetwork);

    Reach(STATE_Connected);
    // The same report that has just turned ReadyToConnect into NoNetwork must not disturb an
    // established connection.
    Run([this] { machine_->Invoker_ProcessScanningFailed(MainKind); });
    EXPECT_EQ(machine_->GetState(), STATE_Connected);
    EXPECT_TRUE(host_.states.isEmpty());
}

// The Wi-Fi adapter's failure (a pass phrase the network refused) comes from a connect the service
// did not make: the clients are shown the failure for its time, and the main connection keeps its
// state, its failure count and its automatic connect. Only while the main device connects is it
// the main connection's failure.
TEST_F(ConnectionStateMachineTest, AWifiFailureIsShownWithoutTouchingTheMainConnection)
{
    // after is the machine's real state, not the one shown. failures serves twice, as the expected
    // failure count and as the number of host records, since a failure that is not counted is not
    // recorded either.
    struct Row
    {
        STATE main;
        STATE after;
        int failures;
    };
    const Row rows[] = {
        {STATE_DeviceAbsent, STATE_DeviceAbsent, 0},
        {STATE_ReadyToConnect, STATE_ReadyToConnect, 0},
        {STATE_Connected, STATE_Connected, 0},
        {STATE_WaitAutoconnect, STATE_WaitAutoconnect, 0},
        {STATE_Connecting, STATE_ConnectionFail, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(STATE_ToString(row.main).toStdString());
        Run([this] { machine_->Invoker_ResetForMainDevice(MainKind, NetworkStatistics()); });
        Reach(row.main);
        Run([this] { machine_->Invoker_ProcessConnectionFailed(WifiKind, QStringLiteral("Auth")); });
        // value(0) returns a default state for an empty list, so a missing push shows up as a
        // failed comparison instead of an out-of-range access.
        EXPECT_EQ(host_.states.value(0), STATE_ConnectionFail);
        EXPECT_EQ(machine_->GetState(), row.after);
        EXPECT_EQ(machine_->GetConnectionFailureCount(), row.failures);
        EXPECT_EQ(host_.records.size(), row.failures) << host_.records.join(QLatin1Char('|')).toStdString();

        // One millisecond short of the limit the failure must still be shown, and the next
        // millisecond must end it, which pins the duration exactly.
        Advance(ConnectionStateMachine::ConnectionFailShownMs - 1);
        EXPECT_EQ(machine_->GetDisplayedState(), STATE_ConnectionFail);
        Advance(1);
        EXPECT_FALSE(machine_->IsConnectionFailShown());
        if (row.after == row.main) {
            EXPECT_EQ(host_.states, QList<STATE>({STATE_ConnectionFail, row.main}));
        }
        if (row.main == STATE_WaitAutoconnect) {
            // The wait began in Reach, and the time the failure was shown has already passed
            // since. With the default 30 seconds, the rest is 30000 ms less ConnectionFailShownMs;
            // showing the failure must not have restarted the wait.
            Advance(static_cast<uint64_t>(
                Main()->waitDelay.GetTotalSeconds() * 1000 - ConnectionStateMachine::ConnectionFailShownMs));
            EXPECT_EQ(machine_->GetState(), STATE_Connecting) << "the automatic connect is still due";
        }
    }
    // A fixed line's failure is nobody's.
    Reach(STATE_ReadyToConnect);
    Run([this] { machine_->Invoker_ProcessConnectionFailed(FixedKind, QStringLiteral("Auth")); });
    EXPECT_TRUE(host_.states.isEmpty());
    EXPECT_FALSE(machine_->IsConnectionFailShown());
}

TEST_F(ConnectionStateMachineTest, ConnectionFailIsShownForFiveSecondsThenTheRealStateIsSent)
{
    Reach(STATE_ConnectionFail);
    ASSERT_TRUE(machine_->IsConnectionFailShown());
    Run([this] { machine_->Invoker_GotoScanningState(); });
    EXPECT_TRUE(host_.states.isEmpty()) << "Scanning is not sent while the failure is shown";
    EXPECT_EQ(machine_->GetDisplayedState(), STATE_ConnectionFail);
    // This step does push, but a push carries the displayed state, so clients receive
    // ConnectionFail once more and learn of ReadyToConnect when the time is up.
    Run([this] { machine_->Invoker_GotoReadyToConnectState(); });
    EXPECT_EQ(host_.states, QList<STATE>({STATE_ConnectionFail}));

    Advance(ConnectionStateMachine::ConnectionFailShownMs - 1);
    EXPECT_EQ(machine_->GetDisplayedState(), STATE_ConnectionFail);
    Advance(1);
    EXPECT_EQ(machine_->GetDisplayedState(), STATE_ReadyToConnect);
    EXPECT_EQ(host_.states, QList<STATE>({STATE_ConnectionFail, STATE_ReadyToConnect}));
}

TEST_F(ConnectionStateMachineTest, ConnectionFailThatStaysRefreshesTheDevicesInsteadOfPushing)
{
    Reach(STATE_ConnectionFail);
    // Set on the device without telling the machine, so the machine's real state is still
    // ConnectionFail when the time runs out. With no newer state to send, it asks the ready device
    // for a scan.
    Main()->SetDeviceState(DEVICE_STATE_Ready);
    Advance(ConnectionStateMachine::ConnectionFailShownMs);
    EXPECT_FALSE(machine_->IsConnectionFailShown());
    EXPECT_TRUE(host_.states.isEmpty());
    EXPECT_EQ(Main()->calls, QStringList({"StartScanning"}));

    // Without manual scans the refresh asks for nothing.
    Reach(STATE_Scanning);
    Main()->manualScan = false;
    Event(DEVICE_STATE_Connecting);
    Run([this] { machine_->Invoker_ProcessConnectionFailed(MainKind, QString()); });
    Main()->SetDeviceState(DEVICE_STATE_Ready);
    // Drops whatever the steps above asked of the device, so the check covers only what happens
    // when the failure's time runs out.
    Main()->calls.clear();
    Advance(ConnectionStateMachine::ConnectionFailShownMs);
    EXPECT_TRUE(Main()->calls.isEmpty());
}

TEST_F(ConnectionStateMachineTest, ConnectingEndsAShownFailureAtOnce)
{
    Reach(STATE_ConnectionFail);
    Event(DEVICE_STATE_Connecting);
    EXPECT_FALSE(machine_->IsConnectionFailShown());
    EXPECT_EQ(host_.states, QList<STATE>({STATE_Connecting}));
    // Lets the full time pass after the failure was ended early: a timer still running would fire
    // here and add a second push.
    Advance(ConnectionStateMachine::ConnectionFailShownMs);
    EXPECT_EQ(host_.states, QList<STATE>({STATE_Connecting})) << "the stopped timer must not fire";
}

TEST_F(ConnectionStateMachineTest, RelaxationNeedsMoreThanFiveFailuresWithinTheWindow)
{
    struct Row
    {
        int failures;
        int secondsApart;
        bool relaxed;
    };
    // Five failures are not enough and six are. Six at the same moment do not count as a series.
    // Six a minute apart spread too far: at the sixth the first is 300 seconds old, beyond the 240
    // that the pruning test still keeps, which leaves five.
    const Row rows[] = {{5, 10, false}, {6, 10, true}, {6, 0, false}, {6, 60, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.failures << " failures " << row.secondsApart << " s apart");
        // The reset has to forget earlier failures, or the six of one row would still count in the
        // next.
        Run([this] { machine_->Invoker_ResetForMainDevice(MainKind, NetworkStatistics()); });
        Reach(STATE_Scanning);
        Fail(row.failures, row.secondsApart);
        EXPECT_EQ(machine_->IsRelaxationRequired(), row.relaxed);
        Advance(ConnectionStateMachine::ConnectionFailShownMs);
    }
}

TEST_F(ConnectionStateMachineTest, PruningKeepsFailuresExactlyTheWindowOld)
{
    Reach(STATE_Scanning);
    const DateTime start = host_.now;
    // Recorded from oldest to newest, so host time runs forward as it would in use. At the last
    // one the first is just 150 seconds old, so it is still there for the explicit pruning at
    // start, which drops 250 and keeps 240 and 100.
    for (int age : {250, 240, 100}) {
        host_.now = start - TimeSpan(age);
        Fail(1, 0);
    }
    host_.now = start;
    Run([this] { machine_->RemoveOldConnectionFailures(); });
    EXPECT_EQ(machine_->GetConnectionFailureCount(), 2);
}

TEST_F(ConnectionStateMachineTest, RelaxedAutomaticConnectWaitsWhileAClientConnectsAtOnce)
{
    Reach(STATE_Scanning);
    Fail(6, 1);
    ASSERT_TRUE(machine_->IsRelaxationRequired());
    // ConnectionFail does not yield to a Ready event, so the machine is moved to Scanning
    // directly. The shown failure then has to run out before the scan result is reported.
    Run([this] { machine_->Invoker_GotoScanningState(); });
    Advance(ConnectionStateMachine::ConnectionFailShownMs);
    // Switched on only now, so that no automatic connect can start during the failures above.
    host_.autoConnect = true;
    Main()->waitDelay = TimeSpan(20);
    Clear();
    Run([this] { machine_->Invoker_ProcessScanningSucceeded(MainKind, "net", "bs", 1, -70, 0, 0, 50); });
    EXPECT_EQ(host_.pauses, QList<int>({ConnectionStateMachine::AutoconnectPauseMs}));
    EXPECT_EQ(machine_->GetState(), STATE_WaitAutoconnect);
    EXPECT_EQ(machine_->GetTimeToStartConnecting(), host_.now + TimeSpan(20));
    EXPECT_TRUE(Main()->calls.isEmpty());

    // The argument false marks an unforced request. A client's request passes true, and from
    // WaitAutoconnect that one is accepted, as the table of client connects shows.
    Run([this] { machine_->Invoker_StartConnecting(false); });
    EXPECT_EQ(machine_->GetState(), STATE_WaitAutoconnect) << "an unforced request in the wait is ignored";
    // 19999 ms is one short of the 20 seconds set above; the next millisecond starts the connect,
    // with the network name taken from the scan.
    Advance(19999);
    EXPECT_TRUE(Main()->calls.isEmpty());
    Advance(1);
    EXPECT_EQ(machine_->GetState(), STATE_Connecting);
    EXPECT_EQ(Main()->calls, QStringList({"StartConnecting(net)"}));
}

TEST_F(ConnectionStateMachineTest, SuccessfulScanConnectsAfterThePauseUnlessADisconnectWasAsked)
{
    host_.autoConnect = true;
    Reach(STATE_Scanning);
    Run([this] { machine_->Invoker_ProcessScanningSucceeded(MainKind, "home", "bs", 1, -70, 0, 0, 50); });
    EXPECT_EQ(host_.pauses, QList<int>({500}));
    EXPECT_EQ(Main()->calls, QStringList({"StartConnecting(home)"}));
    EXPECT_EQ(machine_->GetState(), STATE_Scanning) << "the device's own Connecting moves the state";

    Run([this] { machine_->Invoker_StartDisconnecting(); });
    EXPECT_EQ(machine_->GetState(), STATE_Disconnecting);
    Run([this] { machine_->Invoker_GotoScanningState(); });
    // The same scan result that connected before now stops at ReadyToConnect, because the
    // disconnect request is remembered across the new scan. The pause count stays at one, so no
    // automatic connect was even begun.
    Run([this] { machine_->Invoker_ProcessScanningSucceeded(MainKind, "home", "bs", 1, -70, 0, 0, 50); });
    EXPECT_EQ(machine_->GetState(), STATE_ReadyToConnect);
    EXPECT_EQ(host_.pauses.size(), 1);
}

TEST_F(ConnectionStateMachineTest, ClientConnectIsRefusedOnlyInTheStatesThatCannotConnect)
{
    struct Row
    {
        STATE from;
        bool accepted;
    };
    const Row rows[] = {{STATE_SoftwareOff, true}, {STATE_ObtainingIp, true}, {STATE_WaitAutoconnect, true},
        {STATE_NoNetwork, true}, {STATE_Connected, false}, {STATE_Connecting, false}, {STATE_PasswordRequired, false},
        {STATE_PermissionDenied, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(STATE_ToString(row.from).toStdString());
        Reach(row.from);
        Run([this] { machine_->Invoker_StartConnecting(true); });
        // Searches for the name within each entry, because the recorded call also carries the
        // network name in parentheses.
        EXPECT_EQ(!Main()->calls.filter("StartConnecting").isEmpty(), row.accepted);
        // The Connecting row needs the second condition: its request is refused, yet the machine
        // is in Connecting because it started there.
        EXPECT_EQ(machine_->GetState() == STATE_Connecting, row.accepted || row.from == STATE_Connecting);
    }
}

TEST_F(ConnectionStateMachineTest, ScanReportedSoonAfterAFailedScanKeepsNoNetwork)
{
    Reach(STATE_NoNetwork);
    // At 4000 ms after the failed scan a Scanning report is ignored, and at 4000 + 1000 = 5000 ms
    // it is accepted. The ignored report must not restart the count, or the second would come just
    // 1000 ms into it and be ignored too.
    Advance(4000);
    Event(DEVICE_STATE_Scanning);
    EXPECT_EQ(machine_->GetState(), STATE_NoNetwork);
    Advance(1000);
    Event(DEVICE_STATE_Scanning);
    EXPECT_EQ(machine_->GetState(), STATE_Scanning);
}

TEST_F(ConnectionStateMachineTest, TurningWifiOnSwitchesTheExclusiveMainDeviceOffFirst)
{
    Reach(STATE_Scanning);
    Main()->SetDeviceState(DEVICE_STATE_Ready);
    // Names the main device as one that must be off before Wi-Fi may be turned on.
    host_.exclusive[Dev(WifiKind)] = {Main()};
    machine_->TurnOnWifi();
    Flush();
    EXPECT_EQ(Main()->calls, QStringList({"TurnOff"}));
    EXPECT_EQ(machine_->GetState(), STATE_TurningOff);
    EXPECT_TRUE(host_.wifiRequests.isEmpty());

    // The device's own report that it is off releases the waiting Wi-Fi request; the accepted
    // TurnOff call alone is not enough.
    Event(DEVICE_STATE_SoftwareOff);
    Flush();
    EXPECT_EQ(machine_->GetState(), STATE_SoftwareOff);
    EXPECT_EQ(host_.wifiRequests, QStringList({QStringLiteral("TurnOn %1").arg(int(WifiKind))}));
}

TEST_F(ConnectionStateMachineTest, TurnOffThenOnSwitchesTheMainDeviceOffAndOnAgain)
{
    Reach(STATE_Scanning);
    Main()->SetDeviceState(DEVICE_STATE_Ready);
    machine_->TurnOffDevice();
    machine_->TurnOnDevice();
    Flush();
    // Each request runs the queue, and the device at its head is asked until it reports off.
    EXPECT_EQ(Main()->calls, QStringList({"TurnOff", "TurnOff"}));
    Event(DEVICE_STATE_SoftwareOff);
    Flush();
    EXPECT_EQ(Main()->calls, QStringList({"TurnOff", "TurnOff", "TurnOn"}));
    EXPECT_EQ(machine_->GetState(), STATE_TurningOn);
}

TEST_F(ConnectionStateMachineTest, HardwareSwitchForgetsAWaitingTurnOn)
{
    Reach(STATE_Scanning);
    Main()->SetDeviceState(DEVICE_STATE_Ready);
    host_.exclusive[Dev(WifiKind)] = {Main()};
    machine_->TurnOnWifi();
    Flush();
    // The hardware switch empties the queue. The SoftwareOff that follows is the very event that
    // would otherwise release the Wi-Fi request, so its absence afterwards shows that the request
    // is gone.
    Event(DEVICE_STATE_HardwareOff);
    Event(DEVICE_STATE_SoftwareOff);
    Flush();
    EXPECT_TRUE(host_.wifiRequests.isEmpty());
}

TEST_F(ConnectionStateMachineTest, QueueEntryOfAnotherKindIsDroppedAndTheQueueGoesOn)
{
    Reach(STATE_SoftwareOff);
    Dev(FixedKind)->SetDeviceState(DEVICE_STATE_Ready);
    // Puts the fixed device into the main device's turn-off queue. That entry is skipped with a
    // log line and no TurnOff, and the waiting TurnOn goes ahead without any report from the fixed
    // device.
    host_.exclusive[Main()] = {Dev(FixedKind)};
    machine_->TurnOnDevice();
    Flush();
    EXPECT_TRUE(Dev(FixedKind)->calls.isEmpty());
    EXPECT_EQ(Main()->calls, QStringList({"TurnOn"}));
    EXPECT_TRUE(Log().contains("devicesToTurnOff_ had a NULL device inside"));
}

TEST_F(ConnectionStateMachineTest, RefusedTurnOffRestoresThePreviousState)
{
    Reach(STATE_Connected);
    Main()->turnAccepted = false;
    machine_->TurnOffDevice();
    Flush();
    EXPECT_EQ(Main()->calls.first(), QStringLiteral("TurnOff"));
    EXPECT_EQ(machine_->GetState(), STATE_Connected);
    // The address is the one ScriptedDevice answers with, so the machine returns to Connected with
    // its connection data and not just with the state name.
    EXPECT_EQ(machine_->GetNetworkStatistics().GetIpAddress(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(host_.states, QList<STATE>({STATE_TurningOff, STATE_Connected}));
}

TEST_F(ConnectionStateMachineTest, AlreadyConnectedDeviceGoesThroughTheCheckWithItsOwnTime)
{
    struct Row
    {
        int connectedSecondsAgo;
        int expectedSecondsAgo;
    };
    // A negative value puts the device's connect time in the future: now - (-30) is now + 30. The
    // machine must then use the present, so 0 seconds ago is expected, while 90 seconds ago is
    // taken as it is.
    for (const Row& row : {Row{90, 90}, Row{-30, 0}}) {
        SCOPED_TRACE(row.connectedSecondsAgo);
        Main()->SetDeviceState(DEVICE_STATE_Connected);
        Main()->SetCurrentConnectionId(7);
        Main()->connectedTime = host_.now - TimeSpan(row.connectedSecondsAgo);
        Clear();
        Run([this] { machine_->Invoker_ResetForMainDevice(MainKind, NetworkStatistics()); });
        EXPECT_EQ(host_.states, QList<STATE>({STATE_ConnectionStatusCheck, STATE_Connected}));
        EXPECT_EQ(machine_->GetConnectedTime(), host_.now - TimeSpan(row.expectedSecondsAgo));
        // Takes the device out of Connected, so the next row starts from a disconnected machine
        // and its reset has a connection to discover again.
        Event(DEVICE_STATE_Absent);
    }
}

// The statistics hear of every scan and connection result the machine acts on, and of nothing it drops.
TEST_F(ConnectionStateMachineTest, ScanAndConnectionResultsAreRecordedOnlyWhereTheyApply)
{
    DeviceInfo info;
    info.SetSupportedNetworkTechnologies(NETWORK_TECHNOLOGY_Ethernet);
    // This address is what the records must carry as the device id.
    info.SetMacAddress(QStringLiteral("02:00:00:00:00:0a"));
    Main()->SetDeviceInfo(info);
    const QString id = QStringLiteral("02:00:00:00:00:0a");
    // Without this support a successful scan is still recorded but leaves the state alone, so the
    // failed scan after it also arrives in Scanning and is recorded as well.
    Main()->readyToConnect = false;
    Reach(STATE_Scanning);
    Run([this] { machine_->Invoker_ProcessScanningSucceeded(MainKind, "net", "cell-9", 1, -70, 0, 0, 50); });
    EXPECT_EQ(machine_->GetState(), STATE_Scanning) << "no ready-to-connect support: no state change";
    Run([this] { machine_->Invoker_ProcessScanningFailed(MainKind); });
    Run([this] { machine_->Invoker_ProcessScanningSucceeded(FixedKind, "net", "cell-9", 1, -70, 0, 0, 50); });
    EXPECT_EQ(host_.records, QStringList({"ScanningSuccess " + id, "ScanningFailure " + id}));

    Reach(STATE_Connecting);
    // The base station in the record is the one from the earlier scan; it has to survive the way
    // from there to Connecting, since the failure report itself names none.
    Run([this] { machine_->Invoker_ProcessConnectionFailed(MainKind, QStringLiteral("Auth")); });
    Run([this] { machine_->Invoker_ProcessConnectionFailed(MainKind, QStringLiteral("Auth")); });
    EXPECT_EQ(host_.records, QStringList({"ConnectionFailure " + id + " cell-9 Auth"}))
        << "the second is outside Connecting";
    Advance(ConnectionStateMachine::ConnectionFailShownMs);

    Reach(STATE_ObtainingIp);
    Main()->SetCurrentConnectionId(3);
    Event(DEVICE_STATE_Connected);
    // A repeated Connected report changes no state but is still recorded, hence two equal entries.
    Event(DEVICE_STATE_Connected);
    EXPECT_EQ(machine_->GetState(), STATE_Connected);
    EXPECT_EQ(host_.records, QStringList({"Connected " + id + " cell-9", "Connected " + id + " cell-9"}));
    Reach(STATE_Connected);
    Run([this] { machine_->Invoker_ProcessScanningFailed(MainKind); });
    EXPECT_TRUE(host_.records.isEmpty());
}

}
