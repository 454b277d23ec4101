#pragma once

#include "Network/Private/DeviceOverrides.h"
#include "Network/Private/Gobi/GobiApi.h"
#include "Network/Private/SdkModemDevice.h"
#include "System/DynamicLibrary.h"
#include "System/Environment.h"
#include "System/Logger.h"

#include <QScopedPointer>

#include <atomic>

namespace Tovik {
namespace Network {
namespace Private {

// Modems driven through the Gobi library, loaded at run time from the path the concrete device
// names. Polls the modem once a second on the device's worker; the library's callbacks arrive on
// its threads and are posted there.
class GobiApiDevice : public SdkModemDevice
{
public:
    ~GobiApiDevice() override;

    void Initialize() override;
    TOVIK_DEVICE_LIFECYCLE_OVERRIDES
    void UpdateNetworkStatisticsTraffic(NetworkStatistics& statistics) override;
    void ProcessGlobalIpAddressChanged() override;

    virtual QString GetLibraryPath() const = 0;
    virtual void SetInitialized(bool initialized);
    virtual bool SubscribeCallbacks() = 0;
    virtual void UnsubscribeCallbacks() = 0;

    static QString GobiErrorToString(quint32 code);

    // Mappings of the library's values.
    static DEVICE_CONNECTION_MODE ConnectionModeOf(quint32 radioInterface);
    static DEVICE_REGISTRATION_STATUS RegistrationStatusOf(quint32 registrationState, quint32 roaming);
    static quint32 NetworkIdOf(quint16 mcc, quint16 mnc);
    // The LTE SINR byte in 0.2 dB steps from -20 dB, in whole dB.
    static int SinrOf(quint8 value);

    // Entry points of the library's callbacks (its threads).
    void DeviceRemovalRoutine();
    void SessionStateRoutine(quint32 state, quint32 sessionEndReason);
    void DataBearerRoutine(quint32 dataBearerTechnology);
    void ByteTotalsRoutine(quint64 totalBytesSent, quint64 totalBytesReceived);
    void PowerRoutine(quint32 operatingMode);

protected:
    explicit GobiApiDevice(DeviceManager* manager);

    void UpdateNetworkProfile() override;

    struct Api;
    // A traced call: logs its text, result and duration when it returns.
    template <typename F, typename... A> quint32 Traced(const char* text, F* function, A... args);
    const Api& GetApi() const { return *api_; }

private:
    QSharedPointer<System::SingleThreadSynchronizeInvoke> GetSdkWorker() const override;
    void LogError(const char* name, quint32 code) const;

    void Invoker_PollTimerRoutine();
    void CheckDevicePresence();
    void RetrieveDeviceInformation();
    void RetrievePowerMode();
    void Invoker_ProcessPowerModeChange(quint32 operatingMode);
    void Invoker_StartScanning();
    void Invoker_RetrievePowerMode();
    void Invoker_ProcessSessionStateChanged(quint32 state, quint32 sessionEndReason);
    void Invoker_ProcessDataBearerChanged(quint32 dataBearerTechnology);
    void Invoker_ProcessDeviceRemoval();
    void Invoker_UpdateNetworkProfile();
    // The profile's access point, user and password as the library takes them.
    struct ProfileText
    {
        QByteArray apn;
        QByteArray user;
        QByteArray password;
    };
    ProfileText ReadProfileText() const;

    void RetrieveSimState();
    void Invoker_EnterPassword(QString pin) override;
    void Invoker_ResetPassword(QString puk, QString newPin) override;
    void Invoker_ChangePassword(QString oldPin, QString newPin) override;
    void Invoker_SetPasswordProtection(QString pin, bool enable) override;
    // The tries as the library reports them.
    void StoreReportedTries(quint32 pinTries, quint32 pukTries);
    // The PIN's status and tries, read again after a change to the PIN or its guard; false, and
    // logged, when the library cannot tell.
    bool ReadPinStatus(quint32* status, quint32* verify, quint32* unblock);
    void FinishCodeCall(
        const char* call, quint32 result, quint32 verify, quint32 unblock, void (Device::*completed)(bool));

    void RetrieveSignal();
    void RetrieveServingNetwork();
    QString BaseStationId() const override;

    System::DynamicLibrary library_;
    QScopedPointer<Api> api_;
    std::atomic<bool> initialized_;
    unsigned int pollTimer_;

    quint32 sessionId_;
    QString ipAddress_;
    quint64 totalBytesSent_;
    quint64 totalBytesReceived_;
    quint32 turnOnTick_;
    quint32 scanningFailedTick_;
    quint32 scanningSucceededTick_;
};

// The library's function table, bound by name.
#define GOBI_API_FUNCTIONS(X)                                                                                          \
    X(QCWWAN2kEnumerateDevices)                                                                                        \
    X(QCWWAN2kConnect)                                                                                                 \
    X(QCWWANDisconnect)                                                                                                \
    X(SetDeviceRemovalCallback)                                                                                        \
    X(GetIMSI)                                                                                                         \
    X(UIMGetICCID)                                                                                                     \
    X(GetSerialNumbers)                                                                                                \
    X(GetManufacturer)                                                                                                 \
    X(GetModelID)                                                                                                      \
    X(GetFirmwareRevision)                                                                                             \
    X(PerformNetworkRATScan)                                                                                           \
    X(GetServingNetwork)                                                                                               \
    X(GetHomeNetwork)                                                                                                  \
    X(StartDataSession2)                                                                                               \
    X(SetSessionStateCallback)                                                                                         \
    X(SetDataBearerCallback)                                                                                           \
    X(GetEnhancedAutoconnect)                                                                                          \
    X(SetEnhancedAutoconnect)                                                                                          \
    X(StopDataSession)                                                                                                 \
    X(SetDefaultProfile)                                                                                               \
    X(GetSignalStrengths)                                                                                              \
    X(UIMGetPINStatus)                                                                                                 \
    X(UIMChangePIN)                                                                                                    \
    X(UIMUnblockPIN)                                                                                                   \
    X(UIMVerifyPIN)                                                                                                    \
    X(UIMSetPINProtection)                                                                                             \
    X(SwiGetSignalStrengthInfo)                                                                                        \
    X(GetIPAddress)                                                                                                    \
    X(GetByteTotals)                                                                                                   \
    X(SetByteTotalsCallback)                                                                                           \
    X(SetPowerCallback)                                                                                                \
    X(SetPower)                                                                                                        \
    X(GetPower)

struct GobiApiDevice::Api
{
#define GOBI_MEMBER(name) decltype(&::name) name = nullptr;
    GOBI_API_FUNCTIONS(GOBI_MEMBER)
#undef GOBI_MEMBER

    // False at the first name the library lacks.
    bool Bind(const System::DynamicLibrary& library)
    {
#define GOBI_BIND(name) &&library.TryGetFunction(#name, name)
        return true GOBI_API_FUNCTIONS(GOBI_BIND);
#undef GOBI_BIND
    }
};

template <typename F, typename... A> quint32 GobiApiDevice::Traced(const char* text, F* function, A... args)
{
    const quint32 start = System::Environment::GetTickCount();
    const quint32 result = function(args...);
    TOVIK_LOG_INFO(ShortName() << ": " << text << " returned " << result << " (" << GobiErrorToString(result)
                               << "), invocation time: " << quint32(System::Environment::GetTickCount() - start)
                               << " ms");
    return result;
}

}
}
}
