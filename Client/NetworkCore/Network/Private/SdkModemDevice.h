#pragma once

#include "Network/Device.h"

namespace Tovik {
namespace Network {
namespace Private {

// What the modems driven through a maker's library have in common: the radio state the back-end
// reads from the library, guarded by the device lock, and its reporting to the statistics.
class SdkModemDevice : public Device
{
public:
    void UpdateNetworkStatisticsSignal(NetworkStatistics& statistics) override;
    void UpdateNetworkStatisticsConnectionMode(NetworkStatistics& statistics) override;
    void UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics) override;
    void UpdateNetworkStatisticsPasswordProtectionMode(NetworkStatistics& statistics) override;
    void UpdateNetworkStatisticsPasswordsTriesRemained(NetworkStatistics& statistics) override;

protected:
    explicit SdkModemDevice(DeviceManager* manager);

    // The serving cell as the statistics name it; taken before the device lock.
    virtual QString BaseStationId() const = 0;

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
