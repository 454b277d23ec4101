// Testing::Reset leaves no module as a test left it.
#include "Platform/Clock.h"
#include "Platform/Desktop.h"
#include "Platform/Devices.h"
#include "Platform/Network.h"
#include "Platform/NetworkWatch.h"
#include "Platform/Paths.h"
#include "Platform/SysInfo.h"
#include "Platform/Testing.h"
#include "Platform/Volumes.h"

#include "TestRoot.h"

#include <gtest/gtest.h>

using namespace Platform;

namespace {

TEST(TestingResetTest, EveryModuleIsBackToHowAProcessStarts)
{
    // A plain temporary folder with SetRoot called by hand, so that nothing but Testing::Reset can
    // undo the root.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    Paths::SetRoot(root.path());
    Clock::UseSimulated(5);
    Devices::UseSimulated();
    Network::UseSimulated(SimulatedNetwork());
    NetworkWatch::UseSimulated();
    Volumes::UseSimulated();
    SysInfo::UseSimulated();
    int sunk = 0;
    // The sink holds a reference to the local sunk, so it must be dropped before this test
    // returns.
    Desktop::SetSink([&](const QString&, const QString&, int) { ++sunk; });
    // Without this, the checks after the reset would pass even if nothing had been switched on.
    ASSERT_TRUE(Clock::IsSimulated() && Devices::IsSimulated() && Network::IsSimulated() && NetworkWatch::IsSimulated()
        && Volumes::IsSimulated() && SysInfo::IsSimulated());

    Testing::Reset();

    // The root goes back to the environment's value, which is empty only when the variable is
    // unset.
    EXPECT_EQ(Paths::Root(), QString::fromLocal8Bit(qgetenv("LUNETRA_ROOT")));
    EXPECT_FALSE(Clock::IsSimulated());
    EXPECT_FALSE(Devices::IsSimulated());
    EXPECT_FALSE(NetworkWatch::IsSimulated());
    EXPECT_FALSE(Volumes::IsSimulated());
    EXPECT_FALSE(SysInfo::IsSimulated());
    Desktop::ShowMessage("caption", "text", Desktop::IconInformation);
    EXPECT_EQ(sunk, 0);

    // The network is chosen again from the root's contents: a table file there is used.
    TestRoot rooted;
    SimulatedNetwork table;
    table.adapters.resize(1);
    // A number that an untouched adapter entry would not have, so it must have been read from the
    // file.
    table.adapters[0].index = 9;
    // Writes under the current root, so rooted has to exist first.
    ASSERT_TRUE(Network::WriteSimulatedTable(table));
    EXPECT_TRUE(Network::IsSimulated());
    std::vector<NetworkAdapter> adapters;
    ASSERT_TRUE(Network::ListAdapters(adapters, nullptr));
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0].index, 9u);
    // Keeps the network choice made from rooted from reaching the next test.
    Testing::Reset();
}

}
