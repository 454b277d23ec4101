/*
 * Checks how usage counters are collected and handed over to an action in the units tree. A worker
 * asks for a hand-over as the simulated clock moves on, the action runs on the test's thread and
 * logs the snapshot it was given, and Stop() makes a last hand-over by itself. The tests read the
 * counters back from the logged snapshots, so they see what was sent and not what the manager
 * holds. The clock, the invoker and the action have to be in place before the manager is created,
 * and the manager has to go before the invoker.
 */
#include "GuiTest.h"

#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Platform/Clock.h"
#include "Platform/Testing.h"
#include "Plugin/InterfaceContainer.h"
#include "Statistics/VozidStatisticsManager.h"
#include "Support/SummaryKind.h"
#include "System/Environment.h"
#include "System/SynchronizeInvoke.h"

#include <QCoreApplication>
#include <QTest>

#include <thread>

using namespace Tovik;
using GuiUnits::GuiUnitsTree;
using Statistics::VozidStatisticsManager;

namespace {

const char kExit[] = "MenuItemClicks_MainMenu_Exit";

class VozidStatisticsManagerTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The simulated clock comes first, so the manager created below never sees real time and
        // only Advance() moves its intervals on.
        Platform::Clock::UseSimulated(1000);
        gui_.reset(new System::SynchronizeInvoke());
        auto* container = new Plugin::InterfaceContainer();
        Plugin::InterfaceProvider::SetInstance(container);
        // The container gets a raw pointer; gui_ stays the owner, and TearDown() destroys it after
        // the manager has been replaced.
        container->AddInterface<System::SynchronizeInvoke>(gui_.get());
        AddAction();
        VozidStatisticsManager::CreateInstance(true);
        manager_ = VozidStatisticsManager::GetInstance();
    }

    void TearDown() override
    {
        // A stopped, idle manager is left: its worker and timers are gone before the invoker.
        VozidStatisticsManager::CreateInstance(false);
        gui_.reset();
        Plugin::InterfaceProvider::instance_.reset();
        Platform::Testing::Reset();
        GuiTest::TearDown();
    }

    // The client core's action; its result is result_, and duringHandOver_ runs inside it.
    void AddAction()
    {
        GuiUnitsTree::Root()[QStringLiteral("App.Actions")].AddChildUnit(new GuiUnits::GuiActionUnit(
            QStringLiteral("UpdateVozidStatistics"), log_.Unit(QStringLiteral("Update"), [this](const QVariantList&) {
                if (duringHandOver_) {
                    // Moved to a local before the call, so the function does not run out of the
                    // member and may set a new one.
                    auto run = std::move(duringHandOver_);
                    run();
                }
                // Read after duringHandOver_ has run, so that function could still change the
                // outcome of the hand-over it runs in.
                return QVariant(result_);
            })));
    }

    // Moves the clock on and waits until the worker's request has been handed over.
    void HandOverAfter(int ms, int expectedCalls)
    {
        Platform::Clock::Advance(ms);
        // The clock is simulated but the worker is a real thread, so this waits up to ten real
        // seconds. The macro processes events meanwhile, which lets the worker's posted request
        // run here. expectedCalls is the total since the start of the test, not the number of new
        // calls.
        QTRY_COMPARE_WITH_TIMEOUT(log_.Calls().size(), expectedCalls, 10000);
    }

    // The counter in the snapshot of the n-th hand-over.
    int Sent(int call, const char* counter) const
    {
        // The chained value() calls turn a missing call, argument or counter into 0 instead of
        // failing.
        return log_.Calls().value(call).args.value(0).toMap().value(QLatin1String(counter)).toInt();
    }

    void ClickExit(int times)
    {
        for (int i = 0; i < times; ++i)
            manager_->ProcessMenuItemClick_MainMenu_Exit();
    }

    // Called before Start(), so that the first accounting already finds the IsOpen property.
    void SetMainWindowOpen(bool open)
    {
        auto* properties = new GuiUnits::GuiPropertiesUnit(QStringLiteral("Properties"));
        GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm")].AddChildUnit(properties);
        properties->SetPropertyVariant(QStringLiteral("IsOpen"), open);
    }

    // The main-window time of the accounting of the last tick.
    void Tick(int ms)
    {
        Platform::Clock::Advance(ms);
        // Moving the clock does not run this thread's timers. Running the due ones here makes one
        // Tick() one gap of ms for the accounting.
        gui_->RunDueTimers();
    }

    std::unique_ptr<System::SynchronizeInvoke> gui_;
    VozidStatisticsManager* manager_ = nullptr;
    bool result_ = true;
    std::function<void()> duringHandOver_;
};

}

TEST_F(VozidStatisticsManagerTest, HandOverSubtractsOnlyTheSnapshotSoCountsMadeMeanwhileSurvive)
{
    manager_->Start(QStringLiteral("installation-1"));
    ClickExit(3);
    // The click arrives after the snapshot of 3 was taken, so the counter stands at 4 when the
    // hand-over succeeds. Subtracting 3 leaves the 1 that the second hand-over must send; setting
    // the counter to zero would lose it.
    duringHandOver_ = [this] { ClickExit(1); };

    HandOverAfter(5000, 1);
    EXPECT_EQ(3, Sent(0, kExit));
    EXPECT_EQ(QStringLiteral("installation-1"),
        log_.Calls().value(0).args.value(0).toMap().value(QStringLiteral("UserInstallationId")).toString());

    HandOverAfter(5000, 2);
    EXPECT_EQ(1, Sent(1, kExit));

    // The final hand-over happens inside Stop, on this thread.
    manager_->Stop();
    ASSERT_EQ(3, log_.Calls().size());
    EXPECT_EQ(0, Sent(2, kExit));
}

TEST_F(VozidStatisticsManagerTest, FailedHandOverKeepsEveryCount)
{
    manager_->Start(QStringLiteral("id"));
    ClickExit(2);
    // The action runs and is logged but answers false, so nothing is subtracted and both snapshots
    // carry the same 2.
    result_ = false;
    HandOverAfter(5000, 1);
    HandOverAfter(5000, 2);
    EXPECT_EQ(2, Sent(0, kExit));
    EXPECT_EQ(2, Sent(1, kExit));

    // No action to run: reported, and the counts go with the next hand-over that works.
    delete GuiUnitsTree::Root()[QStringLiteral("App.Actions.UpdateVozidStatistics")].GetUnit();
    manager_->Stop();
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("TryExecuteWithResult(path, result)")));
    asserts_.Take();
    EXPECT_EQ(2, log_.Calls().size());
}

TEST_F(VozidStatisticsManagerTest, RequestsPostedBeforeStopAreDroppedAfterTheFinalHandOver)
{
    manager_->Start(QStringLiteral("id"));
    ClickExit(1);
    // No events are processed between this and Stop(), so a request that the worker posts now is
    // still waiting when the final hand-over takes the count.
    Platform::Clock::Advance(5000);
    manager_->Stop();
    ASSERT_EQ(1, log_.Calls().size());
    EXPECT_EQ(1, Sent(0, kExit));
    // Whatever the worker posted before it stopped finds the manager stopped.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(1, log_.Calls().size());
}

TEST_F(VozidStatisticsManagerTest, OpenTimeCountsShortGapsWhilePausedTimeAndLongGapsDoNot)
{
    // Open time is counted only in a session with console access, so the expected sum is either
    // 12000 or 0, depending on where the test runs.
    const int console = System::Environment::CurrentSessionHasConsoleAccess() ? 1 : 0;
    SetMainWindowOpen(true);
    manager_->Start(QStringLiteral("id"));
    Tick(10000);
    // Asleep for two minutes: nothing counted for the gap.
    Tick(120000);
    manager_->Pause();
    // Pauses do not nest: after two of them a single Resume() is enough for the next 2000 to
    // count. The second Resume() further down changes nothing.
    manager_->Pause();
    Tick(3000);
    manager_->Resume();
    Tick(2000);
    manager_->Resume();
    manager_->Stop();
    // The worker's beat may have handed some of it over already: every hand-over took.
    int sent = 0;
    for (int call = 0; call < log_.Calls().size(); ++call)
        sent += Sent(call, "OpenTicks_MainWindow");
    // 10000 before the long gap and 2000 after the pause make 12000; the 120000 of sleep and the
    // 3000 while paused are left out.
    EXPECT_EQ(console * 12000, sent);
}

TEST_F(VozidStatisticsManagerTest, ClosedMainWindowCountsNoOpenTime)
{
    SetMainWindowOpen(false);
    manager_->Start(QStringLiteral("id"));
    Tick(4000);
    manager_->Stop();
    EXPECT_EQ(0, Sent(0, "OpenTicks_MainWindow"));
}

TEST_F(VozidStatisticsManagerTest, AutoconnectClickAddsTheSecondsThatWereLeft)
{
    manager_->Start(QStringLiteral("id"));
    // Each click adds one to the click counter and its remaining seconds to the sum: 25 and 5 give
    // 2 clicks and 30 seconds. The clock stands still, so the hand-over in Stop() carries them
    // all.
    manager_->ProcessButtonClick_MainWindow_ConnectFromAutoconnect(System::TimeSpan(25));
    manager_->ProcessButtonClick_MainWindow_ConnectFromAutoconnect(System::TimeSpan(5));
    manager_->ProcessOpen_MainWindowFromTrayIcon();
    manager_->Stop();
    EXPECT_EQ(2, Sent(0, "ButtonClicks_MainWindow_ConnectFromAutoconnect"));
    EXPECT_EQ(30, Sent(0, "SumSecondsBeforeClick_ConnectFromAutoconnect"));
    EXPECT_EQ(1, Sent(0, "OpenCount_MainWindowFromTrayIcon"));
}

TEST_F(VozidStatisticsManagerTest, CallFromAnotherThreadIsReportedAndStillCounted)
{
    manager_->Start(QStringLiteral("id"));
    std::thread other([this] { ClickExit(1); });
    // The thread is joined before anything is checked, so both its report and its click are
    // complete by then.
    other.join();
    EXPECT_EQ(
        1, asserts_.Count(QStringLiteral("!InterfaceProvider::GetInterface<SynchronizeInvoke>()->InvokeRequired()")));
    asserts_.Take();
    manager_->Stop();
    EXPECT_EQ(1, Sent(0, kExit));
}

TEST_F(GuiTest, SummaryKindNames)
{
    using namespace Tovik::Support;
    // The last row casts a number without a name of its own: it gets the name of the internal kind
    // and one report. The known values must not raise any.
    const struct
    {
        int kind;
        const char* name;
        int reports;
    } rows[] = {
        {0, "SUMMARY_KIND_Notepad", 0},
        {1, "SUMMARY_KIND_DiagnosticReport", 0},
        {2, "SUMMARY_KIND_Internal", 0},
        {7, "SUMMARY_KIND_Internal", 1},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(QLatin1String(row.name), SUMMARY_KIND_ToString(static_cast<SUMMARY_KIND>(row.kind)));
        EXPECT_EQ(row.reports, asserts_.Count(QStringLiteral("Unexpected switch value: 7"))) << row.kind;
        // Emptied for each row, so a report is counted for the row that caused it.
        asserts_.Take();
    }
}
