#include "Platform/NetworkWatch.h"
#include "Platform/Testing.h"

#include <gtest/gtest.h>

using namespace Platform;

namespace {

class NetworkWatchTest : public ::testing::Test
{
protected:
    NetworkWatchTest() { NetworkWatch::UseSimulated(); }
    ~NetworkWatchTest() override { Testing::Reset(); }
};

TEST_F(NetworkWatchTest, EachRequestIsAnsweredOnceByTheNextChange)
{
    Event first = Event::Create(false);
    Event second = Event::Create(false);
    ASSERT_TRUE(NetworkWatch::NotifyAddressChange(first));
    ASSERT_TRUE(NetworkWatch::NotifyAddressChange(first)); // asking twice is still one request
    ASSERT_TRUE(NetworkWatch::NotifyAddressChange(second));
    EXPECT_FALSE(first.Wait(0));

    ASSERT_TRUE(NetworkWatch::ChangeSimulatedAddresses());
    EXPECT_TRUE(first.Wait(0));
    EXPECT_TRUE(second.Wait(0));
    EXPECT_FALSE(first.Wait(0)); // auto-reset: one signal for one request

    // Not asked again: a further change is not told.
    NetworkWatch::ChangeSimulatedAddresses();
    EXPECT_FALSE(first.Wait(0));

    ASSERT_TRUE(NetworkWatch::NotifyAddressChange(first));
    NetworkWatch::CancelAddressChange(first);
    NetworkWatch::ChangeSimulatedAddresses();
    EXPECT_FALSE(first.Wait(0));
}

TEST_F(NetworkWatchTest, SimulatedChangesReachOnlyTheSimulatedBackEnd)
{
    EXPECT_TRUE(NetworkWatch::IsSimulated());
    Event event = Event::Create(false);
    ASSERT_TRUE(NetworkWatch::NotifyAddressChange(event));

    // Reset forgets the pending request and goes back to the machine, where no change can be told.
    Testing::Reset();
    EXPECT_FALSE(NetworkWatch::IsSimulated());
    EXPECT_FALSE(NetworkWatch::ChangeSimulatedAddresses());
    NetworkWatch::UseSimulated();
    EXPECT_TRUE(NetworkWatch::ChangeSimulatedAddresses());
    EXPECT_FALSE(event.Wait(0));
}

TEST_F(NetworkWatchTest, RefusesAnEventThatIsNotThere) { EXPECT_FALSE(NetworkWatch::NotifyAddressChange(Event())); }

}
