#pragma once

#include "Network/Messages/CancelUssdMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/Messages/OutgoingUssdMessage.h"
#include "Network/Private/DeviceOverrides.h"
#include "Network/Private/SdkModemDevice.h"
#include "System/DynamicLibrary.h"

#include "ModemSdk.h"
#include "ModemSdkDevices.h"

#include <QList>
#include <QSharedPointer>

#include <mutex>

namespace Tovik {
namespace Network {
namespace Private {

// The modems driven through the maker's modem SDK, loaded at run time from "DravoSeamless" beside
// the program. The SDK is not re-entrant: every DV_ call goes through one lock, never held while
// an event is raised.
class DravoApiDevice : public SdkModemDevice
{
public:
    // Polls without an answer after which a session is given up.
    static constexpr int SilentPollsBeforeFailure = 3;
    // The SDK's own HTTP time-out: no caller waits longer for another caller's SDK call.
    static constexpr int SdkLockWaitMs = 10000;

    static Device* CreateInstance(DeviceManager* manager);
    static DravoApiDevice* GetInstance();

    // Where the SDK libraries are loaded from; empty (the default) means the program's folder.
    static void SetLibraryFolder(const QString& folder);

    ~DravoApiDevice() override;

    DEVICE_KIND GetKind() const override;
    void Initialize() override;
    TOVIK_DEVICE_LIFECYCLE_OVERRIDES
    void UpdateNetworkStatisticsTraffic(NetworkStatistics& statistics) override;
    void UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics) override;
    bool IsTurnOffSupported() const override;
    bool Is3gppFeaturesSupported() const override;
    void ProcessGlobalDeviceInserted(const QString& devicePath) override;
    void ProcessGlobalIpAddressChanged() override;
    void SendMessageW(const MessagePointer& message) override;
    void SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE preference) override;
    void EnterCardUnlockCode(const QString& code) override;
    QStringList GetSupportedDevicePaths() override;
    bool StartNetworkListRetrieval() override;
    bool StartNetworkSelection(quint32 networkId) override;
    void SetAutoNetworkSelection() override;

    virtual void SetInitialized(bool initialized);

    void ProcessCdromInserted(const QString& devicePath);

    static QString MsdkErrorToString(DV_RESULT code);

protected:
    void UpdateNetworkProfile() override;

private:
    explicit DravoApiDevice(DeviceManager* manager);

    struct Api;
    class ApiCallLog;
    friend class ApiCallLog;

    // SDK routines: plain functions, they find the device through the instance pointer.
    static void SessionStateRoutine(uint32_t state, uint32_t sessionEndReason);
    static void SessionStateIpv6Routine(uint32_t state, uint32_t sessionEndReason);
    static void NewSmsRoutine(uint32_t storageType, uint32_t smsType, uint32_t index);
    static void NewClass0SmsRoutine(const DV_SmsMessage* record);
    static void UssdEventRoutine(uint32_t enableResponse, uint32_t dataLen, const char* data, uint32_t dcs);

    QSharedPointer<System::SingleThreadSynchronizeInvoke> GetSdkWorker() const override;
    void StartTimer(unsigned int timer, void (DravoApiDevice::*routine)(), int interval, bool runNow);
    void StopTimer(unsigned int timer);

    void LogError(const char* name, DV_RESULT code) const;
    bool IsAboutToSleepNow();

    void Invoker_PollTimerRoutine();
    void CheckDevicePresence();
    void RetrieveDeviceInformation();
    void RetrieveSimState();
    bool InitializeServices();

    void RetrieveServingNetwork();
    bool IsModemAnswering();
    void CheckSilentModem(DEVICE_STATE state);
    void RetrieveSignal();
    void RetrieveNetworkPreference();
    void EvaluateScanning();
    QString BaseStationId() const override;
    void Invoker_StartScanning();
    void Invoker_ProcessSessionStateChanged(quint32 state, quint32 sessionEndReason);
    void Invoker_StartNetworkListRetrieval();
    void Invoker_StartNetworkSelection(quint32 operatorCode, quint32 accessTechnology);
    void Invoker_SetAutoNetworkSelection();
    void Invoker_SetConnectionModePreference(int preference);
    void Invoker_ConnectionModePreferenceTimerRoutine();
    void Invoker_UpdateNetworkProfile();

    void Invoker_ReadSmsConfig();
    void Invoker_CheckNewSms();
    void Invoker_ReadSms(quint32 storageType, quint32 index, bool isDeliveryReport);
    void Invoker_DeleteSms(quint32 storageType, quint32 index);
    void Invoker_SendSms(QSharedPointer<Messages::OutgoingSmsMessage> message);
    void Invoker_ProcessUssdQueue();
    void Invoker_ProcessUssdEvent(quint32 enableResponse, QString text, quint32 dcs);
    void Invoker_UssdDelayTimerRoutine();
    void Invoker_CancelUssd(QSharedPointer<Messages::CancelUssdMessage> message);
    MessagePointer CreateIncomingMessage(const DV_SmsMessage& record, bool isDeliveryReport);

    void Invoker_EnterPassword(QString pin) override;
    void Invoker_ResetPassword(QString puk, QString newPin) override;
    void Invoker_ChangePassword(QString oldPin, QString newPin) override;
    void Invoker_SetPasswordProtection(QString pin, bool enable) override;
    void Invoker_EnterCardUnlockCode(QString code);
    // Runs a SIM-code call of the SDK, which reports the tries left through two pointers after the
    // arguments; a refused call stores them.
    template <typename F, typename... A> bool RunCodeCall(const char* name, F* function, A... args);
    // The PIN status after a change of the code or of its protection; false (logged) when unread.
    bool ReadPinStatus(int32_t* status, int32_t* pinTries, int32_t* pukTries);

    void Invoker_CdromTimerRoutine();

    static QString libraryFolder_;

    System::DynamicLibrary modemSdk_;
    System::DynamicLibrary modemSdkDevices_;
    QScopedPointer<Api> api_;
    // Serialises every DV_ call.
    // Held for one SDK call; a caller waits for it no longer than the SDK's own time-out.
    mutable std::timed_mutex sdkLock_;
    // Guards the members below; the radio state is under the device lock.
    mutable std::recursive_mutex lock_;
    std::atomic<bool> isInitialized_;

    QString cellId_;
    QString locationArea_;
    QString lastIpAddress_;
    quint32 deviceAttachedTicks_;
    quint32 scanningPeriodStart_;
    quint32 lastScanningSuccess_;
    quint32 simReadyTicks_;
    // Polls in a row in which the modem did not answer while a session was on.
    int silentPolls_ = 0;
    QList<QSharedPointer<Messages::OutgoingUssdMessage>> ussdQueue_;
    bool isUssdInProgress_;
    int cdromRoundsLeft_;
    DV_SmsConfig smsConfig_;
    bool isSmsConfigRead_;
    bool isAutoNetworkSelection_;
    int pendingConnectionModePreference_;
    // Traffic: the SDK's last totals and what they add up to over counter restarts.
    quint64 rxBaseline_;
    quint64 txBaseline_;
    quint64 rxTotal_;
    quint64 txTotal_;

    QSharedPointer<System::SingleThreadSynchronizeInvoke> worker_;
    unsigned int cdromTimer_;
    unsigned int preferenceDelayTimer_;
    unsigned int ussdDelayTimer_;
    unsigned int pollTimer_;
};

}
}
}
