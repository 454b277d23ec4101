#include "Update/UpdatesManager.h"

#include "Update/Private/UpdateInstaller.h"
#include "Update/Private/UpdateLayout.h"
#include "Update/Private/UpdateRegistry.h"

#include "Network/EnumText.h"
#include "ServiceFacade.h"
#include "ServiceSettings.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/IO/Directory.h"
#include "System/IO/IOException.h"
#include "System/IO/Path.h"
#include "System/Lock.h"
#include "System/Logger.h"

#include "Platform/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantList>

#include <limits>

namespace Tovik {
namespace Update {

using Private::UpdateDownloader;
using Private::UpdateInstaller;
using Private::UpdateLayout;
using System::DateTime;
using System::Environment;
using System::Lock;
using System::TimeSpan;

namespace {

const char kClassName[] = "UpdatesManager";
const char kSourceFile[] = "Update\\UpdatesManager";
const unsigned int kInvalidSession = Environment::INVALID_SESSION_ID;
const long long kAskAgainAfterSeconds = 604800;
const long long kFirmwareBackOffSeconds = 86400;
const long long kSkipFirmwareWithinSeconds = 86400;

const char* const kStateNames[] = {"Idle", "CheckingForUpdate", "PendingUserAnswer", "PendingUserAnswerForFirmware",
    "DownloadingHidden", "InstallingHidden", "Downloading", "Installing", "DownloadingFirmware", "InstallingFirmware"};
const char* const kModeNames[] = {"Sdu", "Rdu", "Mdu", "Fdu"};
const char* const kModeCodes[] = {"SDU", "RDU", "MDU", "FDU"};

// Which call a client causes is taken in which state; nothing else decides it. T: taken; A: not
// taken, the caller is told what runs instead; -: refused (a warning; a close is ignored in
// silence). A firmware flash cannot be stopped, so only the device's own reports move its two
// states. While a cancel waits for the worker, no answer to an offer is taken either. A check
// during a check joins it, is remembered for later or is answered, by the mode.
//                                      Check Try Download Confirm InstallFailed InstallFirmware
//                                      ExternalFailed Cancel Close SilentUpdate Activation
const char kAdmissions[][UPDATES_MANAGER_CALL_Count + 1] = {
    /* Idle                         */ "TT--T-TT-TT",
    /* CheckingForUpdate            */ "TT-----TTTT",
    /* PendingUserAnswer            */ "AAT----TTTT",
    /* PendingUserAnswerForFirmware */ "AA---TTTTTT",
    /* DownloadingHidden            */ "AA-----TTTT",
    /* InstallingHidden             */ "AA-----TTTT",
    /* Downloading                  */ "AA-----TTTT",
    /* Installing                   */ "AA-TT--TTTT",
    /* DownloadingFirmware          */ "AA-----A-TT",
    /* InstallingFirmware           */ "AA-----A-TT",
};
static_assert(sizeof kAdmissions / sizeof kAdmissions[0] == UPDATES_MANAGER_STATE_InstallingFirmware + 1,
    "one row for each state");

bool IsFirmwareFlash(UPDATES_MANAGER_STATE state)
{
    return state == UPDATES_MANAGER_STATE_DownloadingFirmware || state == UPDATES_MANAGER_STATE_InstallingFirmware;
}

QString SessionText(unsigned int session) { return Environment::SessionId_ToString(session); }

bool IsManual(UPDATES_MANAGER_MODE mode)
{
    return mode == UPDATES_MANAGER_MODE_Mdu || mode == UPDATES_MANAGER_MODE_Fdu;
}

DateTime DelayedNow(int delayMax)
{
    return DateTime::Now() + TimeSpan(Environment::GetRandomNumber(0, delayMax < 0 ? 0 : delayMax));
}

void NoWork() { }

System::CriticalSection& StatisticsLock()
{
    static System::CriticalSection lock;
    return lock;
}

}

QString UPDATES_MANAGER_STATE_ToString(UPDATES_MANAGER_STATE value)
{
    return Network::EnumText(kStateNames, "UPDATES_MANAGER_STATE_", value, kSourceFile, __LINE__);
}

QString UPDATES_MANAGER_MODE_ToString(UPDATES_MANAGER_MODE value)
{
    return Network::EnumText(kModeNames, "UPDATES_MANAGER_MODE_", value, kSourceFile, __LINE__);
}

UPDATES_MANAGER_ADMISSION UpdatesManager::Admission(UPDATES_MANAGER_CALL call, UPDATES_MANAGER_STATE state)
{
    const int c = static_cast<int>(call);
    const int s = static_cast<int>(state);
    if (c < 0 || c >= UPDATES_MANAGER_CALL_Count || s < 0 || s > UPDATES_MANAGER_STATE_InstallingFirmware)
        return UPDATES_MANAGER_ADMISSION_Refused;
    switch (kAdmissions[s][c]) {
    case 'T':
        return UPDATES_MANAGER_ADMISSION_Taken;
    case 'A':
        return UPDATES_MANAGER_ADMISSION_Answered;
    default:
        return UPDATES_MANAGER_ADMISSION_Refused;
    }
}

UPDATES_MANAGER_ADMISSION UpdatesManager::Admit(UPDATES_MANAGER_CALL call, const char* wrongStateText)
{
    Lock lock(lock_);
    const bool answersAnOffer = call == UPDATES_MANAGER_CALL_DownloadUpdate
        || call == UPDATES_MANAGER_CALL_ProcessUpdateInstallUserConfirmation
        || call == UPDATES_MANAGER_CALL_InstallFirmwareUpdate;
    if (answersAnOffer && cancelRequested_) {
        TOVIK_LOG_WARN(kClassName << wrongStateText << UPDATES_MANAGER_STATE_ToString(state_) << " (being canceled)");
        return UPDATES_MANAGER_ADMISSION_Refused;
    }
    const UPDATES_MANAGER_ADMISSION admission = Admission(call, state_);
    if (admission == UPDATES_MANAGER_ADMISSION_Refused && wrongStateText != nullptr)
        Warn(wrongStateText, UPDATES_MANAGER_STATE_ToString(state_));
    return admission;
}

UpdatesManager::UpdatesManager(std::shared_ptr<UpdateClientLink> clients, std::shared_ptr<UpdateDeviceLink> device)
    : clients_(std::move(clients))
    , device_(std::move(device))
    , downloader_([this]() { return IsCancelRequested(); }, [this](int percent) { ProcessDownloadProgress(percent); })
    , operationSession_(kInvalidSession)
    , pendingForcedSession_(kInvalidSession)
{
}

UpdatesManager::~UpdatesManager()
{
    if (worker_)
        worker_->Dispose(false);
}

UPDATES_MANAGER_STATE UpdatesManager::GetState()
{
    Lock lock(lock_);
    return state_;
}

UPDATES_MANAGER_MODE UpdatesManager::GetMode()
{
    Lock lock(lock_);
    return mode_;
}

unsigned int UpdatesManager::GetOperationSession()
{
    Lock lock(lock_);
    return operationSession_;
}

void UpdatesManager::Start()
{
    TOVIK_LOG_INFO("UpdatesManager::Start()");
    if (ServiceSettings::IsDownloadFolderCleanAllowed())
        ServiceSettings::SetUpdateFileName(QString());
    for (const QString& folder : UpdateLayout::GetOutdatedContentDirectories()) {
        TOVIK_LOG_INFO(kClassName << ": Deleting outdated content directory: " << folder);
        try {
            System::IO::Directory::SafeDelete(folder, QString());
        } catch (const System::IO::IOException& error) {
            TOVIK_LOG_WARN(kClassName << ": " << error.GetMessage());
        }
    }
    const QString usage = UpdateLayout::GetContentUsageDirectory();
    // Listing and deletion never follow links: a link is removed as a link.
    const QFileInfoList entries =
        QDir(usage).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (QFileInfo(System::IO::Path::Combine(UpdateLayout::GetInstallLocation(), entry.fileName())).isDir())
            continue;
        TOVIK_LOG_INFO(kClassName << ": Deleting outdated content-usage directory: " << entry.filePath());
        try {
            if (entry.isSymLink())
                QFile::remove(entry.filePath());
            else
                System::IO::Directory::SafeDelete(entry.filePath(), QString());
        } catch (const System::IO::IOException& error) {
            TOVIK_LOG_WARN(kClassName << ": " << error.GetMessage());
        }
    }

    worker_ = QSharedPointer<System::SingleThreadSynchronizeInvoke>::create(QStringLiteral("UpdatesManager::Invoker"));
    triggerTimerId_ = worker_->CreateTimer();
    unsigned int interval = ServiceSettings::GetUpdateTriggersInterval();
    if (interval == 0) {
        TOVIK_LOG_WARN(kClassName << ": UpdateTriggersInterval was 0 in the registry. Setting it to 1");
        interval = 1;
    }
    // The period is in milliseconds of an int: longer settings are cut to what fits.
    const unsigned int maxSeconds = static_cast<unsigned int>(std::numeric_limits<int>::max() / 1000);
    worker_->StartTimer(triggerTimerId_, System::Delegate<void()>(this, &UpdatesManager::UpdateTriggersTimerRoutine),
        static_cast<int>(qMin(interval, maxSeconds) * 1000), false);
    Lock lock(lock_);
    serverConfigured_ = !UpdateDownloader::GetUpdateServerUrl().isEmpty();
    if (!serverConfigured_)
        TOVIK_LOG_INFO(kClassName << ": No update server is configured: the update server is never asked");
    intervalAfterSuccess_ = ServiceSettings::GetUpdateCheckIntervalAfterSuccess();
    intervalAfterFailure_ = ServiceSettings::GetUpdateCheckIntervalAfterFailure();
    checkDelayMax_ = static_cast<int>(ServiceSettings::GetUpdateCheckDelayMax());
}

void UpdatesManager::Stop()
{
    TOVIK_LOG_INFO("UpdatesManager::Stop()");
    if (!worker_)
        return;
    worker_->StopTimer(triggerTimerId_);
    RequestCancel();
    worker_->Dispose(false);
}

void UpdatesManager::WaitForQueuedWork()
{
    if (worker_)
        worker_->Invoke(System::Delegate<void()>(&NoWork));
}

void UpdatesManager::Warn(const char* text, const QString& value) { TOVIK_LOG_WARN(kClassName << text << value); }

void UpdatesManager::Post(void (UpdatesManager::*routine)())
{
    if (worker_)
        worker_->InvokeAsync(System::Delegate<void()>(this, routine));
}

void UpdatesManager::PostAutomaticOperation()
{
    if (worker_)
        worker_->InvokeAsync(
            System::Delegate<void(bool, bool, unsigned int)>(this, &UpdatesManager::Invoker_RunUpdateOperation), false,
            false, kInvalidSession);
}

void UpdatesManager::RequestCancel()
{
    Lock lock(lock_);
    cancelRequested_ = true;
    Post(&UpdatesManager::Invoker_CancelCompleted);
}

bool UpdatesManager::IsCancelRequested()
{
    Lock lock(lock_);
    return cancelRequested_;
}

void UpdatesManager::SetState(UPDATES_MANAGER_STATE state)
{
    TOVIK_LOG_INFO(kClassName << ": state = " << UPDATES_MANAGER_STATE_ToString(state));
    unsigned int pending;
    {
        Lock lock(lock_);
        state_ = state;
        pending = pendingForcedSession_;
    }
    switch (state) {
    case UPDATES_MANAGER_STATE_Idle:
        if (pending != kInvalidSession) {
            {
                Lock lock(lock_);
                pendingForcedSession_ = kInvalidSession;
            }
            CheckForUpdate(pending, true);
        }
        break;
    case UPDATES_MANAGER_STATE_PendingUserAnswer:
    case UPDATES_MANAGER_STATE_PendingUserAnswerForFirmware:
    case UPDATES_MANAGER_STATE_Downloading:
    case UPDATES_MANAGER_STATE_Installing:
    case UPDATES_MANAGER_STATE_DownloadingFirmware:
    case UPDATES_MANAGER_STATE_InstallingFirmware: {
        Lock lock(lock_);
        pendingForcedSession_ = kInvalidSession;
        if (state == UPDATES_MANAGER_STATE_PendingUserAnswer)
            pendingSince_ = Platform::Clock::TickCount64();
        break;
    }
    case UPDATES_MANAGER_STATE_CheckingForUpdate:
    case UPDATES_MANAGER_STATE_DownloadingHidden:
    case UPDATES_MANAGER_STATE_InstallingHidden:
        break;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(static_cast<int>(state));
    }
}

void UpdatesManager::CancelUpdateOperation(unsigned int sessionId)
{
    TOVIK_LOG_INFO("UpdatesManager::CancelUpdateOperation(sessionId = " << SessionText(sessionId) << ")");
    Lock lock(lock_);
    if (sessionId != operationSession_) {
        Warn(": CancelUpdateOperation() called for another sessionId_: ", SessionText(operationSession_));
        return;
    }
    switch (Admit(UPDATES_MANAGER_CALL_CancelUpdateOperation, ": CancelUpdateOperation() called for a wrong state: ")) {
    case UPDATES_MANAGER_ADMISSION_Taken:
        RequestCancel();
        break;
    case UPDATES_MANAGER_ADMISSION_Answered:
        TOVIK_LOG_INFO(kClassName << ": a firmware flash cannot be stopped; it goes on");
        AnswerFirmwareFlash(sessionId);
        break;
    case UPDATES_MANAGER_ADMISSION_Refused:
        break;
    }
}

void UpdatesManager::ProcessVozidDisconnection(unsigned int sessionId)
{
    Lock lock(lock_);
    // Every client's close comes here: only the operation's own is of interest.
    if (sessionId != operationSession_)
        return;
    TOVIK_LOG_INFO("UpdatesManager::ProcessVozidDisconnection(sessionId = " << SessionText(sessionId) << ")");
    if (Admit(UPDATES_MANAGER_CALL_ProcessVozidDisconnection, nullptr) == UPDATES_MANAGER_ADMISSION_Taken)
        RequestCancel();
    else if (IsFirmwareFlash(state_))
        TOVIK_LOG_INFO(kClassName << ": the client of the firmware flash is gone; the flash goes on");
}

void UpdatesManager::AnswerFirmwareFlash(unsigned int sessionId)
{
    Lock lock(lock_);
    if (state_ == UPDATES_MANAGER_STATE_DownloadingFirmware) {
        clients_->ProcessUpdateResult(sessionId, UPDATE_RESULT_FirmwareDownloading);
        clients_->SetFirmwareUpdateProgress(sessionId, lastFirmwareProgress_);
    } else if (state_ == UPDATES_MANAGER_STATE_InstallingFirmware) {
        clients_->ProcessUpdateResult(sessionId, UPDATE_RESULT_FirmwareInstalling);
    }
}

void UpdatesManager::Invoker_CancelCompleted()
{
    Lock lock(lock_);
    cancelRequested_ = false;
    // The device began a flash meanwhile (by other means: an answer to the offer is not taken
    // while a cancel waits): it cannot be stopped, and its end is told to every client.
    if (IsFirmwareFlash(state_)) {
        TOVIK_LOG_INFO(kClassName << ": a firmware flash cannot be stopped; it goes on");
        AnswerFirmwareFlash(operationSession_);
        return;
    }
    SetState(UPDATES_MANAGER_STATE_Idle);
    clients_->ProcessUpdateResult(operationSession_, UPDATE_RESULT_Canceled);
    TOVIK_LOG_INFO(kClassName << ": canceled, mode = " << UPDATES_MANAGER_MODE_ToString(mode_)
                              << ", sessionId = " << SessionText(operationSession_));
}

// ---- checks and triggers

void UpdatesManager::UpdateTriggersTimerRoutine()
{
    {
        Lock lock(lock_);
        if (state_ == UPDATES_MANAGER_STATE_PendingUserAnswer && !cancelRequested_
            && Platform::Clock::TickCount64() - pendingSince_ >= uint64_t(PendingAnswerSeconds) * 1000) {
            TOVIK_LOG_INFO(kClassName << ": no answer from session " << SessionText(operationSession_) << " in "
                                      << PendingAnswerSeconds << " s: the operation ends");
            RequestCancel();
            return;
        }
    }
    const DateTime last = ServiceSettings::GetLastUpdateCheckTime();
    long long interval;
    {
        Lock lock(lock_);
        interval = ServiceSettings::IsLastUpdateCheckFailed() ? intervalAfterFailure_ : intervalAfterSuccess_;
    }
    const DateTime now = DateTime::Now();
    if (last + TimeSpan(interval) < now) {
        if (!(last + TimeSpan(kSkipFirmwareWithinSeconds) < now)) {
            Lock lock(lock_);
            skipFirmwareOffer_ = true;
        }
        Invoker_RunUpdateOperation(false, false, kInvalidSession);
    }
}

void UpdatesManager::Invoker_RunUpdateOperation(bool isManual, bool isForce, unsigned int sessionId)
{
    Lock lock(lock_);
    TOVIK_LOG_INFO(
        "UpdatesManager::Invoker_RunUpdateOperation(isManual = " << isManual << ", isForce = " << isForce << ")");
    if (state_ != UPDATES_MANAGER_STATE_Idle)
        return;
    SetState(UPDATES_MANAGER_STATE_CheckingForUpdate);
    operationSession_ = sessionId;
    counts_ = Counts();
    if (isManual)
        mode_ = isForce ? UPDATES_MANAGER_MODE_Fdu : UPDATES_MANAGER_MODE_Mdu;
    else
        mode_ = ServiceSettings::IsSilentUpdate() ? UPDATES_MANAGER_MODE_Sdu : UPDATES_MANAGER_MODE_Rdu;
    Post(&UpdatesManager::Invoker_CheckForUpdate);
}

void UpdatesManager::Invoker_CheckForUpdate()
{
    UPDATES_MANAGER_MODE mode;
    unsigned int session;
    bool serverConfigured;
    {
        Lock lock(lock_);
        mode = mode_;
        session = operationSession_;
        serverConfigured = serverConfigured_;
        if (IsManual(mode))
            clients_->ProcessUpdateResult(session, UPDATE_RESULT_CheckingUpdate);
    }
    Counts counts;
    // Nothing to ask: a client that asked learns that the check failed, an automatic operation
    // goes on to the firmware step as after a check that found nothing.
    const Private::UPDATE_CHECK_RESULT result = serverConfigured
        ? downloader_.Invoker_CheckForUpdate(QString::fromLatin1(kModeCodes[mode]), QString(), counts)
        : IsManual(mode) ? Private::UPDATE_CHECK_RESULT_Failed
                         : Private::UPDATE_CHECK_RESULT_NoUpdate;
    if (result >= Private::UPDATE_CHECK_RESULT_UpdateAvailableOnlyHidden)
        RaiseItemCountsEvent(QStringLiteral("UpdateCheck"), counts);
    TOVIK_LOG_INFO(kClassName << ": check result = " << Private::UPDATE_CHECK_RESULT_ToString(result) << ", mode = "
                              << UPDATES_MANAGER_MODE_ToString(mode) << ", sessionId = " << SessionText(session));

    Lock lock(lock_);
    if (cancelRequested_)
        return;
    ServiceSettings::SetLastUpdateCheckTime(DelayedNow(checkDelayMax_));
    ServiceSettings::SetLastUpdateCheckFailed(result == Private::UPDATE_CHECK_RESULT_Failed);
    const bool askingAllowed =
        ServiceSettings::GetLastUpdateUserRejectedTime() + TimeSpan(kAskAgainAfterSeconds) < DateTime::Now();
    mode = mode_;
    switch (result) {
    case Private::UPDATE_CHECK_RESULT_Failed:
        Invoker_CheckForFirmwareUpdate(IsManual(mode), false);
        break;
    case Private::UPDATE_CHECK_RESULT_NoUpdate:
        Invoker_CheckForFirmwareUpdate(false, false);
        break;
    case Private::UPDATE_CHECK_RESULT_UpdateAvailableOnlyHidden:
    case Private::UPDATE_CHECK_RESULT_UpdateAvailableBoth: {
        if (IsManual(mode)) {
            if (result == Private::UPDATE_CHECK_RESULT_UpdateAvailableOnlyHidden) {
                Invoker_CheckForFirmwareUpdate(false, true);
            } else if (mode == UPDATES_MANAGER_MODE_Mdu) {
                SetState(UPDATES_MANAGER_STATE_PendingUserAnswer);
                clients_->ProcessUpdateResult(operationSession_, UPDATE_RESULT_UpdateAvailable);
                StoreLastCheckUpdateAvailable(UPDATE_TYPE_Application, QString(), QString(), 0);
            } else {
                StoreLastCheckUpdateAvailable(UPDATE_TYPE_Application, QString(), QString(), 0);
                StartDownload();
            }
            break;
        }
        if (mode == UPDATES_MANAGER_MODE_Sdu)
            ServiceSettings::SetUpdateFileName(QString());
        const bool continuation = result == Private::UPDATE_CHECK_RESULT_UpdateAvailableBoth
            && (mode == UPDATES_MANAGER_MODE_Sdu || askingAllowed);
        SetState(UPDATES_MANAGER_STATE_DownloadingHidden);
        Invoker_DownloadUpdateHidden(continuation);
        break;
    }
    case Private::UPDATE_CHECK_RESULT_UpdateAvailableOnlyRegular:
        switch (mode) {
        case UPDATES_MANAGER_MODE_Sdu:
            ServiceSettings::SetUpdateFileName(QString());
            SetState(UPDATES_MANAGER_STATE_Downloading);
            Invoker_DownloadUpdate();
            break;
        case UPDATES_MANAGER_MODE_Rdu:
            if (askingAllowed)
                OfferToActiveSession();
            else
                Invoker_CheckForFirmwareUpdate(false, false);
            break;
        case UPDATES_MANAGER_MODE_Mdu:
            SetState(UPDATES_MANAGER_STATE_PendingUserAnswer);
            clients_->ProcessUpdateResult(operationSession_, UPDATE_RESULT_UpdateAvailable);
            StoreLastCheckUpdateAvailable(UPDATE_TYPE_Application, QString(), QString(), 0);
            break;
        case UPDATES_MANAGER_MODE_Fdu:
            StoreLastCheckUpdateAvailable(UPDATE_TYPE_Application, QString(), QString(), 0);
            StartDownload();
            break;
        }
        break;
    case Private::UPDATE_CHECK_RESULT_Canceled:
        break;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(static_cast<int>(result));
    }
}

void UpdatesManager::OfferToActiveSession()
{
    Lock lock(lock_);
    operationSession_ = clients_->GetActiveSessionId();
    if (operationSession_ == kInvalidSession) {
        ServiceSettings::SetLastUpdateCheckFailed(true);
        SetState(UPDATES_MANAGER_STATE_Idle);
        return;
    }
    SetState(UPDATES_MANAGER_STATE_PendingUserAnswer);
    clients_->ProcessUpdateResult(operationSession_, UPDATE_RESULT_UpdateAvailable);
    StoreLastCheckUpdateAvailable(UPDATE_TYPE_Application, QString(), QString(), 0);
}

void UpdatesManager::CheckForUpdate(unsigned int sessionId, bool isForce)
{
    TOVIK_LOG_INFO(
        "UpdatesManager::CheckForUpdate(sessionId = " << SessionText(sessionId) << ", isForce = " << isForce << ")");
    Lock lock(lock_);
    auto busy = [&]() {
        clients_->ProcessUpdateResult(sessionId,
            sessionId == operationSession_ ? UPDATE_RESULT_UpdateActiveThisVozid
                                           : UPDATE_RESULT_UpdateActiveAnotherVozid);
    };
    auto ignoredForce = [&]() {
        if (isForce)
            TOVIK_LOG_INFO(kClassName << ": Ignoring a force check for update request in state "
                                      << UPDATES_MANAGER_STATE_ToString(state_));
    };
    if (Admit(isForce ? UPDATES_MANAGER_CALL_TryInstallUpdate : UPDATES_MANAGER_CALL_CheckForUpdate, nullptr)
        == UPDATES_MANAGER_ADMISSION_Answered) {
        switch (state_) {
        case UPDATES_MANAGER_STATE_DownloadingHidden:
        case UPDATES_MANAGER_STATE_InstallingHidden:
            ignoredForce();
            clients_->ProcessUpdateResult(
                sessionId, mode_ == UPDATES_MANAGER_MODE_Sdu ? UPDATE_RESULT_NoSilentUpdate : UPDATE_RESULT_NoUpdate);
            break;
        case UPDATES_MANAGER_STATE_Downloading:
            if (mode_ == UPDATES_MANAGER_MODE_Sdu) {
                ignoredForce();
                clients_->ProcessUpdateResult(sessionId, UPDATE_RESULT_NoSilentUpdate);
            } else {
                busy();
            }
            break;
        default:
            busy();
        }
        return;
    }
    if (state_ == UPDATES_MANAGER_STATE_CheckingForUpdate) {
        if (mode_ == UPDATES_MANAGER_MODE_Sdu) {
            if (isForce)
                pendingForcedSession_ = sessionId;
            clients_->ProcessUpdateResult(sessionId, UPDATE_RESULT_NoSilentUpdate);
        } else if (mode_ == UPDATES_MANAGER_MODE_Rdu) {
            operationSession_ = sessionId;
            mode_ = UPDATES_MANAGER_MODE_Mdu;
            clients_->ProcessUpdateResult(sessionId, UPDATE_RESULT_CheckingUpdate);
        } else {
            busy();
        }
        return;
    }
    // Idle.
    if (!ServiceSettings::IsSilentUpdate()) {
        if (worker_)
            worker_->InvokeAsync(
                System::Delegate<void(bool, bool, unsigned int)>(this, &UpdatesManager::Invoker_RunUpdateOperation),
                true, isForce, sessionId);
    } else if (!ServiceSettings::GetUpdateFileName().isEmpty()) {
        SetState(UPDATES_MANAGER_STATE_Installing);
        operationSession_ = sessionId;
        if (isForce) {
            mode_ = UPDATES_MANAGER_MODE_Fdu;
            ProcessUpdateInstallUserConfirmation(sessionId);
        } else {
            mode_ = UPDATES_MANAGER_MODE_Mdu;
            clients_->ProcessUpdateResult(sessionId, UPDATE_RESULT_UpdateReadyToInstall);
            StoreLastCheckUpdateAvailable(UPDATE_TYPE_Application, QString(), QString(), 0);
        }
    } else {
        // Only the firmware is checked here; the server's answer is that of the last automatic
        // check, and "nothing new" may be said only when that one succeeded.
        const bool serverUnknown = !serverConfigured_ || ServiceSettings::IsLastUpdateCheckFailed()
            || ServiceSettings::GetLastUpdateCheckTime() == DateTime::MinValue;
        operationSession_ = sessionId;
        mode_ = isForce ? UPDATES_MANAGER_MODE_Fdu : UPDATES_MANAGER_MODE_Mdu;
        clients_->ProcessUpdateResult(sessionId, UPDATE_RESULT_CheckingUpdate);
        SetState(UPDATES_MANAGER_STATE_CheckingForUpdate);
        if (worker_)
            worker_->InvokeAsync(
                System::Delegate<void(bool, bool)>(this, &UpdatesManager::Invoker_CheckForFirmwareUpdate),
                serverUnknown, false);
    }
}

void UpdatesManager::SetSilentUpdate(bool value)
{
    TOVIK_LOG_INFO("UpdatesManager::SetSilentUpdate(" << value << ")");
    Lock lock(lock_);
    if (Admit(UPDATES_MANAGER_CALL_SetSilentUpdate, ": SetSilentUpdate() called for a wrong state: ")
        != UPDATES_MANAGER_ADMISSION_Taken)
        return;
    ServiceSettings::SetSilentUpdate(value);
    if (mode_ == UPDATES_MANAGER_MODE_Sdu
        && (state_ == UPDATES_MANAGER_STATE_CheckingForUpdate || state_ == UPDATES_MANAGER_STATE_Downloading))
        RequestCancel();
}

void UpdatesManager::SetWwanConnected(bool value)
{
    Lock lock(lock_);
    TOVIK_LOG_INFO(
        "UpdatesManager::SetWwanConnected(" << value << "), SilentUpdate = " << ServiceSettings::IsSilentUpdate());
    if (value && !wwanConnected_)
        PostAutomaticOperation();
    wwanConnected_ = value;
}

void UpdatesManager::ProcessVozidActivation(bool isNewConnection, unsigned int sessionId, bool mayStartCheck)
{
    TOVIK_LOG_INFO("UpdatesManager::ProcessVozidActivation("
        << isNewConnection << ", " << SessionText(sessionId)
        << "), SilentUpdate = " << ServiceSettings::IsSilentUpdate());
    Lock lock(lock_);
    if (Admit(UPDATES_MANAGER_CALL_ProcessVozidActivation, ": ProcessVozidActivation() called for a wrong state: ")
        != UPDATES_MANAGER_ADMISSION_Taken)
        return;
    // Each connection asking the server would let any local user spend the owner's metered traffic.
    if (mayStartCheck)
        Post(&UpdatesManager::UpdateTriggersTimerRoutine);
    if (!isNewConnection)
        return;
    AnswerFirmwareFlash(sessionId);
    if (ServiceSettings::IsLastCheckUpdateAvailable())
        clients_->SetLastCheckUpdateAvailable(sessionId, true,
            static_cast<UPDATE_TYPE>(ServiceSettings::GetLastCheckUpdateType()),
            ServiceSettings::GetLastCheckUpdateAvailableTime(), ServiceSettings::GetLastCheckUpdateOldVersion(),
            ServiceSettings::GetLastCheckUpdateNewVersion(),
            static_cast<int>(ServiceSettings::GetLastCheckUpdateDeviceModel()));
    else
        clients_->SetLastCheckUpdateAvailable(
            sessionId, false, UPDATE_TYPE_Unknown, DateTime::MinValue, QString(), QString(), 0);
}

void UpdatesManager::StoreLastCheckUpdateAvailable(
    UPDATE_TYPE type, const QString& oldVersion, const QString& newVersion, int deviceModel)
{
    const DateTime now = DateTime::Now();
    ServiceSettings::SetLastCheckUpdateAvailable(true);
    ServiceSettings::SetLastCheckUpdateType(static_cast<unsigned int>(type));
    ServiceSettings::SetLastCheckUpdateOldVersion(oldVersion);
    ServiceSettings::SetLastCheckUpdateNewVersion(newVersion);
    ServiceSettings::SetLastCheckUpdateDeviceModel(static_cast<unsigned int>(deviceModel));
    ServiceSettings::SetLastCheckUpdateAvailableTime(now);
    clients_->SetLastCheckUpdateAvailable(
        UpdateClientLink::AllClients, true, type, now, oldVersion, newVersion, deviceModel);
}

void UpdatesManager::ClearLastCheckUpdateAvailable()
{
    if (!ServiceSettings::IsLastCheckUpdateAvailable())
        return;
    ServiceSettings::SetLastCheckUpdateAvailable(false);
    clients_->SetLastCheckUpdateAvailable(
        UpdateClientLink::AllClients, false, UPDATE_TYPE_Unknown, DateTime::MinValue, QString(), QString(), 0);
}

void UpdatesManager::SetConstantConstraints(
    const System::Version& osVersion, const System::Version& packageVersion, int bitness, const QString& osType)
{
    Private::UpdateRegistry::SetConstantConstraints(osVersion, packageVersion, bitness, osType);
}

void UpdatesManager::AddConstraintSet(const QString& setName) { downloader_.AddConstraintSet(setName); }

void UpdatesManager::SetCurrentDeviceModelData(
    const QString& setName, const QString& constraintName, const QSharedPointer<Constraint>& constraint)
{
    downloader_.SetConstraint(setName, constraintName, constraint);
}

// ---- download and installation

void UpdatesManager::DownloadUpdate(bool isRejected, unsigned int sessionId)
{
    TOVIK_LOG_INFO("UpdatesManager::DownloadUpdate(isRejected = " << isRejected
                                                                  << ", sessionId = " << SessionText(sessionId) << ")");
    Lock lock(lock_);
    if (sessionId != operationSession_) {
        Warn(": DownloadUpdate() called for another sessionId_: ", SessionText(operationSession_));
        return;
    }
    if (Admit(UPDATES_MANAGER_CALL_DownloadUpdate, ": DownloadUpdate() called for a wrong state: ")
        != UPDATES_MANAGER_ADMISSION_Taken)
        return;
    if (isRejected) {
        ServiceSettings::SetLastUpdateUserRejectedTime(DateTime::Now());
        SetState(UPDATES_MANAGER_STATE_Idle);
        return;
    }
    StartDownload();
}

void UpdatesManager::StartDownload()
{
    Lock lock(lock_);
    Post(&UpdatesManager::Invoker_DownloadUpdate);
    SetState(UPDATES_MANAGER_STATE_Downloading);
}

void UpdatesManager::MarkCheckFailed()
{
    ServiceSettings::SetLastUpdateCheckTime(DelayedNow(checkDelayMax_));
    ServiceSettings::SetLastUpdateCheckFailed(true);
}

void UpdatesManager::AddCounts(const Counts& counts)
{
    counts_.HiddenPackageCount += counts.HiddenPackageCount;
    counts_.HiddenContentCount += counts.HiddenContentCount;
    counts_.RegularPackageCount += counts.RegularPackageCount;
    counts_.RegularContentCount += counts.RegularContentCount;
}

QString UpdatesManager::CheckedSetupCommand(const QString& command)
{
    const QString checked = UpdateDownloader::CheckEntryCommand(command);
    if (checked.isEmpty())
        UpdateDownloader::CleanSetupDirectory();
    return checked;
}

void UpdatesManager::Invoker_DownloadUpdate()
{
    UPDATES_MANAGER_MODE mode;
    {
        Lock lock(lock_);
        mode = mode_;
        if (mode != UPDATES_MANAGER_MODE_Sdu) {
            clients_->ProcessUpdateResult(operationSession_, UPDATE_RESULT_UpdateDownloading);
            clients_->SetDownloadUpdateProgress(operationSession_, 0);
        }
    }
    Counts counts;
    Private::UPDATE_DOWNLOAD_RESULT result = downloader_.Invoker_DownloadUpdate(
        IsManual(mode) ? Private::UPDATE_DOWNLOAD_TYPE_Both : Private::UPDATE_DOWNLOAD_TYPE_OnlyRegular, counts);
    if (result == Private::UPDATE_DOWNLOAD_RESULT_Success) {
        Counts sums;
        {
            Lock lock(lock_);
            AddCounts(counts);
            sums = counts_;
        }
        RaiseItemCountsEvent(QStringLiteral("DownloadCompleted"), sums);
    }

    Lock lock(lock_);
    TOVIK_LOG_INFO(kClassName << ": download result = " << Private::UPDATE_DOWNLOAD_RESULT_ToString(result)
                              << ", mode = " << UPDATES_MANAGER_MODE_ToString(mode_)
                              << ", sessionId = " << SessionText(operationSession_));
    if (cancelRequested_ || result == Private::UPDATE_DOWNLOAD_RESULT_Canceled)
        return;
    QString command;
    if (result == Private::UPDATE_DOWNLOAD_RESULT_Success) {
        command = CheckedSetupCommand(downloader_.GetEntryCommand());
        if (command.isEmpty())
            result = Private::UPDATE_DOWNLOAD_RESULT_SetupFileCorrupted;
    }
    if (result != Private::UPDATE_DOWNLOAD_RESULT_Success) {
        MarkCheckFailed();
        if (mode_ == UPDATES_MANAGER_MODE_Sdu) {
            SetState(UPDATES_MANAGER_STATE_Idle);
            return;
        }
        SetState(UPDATES_MANAGER_STATE_PendingUserAnswer);
        clients_->ProcessUpdateResult(operationSession_,
            result == Private::UPDATE_DOWNLOAD_RESULT_SetupFileCorrupted ? UPDATE_RESULT_SetupFileError
                                                                         : UPDATE_RESULT_DownloadError);
        return;
    }
    SetState(UPDATES_MANAGER_STATE_Installing);
    switch (mode_) {
    case UPDATES_MANAGER_MODE_Sdu:
        operationSession_ = clients_->GetActiveSessionId();
        ServiceSettings::SetUpdateFileName(command);
        StoreLastCheckUpdateAvailable(UPDATE_TYPE_Application, QString(), QString(), 0);
        if (operationSession_ != kInvalidSession) {
            clients_->ProcessUpdateResult(operationSession_, UPDATE_RESULT_UpdateReadyToInstall);
        } else {
            MarkCheckFailed();
            SetState(UPDATES_MANAGER_STATE_Idle);
        }
        return;
    case UPDATES_MANAGER_MODE_Mdu:
    case UPDATES_MANAGER_MODE_Fdu:
        SetState(UPDATES_MANAGER_STATE_InstallingHidden);
        InstallDownloadedHiddenItems();
        SetState(UPDATES_MANAGER_STATE_Installing);
        break;
    case UPDATES_MANAGER_MODE_Rdu:
        break;
    }
    ClearLastCheckUpdateAvailable();
    clients_->InstallUpdate(operationSession_, UpdateLayout::GetDownloadDirectory(), command, true);
}

void UpdatesManager::Invoker_DownloadUpdateHidden(bool continueWithRegular)
{
    Counts counts;
    const Private::UPDATE_DOWNLOAD_RESULT result =
        downloader_.Invoker_DownloadUpdate(Private::UPDATE_DOWNLOAD_TYPE_OnlyHidden, counts);
    if (result == Private::UPDATE_DOWNLOAD_RESULT_Success) {
        Counts sums;
        {
            Lock lock(lock_);
            AddCounts(counts);
            sums = counts_;
        }
        RaiseItemCountsEvent(
            continueWithRegular ? QStringLiteral("DownloadProgress") : QStringLiteral("DownloadCompleted"), sums);
    }
    UPDATES_MANAGER_MODE mode;
    {
        Lock lock(lock_);
        TOVIK_LOG_INFO(kClassName << ": hidden download result = " << Private::UPDATE_DOWNLOAD_RESULT_ToString(result));
        if (cancelRequested_ || result == Private::UPDATE_DOWNLOAD_RESULT_Canceled)
            return;
        if (result != Private::UPDATE_DOWNLOAD_RESULT_Success) {
            MarkCheckFailed();
            SetState(UPDATES_MANAGER_STATE_Idle);
            return;
        }
        SetState(UPDATES_MANAGER_STATE_InstallingHidden);
        InstallDownloadedHiddenItems();
        mode = mode_;
        if (!continueWithRegular) {
            SetState(UPDATES_MANAGER_STATE_Idle);
            return;
        }
    }
    switch (mode) {
    case UPDATES_MANAGER_MODE_Sdu:
        SetState(UPDATES_MANAGER_STATE_Downloading);
        Invoker_DownloadUpdate();
        break;
    case UPDATES_MANAGER_MODE_Rdu:
        OfferToActiveSession();
        break;
    default:
        TOVIK_LOG_ERROR(kClassName << ": Logic error. This function should not be called for MDU or FDU");
        TOVIK_ALARM_IF(true);
    }
}

void UpdatesManager::ProcessDownloadProgress(int percent)
{
    Lock lock(lock_);
    if (mode_ != UPDATES_MANAGER_MODE_Sdu && state_ != UPDATES_MANAGER_STATE_DownloadingHidden)
        clients_->SetDownloadUpdateProgress(operationSession_, percent);
}

void UpdatesManager::InstallDownloadedHiddenItems()
{
    const QString folder = UpdateLayout::GetNewContentDirectoryPath();
    Private::RegistryChangeRecords records;
    const QStringList installed = UpdateInstaller::Invoker_InstallHiddenItems(
        downloader_.GetIndexRegistry(), downloader_.GetHiddenIds(), folder, records);
    if (!installed.isEmpty())
        clients_->NotifyContentUpdated(folder, installed);
    if (!records.isEmpty())
        RaiseLocalRegistryChangeEvent(records);
}

void UpdatesManager::ProcessUpdateInstallUserConfirmation(unsigned int sessionId)
{
    const QString command = ServiceSettings::GetUpdateFileName();
    Lock lock(lock_);
    TOVIK_LOG_INFO("UpdatesManager::ProcessUpdateInstallUserConfirmation(sessionId = " << SessionText(
                       sessionId) << "), operation session = " << SessionText(operationSession_));
    if (command.isEmpty()) {
        TOVIK_LOG_WARN(kClassName << ": ProcessUpdateInstallUserConfirmation was called when updateFileName was empty");
        return;
    }
    if (sessionId != operationSession_) {
        Warn(": ProcessUpdateInstallUserConfirmation was called for another sessionId_: ",
            SessionText(operationSession_));
        return;
    }
    if (Admit(UPDATES_MANAGER_CALL_ProcessUpdateInstallUserConfirmation,
            ": ProcessUpdateInstallUserConfirmation was called for a wrong state: ")
        != UPDATES_MANAGER_ADMISSION_Taken)
        return;
    // The setup waited in the download folder: it is handed on only while it is what was verified.
    if (CheckedSetupCommand(command).isEmpty()) {
        clients_->ProcessUpdateResult(operationSession_, UPDATE_RESULT_SetupFileError);
        SetState(UPDATES_MANAGER_STATE_Idle);
        return;
    }
    ClearLastCheckUpdateAvailable();
    ServiceSettings::SetDownloadFolderCleanAllowed(true);
    clients_->InstallUpdate(operationSession_, UpdateLayout::GetDownloadDirectory(), command, true);
}

void UpdatesManager::ProcessUpdateInstallationFailed(bool isFileCorrupted, unsigned int sessionId)
{
    Lock lock(lock_);
    TOVIK_LOG_INFO(
        "UpdatesManager::ProcessUpdateInstallationFailed(" << isFileCorrupted << ", " << SessionText(sessionId) << ")");
    if (sessionId != operationSession_) {
        Warn(": ProcessUpdateInstallationFailed() called for another sessionId_: ", SessionText(operationSession_));
        return;
    }
    if (Admit(UPDATES_MANAGER_CALL_ProcessUpdateInstallationFailed,
            ": ProcessUpdateInstallationFailed() called for a wrong state: ")
        != UPDATES_MANAGER_ADMISSION_Taken)
        return;
    if (isFileCorrupted) {
        UpdateDownloader::CleanSetupDirectory();
        return;
    }
    ServiceSettings::SetDownloadFolderCleanAllowed(false);
    PostAutomaticOperation();
}

void UpdatesManager::InstallPendingSetupItems()
{
    Private::RegistryChangeRecords records;
    UpdateInstaller::InstallItems(UpdateLayout::GetPendingSetupDirectory(), records);
    if (!records.isEmpty())
        RaiseLocalRegistryChangeEvent(records);
}

void UpdatesManager::InstallPendingServiceStartupItems()
{
    Private::RegistryChangeRecords records;
    UpdateInstaller::InstallItems(UpdateLayout::GetPendingServiceStartupDirectory(), records);
    UpdateInstaller::ApplyInstallResults(records);
    if (!records.isEmpty())
        RaiseLocalRegistryChangeEvent(records);
}

void UpdatesManager::RaiseItemCountsEvent(const QString& name, const Counts& counts)
{
    QVariantMap values;
    values.insert(QStringLiteral("HiddenPackageCount"), counts.HiddenPackageCount);
    values.insert(QStringLiteral("HiddenContentCount"), counts.HiddenContentCount);
    values.insert(QStringLiteral("RegularPackageCount"), counts.RegularPackageCount);
    values.insert(QStringLiteral("RegularContentCount"), counts.RegularContentCount);
    Lock lock(StatisticsLock());
    if (ServiceFacade::StatisticsEvent().IsEmpty()) {
        TOVIK_LOG_WARN(kClassName << ": Cannot raise a statistics event");
        return;
    }
    ServiceFacade::StatisticsEvent().Raise(name, values);
}

void UpdatesManager::RaiseLocalRegistryChangeEvent(const Private::RegistryChangeRecords& records)
{
    QVariantList items;
    for (const Private::RegistryChangeRecord& record : records) {
        QVariantMap item;
        item.insert(QStringLiteral("Id"), record.id);
        item.insert(QStringLiteral("Type"),
            record.type == Private::ITEM_TYPE_Package       ? QStringLiteral("Package")
                : record.type == Private::ITEM_TYPE_Content ? QStringLiteral("Content")
                : record.type == Private::ITEM_TYPE_Updater ? QStringLiteral("Updater")
                                                            : QStringLiteral("Unknown"));
        item.insert(QStringLiteral("IsNew"), record.isNew);
        item.insert(QStringLiteral("Md5"), record.md5);
        item.insert(QStringLiteral("Version"), record.version);
        QVariantMap wrapped;
        wrapped.insert(QStringLiteral("Item"), item);
        items.append(wrapped);
    }
    QVariantMap values;
    values.insert(QStringLiteral("Count"), records.size());
    values.insert(QStringLiteral("Items"), items);
    Lock lock(StatisticsLock());
    if (ServiceFacade::StatisticsEvent().IsEmpty()) {
        TOVIK_LOG_WARN(kClassName << ": Cannot raise a statistics event");
        return;
    }
    ServiceFacade::StatisticsEvent().Raise(QStringLiteral("LocalRegistryChange"), values);
}

// ---- firmware

void UpdatesManager::Invoker_CheckForFirmwareUpdate(bool manualUpdateCheckFailed, bool hiddenPending)
{
    TOVIK_LOG_INFO(
        "UpdatesManager::Invoker_CheckForFirmwareUpdate(manualUpdateCheckFailed = " << manualUpdateCheckFailed << ")");
    const UpdateDeviceLink::FirmwareState device = device_->GetFirmwareState();
    bool acceptAtOnce = false;
    {
        Lock lock(lock_);
        const bool manual = IsManual(mode_);
        bool offered = false;
        if (device.available && !skipFirmwareOffer_) {
            const bool backOff = !manual && !firmwareUpdateDetected_
                && !(ServiceSettings::GetLastFirmwareUpdateUserRejectedTime() + TimeSpan(kFirmwareBackOffSeconds)
                    < DateTime::Now());
            if (!backOff) {
                offered = true;
                if (!manual)
                    operationSession_ = clients_->GetActiveSessionId();
                if (operationSession_ == kInvalidSession) {
                    SetState(UPDATES_MANAGER_STATE_Idle);
                    return;
                }
                if (wwanConnected_ || device.external) {
                    SetState(UPDATES_MANAGER_STATE_PendingUserAnswerForFirmware);
                    if (mode_ == UPDATES_MANAGER_MODE_Fdu) {
                        acceptAtOnce = true;
                    } else {
                        clients_->ProcessUpdateResult(operationSession_, UPDATE_RESULT_FirmwareUpdateAvailable);
                        firmwareUpdateDetected_ = false;
                        StoreLastCheckUpdateAvailable(
                            UPDATE_TYPE_Firmware, device.oldVersion, device.newVersion, device.deviceModel);
                        return;
                    }
                } else {
                    if (manual)
                        clients_->ProcessUpdateResult(
                            operationSession_, UPDATE_RESULT_FirmwareUpdateAvailableDeviceOff);
                    SetState(UPDATES_MANAGER_STATE_Idle);
                    return;
                }
            }
        }
        if (!offered) {
            skipFirmwareOffer_ = false;
            if (!manual) {
                SetState(UPDATES_MANAGER_STATE_Idle);
                return;
            }
            clients_->ProcessUpdateResult(operationSession_,
                manualUpdateCheckFailed                 ? UPDATE_RESULT_UpdateCheckFailed
                    : ServiceSettings::IsSilentUpdate() ? UPDATE_RESULT_NoSilentUpdate
                                                        : UPDATE_RESULT_NoUpdate);
            if (hiddenPending) {
                operationSession_ = kInvalidSession;
                SetState(UPDATES_MANAGER_STATE_DownloadingHidden);
                if (worker_)
                    worker_->InvokeAsync(
                        System::Delegate<void(bool)>(this, &UpdatesManager::Invoker_DownloadUpdateHidden), false);
            } else {
                SetState(UPDATES_MANAGER_STATE_PendingUserAnswer);
            }
            return;
        }
    }
    if (acceptAtOnce)
        InstallFirmwareUpdate(false, GetOperationSession());
}

void UpdatesManager::InstallFirmwareUpdate(bool isRejected, unsigned int sessionId)
{
    TOVIK_LOG_INFO("UpdatesManager::InstallFirmwareUpdate(isRejected = " << isRejected << ", sessionId = "
                                                                         << SessionText(sessionId) << ")");
    const UpdateDeviceLink::FirmwareState device = device_->GetFirmwareState();
    Lock lock(lock_);
    if (sessionId != operationSession_) {
        Warn(": InstallFirmwareUpdate() called for another sessionId_: ", SessionText(operationSession_));
        return;
    }
    // The forced check's own acceptance comes right after the offer's state is set: the state
    // alone decides, and a flash that runs is never started again.
    if (Admit(UPDATES_MANAGER_CALL_InstallFirmwareUpdate, ": InstallFirmwareUpdate() called for a wrong state: ")
        != UPDATES_MANAGER_ADMISSION_Taken)
        return;
    if (isRejected) {
        ServiceSettings::SetLastFirmwareUpdateUserRejectedTime(DateTime::Now());
        SetState(UPDATES_MANAGER_STATE_Idle);
        return;
    }
    if (device.isNull)
        return;
    ClearLastCheckUpdateAvailable();
    if (device.external) {
        clients_->StartExternalFirmwareUpdate(clients_->GetActiveSessionId(),
            device_->GetExternalFirmwareUpdateExecutable(), device_->GetExternalFirmwareUpdateArguments());
        return;
    }
    clients_->ProcessUpdateResult(UpdateClientLink::AllClients, UPDATE_RESULT_FirmwareDownloading);
    SetState(UPDATES_MANAGER_STATE_DownloadingFirmware);
    device_->StartFirmwareUpdate();
}

void UpdatesManager::ProcessExternalFirmwareUpdateInstallationFailed(unsigned int sessionId)
{
    Lock lock(lock_);
    TOVIK_LOG_INFO("UpdatesManager::ProcessExternalFirmwareUpdateInstallationFailed("
        << SessionText(sessionId) << "), operation session = " << SessionText(operationSession_));
    if (sessionId != operationSession_) {
        Warn(": ProcessExternalFirmwareUpdateInstallationFailed() called for another sessionId_: ",
            SessionText(operationSession_));
        return;
    }
    if (Admit(UPDATES_MANAGER_CALL_ProcessExternalFirmwareUpdateInstallationFailed,
            ": ProcessExternalFirmwareUpdateInstallationFailed() called for a wrong state: ")
        != UPDATES_MANAGER_ADMISSION_Taken)
        return;
    PostAutomaticOperation();
}

void UpdatesManager::DeviceManager_CurrentDeviceChanged(Network::DEVICE_KIND kind)
{
    TOVIK_LOG_INFO("UpdatesManager::DeviceManager_CurrentDeviceChanged(" << static_cast<int>(kind) << ")");
    Post(&UpdatesManager::Invoker_CurrentDeviceChanged);
}

void UpdatesManager::DeviceManager_FirmwareUpdateDetected(Network::DEVICE_KIND kind)
{
    TOVIK_LOG_INFO("UpdatesManager::DeviceManager_FirmwareUpdateDetected(" << static_cast<int>(kind) << ")");
    Post(&UpdatesManager::Invoker_FirmwareUpdateDetected);
}

void UpdatesManager::DeviceManager_FirmwareUpdateDownloading(Network::DEVICE_KIND kind, int percents)
{
    TOVIK_LOG_INFO("UpdatesManager::DeviceManager_FirmwareUpdateDownloading(" << static_cast<int>(kind) << ", "
                                                                              << percents << ")");
    if (worker_)
        worker_->InvokeAsync(
            System::Delegate<void(int)>(this, &UpdatesManager::Invoker_FirmwareUpdateDownloading), percents);
}

void UpdatesManager::DeviceManager_FirmwareUpdateInstalling(Network::DEVICE_KIND kind, int percents)
{
    TOVIK_LOG_INFO(
        "UpdatesManager::DeviceManager_FirmwareUpdateInstalling(" << static_cast<int>(kind) << ", " << percents << ")");
    if (worker_)
        worker_->InvokeAsync(
            System::Delegate<void(int)>(this, &UpdatesManager::Invoker_FirmwareUpdateInstalling), percents);
}

void UpdatesManager::DeviceManager_FirmwareUpdateCompleted(
    Network::DEVICE_KIND kind, Network::FIRMWARE_UPDATE_RESULT result)
{
    TOVIK_LOG_INFO("UpdatesManager::DeviceManager_FirmwareUpdateCompleted(" << static_cast<int>(kind) << ", "
                                                                            << static_cast<int>(result) << ")");
    if (worker_)
        worker_->InvokeAsync(System::Delegate<void(Network::FIRMWARE_UPDATE_RESULT)>(
                                 this, &UpdatesManager::Invoker_FirmwareUpdateCompleted),
            result);
}

void UpdatesManager::Invoker_FirmwareUpdateDetected()
{
    Lock lock(lock_);
    firmwareUpdateDetected_ = true;
    Invoker_RunUpdateOperation(false, false, kInvalidSession);
}

void UpdatesManager::Invoker_FirmwareUpdateDownloading(int percents)
{
    Lock lock(lock_);
    if (state_ != UPDATES_MANAGER_STATE_DownloadingFirmware) {
        SetState(UPDATES_MANAGER_STATE_DownloadingFirmware);
        clients_->ProcessUpdateResult(UpdateClientLink::AllClients, UPDATE_RESULT_FirmwareDownloading);
    }
    lastFirmwareProgress_ = percents;
    clients_->SetFirmwareUpdateProgress(UpdateClientLink::AllClients, percents);
}

void UpdatesManager::Invoker_FirmwareUpdateInstalling(int)
{
    Lock lock(lock_);
    if (state_ != UPDATES_MANAGER_STATE_InstallingFirmware) {
        SetState(UPDATES_MANAGER_STATE_InstallingFirmware);
        clients_->ProcessUpdateResult(UpdateClientLink::AllClients, UPDATE_RESULT_FirmwareInstalling);
    }
}

void UpdatesManager::Invoker_FirmwareUpdateCompleted(Network::FIRMWARE_UPDATE_RESULT result)
{
    Lock lock(lock_);
    switch (result) {
    case Network::FIRMWARE_UPDATE_RESULT_Success:
        clients_->ProcessUpdateResult(UpdateClientLink::AllClients, UPDATE_RESULT_FirmwareUpdateSucceeded);
        break;
    case Network::FIRMWARE_UPDATE_RESULT_DownloadFail:
        clients_->ProcessUpdateResult(UpdateClientLink::AllClients, UPDATE_RESULT_FirmwareDownloadFail);
        break;
    case Network::FIRMWARE_UPDATE_RESULT_InstallFail:
        clients_->ProcessUpdateResult(UpdateClientLink::AllClients, UPDATE_RESULT_FirmwareInstallFail);
        break;
    case Network::FIRMWARE_UPDATE_RESULT_DeviceLostOnDownload:
        clients_->ProcessUpdateResult(UpdateClientLink::AllClients, UPDATE_RESULT_FirmwareDeviceLostOnDownload);
        break;
    case Network::FIRMWARE_UPDATE_RESULT_DeviceLostOnInstall:
        clients_->ProcessUpdateResult(UpdateClientLink::AllClients, UPDATE_RESULT_FirmwareDeviceLostOnInstall);
        break;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(static_cast<int>(result));
    }
    SetState(UPDATES_MANAGER_STATE_Idle);
}

void UpdatesManager::Invoker_CurrentDeviceChanged()
{
    Lock lock(lock_);
    if (state_ == UPDATES_MANAGER_STATE_PendingUserAnswerForFirmware)
        RequestCancel();
}

}
}
