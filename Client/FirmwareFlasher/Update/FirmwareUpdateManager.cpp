#include "Update/FirmwareUpdateManager.h"

#include "System/Assert.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/SingleThreadSynchronizeInvoke.h"
#include "Update/FlasherOutput.h"
#include "Update/Private/QProcessWrapper.h"


namespace Tovik {
namespace Update {

using System::Delegate;
using System::Lock;

namespace {

const char kClassName[] = "FirmwareUpdateManager";

QString CommandLine(const QString& program, const QStringList& arguments)
{
    QStringList parts;
    for (const QString& part : QStringList(program) + arguments)
        parts << (part.contains(QLatin1Char(' ')) || part.isEmpty() ? QLatin1Char('"') + part + QLatin1Char('"')
                                                                    : part);
    return parts.join(QLatin1Char(' '));
}

// The watchdog only speaks where the framework's assertion switch is on.
void ReportWatchdog(const QString& text, int line)
{
    if (!System::Assert::IsEnabled())
        return;
    System::Assert::ShowAssertMessage(TOVIK_SOURCE_FILE_NAME + QStringLiteral("(%1):\n").arg(line) + text);
}

}

FirmwareUpdateManager::FirmwareUpdateManager(int statusTimeoutMs, int exitTimeoutMs)
    : statusTimeoutMs_(statusTimeoutMs)
    , exitTimeoutMs_(exitTimeoutMs)
    , invoker_(
          System::SingleThreadSynchronizeInvoke::CreateShared(QLatin1String(kClassName) + QStringLiteral("::Invoker")))
{
    invoker_->Invoke(Delegate<void()>(this, &FirmwareUpdateManager::Invoker_Initialize));
}

FirmwareUpdateManager::~FirmwareUpdateManager()
{
    invoker_->Invoke(Delegate<void()>(this, &FirmwareUpdateManager::Invoker_Deinitialize));
    invoker_->Dispose(false);
}

void FirmwareUpdateManager::Invoker_Initialize()
{
    process_.reset(new Private::QProcessWrapper());
    process_->Error += Delegate<void(QProcess::ProcessError)>(this, &FirmwareUpdateManager::Process_Error);
    process_->Finished += Delegate<void(int, QProcess::ExitStatus)>(this, &FirmwareUpdateManager::Process_Finished);
    process_->ReadyReadStdout += Delegate<void()>(this, &FirmwareUpdateManager::Process_ReadyReadStdout);
    process_->ReadyReadStderr += Delegate<void()>(this, &FirmwareUpdateManager::Process_ReadyReadStderr);
    process_->Started += Delegate<void()>(this, &FirmwareUpdateManager::Process_Started);
    process_->StateChanged +=
        Delegate<void(QProcess::ProcessState)>(this, &FirmwareUpdateManager::Process_StateChanged);
    watchdogTimer_ = invoker_->CreateTimer();
}

void FirmwareUpdateManager::Invoker_Deinitialize()
{
    invoker_->DisposeTimer(watchdogTimer_);
    // Destroying the process object ends a tool that still runs and waits for it.
    process_.reset();
}

void FirmwareUpdateManager::StartFirmwareUpdate(
    const QString& program, const QStringList& arguments, const QString& workingDir)
{
    TOVIK_LOG_INFO(kClassName << "::StartFirmwareUpdate(vendorUpdaterCmd = " << CommandLine(program, arguments)
                              << ", workingDir = " << workingDir << ")");
    {
        Lock lock(lock_);
        if (state_ != FIRMWARE_UPDATE_STATE_Idle) {
            OnStateChanged(state_, FIRMWARE_UPDATE_ERROR_UpdateInProgress);
            return;
        }
        SetState(FIRMWARE_UPDATE_STATE_Starting);
        resultAccepted_ = false;
        stalled_ = false;
    }
    OnStateChanged(FIRMWARE_UPDATE_STATE_Starting, FIRMWARE_UPDATE_ERROR_None);
    invoker_->InvokeAsync(
        Delegate<void(QString, QStringList, QString)>(this, &FirmwareUpdateManager::Invoker_StartProcess), program,
        arguments, workingDir);
}

bool FirmwareUpdateManager::AbandonStalledRun()
{
    return invoker_->Invoke(Delegate<bool()>(this, &FirmwareUpdateManager::Invoker_Abandon));
}

bool FirmwareUpdateManager::Invoker_Abandon()
{
    {
        Lock lock(lock_);
        if (state_ == FIRMWARE_UPDATE_STATE_Idle || !stalled_)
            return false;
    }
    TOVIK_LOG_WARN(kClassName << ": ending the tool, silent past the watchdog, at the user's request");
    invoker_->StopTimer(watchdogTimer_);
    // On this thread, before its end is delivered: the tool's group id is still its own.
    process_->p->KillGroup();
    resultAccepted_ = true;
    {
        Lock lock(lock_);
        stalled_ = false;
    }
    SetState(FIRMWARE_UPDATE_STATE_Idle);
    OnStateChanged(FIRMWARE_UPDATE_STATE_Idle, FIRMWARE_UPDATE_ERROR_UpdateFailed);
    return true;
}

bool FirmwareUpdateManager::IsStalled()
{
    Lock lock(lock_);
    return stalled_;
}

FIRMWARE_UPDATE_STATE FirmwareUpdateManager::GetState()
{
    Lock lock(lock_);
    return state_;
}

QStringList FirmwareUpdateManager::GetFlashingSteps() const
{
    return {QStringLiteral("FWImage"), QStringLiteral("CDImage")};
}

void FirmwareUpdateManager::SetState(FIRMWARE_UPDATE_STATE state)
{
    TOVIK_LOG_INFO(kClassName << "::SetState(state = " << FIRMWARE_UPDATE_STATE_ToString(state) << ")");
    Lock lock(lock_);
    state_ = state;
}

void FirmwareUpdateManager::OnStateChanged(FIRMWARE_UPDATE_STATE state, FIRMWARE_UPDATE_ERROR error)
{
    invoker_->InvokeAsyncIfRequired(
        Delegate<void(FIRMWARE_UPDATE_STATE, FIRMWARE_UPDATE_ERROR)>(this, &FirmwareUpdateManager::RaiseStateChanged),
        state, error);
}

void FirmwareUpdateManager::RaiseStateChanged(FIRMWARE_UPDATE_STATE state, FIRMWARE_UPDATE_ERROR error)
{
    StateChanged.Raise(state, error);
}

void FirmwareUpdateManager::OnProgressChanged(int percent) { ProgressChanged.Raise(percent); }

void FirmwareUpdateManager::OnFlashingStepChanged(QString step) { FlashingStepChanged.Raise(step); }

void FirmwareUpdateManager::Invoker_StartProcess(QString program, QStringList arguments, QString workingDir)
{
    process_->p->setWorkingDirectory(workingDir);
    process_->p->setProcessChannelMode(QProcess::SeparateChannels);
    process_->p->start(program, arguments, QIODevice::ReadWrite);
    // The start is announced before anything the tool printed is read: on a busy machine the output's
    // notifier could otherwise come first, and a tool's first lines would arrive before "started".
    process_->p->waitForStarted(30000);
}

void FirmwareUpdateManager::Process_Started()
{
    TOVIK_LOG_INFO(kClassName << "::Process_Started()");
    SetState(FIRMWARE_UPDATE_STATE_Started);
    OnStateChanged(GetState(), FIRMWARE_UPDATE_ERROR_None);
    StartWatchdog(false);
}

void FirmwareUpdateManager::Process_Error(QProcess::ProcessError error)
{
    TOVIK_LOG_INFO(kClassName << "::Process_Error(error = " << static_cast<int>(error) << ")");
    bool report = false;
    {
        Lock lock(lock_);
        if (state_ == FIRMWARE_UPDATE_STATE_Starting) {
            SetState(FIRMWARE_UPDATE_STATE_Idle);
            report = true;
        } else {
            TOVIK_LOG_INFO(
                kClassName << ": Skipping a process error in state: " << FIRMWARE_UPDATE_STATE_ToString(state_));
        }
    }
    if (report)
        OnStateChanged(FIRMWARE_UPDATE_STATE_Idle, FIRMWARE_UPDATE_ERROR_CannotStartProcess);
}

void FirmwareUpdateManager::Process_Finished(int exitCode, QProcess::ExitStatus exitStatus)
{
    const bool crashed = exitStatus != QProcess::NormalExit;
    TOVIK_LOG_INFO(kClassName << "::Process_Finished(exitCode = " << exitCode
                              << ", exitStatus = " << (crashed ? "Crashed" : "Normal") << ")");
    invoker_->StopTimer(watchdogTimer_);
    bool report = false;
    {
        Lock lock(lock_);
        if (state_ != FIRMWARE_UPDATE_STATE_Idle) {
            SetState(FIRMWARE_UPDATE_STATE_Idle);
            report = true;
        } else {
            TOVIK_LOG_WARN(kClassName << ": Process_Finished event occured in Idle state");
        }
    }
    if (report)
        OnStateChanged(FIRMWARE_UPDATE_STATE_Idle,
            crashed ? FIRMWARE_UPDATE_ERROR_ProcessCrash : FIRMWARE_UPDATE_ERROR_UnexpectedProcessTermination);
}

void FirmwareUpdateManager::Process_StateChanged(QProcess::ProcessState state)
{
    TOVIK_LOG_INFO(kClassName << "::Process_StateChanged(newState = " << static_cast<int>(state) << ")");
}

void FirmwareUpdateManager::Process_ReadyReadStderr()
{
    TOVIK_LOG_INFO(kClassName << "::Process_ReadyReadStderr()");
    QProcess* p = process_->p;
    p->setReadChannel(QProcess::StandardError);
    for (QByteArray line = p->readLine(); !line.isEmpty(); line = p->readLine())
        TOVIK_LOG_INFO(kClassName << ": stderr: " << QString::fromLatin1(line).trimmed());
}

void FirmwareUpdateManager::Process_ReadyReadStdout()
{
    TOVIK_LOG_INFO(kClassName << "::Process_ReadyReadStdout()");
    // Any output proves the tool alive, so the silence count starts again.
    if (!resultAccepted_) {
        StartWatchdog(false);
        Lock lock(lock_);
        stalled_ = false;
    }
    QProcess* p = process_->p;
    p->setReadChannel(QProcess::StandardOutput);
    for (QByteArray bytes = p->readLine(); !bytes.isEmpty(); bytes = p->readLine()) {
        const QString line = QString::fromLatin1(bytes).trimmed();
        if (line.isEmpty())
            continue;
        TOVIK_LOG_INFO(kClassName << ": stdout: " << line);
        // After the final result the tool's report is complete: later lines must not reopen the run.
        if (!resultAccepted_)
            ProcessLine(line);
    }
}

void FirmwareUpdateManager::ProcessLine(const QString& text)
{
    const FlasherLine line = FlasherLine::Parse(text);
    switch (line.kind) {
    case FlasherLine::Malformed:
        TOVIK_LOG_ERROR(kClassName << ": cannot split a string to a tag:value: " << text);
        break;
    case FlasherLine::UnknownTag:
        TOVIK_LOG_WARN(kClassName << ": unknown TAG value: " << line.tag);
        break;
    case FlasherLine::Initialized:
        EnterState(FIRMWARE_UPDATE_STATE_UpdaterInitialized);
        break;
    case FlasherLine::Step:
        ProcessStep(line);
        break;
    case FlasherLine::Progress:
        ProcessProgress(line);
        break;
    case FlasherLine::Result:
        ProcessResult(line);
        break;
    }
}

void FirmwareUpdateManager::EnterState(FIRMWARE_UPDATE_STATE state)
{
    SetState(state);
    OnStateChanged(GetState(), FIRMWARE_UPDATE_ERROR_None);
}

void FirmwareUpdateManager::ProcessStep(const FlasherLine& line)
{
    switch (line.step) {
    case FlasherLine::StepInitialize:
        EnterState(FIRMWARE_UPDATE_STATE_UpdaterDetectingDevice);
        break;
    case FlasherLine::StepLoading:
        EnterState(FIRMWARE_UPDATE_STATE_UpdaterLoading);
        break;
    case FlasherLine::StepFirmwareImage:
    case FlasherLine::StepCdImage:
        OnProgressChanged(0);
        EnterState(FIRMWARE_UPDATE_STATE_UpdaterFlashing);
        OnFlashingStepChanged(
            line.step == FlasherLine::StepFirmwareImage ? QStringLiteral("FWImage") : QStringLiteral("CDImage"));
        break;
    case FlasherLine::StepVerifying:
        OnProgressChanged(100);
        EnterState(FIRMWARE_UPDATE_STATE_UpdaterVerifying);
        break;
    case FlasherLine::StepFinish:
        OnProgressChanged(100);
        break;
    case FlasherLine::StepUnknown:
        TOVIK_LOG_ERROR(kClassName << ": unexpected step value: " << line.value);
        break;
    }
}

void FirmwareUpdateManager::ProcessProgress(const FlasherLine& line)
{
    if (!line.numeric) {
        TOVIK_LOG_ERROR(kClassName << ": cannot convert the progress value to int: " << line.value);
        return;
    }
    if (line.rawPercent < 0)
        TOVIK_LOG_WARN(kClassName << ": progress is < 0");
    else if (line.rawPercent > 100)
        TOVIK_LOG_WARN(kClassName << ": progress is > 100");
    OnProgressChanged(line.percent);
}

void FirmwareUpdateManager::ProcessResult(const FlasherLine& line)
{
    StartWatchdog(true);
    FIRMWARE_UPDATE_ERROR error = FIRMWARE_UPDATE_ERROR_None;
    switch (line.outcome) {
    case FlasherLine::OutcomeOk:
        error = FIRMWARE_UPDATE_ERROR_None;
        break;
    case FlasherLine::OutcomeDeviceNotFound:
        error = FIRMWARE_UPDATE_ERROR_DeviceNotFound;
        break;
    case FlasherLine::OutcomeFailed:
        error = FIRMWARE_UPDATE_ERROR_UpdateFailed;
        break;
    case FlasherLine::OutcomeUnrecognized:
        TOVIK_LOG_ERROR(kClassName << ": unexpected result value: " << line.value);
        StartWatchdog(false);
        return;
    }
    resultAccepted_ = true;
    SetState(FIRMWARE_UPDATE_STATE_Idle);
    OnStateChanged(GetState(), error);
}

void FirmwareUpdateManager::StartWatchdog(bool afterResult)
{
    if (afterResult)
        invoker_->StartTimer(watchdogTimer_, Delegate<void()>(this, &FirmwareUpdateManager::ExitTimeoutTimerRoutine),
            exitTimeoutMs_, false);
    else
        invoker_->StartTimer(watchdogTimer_, Delegate<void()>(this, &FirmwareUpdateManager::StatusTimeoutTimerRoutine),
            statusTimeoutMs_, false);
}

void FirmwareUpdateManager::StatusTimeoutTimerRoutine()
{
    // A tool that may still be writing the modem's flash is not stopped here: only reported, and
    // from now on the user may end it (AbandonStalledRun).
    ReportWatchdog(QStringLiteral("[WARNING] Vendor_fwutility hasn't been updated status for %1 seconds")
                       .arg(statusTimeoutMs_ / 1000),
        __LINE__);
    {
        Lock lock(lock_);
        if (state_ == FIRMWARE_UPDATE_STATE_Idle)
            return;
        stalled_ = true;
    }
    Stalled.Raise();
}

void FirmwareUpdateManager::ExitTimeoutTimerRoutine()
{
    invoker_->StopTimer(watchdogTimer_);
    ReportWatchdog(
        QStringLiteral("[WARNING] Vendor_fwutility process did not finish in %1 seconds after the final result message")
            .arg(exitTimeoutMs_ / 1000),
        __LINE__);
    // The result is in, so the flash is written: a tool that lingers after it is ended.
    if (process_->p->state() != QProcess::NotRunning) {
        TOVIK_LOG_WARN(kClassName << ": ending the tool, which did not exit after its final result");
        process_->p->KillGroup();
    }
}

}
}
