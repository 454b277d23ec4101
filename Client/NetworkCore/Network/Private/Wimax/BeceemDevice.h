/*
 * Declares a modem class that extends the shared WiMAX device code with library calls of its own.
 * The overrides replace or extend steps of the base class, which queues library events to its
 * worker and calls the virtual handlers there. The static forwarders have the plain function
 * signatures the library accepts, and the public callback routines are their member counterparts.
 * LED work has a separate worker, lock and timer, so its state is kept apart from the connection
 * state of the base.
 */
#pragma once

#include "Network/Private/Wimax/CommonApiDeviceImpl.h"
#include "System/CriticalSection.h"
#include "System/EventHandle.h"

#include <QFileInfo>

namespace Tovik {
namespace Network {
namespace Private {

// The values travel as plain int through BlinkInvoker_SetState and BLINK_INVOKER_STATE_ToString,
// so the numbers are given explicitly.
enum BLINK_INVOKER_STATE
{
    BLINK_INVOKER_STATE_None = 0,
    BLINK_INVOKER_STATE_Connecting = 1,
    BLINK_INVOKER_STATE_NoNetwork = 2,
    BLINK_INVOKER_STATE_Connected = 3
};

QString BLINK_INVOKER_STATE_ToString(int value);

// A Beceem WiMAX modem: network search with preferred and ignored networks, the proprietary
// message channel, the outside EAP supplicant, LED blinking on a worker of its own, and the
// installer on the modem's CD-ROM offered to the user.
class BeceemDevice : public CommonApiDeviceImpl<BeceemDevice>
{
public:
    ~BeceemDevice() override;

    // The constructor is private, so outside code gets its object here; both expected versions are
    // fixed from creation on.
    static BeceemDevice* CreateInstance(
        DeviceManager* manager, const QString& expectedDriverVersion, const QString& expectedFirmwareVersion);
    static BeceemDevice* GetInstance();

    DEVICE_KIND GetKind() const override { return DEVICE_KIND_Beceem; }
    void Initialize() override;
    void Deinitialize() override;
    void Start() override;
    bool TryClose() override;
    void StartScanning() override;
    void StartConnecting(const QString& network) override;
    bool TurnOff() override;
    void UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics) override;
    bool IsLedSupported() const override { return true; }
    void SetLedMode(bool enabled) override;
    void SetSupplicantLogEnabled(bool enabled) override;
    QString GetDeviceName() const override { return QStringLiteral("Pelko Marlo"); }
    void ProcessGlobalDeviceInserted(const QString& devicePath) override;
    bool IsThresholdLimitationSupported() const override { return true; }

    // Library callbacks, on the library's threads.
    void NetworkSearchRoutine(CommonApiDeviceId* id, const void* list, quint32 listSize, quint32 searchProgress);
    // The message arrives without a length. BeceemMessages::ReceivedLength gives it from the type
    // and subtype in the first four bytes.
    void BeceemProprietaryCallbackRoutine(const void* message);

protected:
    QString GetLibraryPath() const override;
    // The base GetLibraryPath is what reads this key, and that method is overridden here as well.
    QString GetLibraryRegistryKey() const override { return QString(); }
    bool SubscribeDeviceNotifications(const CommonApiDeviceId& id) override;
    void UnsubscribeDeviceNotifications(const CommonApiDeviceId& id) override;
    void ProcessDeviceAppeared() override;
    void CheckVersions(const DeviceInfo& info) override;
    // DeviceStatusChangeRoutine in the base queues this handler by its base name; being virtual,
    // the call lands here, on the worker.
    void Invoker_ProcessDeviceStatusChange(quint8 deviceIndex, int status, int reason, int progress) override;
    QSharedPointer<System::SingleThreadSynchronizeInvoke> GetBlinkWorker() const;

private:
    BeceemDevice(DeviceManager* manager, const QString& expectedDriverVersion, const QString& expectedFirmwareVersion);

    void SendMessage(const QByteArray& message);
    void PostBlinkState(BLINK_INVOKER_STATE state, bool unlessAlready);
    void SetBlinkStateNow(BLINK_INVOKER_STATE state);
    void BlinkInvoker_SetState(int state);
    void BlinkInvoker_SetLedMode(bool mode);
    void BlinkTimerRoutine();
    void ResetLeds();
    void CreateBlinkTimer();
    void RunCdromInstallers();
    void StartSupplicant();
    void StopSupplicant();
    void ScanFailed();

    using SearchCallback = void (*)(CommonApiDeviceId*, const void*, quint32, quint32);
    using ProprietaryCallback = void (*)(void*, const void*);
    // The search callback has no context argument, so the forwarder cannot take the object from
    // its parameters.
    static void NetworkSearchForwarder(CommonApiDeviceId* id, const void* list, quint32 listSize, quint32 progress);
    // Unlike the search callback, this one has a context argument that can carry the object.
    static void ProprietaryForwarder(void* context, const void* message);

    // These entries are not in the table that CommonApiDevice::Initialize checks. They start as
    // null and need a lookup of their own before a call.
    int (*SubscribeNetworkSearch_)(CommonApiDeviceId*, SearchCallback) = nullptr;
    ApiDeviceFn* UnsubscribeNetworkSearch_ = nullptr;
    int (*SetSearchThreshold_)(int, int) = nullptr;
    int (*RegisterBeceemProprietaryCallback_)(ProprietaryCallback, void*) = nullptr;
    int (*SendBeceemProprietaryMessage_)(const void*, quint32) = nullptr;

    QString expectedDriverVersion_;
    QString expectedFirmwareVersion_;
    QFileInfo supplicantFile_;
    quint32 supplicantProcessId_;
    System::EventHandle deviceInformationEvent_;
    QSharedPointer<System::SingleThreadSynchronizeInvoke> blinkWorker_;
    // Mutable so that const methods such as GetBlinkWorker can take the lock.
    mutable System::CriticalSection blinkLock_;
    unsigned blinkTimer_;
    bool supplicantLogEnabled_;
    BLINK_INVOKER_STATE blinkState_;
    bool ledMode_;
    // As wide as Received::value, the 64-bit total in a counter answer.
    quint64 counterReceived_;
    quint64 counterSent_;
    quint64 previousReceived_;
    quint64 previousSent_;
    bool ledToggle_;
};

}
}
}
