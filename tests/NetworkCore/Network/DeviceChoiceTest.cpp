#include "FakeDevice.h"

#include "../../BaseLibrary/LoggedTest.h"

#include "Network/DeviceManager.h"
#include "Platform/Desktop.h"
#include "System/Assert.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

using namespace Tovik::Network;

namespace {

struct Registered
{
    DEVICE_KIND kind;
    bool initializes;
    DEVICE_STATE state;
};

// States set before the choice runs again, and what the three slots hold afterwards.
struct Step
{
    std::vector<std::pair<DEVICE_KIND, DEVICE_STATE>> states;
    DEVICE_KIND main;
    DEVICE_KIND wifi;
    DEVICE_KIND fixed;
    QStringList events;
};

struct Scenario
{
    const char* name;
    std::vector<Registered> devices;
    std::vector<Step> steps; // the first runs at Start
};

const DEVICE_KIND Null = DEVICE_KIND_Null;
const DEVICE_KIND Com = DEVICE_KIND_ComPort;
const DEVICE_KIND Http = DEVICE_KIND_HttpBased;
const DEVICE_KIND Mbn = DEVICE_KIND_Mbn;
const DEVICE_KIND Dravo = DEVICE_KIND_Dravo;
const DEVICE_KIND Wlan = DEVICE_KIND_Wlan;
const DEVICE_KIND Muroc = DEVICE_KIND_Muroc;
const DEVICE_KIND Eth = DEVICE_KIND_Ethernet;
const DEVICE_STATE Absent = DEVICE_STATE_Absent;
const DEVICE_STATE Ready = DEVICE_STATE_Ready;
const DEVICE_STATE Denied = DEVICE_STATE_PermissionDenied;

const Scenario scenarios[] = {
    {"FirstRegisteredWinsAndKeepsItsSlot", {{Com, true, Ready}, {Http, true, Ready}},
        {{{}, Com, Null, Null, {"main 7"}}, {{{Com, Absent}}, Http, Null, Null, {"main 6"}},
            {{{Com, Ready}}, Http, Null, Null, {}}, {{{Http, Absent}}, Com, Null, Null, {"main 7"}}}},
    {"StartedPermissionDeniedDeviceFillsAnEmptySlotAndStays", {{Com, true, Absent}, {Mbn, true, Denied}},
        {{{}, Mbn, Null, Null, {"main 11"}}, {{{Com, Ready}}, Mbn, Null, Null, {}},
            {{{Mbn, Absent}}, Com, Null, Null, {"main 7"}}}},
    {"UnstartedPermissionDeniedDeviceGivesWayToAUsableOne", {{Com, true, Absent}, {Dravo, false, Denied}},
        {{{}, Dravo, Null, Null, {"main 14"}}, {{{Com, Ready}}, Com, Null, Null, {"main 7"}}}},
    {"NoUsableDeviceLeavesTheNullDeviceAndRaisesNothing", {{Com, true, Absent}, {Wlan, false, Ready}},
        {{{}, Null, Null, Null, {}}, {{{Com, Absent}}, Null, Null, Null, {}}}},
    {"SlotsChangeInTheOrderMainWifiFixed", {{Eth, true, Ready}, {Wlan, true, Ready}, {Com, true, Ready}},
        {{{}, Com, Wlan, Eth, {"main 7", "wifi 8", "fixed 12"}}, {{{Wlan, Absent}}, Com, Null, Eth, {"wifi 0"}},
            {{{Eth, Absent}, {Com, Absent}, {Wlan, Ready}}, Null, Wlan, Null, {"main 0", "wifi 8", "fixed 0"}}}},
    {"EachSlotTakesOnlyItsOwnKinds", {{Wlan, true, Ready}, {Muroc, true, Ready}, {Http, true, Ready}},
        {{{}, Http, Wlan, Null, {"main 6", "wifi 8"}},
            {{{Wlan, Denied}}, Http, Wlan, Null, {}}, // a started denied device stays
            {{{Wlan, Absent}}, Http, Muroc, Null, {"wifi 9"}}}},
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class DeviceChoiceTest : public LoggedTest, public ::testing::WithParamInterface<Scenario>
{
};

TEST_P(DeviceChoiceTest, Walk)
{
    const Scenario& scenario = GetParam();
    Subscriptions subscriptions;
    Journal journal;
    FakeBackEnds backEnds(nullptr);
    DeviceManager manager{DeviceManager::ThresholdsDelegate()};
    for (const Registered& r : scenario.devices) {
        backEnds.Add(r.kind, r.initializes);
        manager.RegisterDevice(r.kind);
        Fake(manager, r.kind)->SetDeviceState(r.state);
    }
    subscriptions.On(manager.CurrentMainDeviceChanged,
        [&journal](DEVICE_KIND k) { journal.Add(QStringLiteral("main %1").arg(int(k))); });
    subscriptions.On(manager.CurrentWifiDeviceChanged,
        [&journal](DEVICE_KIND k) { journal.Add(QStringLiteral("wifi %1").arg(int(k))); });
    subscriptions.On(manager.CurrentFixedDeviceChanged,
        [&journal](DEVICE_KIND k) { journal.Add(QStringLiteral("fixed %1").arg(int(k))); });

    for (size_t i = 0; i < scenario.steps.size(); ++i) {
        const Step& step = scenario.steps[i];
        journal.Clear();
        for (const auto& state : step.states)
            Fake(manager, state.first)->SetDeviceState(state.second);
        if (i == 0)
            manager.Start();
        else
            manager.ProcessPossibleWakeup(); // runs the choice on this thread
        EXPECT_EQ(manager.GetDevice(step.main), manager.GetCurrentMainDevice()) << "step " << i;
        EXPECT_EQ(manager.GetDevice(step.wifi), manager.GetCurrentWifiDevice()) << "step " << i;
        EXPECT_EQ(manager.GetDevice(step.fixed), manager.GetCurrentFixedDevice()) << "step " << i;
        EXPECT_EQ(step.events, journal.Entries()) << "step " << i;
    }
    manager.Stop();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, DeviceChoiceTest, ::testing::ValuesIn(scenarios),
    [](const ::testing::TestParamInfo<Scenario>& param) { return std::string(param.param.name); });

class ExclusivityTest : public LoggedTest
{
protected:
    ExclusivityTest()
        : backEnds_(nullptr)
        , manager_(DeviceManager::ThresholdsDelegate())
    {
    }
    void TearDown() override
    {
        manager_.Stop();
        LoggedTest::TearDown();
    }
    FakeBackEnds backEnds_;
    DeviceManager manager_;
};

TEST_F(ExclusivityTest, PairsAreOrderedAndRemovedFromEitherSide)
{
    backEnds_.Add(Wlan);
    backEnds_.Add(Muroc);
    backEnds_.Add(Com);
    for (DEVICE_KIND kind : {Wlan, Muroc, Com})
        manager_.RegisterDevice(kind);
    Device* a = manager_.GetDevice(Wlan);
    Device* b = manager_.GetDevice(Muroc);
    Device* c = manager_.GetDevice(Com);

    Tovik::System::Assert::SetEnabled(true);
    QStringList boxes;
    Platform::Desktop::SetSink([&boxes](const QString&, const QString& text, int) { boxes << text; });
    manager_.AddExclusivePair(a, a);
    Platform::Desktop::SetSink(nullptr);
    Tovik::System::Assert::SetEnabled(false);
    EXPECT_TRUE(manager_.GetExclusiveDevices(a).isEmpty());
    ASSERT_EQ(1, boxes.size());
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("device1 == device2")));

    manager_.AddExclusivePair(a, b);
    manager_.AddExclusivePair(c, a);
    EXPECT_EQ((QSet<Device*>{b, c}), manager_.GetExclusiveDevices(a));
    EXPECT_EQ(QSet<Device*>{a}, manager_.GetExclusiveDevices(b));
    EXPECT_TRUE(
        Log().contains(QStringLiteral("DeviceManager: adding a pair of exclusive devices: FakeDevice, FakeDevice")));

    manager_.AddExclusivePair(b, c);
    manager_.RemoveAllExclusivity(a);
    EXPECT_TRUE(manager_.GetExclusiveDevices(a).isEmpty());
    EXPECT_EQ(QSet<Device*>{c}, manager_.GetExclusiveDevices(b));
}

TEST_F(ExclusivityTest, FindAsksBothSidesAmongStartedDevicesOnly)
{
    backEnds_.Add(Wlan);
    backEnds_.Add(Muroc);
    backEnds_.Add(Com);
    backEnds_.Add(Eth, false);
    for (DEVICE_KIND kind : {Wlan, Muroc, Com, Eth})
        manager_.RegisterDevice(kind);
    manager_.Start();
    FakeDevice* wlan = Fake(manager_, Wlan);
    FakeDevice* muroc = Fake(manager_, Muroc);
    FakeDevice* com = Fake(manager_, Com);
    FakeDevice* eth = Fake(manager_, Eth);
    wlan->exclusivityId = QStringLiteral("mac-1");
    muroc->exclusivityId = QStringLiteral("mac-1");
    com->exclusivityId = QStringLiteral("com");
    eth->exclusivityId = QStringLiteral("mac-1");
    const auto sameId = [](const QString& own, const QString& other) { return own == other; };
    eth->conflicts = sameId; // not started: never found

    // Only the asking device knows how to compare.
    wlan->conflicts = sameId;
    EXPECT_EQ(QSet<Device*>{muroc}, manager_.FindExclusiveDevices(wlan, wlan->exclusivityId));
    // Only the other device knows.
    wlan->conflicts = nullptr;
    muroc->conflicts = sameId;
    EXPECT_EQ(QSet<Device*>{muroc}, manager_.FindExclusiveDevices(wlan, wlan->exclusivityId));
    // Never the device itself.
    EXPECT_EQ(QSet<Device*>{wlan}, manager_.FindExclusiveDevices(muroc, muroc->exclusivityId));
}

}
