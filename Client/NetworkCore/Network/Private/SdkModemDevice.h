#pragma once

#include "Network/Private/DeviceOverrides.h"
#include "System/Delegate.h"

#include <utility>

namespace Tovik {
namespace Network {
namespace Private {

// What the modems driven through a maker's library have in common: the radio state the back-end
// reads from the library, guarded by the device lock, its reporting to the statistics, and the
// SIM-code requests, which run on the worker the back-end makes its library calls on.
class SdkModemDevice : public Device
{
public:
    void UpdateNetworkStatisticsSignal(NetworkStatistics& statistics) override;
    void UpdateNetworkStatisticsConnectionMode(NetworkStatistics& statistics) override;
    void UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics) override;
    TOVIK_DEVICE_PIN_OVERRIDES
    bool IsReadyToConnectSupported() const override;
    bool IsManualScanSupported() const override;

protected:
    explicit SdkModemDevice(DeviceManager* manager);

    // Absent until the library is bound.
    DEVICE_STATE Invoker_RetrieveDeviceState() override;

    // The serving cell as the statistics name it; taken before the device lock.
    virtual QString BaseStationId() const = 0;
    // Where the library calls run; null before the back-end has started.
    virtual QSharedPointer<System::SingleThreadSynchronizeInvoke> GetSdkWorker() const = 0;
    // The SIM-code requests as the back-end's library takes them, on that worker.
    virtual void Invoker_EnterPassword(QString pin) = 0;
    virtual void Invoker_ResetPassword(QString puk, QString newPin) = 0;
    virtual void Invoker_ChangePassword(QString oldPin, QString newPin) = 0;
    virtual void Invoker_SetPasswordProtection(QString pin, bool enable) = 0;

    // Runs a member of the back-end on its worker; dropped before the start.
    template <typename D, typename... A, typename... V> void Post(void (D::*member)(A...), V&&... args)
    {
        if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> worker = GetSdkWorker())
            worker->InvokeAsync(System::Delegate<void(A...)>(static_cast<D*>(this), member), std::forward<V>(args)...);
    }

    // Back to what an absent modem shows; the PIN's protection stays as it was last read.
    void ResetRadioState();
    void StoreTries(int pinTries, int pukTries);
    void StorePinState(PASSWORD_PROTECTION_MODE mode, int pinTries, int pukTries);

    // The radio state as the library last told it (127: not known); guarded by the device lock.
    quint32 networkId_;
    QString networkName_;
    int signalStrength_;
    int referenceSignalStrength_;
    int referenceSignalQuality_;
    int signalQuality_;
    DEVICE_CONNECTION_MODE connectionMode_;
    // Stays unknown where the library does not tell it.
    DEVICE_CONNECTION_MODE_PREFERENCE connectionModePreference_;
    DEVICE_REGISTRATION_STATUS registrationStatus_;
    PASSWORD_PROTECTION_MODE passwordProtectionMode_;
    int pinTries_;
    int pukTries_;
    // Stays undefined where the modem has no unlock code.
    int unlockCodeTries_;

private:
    // Runs the update under the device lock on an initialized device.
    template <typename Update> void UpdateWhenInitialized(const Update& update);
};

}
}
}
