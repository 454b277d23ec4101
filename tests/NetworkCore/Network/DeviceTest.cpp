/*
 * Checks the behaviour a device has before a concrete modem adds its own: on which thread events
 * are raised, how state and device info spread, which search results are refused and what the
 * optional operations do by default. Before Start and after Deinitialize events run on the caller;
 * in between a worker delivers them in order. The fixture writes events and the fake device's
 * calls into one journal, so a test compares a single ordered list. Once the worker runs, tests
 * wait on the journal before they read results, except where the call itself must block until the
 * event is handled.
 */
#include "FakeDevice.h"

#include "../../BaseLibrary/LoggedTest.h"

#include "Network/DeviceManager.h"
#include "Platform/Thread.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace Tovik::Network;

namespace {

// Ignores the model, so every device of this manager gets the same limits: strength -90 and
// quality 5.
SignalThresholds Thresholds(DEVICE_MODEL)
{
    SignalThresholds t;
    t.signalStrength = -90;
    t.signalQuality = 5;
    return t;
}

// Holds a device that is initialised but not started. A test that needs the worker calls
// StartDevice itself, so both ways of raising events can be checked.
class DeviceTest : public LoggedTest
{
protected:
    DeviceTest()
        : manager_(DeviceManager::ThresholdsDelegate(&Thresholds))
        , device_(&manager_, DEVICE_KIND_ComPort, &journal_)
    {
    }
    // The journal is cleared after Initialize, so that a test sees only entries it caused itself.
    void SetUp() override
    {
        LoggedTest::SetUp();
        device_.Initialize();
        journal_.Clear();
    }
    // Runs while the journal, the lock and the lists still exist, since the device's handlers
    // write to them. One test has already deinitialised the device by then, so a second
    // Deinitialize has to be harmless.
    void TearDown() override
    {
        device_.Deinitialize();
        LoggedTest::TearDown();
    }

    // Starts the device and takes its own "7 Start" entry out of the journal, so the tests can
    // compare exact lists. Entries made earlier are put back in their order, and tests that raise
    // events before starting count on that.
    void StartDevice()
    {
        device_.Start();
        const QStringList before = journal_.Entries();
        journal_.Clear();
        for (const QString& entry : before)
            if (entry != QStringLiteral("7 Start"))
                journal_.Add(entry);
    }

    // Records each state event with the thread it ran on.
    void ListenToStates(FakeDevice& device)
    {
        // The journal entry comes last on purpose: once WaitForCount sees it, the thread is
        // already recorded and LastThread can be trusted to belong to that event. The inner block
        // releases the lock before the journal is touched.
        subscriptions_.On(device.DeviceStateChanged, [this](DEVICE_KIND kind, DEVICE_STATE state) {
            {
                std::lock_guard<std::mutex> guard(threadsLock_);
                threads_.push_back(QThread::currentThread());
                threadNames_ << Platform::Thread::CurrentName();
            }
            journal_.Add(QStringLiteral("state %1 %2").arg(int(kind)).arg(int(state)));
        });
    }
    // Returns null when no state event has been recorded yet. It takes the lock because the worker
    // may be adding an entry.
    QThread* LastThread()
    {
        std::lock_guard<std::mutex> guard(threadsLock_);
        return threads_.empty() ? nullptr : threads_.back();
    }

    Subscriptions subscriptions_;
    Journal journal_;
    DeviceManager manager_;
    FakeDevice device_;
    // Guards threads_ and threadNames_, which handlers fill on the worker while the test reads
    // them.
    std::mutex threadsLock_;
    std::vector<QThread*> threads_;
    QStringList threadNames_;
};

TEST_F(DeviceTest, RaisesOnTheCallerBeforeStartAndInOrderOnItsWorkerAfterwards)
{
    ListenToStates(device_);
    device_.OnDeviceStateChanged(DEVICE_STATE_Ready);
    ASSERT_EQ(1, journal_.Entries().size()); // synchronous: already delivered
    EXPECT_EQ(QThread::currentThread(), LastThread());

    StartDevice();
    // The event raised before the start is still in the journal, so the expected list begins with
    // it. The first number is the device kind and the second the state, and for ComPort and Ready
    // both happen to be 7.
    QStringList expected{QStringLiteral("state 7 7")};
    for (int state = DEVICE_STATE_SimAbsent; state <= DEVICE_STATE_Connected; ++state) {
        device_.OnDeviceStateChanged(DEVICE_STATE(state));
        expected << QStringLiteral("state 7 %1").arg(state);
    }
    // The worker delivers later than the calls return, so the journal has to fill up before it is
    // compared.
    ASSERT_TRUE(journal_.WaitForCount(expected.size()));
    EXPECT_EQ(expected, journal_.Entries());
    EXPECT_NE(QThread::currentThread(), LastThread());
    {
        std::lock_guard<std::mutex> guard(threadsLock_);
        // The system may cut a thread name to 15 characters.
        EXPECT_TRUE(
            QStringLiteral("FakeDevice::Invoker").startsWith(threadNames_.back()) && threadNames_.back().size() >= 15)
            << threadNames_.back().toStdString();
    }

    // Disposed: raised on the caller again.
    device_.Deinitialize();
    device_.OnDeviceStateChanged(DEVICE_STATE_Absent);
    EXPECT_EQ(QThread::currentThread(), LastThread());
}

TEST_F(DeviceTest, StartNeedsInitialisationAndASecondStartReplacesTheWorker)
{
    FakeDevice failed(&manager_, DEVICE_KIND_Dravo, nullptr, false);
    failed.Initialize();
    failed.Start();
    // Subscribed through the same helper, so this device's event lands in the same journal as
    // those of device_.
    ListenToStates(failed);
    failed.OnDeviceStateChanged(DEVICE_STATE_Ready);
    EXPECT_EQ(QThread::currentThread(), LastThread()); // no worker was made
    EXPECT_FALSE(failed.IsStarted());                  // flag set, but not initialised

    ListenToStates(device_);
    StartDevice();
    device_.OnDeviceStateChanged(DEVICE_STATE_Ready);
    // Two entries: the one left by the failed device, which StartDevice kept, and the one just
    // raised. Without the wait, LastThread could still name the caller's thread.
    ASSERT_TRUE(journal_.WaitForCount(2));
    QThread* first = LastThread();
    // Started again without being stopped. The next event must come from a different thread than
    // the first, and still not from the caller.
    StartDevice();
    device_.OnDeviceStateChanged(DEVICE_STATE_Scanning);
    ASSERT_TRUE(journal_.WaitForCount(3));
    EXPECT_NE(first, LastThread());
    EXPECT_NE(QThread::currentThread(), LastThread());
    EXPECT_TRUE(device_.IsStarted());
}

TEST_F(DeviceTest, UpdateDeviceStateRaisesOnlyOnAChange)
{
    ListenToStates(device_);
    // A new device is already Absent, so this sets nothing new and stays silent.
    device_.UpdateDeviceState(DEVICE_STATE_Absent);
    EXPECT_TRUE(journal_.Entries().isEmpty());
    device_.UpdateDeviceState(DEVICE_STATE_Ready);
    // The repeated state raises nothing, which leaves one entry for three calls.
    device_.UpdateDeviceState(DEVICE_STATE_Ready);
    EXPECT_EQ(QStringList{QStringLiteral("state 7 7")}, journal_.Entries());
    EXPECT_EQ(DEVICE_STATE_Ready, device_.GetDeviceState());
}

TEST_F(DeviceTest, RefreshDeviceStateForcesTheHardwareStateOnceStarted)
{
    ListenToStates(device_);
    // The state the fake hardware reports, kept apart from the one the device has stored.
    device_.hardwareState = DEVICE_STATE_Connected;
    device_.RefreshDeviceState();
    EXPECT_TRUE(journal_.Entries().isEmpty()); // no worker yet

    StartDevice();
    // Stores the state without raising an event, so that stored and hardware state agree. A
    // refresh that raised only on a change would now stay silent.
    device_.SetDeviceState(DEVICE_STATE_Connected);
    device_.RefreshDeviceState();
    // Handled before the call returned, on the worker, although the state did not change.
    EXPECT_EQ(QStringList{QStringLiteral("state 7 12")}, journal_.Entries());
    EXPECT_NE(QThread::currentThread(), LastThread());
    // Now the two differ: the event is raised again, while the stored state remains Connected.
    device_.hardwareState = DEVICE_STATE_Ready;
    device_.RefreshDeviceState();
    EXPECT_EQ(2, journal_.Entries().size());
    EXPECT_EQ(DEVICE_STATE_Connected, device_.GetDeviceState()); // the stored state stays
}

TEST_F(DeviceTest, SearchResultsBelowTheManagersThresholdsAreRefused)
{
    // One search result, whether the limits apply to the device and whether the result should be
    // raised.
    struct Case
    {
        bool limited;
        int quality;
        int strength;
        bool raised;
    };
    // The thresholds are quality 5 and strength -90.
    const Case cases[] = {
        {true, 5, -90, true},
        {true, 4, -90, false},
        {true, 5, -91, false},
        {true, 60, -40, true},
        {false, -50, -200, true},
    };
    int raised = 0;
    subscriptions_.On(
        device_.ScanningSucceeded, [&raised](DEVICE_KIND, QString, QString, int, int, double, int, int) { ++raised; });
    for (const Case& c : cases) {
        device_.thresholdLimited = c.limited;
        // The return value and the event must agree, so the counter is compared with its value
        // before the call.
        const int before = raised;
        EXPECT_EQ(c.raised,
            device_.TryRaiseOnScanningSucceeded(QStringLiteral("net"), QString(), c.quality, c.strength, 0.0, 0, 50))
            << c.quality << " " << c.strength;
        EXPECT_EQ(c.raised ? before + 1 : before, raised);
    }
    EXPECT_TRUE(Log().contains(
        QStringLiteral("FakeDevice: Failing network search due to Signal Quality/Strength is below the threshold")));
}

TEST_F(DeviceTest, DefaultsOfTheOptionalOperations)
{
    struct Relaxation
    {
        int quality;
        int strength;
        bool good;
    };
    // The bounds differ from those of a search: quality 10 is enough and 9 is not, however strong
    // the signal, and strength must be above -90, so -90 itself fails here though it passes there.
    for (const Relaxation& r : {Relaxation{10, -89, true}, Relaxation{9, 0, false}, Relaxation{50, -90, false}})
        EXPECT_EQ(r.good, device_.IsGoodSignalForRelaxation(r.quality, r.strength)) << r.quality << " " << r.strength;

    EXPECT_FALSE(device_.IsReadyToConnectSupported());
    EXPECT_FALSE(device_.IsManualScanSupported());
    EXPECT_TRUE(device_.IsTurnOffSupported());
    EXPECT_FALSE(device_.IsExternalFirmwareUpdateSupported());
    EXPECT_FALSE(device_.Is3gppFeaturesSupported());
    EXPECT_FALSE(device_.IsMultipleAdaptersSupported());
    EXPECT_FALSE(device_.StartNetworkListRetrieval());
    EXPECT_FALSE(device_.StartNetworkSelection(42));
    EXPECT_TRUE(device_.GetAvailableNetworks().isEmpty());
    EXPECT_TRUE(device_.GetDeviceName().isEmpty());
    EXPECT_FALSE(device_.IsFirmwareUpdateAvailable());
    EXPECT_TRUE(device_.GetFirmwareUpdateNewVersion().isEmpty());

    // Asked 200 times, as a single value would say little about a delay that can differ between
    // calls. Both ends, 50 and 70 seconds, are allowed.
    for (int i = 0; i < 200; ++i) {
        const long long seconds = device_.RetrieveWaitAutoconnectDelay().GetTotalSeconds();
        ASSERT_GE(seconds, 50);
        ASSERT_LE(seconds, 70);
    }

    // Unsupported operations say so at their level and complete nothing.
    int completions = 0;
    // An unsupported EnterPassword must not look finished to a listener, so this counter has to
    // stay at zero.
    subscriptions_.On(device_.EnterPasswordCompleted, [&completions](DEVICE_KIND, bool) { ++completions; });
    EXPECT_TRUE(device_.GetExternalConnectionProfileName(QStringLiteral("a"), QStringLiteral("b")).isEmpty());
    EXPECT_TRUE(device_.GetExternalConnectionAdapterId().isEmpty());
    device_.SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly);
    device_.EnterPassword(QStringLiteral("1234"));
    device_.ResetPassword(QStringLiteral("12345678"), QStringLiteral("1234"));
    device_.ChangePassword(QStringLiteral("1234"), QStringLiteral("4321"));
    device_.EnablePassword(QStringLiteral("1234"));
    device_.DisablePassword(QStringLiteral("1234"));
    device_.EnterCardUnlockCode(QStringLiteral("1234"));
    device_.SetPreferredAdapterId(QStringLiteral("x"));
    // A null message is enough here, since the default only logs the call.
    device_.DeleteMessageFromCache(MessagePointer());
    EXPECT_EQ(0, completions);

    const QString log = Log();
    for (const char* operation : {"GetExternalConnectionProfileName", "GetExternalConnectionAdapterId",
             "SetConnectionModePreference", "EnterPassword", "ResetPassword", "ChangePassword", "EnablePassword",
             "DisablePassword", "EnterCardUnlockCode", "SetPreferredAdapterId"}) {
        // Accepts one or two spaces after the level name, so the check does not depend on how the
        // log pads it.
        EXPECT_TRUE(log.contains(QStringLiteral("WARN FakeDevice::%1 called for the device that does not support it")
                                     .arg(QLatin1String(operation)))
            || log.contains(QStringLiteral("WARN  FakeDevice::%1 called for the device that does not support it")
                                .arg(QLatin1String(operation))))
            << operation;
    }
    // Checked apart from the others and without a level, because this operation is not expected to
    // log as a warning.
    EXPECT_TRUE(log.contains(
        QStringLiteral("FakeDevice::DeleteMessageFromCache called for the device that does not support it")));
    // The code "12345678" passed to ResetPassword contains "1234", so this one search covers both.
    EXPECT_FALSE(log.contains(QStringLiteral("1234"))); // no PIN reaches the log
}

TEST_F(DeviceTest, ProfileSleepAndWakeup)
{
    NetworkProfile profile(QStringLiteral("id"));
    device_.SetNetworkProfile(profile);
    // Setting an equal profile again must not reach the device, which is why a single
    // UpdateNetworkProfile is expected.
    device_.SetNetworkProfile(profile);
    EXPECT_EQ(QStringList{QStringLiteral("7 UpdateNetworkProfile")}, journal_.Entries());

    journal_.Clear();
    device_.ProcessSleep();
    EXPECT_TRUE(device_.IsAboutToSleep());
    device_.ProcessWakeup(18);
    EXPECT_FALSE(device_.IsAboutToSleep());
    // The order matters: sleep is followed by an attempt to close, and the refresh comes only
    // after the wakeup. The 18 given to ProcessWakeup is passed on unchanged.
    EXPECT_EQ((QStringList{QStringLiteral("7 Sleep"), QStringLiteral("7 TryClose"), QStringLiteral("7 Wakeup(18)"),
                  QStringLiteral("7 Refresh(1)")}),
        journal_.Entries());
}

TEST_F(DeviceTest, SetDeviceInfoRaisesAfterTheWorkersCurrentTaskAndLogsTheIdentity)
{
    DeviceInfo info;
    // A 3G device, so the MAC address set below must not appear in the log, as the last check
    // confirms.
    info.SetSupportedNetworkTechnologies(NETWORK_TECHNOLOGY_3g);
    info.SetModelName(QStringLiteral("E3372"));
    info.SetImei(QStringLiteral("356938035643809"));
    info.SetMacAddress(QStringLiteral("00:11:22:33:44:55"));

    int changes = 0;
    subscriptions_.On(device_.DeviceInfoChanged, [&changes](DEVICE_KIND) { ++changes; });
    device_.SetDeviceInfo(info); // no worker: at once
    EXPECT_EQ(1, changes);

    StartDevice();
    // Runs on the worker and sets the info from inside its current task. The change event has to
    // wait until that task ends, so the counter still reads 1 here; raised at once, it would read
    // 2. The handler uses two locals of the test by reference, which is one more reason to wait
    // for the events before leaving.
    subscriptions_.On(device_.DeviceStateChanged, [this, &changes, &info](DEVICE_KIND, DEVICE_STATE) {
        device_.SetDeviceInfo(info);
        journal_.Add(QStringLiteral("after set: %1").arg(changes));
    });
    // Attached after the first SetDeviceInfo, so only the change made on the worker is journaled.
    subscriptions_.On(device_.DeviceInfoChanged, [this](DEVICE_KIND) { journal_.Add(QStringLiteral("info")); });
    device_.OnDeviceStateChanged(DEVICE_STATE_Ready);
    // Waits for the later of the two entries, so the comparison sees both and can check their
    // order.
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("info")));
    EXPECT_EQ((QStringList{QStringLiteral("after set: 1"), QStringLiteral("info")}), journal_.Entries());
    EXPECT_EQ(QStringLiteral("E3372"), device_.GetDeviceInfo().GetModelName());

    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("FakeDevice: Model name: E3372")));
    EXPECT_TRUE(log.contains(QStringLiteral("FakeDevice: IMEI: 356938035643809")));
    EXPECT_FALSE(log.contains(QStringLiteral("MAC address"))); // only for WiMAX devices
}

}
