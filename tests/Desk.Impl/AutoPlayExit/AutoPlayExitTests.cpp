// The device-arrival watcher against the application object's lifetime. The client stops the
// watcher as its application ends; a stop can also come after that object is gone, and
// Qt delivers no event to any thread once it is, so the stop must not travel as one. This program
// has no application object of its own: the case makes and ends one per cycle.
#include "Facade/AutoPlay.h"

#include "TestPrograms.h"
#include "TestRoot.h"

#include "Platform/Devices.h"

#include <QCoreApplication>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

using Tovik::Network::AutoPlayWatchDog;

namespace {

// Destroys the watcher (which joins its thread) on a thread of its own, so that a join that never
// returns fails the case instead of hanging the program. A watcher that does not end is left behind.
bool EndsWithin(std::unique_ptr<AutoPlayWatchDog> watchDog, int timeoutMs)
{
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    std::thread([watcher = watchDog.release(), ended]() {
        delete watcher;
        ended->set_value();
    }).detach();
    return done.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
}

}

TEST(AutoPlayExitTest, StopsWhetherTheApplicationObjectGoesBeforeOrAfterTheStopRequest)
{
    TestRoot root;
    Platform::Devices::UseSimulated();
    int argc = 1;
    char name[] = "DeskImplAutoPlayExitTests";
    char* argv[] = {name, nullptr};
    for (int cycle = 0; cycle < 400; ++cycle) {
        const bool stopFirst = cycle % 2 == 0;
        auto watchDog = std::make_unique<AutoPlayWatchDog>();
        {
            QCoreApplication application(argc, argv);
            watchDog->Start();
            ASSERT_TRUE(watchDog->IsRunning()) << "cycle " << cycle;
            // The client's own order: the request races the application object's end.
            if (stopFirst)
                watchDog->Stop();
        }
        if (!stopFirst)
            watchDog->Stop();
        ASSERT_TRUE(EndsWithin(std::move(watchDog), ScaledWait(20000)))
            << "cycle " << cycle << (stopFirst ? ": stopped before" : ": stopped after")
            << " the application object ended";
    }
    Platform::Devices::UseMachine();
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
