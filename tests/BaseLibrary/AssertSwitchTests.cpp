#include "System/Assert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using Tovik::System::Assert;

// Pipe and service threads test the switch while another thread sets it; under ThreadSanitizer a
// plain flag shows here as a data race.
TEST(AssertSwitchTest, IsSetWhileOtherThreadsTestIt)
{
    // Relaxed counters, so that they order nothing between the two threads.
    std::atomic<bool> stop{false};
    std::atomic<int> checks{0};
    std::atomic<int> alarms{0};
    std::thread checker([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            if (TOVIK_ALARM_IF(false))
                alarms.fetch_add(1, std::memory_order_relaxed);
            checks.fetch_add(1, std::memory_order_relaxed);
        }
    });
    while (checks.load(std::memory_order_relaxed) < 2000)
        Assert::SetEnabled(false);
    stop.store(true, std::memory_order_relaxed);
    checker.join();
    EXPECT_FALSE(Assert::IsEnabled());
    EXPECT_EQ(0, alarms.load());
}
