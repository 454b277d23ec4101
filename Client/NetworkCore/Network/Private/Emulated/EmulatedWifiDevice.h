#pragma once

#include "Network/Private/DeviceOverrides.h"
#include "Network/Private/Emulated/EmulatorLinkedDevice.h"
#include "Network/Private/Emulated/EmulatorValues.h"

#include <QString>
#include <QStringList>

namespace Tovik {
namespace Network {
namespace Private {

// A Wi-Fi adapter that exists only in the device emulator: its state follows the values that the
// emulator pushes, and every state it takes is reported back.
class EmulatedWifiDevice : public EmulatorLinkedDevice
{
public:
    ~EmulatedWifiDevice() override;

    static EmulatedWifiDevice* CreateInstance(DeviceManager* manager);
    static EmulatedWifiDevice* GetInstance();

    DEVICE_KIND GetKind() const override { return DEVICE_KIND_EmulatedWifi; }
    TOVIK_DEVICE_LIFECYCLE_OVERRIDES
    void UpdateNetworkStatisticsSignal(NetworkStatistics& statistics) override;
    void UpdateNetworkStatisticsTraffic(NetworkStatistics& statistics) override;
    void UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics) override;
    bool IsReadyToConnectSupported() const override;
    bool IsManualScanSupported() const override;
    bool IsTurnOffSupported() const override;
    QStringList GetAvailableNetworks() const override;
    QString GetDeviceName() const override;
    bool CheckExclusivity(const QString& ownId, const QString& otherId) const override;

    // Entry points of the emulator link, called on its receiving thread.
#define EMULATED_WIFI_ENTRY(Name, Type, Initial) void Name##_ValueChanged(Type value);
    EMULATED_WIFI_PLAIN_VALUES(EMULATED_WIFI_ENTRY)
    EMULATED_WIFI_HANDLED_VALUES(EMULATED_WIFI_ENTRY)
#undef EMULATED_WIFI_ENTRY
    void SupportsExclusiveDevices_ValueChanged(bool value);

    void SendWifiState();

protected:
    void SetDeviceState(DEVICE_STATE state) override;
    DEVICE_STATE Invoker_RetrieveDeviceState() override;

private:
    explicit EmulatedWifiDevice(DeviceManager* manager);

    // Scanning, Ready or Connected by the network values; under the lock.
    DEVICE_STATE RunningState();
    void ChangeState(DEVICE_STATE state);
    // Runs step after the duration (read under the lock), or at once when it is not positive.
    void StartTurning(void (EmulatedWifiDevice::*step)(), const int& durationSeconds);
    void OnTurningOnFinished();
    void OnTurningOffFinished();
    void Invoker_Refresh() override;
    void StopTurningTimer();
    void ConnectionValueChanged(bool& stored, bool value);
    // Stores a changed value and cancels a pending power change; false when nothing changed. Under the lock.
    bool StoreValue(bool& stored, bool value);

    unsigned int turningTimer_;
    quint32 lastTrafficTick_;
    bool wasSoftwareOff_;

#define EMULATED_WIFI_MEMBER(Name, Type, Initial) Type Name##_;
    EMULATED_WIFI_PLAIN_VALUES(EMULATED_WIFI_MEMBER)
    EMULATED_WIFI_HANDLED_VALUES(EMULATED_WIFI_MEMBER)
#undef EMULATED_WIFI_MEMBER
    bool SupportsExclusiveDevices_;
};

}
}
}
