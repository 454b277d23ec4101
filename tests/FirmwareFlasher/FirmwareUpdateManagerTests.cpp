/*
 * Runs the update manager against a scripted tool process and checks what it reports.
 * WriteScenario() puts the tool's script into a file, the manager starts the tool with it, and a
 * Recorder gathers the manager's reports from the worker thread while the case waits. The recorded
 * run is then compared with the expected states and, in the table case, replayed into a real
 * window. A Recorder has to be connected before the start, or the first reports are lost. Watchdog
 * time is moved by hand with Platform::Clock, so the cases need not wait the intervals out.
 */
#include "FirmwareFlasherApplication.h"
#include "FlasherTestSupport.h"
#include "GUI/FirmwareFlasherMainForm.h"
#include "GUI/FirmwareFlasherView.h"
#include "Update/FirmwareUpdateManager.h"

#include "Platform/Processes.h"

#include <QLabel>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

using namespace Tovik::Update;
using Tovik::FirmwareFlasherApplication;
using Tovik::System::Delegate;
using Tovik::Update::GUI::FirmwareFlasherMainForm;

namespace {

QString Short(FIRMWARE_UPDATE_STATE state)
{
    return FIRMWARE_UPDATE_STATE_ToString(state).remove(QStringLiteral("FIRMWARE_UPDATE_STATE_"));
}

QString Short(FIRMWARE_UPDATE_ERROR error)
{
    return FIRMWARE_UPDATE_ERROR_ToString(error).remove(QStringLiteral("FIRMWARE_UPDATE_ERROR_"));
}

// Collects the manager's reports from its worker thread, in order, so a case can wait for them
// and replay them into a window on the GUI thread.
class Recorder
{
public:
    // The manager must outlive the recorder, which keeps a reference to it; in the cases it is
    // declared first and so destroyed last.
    explicit Recorder(FirmwareUpdateManager& manager)
        : manager_(manager)
    {
        manager_.StateChanged += Delegate<void(FIRMWARE_UPDATE_STATE, FIRMWARE_UPDATE_ERROR)>(this, &Recorder::State);
        // The signature in the Delegate picks Progress(int) here and not the getter Progress().
        manager_.ProgressChanged += Delegate<void(int)>(this, &Recorder::Progress);
        manager_.FlashingStepChanged += Delegate<void(QString)>(this, &Recorder::Step);
    }

    ~Recorder()
    {
        // Each delegate is built again from the same object and method, which is what identifies
        // it for removal. Without this the manager could call into a destroyed recorder.
        manager_.StateChanged -= Delegate<void(FIRMWARE_UPDATE_STATE, FIRMWARE_UPDATE_ERROR)>(this, &Recorder::State);
        manager_.ProgressChanged -= Delegate<void(int)>(this, &Recorder::Progress);
        manager_.FlashingStepChanged -= Delegate<void(QString)>(this, &Recorder::Step);
    }

    // True once a report with the text arrived (within a generous time-out).
    bool WaitFor(const QString& report)
    {
        std::unique_lock<std::mutex> guard(lock_);
        // The text must equal a whole entry: waiting for "Idle" is not met by "Idle/UpdateFailed".
        // Because the predicate is tested before the first wait, a report that came in earlier
        // counts too. On time-out the result is false.
        return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return states_.contains(report); });
    }

    QStringList States()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return states_;
    }

    QList<int> Progress()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return progress_;
    }

    QStringList Steps()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return steps_;
    }

    // Feeds the reports to the window as the application relays them.
    void Replay(FirmwareFlasherMainForm& form)
    {
        // The calls run in order of arrival on the caller's thread, which must be the GUI thread
        // since they touch widgets. The lock is held throughout, so a late report waits until the
        // replay is over.
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& call : replay_)
            call(form);
    }

    // Meaningful once an Idle report has come; before that it is None, the same value a successful
    // run leaves.
    FIRMWARE_UPDATE_ERROR FinalError()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return finalError_;
    }

private:
    void State(FIRMWARE_UPDATE_STATE state, FIRMWARE_UPDATE_ERROR error)
    {
        std::lock_guard<std::mutex> guard(lock_);
        states_ << (error == FIRMWARE_UPDATE_ERROR_None ? Short(state)
                                                        : Short(state) + QLatin1Char('/') + Short(error));
        // Just Idle ends a run. A refused second start reports UpdateInProgress with the running
        // state and must not count as the outcome.
        if (state == FIRMWARE_UPDATE_STATE_Idle)
            finalError_ = error;
        // The steps are read while the report is being delivered and copied into the call, since
        // the manager may hold other steps by the time of the replay.
        const QStringList steps = manager_.GetFlashingSteps();
        replay_.push_back([=](FirmwareFlasherMainForm& form) {
            if (state == FIRMWARE_UPDATE_STATE_UpdaterFlashing)
                form.setFlashingSteps(steps);
            form.processStateChanged(state, error);
        });
        // WaitFor() looks at states alone, so the progress and step handlers wake nobody. Reports
        // are recorded in order: once the awaited state is there, the progress sent before it is
        // there as well.
        changed_.notify_all();
    }

    void Progress(int percent)
    {
        std::lock_guard<std::mutex> guard(lock_);
        progress_ << percent;
        replay_.push_back([=](FirmwareFlasherMainForm& form) { form.processProgressChanged(percent); });
    }

    void Step(QString step)
    {
        std::lock_guard<std::mutex> guard(lock_);
        steps_ << step;
        replay_.push_back([=](FirmwareFlasherMainForm& form) { form.processFlashingStepChanged(step); });
    }

    FirmwareUpdateManager& manager_;
    std::mutex lock_;
    std::condition_variable changed_;
    QStringList states_;
    QList<int> progress_;
    QStringList steps_;
    std::vector<std::function<void(FirmwareFlasherMainForm&)>> replay_;
    FIRMWARE_UPDATE_ERROR finalError_ = FIRMWARE_UPDATE_ERROR_None;
};

// Reads the view that is current, so the text matches only if the replay really led the window to
// its final view.
QString InformationalText(FirmwareFlasherMainForm& form)
{
    return form.getCurrentView()->findChild<QLabel*>(QStringLiteral("MessageLabel"))->text();
}

const char kFailed[] = "The firmware update failed.<br>Pull your device out and then plug it back and try again.";

}

class FirmwareUpdateManagerTest : public FlasherTest
{
protected:
    QString Tool() const { return TestProgramPath(QStringLiteral("FlashTool")); }
};

// Each run is played by the fake tool; the reports, the window they lead to and the exit code the
// program would give are checked together.
TEST_F(FirmwareUpdateManagerTest, ScenarioTable)
{
    struct Case
    {
        const char* name;
        // Commands for the tool, one on a line: out prints a line, err writes to stderr, partial
        // prints without the line's end, exit and crash end the process.
        QByteArray scenario;
        QStringList states;
        QList<int> progress;
        QString finalText;
        int exitCode;
    };
    const QString success = QStringLiteral("The update was installed successfully.");
    const QStringList started{QStringLiteral("Starting"), QStringLiteral("Started")};
    // In the first row FWImage and CDImage both report UpdaterFlashing and both start the progress
    // at 0, giving 0, 40, 0, 100; the steps after them add two more 100s, and nothing after
    // RESULT:OK is reported. A run that ends without a valid result becomes
    // UnexpectedProcessTermination even with exit code 0. In the last row 150 is clamped to 100
    // and -3 to 0, while x yields no report, so the list is 0, 100, 0.
    const Case cases[] = {
        {"success with stderr noise and lines after the result",
            "out FWUPDATE:2.1\nerr opening port: COM7\nout STEP:Initialize\nout STEP:Loading\nout STEP:FWImage\n"
            "out PROGRESS:40\nerr retry\nout \nout STEP:CDImage\nout PROGRESS:100\nout STEP:Verifying\nout "
            "STEP:Finish\n"
            "out RESULT:OK\nout STEP:Loading\nout RESULT:ERROR\nexit 0\n",
            started
                + QStringList{"UpdaterInitialized", "UpdaterDetectingDevice", "UpdaterLoading", "UpdaterFlashing",
                    "UpdaterFlashing", "UpdaterVerifying", "Idle"},
            {0, 40, 0, 100, 100, 100}, success, 0},
        {"no device", "out FWUPDATE:\nout STEP:Initialize\nout RESULT:ERROR No Device exist\nexit 1\n",
            started + QStringList{"UpdaterInitialized", "UpdaterDetectingDevice", "Idle/DeviceNotFound"}, {},
            QStringLiteral("Device cannot be found.<br>Pull your device out and then plug it back and try again."), 2},
        {"crash", "out FWUPDATE:\nout STEP:FWImage\ncrash\n",
            started + QStringList{"UpdaterInitialized", "UpdaterFlashing", "Idle/ProcessCrash"}, {0}, kFailed, 2},
        {"early exit", "out STEP:Loading\nexit 0\n",
            started + QStringList{"UpdaterLoading", "Idle/UnexpectedProcessTermination"}, {}, kFailed, 2},
        {"partial last line", "out FWUPDATE:\npartial RESULT:OK\n", started + QStringList{"UpdaterInitialized", "Idle"},
            {}, success, 0},
        {"a result of three parts is no result",
            "out RESULT:ERROR: No Device exist\nout STEP : Loading\nout RESULT:TOKEN\nexit 0\n",
            started + QStringList{"Idle/UnexpectedProcessTermination"}, {}, kFailed, 2},
        {"lower-case tags and values", "out fwupdate:\nout step:fwimage\nout Result:ok\n",
            started + QStringList{"UpdaterInitialized", "UpdaterFlashing", "Idle"}, {0}, success, 0},
        {"an error result that mentions OK", "out RESULT:ERROR flash OK failed\n",
            started + QStringList{"Idle/UpdateFailed"}, {}, kFailed, 2},
        {"progress clamped, garbage ignored",
            "out STEP:CDImage\nout PROGRESS:150\nout PROGRESS:-3\nout PROGRESS:x\n"
            "out RESULT:OK\n",
            started + QStringList{"UpdaterFlashing", "Idle"}, {0, 100, 0}, success, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString scenario = WriteScenario(QStringLiteral("scenario.txt"), c.scenario);
        FirmwareUpdateManager manager;
        Recorder recorder(manager);
        manager.StartFirmwareUpdate(Tool(), {QStringLiteral("--scenario=") + scenario}, root_.Path());
        // The last expected state is the Idle entry, so the run is over when it arrives; on
        // time-out the message shows what came instead.
        ASSERT_TRUE(recorder.WaitFor(c.states.last())) << qPrintable(recorder.States().join(QLatin1Char(' ')));
        FirmwareFlasherMainForm form;
        recorder.Replay(form);
        EXPECT_EQ(recorder.States(), c.states);
        EXPECT_EQ(recorder.Progress(), c.progress);
        EXPECT_EQ(manager.GetState(), FIRMWARE_UPDATE_STATE_Idle);
        EXPECT_EQ(InformationalText(form), c.finalText);
        EXPECT_EQ(FirmwareFlasherApplication::OutcomeExitCode(recorder.FinalError()), c.exitCode);
    }
}

TEST_F(FirmwareUpdateManagerTest, ToolThatCannotStartEndsTheRunWithoutStartedReport)
{
    FirmwareUpdateManager manager;
    Recorder recorder(manager);
    manager.StartFirmwareUpdate(root_.File(QStringLiteral("missing-tool")), {}, root_.Path());
    ASSERT_TRUE(recorder.WaitFor(QStringLiteral("Idle/CannotStartProcess")));
    // Starting is reported before the launch is known to work, so it appears even for a missing
    // program; Started needs a running process.
    EXPECT_EQ(recorder.States(), (QStringList{"Starting", "Idle/CannotStartProcess"}));
}

// Each argument reaches the tool as it was given, blanks and quotes included, in the given folder.
TEST_F(FirmwareUpdateManagerTest, ArgumentsStayWholeAndTheToolRunsInItsFolder)
{
    const QString record = root_.File(QStringLiteral("record.txt"));
    const QString scenario =
        WriteScenario(QStringLiteral("scenario.txt"), "record " + record.toUtf8() + "\nout RESULT:OK\n");
    const QString folder = root_.File(QStringLiteral("work dir"));
    ASSERT_TRUE(QDir().mkpath(folder));
    FirmwareUpdateManager manager;
    Recorder recorder(manager);
    // Blanks, quotes and a semicolon could be split or lost if the arguments were joined into one
    // command line and parsed again.
    const QStringList arguments{QStringLiteral("--scenario=") + scenario, QStringLiteral("port COM7"),
        QStringLiteral("\"quoted\""), QStringLiteral("a;b")};
    manager.StartFirmwareUpdate(Tool(), arguments, folder);
    ASSERT_TRUE(recorder.WaitFor(QStringLiteral("Idle")));
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
        (QStringList(folder) + arguments).join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// A silent tool is never ended before its result: the watchdog only reports, again after every
// interval, and a second start is refused while the run is open.
TEST_F(FirmwareUpdateManagerTest, SilentToolIsReportedButLeftRunning)
{
    const QString scenario = WriteScenario(QStringLiteral("scenario.txt"), "out FWUPDATE:\nwait\n");
    // Both times are in milliseconds: 2000 of silence before the watchdog reports, and 500 for the
    // tool to exit after its result.
    FirmwareUpdateManager manager(2000, 500);
    Recorder recorder(manager);
    manager.StartFirmwareUpdate(Tool(), {QStringLiteral("--scenario=") + scenario}, root_.Path());
    ASSERT_TRUE(recorder.WaitFor(QStringLiteral("UpdaterInitialized")));

    const QString text = QStringLiteral("Vendor_fwutility hasn't been updated status for 2 seconds");
    Platform::Clock::Advance(1999);
    Platform::Clock::Advance(1);
    // The report may come some time after the clock was moved, so it is polled for: 3000 turns of
    // 10 ms make 30 seconds, the same limit as in WaitFor().
    for (int i = 0; i < 3000 && asserts_.Count(text) < 1; ++i)
        QTest::qWait(10);
    // Moved on after the first report was counted, so that the second one belongs to a further
    // interval.
    Platform::Clock::Advance(2000);
    for (int i = 0; i < 3000 && asserts_.Count(text) < 2; ++i)
        QTest::qWait(10);
    EXPECT_EQ(asserts_.Count(text), 2);
    asserts_.Take();

    manager.StartFirmwareUpdate(Tool(), {}, root_.Path());
    ASSERT_TRUE(recorder.WaitFor(QStringLiteral("UpdaterInitialized/UpdateInProgress")));
    EXPECT_EQ(manager.GetState(), FIRMWARE_UPDATE_STATE_UpdaterInitialized);
    EXPECT_FALSE(recorder.States().join(QLatin1Char(' ')).contains(QStringLiteral("Idle")));
}

// A silent tool can be ended only after the watchdog reported it: then it goes with everything it
// started, the run ends as failed, and the tool's own end changes nothing more.
TEST_F(FirmwareUpdateManagerTest, ASilentToolIsEndedWithItsGroupOnlyAfterTheWatchdog)
{
    const QString helperPid = root_.File(QStringLiteral("helper.pid"));
    const QString scenario =
        WriteScenario(QStringLiteral("scenario.txt"), "out FWUPDATE:\nspawn " + helperPid.toUtf8() + "\nwait\n");
    FirmwareUpdateManager manager(2000, 500);
    Recorder recorder(manager);
    struct StallCounter
    {
        // Atomic because the manager may raise Stalled on another thread while the test reads the
        // count.
        std::atomic<int> count{0};
        void Stalled() { ++count; }
    } stalls;
    manager.Stalled += Delegate<void()>(&stalls, &StallCounter::Stalled);
    manager.StartFirmwareUpdate(Tool(), {QStringLiteral("--scenario=") + scenario}, root_.Path());
    ASSERT_TRUE(recorder.WaitFor(QStringLiteral("UpdaterInitialized")));
    ASSERT_TRUE(SpinUntil([&] { return QFile::exists(helperPid); }, 30000));
    QFile pidFile(helperPid);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const uint32_t helper = pidFile.readAll().trimmed().toUInt();
    ASSERT_NE(helper, 0u);

    EXPECT_FALSE(manager.IsStalled());
    EXPECT_FALSE(manager.AbandonStalledRun());
    Platform::Clock::Advance(2000);
    ASSERT_TRUE(SpinUntil([&] { return stalls.count.load() == 1; }, 30000));
    EXPECT_TRUE(manager.IsStalled());
    asserts_.Take();

    EXPECT_TRUE(manager.AbandonStalledRun());
    EXPECT_EQ(manager.GetState(), FIRMWARE_UPDATE_STATE_Idle);
    ASSERT_TRUE(recorder.WaitFor(QStringLiteral("Idle/UpdateFailed")));
    // The helper was started by the tool, not by the manager, so its end shows that the whole
    // group was ended.
    EXPECT_TRUE(SpinUntil([&] { return !Platform::Processes::IsRunning(helper); }, 30000));
    EXPECT_FALSE(manager.AbandonStalledRun());
    EXPECT_FALSE(manager.IsStalled());
    // stalls is declared after manager and destroyed before it, so the delegate is removed while
    // both still exist.
    manager.Stalled -= Delegate<void()>(&stalls, &StallCounter::Stalled);
    EXPECT_EQ(recorder.States(), (QStringList{"Starting", "Started", "UpdaterInitialized", "Idle/UpdateFailed"}));
    EXPECT_EQ(FirmwareFlasherApplication::OutcomeExitCode(recorder.FinalError()), FirmwareFlasherApplication::ExitFailed);
}

// After its result a tool that does not exit is ended once the exit watchdog runs out; its end
// then changes nothing.
TEST_F(FirmwareUpdateManagerTest, ToolLingeringAfterItsResultIsEnded)
{
    const QString log = StartLog();
    const QString scenario = WriteScenario(QStringLiteral("scenario.txt"), "out RESULT:OK\nwait\n");
    FirmwareUpdateManager manager(2000, 1000);
    Recorder recorder(manager);
    manager.StartFirmwareUpdate(Tool(), {QStringLiteral("--scenario=") + scenario}, root_.Path());
    ASSERT_TRUE(recorder.WaitFor(QStringLiteral("Idle")));

    // The clock is moved after Idle is reported because the exit watchdog counts from the result;
    // the 1000 given to the manager is this wait.
    Platform::Clock::Advance(1000);
    // The tool's end raises no report once the state is Idle, so the log is searched for it
    // instead.
    const QString finished = QStringLiteral("Process_Finished event occured in Idle state");
    for (int i = 0; i < 3000 && !ReadLog(log).contains(finished); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(ReadLog(log).contains(finished));
    EXPECT_EQ(asserts_.Count(QStringLiteral("did not finish in 1 seconds after the final result message")), 1);
    asserts_.Take();
    // A single Idle without an error: ending the tool by force does not turn the success into a
    // failure.
    EXPECT_EQ(recorder.States(), (QStringList{"Starting", "Started", "Idle"}));
}
