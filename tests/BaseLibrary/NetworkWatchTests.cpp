#include "Platform/NetworkWatch.h"

#include <gtest/gtest.h>

using namespace Platform;

namespace {

TEST(NetworkWatchTest, EachRequestIsAnsweredOnceByTheNextChange)
{
    Event first = Event::Create(false);
    Event second = Event::Create(false);
    ASSERT_TRUE(NetworkWatch::NotifyAddressChange(first));
    ASSERT_TRUE(NetworkWatch::NotifyAddressChange(first)); // asking twice is still one request
    ASSERT_TRUE(NetworkWatch::NotifyAddressChange(second));
    EXPECT_FALSE(first.Wait(0));

    NetworkWatch::SimulateAddressChange();
    EXPECT_TRUE(first.Wait(0));
    EXPECT_TRUE(second.Wait(0));
    EXPECT_FALSE(first.Wait(0)); // auto-reset: one signal for one request

    // Not asked again: a further change is not told.
    NetworkWatch::SimulateAddressChange();
    EXPECT_FALSE(first.Wait(0));

    ASSERT_TRUE(NetworkWatch::NotifyAddressChange(first));
    NetworkWatch::CancelAddressChange(first);
    NetworkWatch::SimulateAddressChange();
    EXPECT_FALSE(first.Wait(0));
}

TEST(NetworkWatchTest, RefusesAnEventThatIsNotThere)
{
    EXPECT_FALSE(NetworkWatch::NotifyAddressChange(Event()));
}

}
