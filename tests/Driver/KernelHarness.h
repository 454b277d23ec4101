// The kernel layer's state for one test: a manual clock, failures collected instead of aborting,
// and at the end no pool, IRP or system thread left over.
#pragma once

#include "lunetra_kernel.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace KernelHarness {

// A function-local static in an inline function gives the whole program one mutex, built on first
// use. RecordFailure can run on any thread that trips a check, so the list needs it.
inline std::mutex& FailureMutex()
{
    static std::mutex m;
    return m;
}

inline std::vector<std::string>& Failures()
{
    static std::vector<std::string> failures;
    return failures;
}

inline void RecordFailure(const char* what)
{
    std::lock_guard<std::mutex> lock(FailureMutex());
    Failures().push_back(what);
}

// Swapping with an empty vector returns the failures and clears the list in one step under the
// lock.
inline std::vector<std::string> TakeFailures()
{
    std::lock_guard<std::mutex> lock(FailureMutex());
    std::vector<std::string> failures;
    failures.swap(Failures());
    return failures;
}

inline LARGE_INTEGER RelativeMs(int64_t ms)
{
    LARGE_INTEGER t;
    // Negative means relative to now, in units of 100 ns: 1500 ms becomes -15000000.
    t.QuadPart = -ms * 10000;
    return t;
}

}

class KernelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Discards what an earlier test left, so TearDown compares this test's failures only.
        KernelHarness::TakeFailures();
        LkSetFailureHandler(KernelHarness::RecordFailure);
        LkClockUseManual(1000000);
    }

    void TearDown() override
    {
        // Work and threads must finish before the counts below, as they may still hold pool or
        // IRPs.
        EXPECT_TRUE(LkWaitIdle(10000));
        EXPECT_TRUE(LkWaitForThreadsToEnd(10000));
        LkClockUseMachine();
        LkPoolFailAfter(0);
        EXPECT_EQ(0, LkPoolOutstanding(0)) << "pool leaked";
        EXPECT_EQ(0, LkIrpsOutstanding()) << "IRPs leaked";
        // Compares whole lists, so order and repetition matter, and an expected failure that did
        // not occur also fails the test.
        EXPECT_EQ(expectedFailures_, KernelHarness::TakeFailures());
        LkSetFailureHandler(nullptr);
    }

    void ExpectFailure(const std::string& what) { expectedFailures_.push_back(what); }

    std::vector<std::string> expectedFailures_;
};
