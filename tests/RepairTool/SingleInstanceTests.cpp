/*
 * Checks that a second start under the same name fails to acquire, wakes the first one through its
 * signal and ends. It also checks the folder the two meet in: it must belong to the owner alone,
 * or activation is switched off while the program still runs.
 */
#include "SingleInstance.h"

#include "TestRoot.h"

#include <QSignalSpy>

#include <future>
#include <thread>

#include <sys/stat.h>

using Tovik::Support::SingleInstance;

namespace {

// A second start comes from another process; another thread stands in for it, since the lock
// belongs to the thread that took it.
TEST(SingleInstanceTest, SecondStartActivatesTheFirstAndEndsItself)
{
    TestRoot root;
    SingleInstance first(QStringLiteral("RepairToolTest"));
    ASSERT_TRUE(first.Acquire());
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(first.Folder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The spy is set up before the second start, so the signal cannot be missed. Its wait runs
    // this thread's event loop; calling get() first would block that loop.
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    auto second = std::async(std::launch::async, [] {
        SingleInstance other(QStringLiteral("RepairToolTest"));
        const bool acquired = other.Acquire();
        return std::make_pair(acquired, !acquired && other.ActivateRunning());
    });
    ASSERT_TRUE(activations.wait(20000));
    const auto result = second.get();
    EXPECT_FALSE(result.first) << "the second start must not run";
    EXPECT_TRUE(result.second);
}

TEST(SingleInstanceTest, FolderOthersCanEnterTurnsActivationOff)
{
    TestRoot root;
    SingleInstance probe(QStringLiteral("RepairToolShared"));
    ASSERT_TRUE(QDir().mkpath(probe.Folder()));
    // mkpath is subject to the umask, so the open permissions have to be set explicitly. Acquire
    // then finds a folder that already exists and is open to everyone.
    ASSERT_EQ(chmod(QFile::encodeName(probe.Folder()).constData(), 0777), 0);
    ASSERT_TRUE(probe.Acquire()) << "the program still runs";
    EXPECT_FALSE(QFile::exists(probe.Folder() + QStringLiteral("/activate")));
    EXPECT_FALSE(probe.ActivateRunning());
}

}
