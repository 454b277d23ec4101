#pragma once

#include "Update/Constraint.h"
#include "Update/Private/RegistryChangeRecord.h"
#include "Update/Private/UpdateDownloader.h"
#include "Update/UpdateClientLink.h"
#include "Update/UpdateDeviceLink.h"

#include "Network/DeviceKind.h"
#include "Network/FirmwareUpdateResult.h"
#include "System/CriticalSection.h"
#include "System/Event.h"
#include "System/SingleThreadSynchronizeInvoke.h"
#include "System/Version.h"

#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>

namespace Tovik {
namespace Update {

enum UPDATES_MANAGER_STATE
{
    UPDATES_MANAGER_STATE_Idle = 0,
    UPDATES_MANAGER_STATE_CheckingForUpdate = 1,
    UPDATES_MANAGER_STATE_PendingUserAnswer = 2,
    UPDATES_MANAGER_STATE_PendingUserAnswerForFirmware = 3,
    UPDATES_MANAGER_STATE_DownloadingHidden = 4,
    UPDATES_MANAGER_STATE_InstallingHidden = 5,
    UPDATES_MANAGER_STATE_Downloading = 6,
    UPDATES_MANAGER_STATE_Installing = 7,
    UPDATES_MANAGER_STATE_DownloadingFirmware = 8,
    UPDATES_MANAGER_STATE_InstallingFirmware = 9
};

enum UPDATES_MANAGER_MODE
{
    UPDATES_MANAGER_MODE_Sdu = 0,
    UPDATES_MANAGER_MODE_Rdu = 1,
    UPDATES_MANAGER_MODE_Mdu = 2,
    UPDATES_MANAGER_MODE_Fdu = 3
};

// The calls a client causes, as the manager's state table names them (TryInstallUpdate is
// CheckForUpdate with isForce; a connection's close is ProcessVozidDisconnection).
enum UPDATES_MANAGER_CALL
{
    UPDATES_MANAGER_CALL_CheckForUpdate = 0,
    UPDATES_MANAGER_CALL_TryInstallUpdate,
    UPDATES_MANAGER_CALL_DownloadUpdate,
    UPDATES_MANAGER_CALL_ProcessUpdateInstallUserConfirmation,
    UPDATES_MANAGER_CALL_ProcessUpdateInstallationFailed,
    UPDATES_MANAGER_CALL_InstallFirmwareUpdate,
    UPDATES_MANAGER_CALL_ProcessExternalFirmwareUpdateInstallationFailed,
    UPDATES_MANAGER_CALL_CancelUpdateOperation,
    UPDATES_MANAGER_CALL_ProcessVozidDisconnection,
    UPDATES_MANAGER_CALL_SetSilentUpdate,
    UPDATES_MANAGER_CALL_ProcessVozidActivation,
    UPDATES_MANAGER_CALL_Count
};

// What the manager does with a call in a state.
enum UPDATES_MANAGER_ADMISSION
{
    // The call acts.
    UPDATES_MANAGER_ADMISSION_Taken,
    // Nothing changes; the caller is told what runs instead.
    UPDATES_MANAGER_ADMISSION_Answered,
    // Nothing changes and nothing is sent (a warning is logged, except for a close).
    UPDATES_MANAGER_ADMISSION_Refused
};

QString UPDATES_MANAGER_STATE_ToString(UPDATES_MANAGER_STATE value);
QString UPDATES_MANAGER_MODE_ToString(UPDATES_MANAGER_MODE value);

// The service's one owner of update work: checks, downloads, hidden installation, the hand-off of a
// setup to a client and the firmware flow, all on its worker "UpdatesManager::Invoker", under one
// state machine. An operation belongs to at most one client; answers from others are refused. A
// client is named by the number of its connection (the "session" of the names below): another
// program of the same login session, or of another account, is another client.
class UpdatesManager
{
    friend class UpdatesManagerTestAccess;

public:
    // An offer or a manual check's result that its client leaves unanswered this long ends as a
    // cancel would (looked at by the trigger timer): it would hold every later check meanwhile.
    static const int PendingAnswerSeconds = 1800;

    UpdatesManager(std::shared_ptr<UpdateClientLink> clients, std::shared_ptr<UpdateDeviceLink> device);
    ~UpdatesManager();

    void Start();
    void Stop();
    // Returns once the worker has run every call queued before this one.
    void WaitForQueuedWork();

    void CheckForUpdate(unsigned int sessionId, bool isForce);
    void SetSilentUpdate(bool value);
    // A check starts only when the session may start one (its user is the console's or the
    // superuser) and the interval since the last check is over, as on the trigger timer.
    void ProcessVozidActivation(bool isNewConnection, unsigned int sessionId, bool mayStartCheck = true);
    void SetWwanConnected(bool value);
    static void SetConstantConstraints(
        const System::Version& osVersion, const System::Version& packageVersion, int bitness, const QString& osType);
    void AddConstraintSet(const QString& setName);
    void SetCurrentDeviceModelData(
        const QString& setName, const QString& constraintName, const QSharedPointer<Constraint>& constraint);
    void DownloadUpdate(bool isRejected, unsigned int sessionId);
    void ProcessUpdateInstallUserConfirmation(unsigned int sessionId);
    void ProcessUpdateInstallationFailed(bool isFileCorrupted, unsigned int sessionId);
    void InstallFirmwareUpdate(bool isRejected, unsigned int sessionId);
    void ProcessExternalFirmwareUpdateInstallationFailed(unsigned int sessionId);
    void CancelUpdateOperation(unsigned int sessionId);
    // The client's connection closed: the operation it owns ends as by its cancel; a firmware
    // flash goes on.
    void ProcessVozidDisconnection(unsigned int sessionId);

    // The one table of which call is taken in which state.
    static UPDATES_MANAGER_ADMISSION Admission(UPDATES_MANAGER_CALL call, UPDATES_MANAGER_STATE state);

    static void InstallPendingSetupItems();
    static void InstallPendingServiceStartupItems();

    void DeviceManager_CurrentDeviceChanged(Network::DEVICE_KIND kind);
    void DeviceManager_FirmwareUpdateDetected(Network::DEVICE_KIND kind);
    void DeviceManager_FirmwareUpdateDownloading(Network::DEVICE_KIND kind, int percents);
    void DeviceManager_FirmwareUpdateInstalling(Network::DEVICE_KIND kind, int percents);
    void DeviceManager_FirmwareUpdateCompleted(Network::DEVICE_KIND kind, Network::FIRMWARE_UPDATE_RESULT result);

    UPDATES_MANAGER_STATE GetState();
    UPDATES_MANAGER_MODE GetMode();
    unsigned int GetOperationSession();

private:
    using Counts = Private::UpdateItemCounts;

    void SetState(UPDATES_MANAGER_STATE state);
    // Under the lock: the table's answer for the call in the present state; a refusal is logged
    // with the text (none for a null text).
    UPDATES_MANAGER_ADMISSION Admit(UPDATES_MANAGER_CALL call, const char* wrongStateText);
    // Tells the client what the running firmware flash is doing.
    void AnswerFirmwareFlash(unsigned int sessionId);
    void StartDownload();
    bool IsCancelRequested();
    void ProcessDownloadProgress(int percent);
    void PostAutomaticOperation();
    void Post(void (UpdatesManager::*routine)());
    void UpdateTriggersTimerRoutine();
    void Invoker_RunUpdateOperation(bool isManual, bool isForce, unsigned int sessionId);
    void Invoker_CheckForUpdate();
    void Invoker_CheckForFirmwareUpdate(bool manualUpdateCheckFailed, bool hiddenPending);
    void Invoker_DownloadUpdate();
    void Invoker_DownloadUpdateHidden(bool continueWithRegular);
    void Invoker_CancelCompleted();
    void Invoker_CurrentDeviceChanged();
    void Invoker_FirmwareUpdateDetected();
    void Invoker_FirmwareUpdateDownloading(int percents);
    void Invoker_FirmwareUpdateInstalling(int percents);
    void Invoker_FirmwareUpdateCompleted(Network::FIRMWARE_UPDATE_RESULT result);
    void InstallDownloadedHiddenItems();
    void OfferToActiveSession();
    void RequestCancel();
    void MarkCheckFailed();
    void StoreLastCheckUpdateAvailable(
        UPDATE_TYPE type, const QString& oldVersion, const QString& newVersion, int deviceModel);
    void ClearLastCheckUpdateAvailable();
    void AddCounts(const Counts& counts);
    void Warn(const char* text, const QString& value);
    // The setup's command when it still names the verified package; else the download is forgotten.
    QString CheckedSetupCommand(const QString& command);

    static void RaiseItemCountsEvent(const QString& name, const Counts& counts);
    static void RaiseLocalRegistryChangeEvent(const Private::RegistryChangeRecords& records);

    std::shared_ptr<UpdateClientLink> clients_;
    std::shared_ptr<UpdateDeviceLink> device_;
    QSharedPointer<System::SingleThreadSynchronizeInvoke> worker_;
    System::CriticalSection lock_;
    unsigned int triggerTimerId_ = 0;
    Private::UpdateDownloader downloader_;
    UPDATES_MANAGER_STATE state_ = UPDATES_MANAGER_STATE_Idle;
    UPDATES_MANAGER_MODE mode_ = UPDATES_MANAGER_MODE_Sdu;
    bool cancelRequested_ = false;
    bool wwanConnected_ = false;
    unsigned int operationSession_;
    unsigned int pendingForcedSession_;
    int lastFirmwareProgress_ = 0;
    // Clock::TickCount64 when PendingUserAnswer was last entered.
    uint64_t pendingSince_ = 0;
    long long intervalAfterSuccess_ = 86400;
    long long intervalAfterFailure_ = 10800;
    int checkDelayMax_ = 21600;
    // Without an update server only the firmware step of an operation runs.
    bool serverConfigured_ = true;
    Counts counts_;
    bool firmwareUpdateDetected_ = false;
    bool skipFirmwareOffer_ = false;
};

}
}
