#pragma once

#include "Network/Device.h"

namespace Tovik {
namespace Network {
namespace Private {

// The device of kind Null: always initialised, never present. Slots without a device show it.
class NullDevice : public Device
{
public:
    // The process-wide instance, made with the first manager passed in; later managers are ignored.
    static NullDevice* CreateInstance(DeviceManager* manager);
    static NullDevice* GetInstance();

    ~NullDevice() override;

    DEVICE_KIND GetKind() const override;
    void Deinitialize() override;
    bool IsInitialized() const override;
    void Start() override;
    void Refresh(bool force) override;
    bool TryClose() override;
    void StartScanning() override;
    void StartConnecting(const QString& network) override;
    bool StartDisconnecting() override;
    bool TurnOn() override;
    bool TurnOff() override;
    System::DateTime GetConnectedTime() override;
    QString RetrieveDefaultGateway() override;
    QString RetrieveIpAddress() override;

protected:
    DEVICE_STATE Invoker_RetrieveDeviceState() override;

private:
    explicit NullDevice(DeviceManager* manager);
};

}
}
}
