#pragma once

#include "System/CriticalSection.h"
#include "System/Event.h"
#include "Update/FirmwareUpdateState.h"

#include <QProcess>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace Tovik {
namespace System {
class SingleThreadSynchronizeInvoke;
}
namespace Update {
struct FlasherLine;
namespace Private {
class QProcessWrapper;
}

// Runs the vendor's console flashing tool on a worker thread and turns the "TAG:value" lines it
// prints into states, progress and flashing steps. Events are raised on the worker thread.
class FirmwareUpdateManager
{
public:
    static const int StatusTimeoutMs = 60000;
    static const int ExitTimeoutMs = 5000;

    // The watchdog's intervals run on the platform clock; tests give shorter ones.
    explicit FirmwareUpdateManager(int statusTimeoutMs = StatusTimeoutMs, int exitTimeoutMs = ExitTimeoutMs);
    virtual ~FirmwareUpdateManager();
    FirmwareUpdateManager(const FirmwareUpdateManager&) = delete;
    FirmwareUpdateManager& operator=(const FirmwareUpdateManager&) = delete;

    // The tool is started from the program and its argument list, never through a shell; the
    // command line is only written to the log.
    void StartFirmwareUpdate(const QString& program, const QStringList& arguments, const QString& workingDir);
    // Ends a run whose tool has gone silent past the watchdog: the tool and everything it started
    // are killed and the run ends as failed (Idle with UpdateFailed). Refused (false) when no run
    // is open or the watchdog has not reported it; a tool still talking may be writing the flash.
    bool AbandonStalledRun();
    // The watchdog has reported the open run's tool silent and it has said nothing since.
    bool IsStalled();
    FIRMWARE_UPDATE_STATE GetState();
    QStringList GetFlashingSteps() const;

    System::Event<void(FIRMWARE_UPDATE_STATE, FIRMWARE_UPDATE_ERROR)> StateChanged;
    System::Event<void(int)> ProgressChanged;
    System::Event<void(QString)> FlashingStepChanged;
    // The watchdog found the tool silent for the whole interval (worker thread).
    System::Event<void()> Stalled;

private:
    void SetState(FIRMWARE_UPDATE_STATE state);
    void OnStateChanged(FIRMWARE_UPDATE_STATE state, FIRMWARE_UPDATE_ERROR error);
    void RaiseStateChanged(FIRMWARE_UPDATE_STATE state, FIRMWARE_UPDATE_ERROR error);
    void OnProgressChanged(int percent);
    void OnFlashingStepChanged(QString step);

    void Invoker_Initialize();
    void Invoker_Deinitialize();
    void Invoker_StartProcess(QString program, QStringList arguments, QString workingDir);
    bool Invoker_Abandon();

    void Process_Started();
    void Process_Error(QProcess::ProcessError error);
    void Process_Finished(int exitCode, QProcess::ExitStatus exitStatus);
    void Process_ReadyReadStdout();
    void Process_ReadyReadStderr();
    void Process_StateChanged(QProcess::ProcessState state);

    void ProcessLine(const QString& text);
    void ProcessStep(const FlasherLine& line);
    void ProcessProgress(const FlasherLine& line);
    void ProcessResult(const FlasherLine& line);
    void EnterState(FIRMWARE_UPDATE_STATE state);

    void StartWatchdog(bool afterResult);
    void StatusTimeoutTimerRoutine();
    void ExitTimeoutTimerRoutine();

    const int statusTimeoutMs_;
    const int exitTimeoutMs_;
    QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker_;
    System::CriticalSection lock_;
    QSharedPointer<Private::QProcessWrapper> process_;
    unsigned int watchdogTimer_ = 0;
    FIRMWARE_UPDATE_STATE state_ = FIRMWARE_UPDATE_STATE_Idle;
    // Set by the run's final RESULT line: whatever the tool prints afterwards is only logged.
    bool resultAccepted_ = false;
    bool stalled_ = false;
};

}
}
