#pragma once

#include "Statistics/VozidRawStatistics.h"
#include "System/CriticalSection.h"
#include "System/TimeSpan.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace Tovik {
namespace System {
class SingleThreadSynchronizeInvoke;
class SynchronizeInvoke;
}
namespace Statistics {

// The user's actions in the client, counted in one record and handed to the client core
// ("App.Actions.UpdateVozidStatistics") every 5 seconds; what was handed over is subtracted, so
// counts made meanwhile stay. The worker thread only keeps the 5-second beat: it asks the GUI
// thread for a hand-over, and the GUI thread, which alone touches the unit tree, takes the
// snapshot, runs the action and subtracts the snapshot when the action took it. All operations but
// IsEnabled belong on the GUI thread (a call from elsewhere is reported and still done).
class VozidStatisticsManager
{
public:
    // Replaces (deletes) the previous instance.
    static void CreateInstance(bool enabled);
    static VozidStatisticsManager* GetInstance();

    ~VozidStatisticsManager();
    VozidStatisticsManager(const VozidStatisticsManager&) = delete;
    VozidStatisticsManager& operator=(const VozidStatisticsManager&) = delete;

    bool IsEnabled() const { return enabled_; }

    void Start(const QString& userInstallationId);
    // Counts the last open period and makes the final hand-over before it returns.
    void Stop();
    void Pause();
    void Resume();

#define TOVIK_VOZID_COUNTING_OPERATIONS(X)                                                                             \
    X(ProcessOpen_MainWindowFromShortcut, OpenCount_MainWindowFromShortcut)                                            \
    X(ProcessOpen_MainWindowFromTrayIcon, OpenCount_MainWindowFromTrayIcon)                                            \
    X(ProcessButtonClick_MainWindow_DeviceOff, ButtonClicks_MainWindow_DeviceOff)                                      \
    X(ProcessButtonClick_MainWindow_DeviceOn, ButtonClicks_MainWindow_DeviceOn)                                        \
    X(ProcessButtonClick_MainWindow_WifiOff, ButtonClicks_MainWindow_WifiOff)                                          \
    X(ProcessButtonClick_MainWindow_WifiOn, ButtonClicks_MainWindow_WifiOn)                                            \
    X(ProcessButtonClick_MainWindow_Scan, ButtonClicks_MainWindow_Scan)                                                \
    X(ProcessButtonClick_MainWindow_ConnectFromReadyToConnect, ButtonClicks_MainWindow_ConnectFromReadyToConnect)      \
    X(ProcessButtonClick_MainWindow_StartService, ButtonClicks_MainWindow_StartService)                                \
    X(ProcessButtonClick_MainWindow_Activation, ButtonClicks_MainWindow_Activation)                                    \
    X(ProcessButtonClick_MainWindow_SelfCare, ButtonClicks_MainWindow_SelfCare)                                        \
    X(ProcessButtonClick_MainWindow_Settings, ButtonClicks_MainWindow_Settings)                                        \
    X(ProcessMenuItemClick_MainMenu_Open, MenuItemClicks_MainMenu_Open)                                                \
    X(ProcessMenuItemClick_MainMenu_Settings, MenuItemClicks_MainMenu_Settings)                                        \
    X(ProcessMenuItemClick_MainMenu_SelfCare, MenuItemClicks_MainMenu_SelfCare)                                        \
    X(ProcessMenuItemClick_MainMenu_WimaxOff, MenuItemClicks_MainMenu_WimaxOff)                                        \
    X(ProcessMenuItemClick_MainMenu_WimaxOn, MenuItemClicks_MainMenu_WimaxOn)                                          \
    X(ProcessMenuItemClick_MainMenu_WifiOn, MenuItemClicks_MainMenu_WifiOn)                                            \
    X(ProcessMenuItemClick_MainMenu_WifiWimaxOff, MenuItemClicks_MainMenu_WifiWimaxOff)                                \
    X(ProcessMenuItemClick_MainMenu_Exit, MenuItemClicks_MainMenu_Exit)                                                \
    X(ProcessButtonClick_UpdateWindow_CheckForUpdates_Accept, ButtonClicks_UpdateWindow_CheckForUpdates_Accept)        \
    X(ProcessButtonClick_UpdateWindow_CheckForUpdates_Reject, ButtonClicks_UpdateWindow_CheckForUpdates_Reject)        \
    X(ProcessButtonClick_UpdateWindow_Downloading_Cancel, ButtonClicks_UpdateWindow_Downloading_Cancel)

#define TOVIK_DECLARE_COUNTING_OPERATION(operation, field) void operation();
    TOVIK_VOZID_COUNTING_OPERATIONS(TOVIK_DECLARE_COUNTING_OPERATION)
#undef TOVIK_DECLARE_COUNTING_OPERATION

    // Also adds the seconds that were left to the sum of them.
    void ProcessButtonClick_MainWindow_ConnectFromAutoconnect(const System::TimeSpan& timeLeft);

    void ProcessOpen_NetworkTab();
    void ProcessOpen_SettingsTab();
    void ProcessOpen_AboutTab();

private:
    explicit VozidStatisticsManager(bool enabled);

    // Reports a call made off the GUI thread.
    static void CheckGuiThread();
    void SetCurrentTab(int tab);

    void UpdateStatisticsTimerRoutine();
    bool HasConsoleAccess(quint32 now);
    void Invoker_Start();
    void Invoker_SendStatisticsTimerRoutine();
    // On the GUI thread: a hand-over asked for by the worker of the manager of that generation.
    static void HandOverRequested(quint64 generation);
    void HandOver();

    const bool enabled_;
    std::unique_ptr<System::SingleThreadSynchronizeInvoke> worker_;
    System::CriticalSection lock_;
    unsigned int guiTimerId_ = 0;
    VozidRawStatistics statistics_;
    quint32 lastTick_ = 0;
    // GUI thread only.
    bool consoleKnown_ = false;
    bool consoleAccess_ = false;
    quint32 consoleCheckedTick_ = 0;
    bool paused_ = false;
    int currentTab_ = 0;

    // Where the worker's requests go; set by Start on the GUI thread.
    QPointer<System::SynchronizeInvoke> guiInvoker_;
    // The same for the worker, which must not read a guarded pointer of the GUI thread; the GUI
    // invoker outlives every beat, since the worker is disposed before the manager goes.
    System::SynchronizeInvoke* requestTarget_ = nullptr;
    // Requests of a stopped or deleted manager find another generation and are dropped.
    const quint64 generation_;
    bool running_ = false;

    static VozidStatisticsManager* instance_;
};

}
}
