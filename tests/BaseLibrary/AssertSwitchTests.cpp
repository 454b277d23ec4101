#include "System/Assert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using Tovik::System::Assert;

// Pipe and service threads test the switch while another thread sets it; under ThreadSanitizer a
// plain flag shows here as a data race.
TEST(AssertSwitchTest, IsSetWhileOtherThreadsTestIt)
{
    std::atomic<bool> stop{false};
    std::atomic<int> alarms{0};
    std::thread checker([&] {
        while (!stop.load())
            alarms += TOVIK_ALARM_IF(false) ? 1 : 0;
    });
    for (int i = 0; i < 2000; ++i) {
        Assert::SetEnabled(false);
        EXPECT_FALSE(Assert::IsEnabled());
    }
    stop = true;
    checker.join();
    EXPECT_EQ(0, alarms.load());
}
