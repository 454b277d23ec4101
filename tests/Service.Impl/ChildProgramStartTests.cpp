#include "TestPrograms.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <atomic>
#include <pthread.h>

namespace {

#if defined(__SANITIZE_THREAD__)
std::atomic<int> forks{0};

void CountFork() { ++forks; }
#endif

}

// Under ThreadSanitizer a child that is not made by fork() can hang before it runs its program
// (tests/common/TsanSpawnGuard.cpp); fork() is what runs the atfork handlers.
TEST(ChildProgramStartTest, UnderThreadSanitizerTestClientsAreStartedThroughFork)
{
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "only ThreadSanitizer builds need children made by fork()";
#else
    static const bool registered = pthread_atfork(&CountFork, nullptr, nullptr) == 0;
    ASSERT_TRUE(registered);
    const int before = forks.load();
    QProcess child;
    child.start(TestProgramPath(QStringLiteral("VozidTestClient")), QStringList());
    ASSERT_TRUE(child.waitForFinished(ScaledWait(30000)));
    // Too few arguments: the client ends at once with its usage status.
    EXPECT_EQ(QProcess::NormalExit, child.exitStatus());
    EXPECT_EQ(2, child.exitCode());
    EXPECT_EQ(before + 1, forks.load());
#endif
}
