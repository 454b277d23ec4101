// The service program with a COM-port back-end that logs what the device manager hands it, so
// that tests see device-tree and power events arrive at a device. Same switches as the service.
#include "../../NetworkCore/Network/FakeDevice.h"

#include "ServiceEntry.h"
#include "System/Logger.h"

namespace {

class LoggingDevice : public FakeDevice
{
public:
    explicit LoggingDevice(Tovik::Network::DeviceManager* manager)
        : FakeDevice(manager, Tovik::Network::DEVICE_KIND_ComPort, nullptr)
    {
    }

    void ProcessGlobalDeviceInserted(const QString& path) override
    {
        TOVIK_LOG_INFO("Probe device: inserted " << path);
    }
    void ProcessGlobalDeviceRemoved(const QString& path) override { TOVIK_LOG_INFO("Probe device: removed " << path); }
    void ProcessSleep() override
    {
        TOVIK_LOG_INFO("Probe device: sleep");
        Device::ProcessSleep();
    }
    void ProcessWakeup(quint32 powerEvent) override
    {
        TOVIK_LOG_INFO("Probe device: wakeup " << static_cast<int>(powerEvent));
        Device::ProcessWakeup(powerEvent);
    }
};

}

int main(int argc, char** argv)
{
    Tovik::Network::Private::DeviceFactories::Register(Tovik::Network::DEVICE_KIND_ComPort,
        [](Tovik::Network::DeviceManager* manager) -> Tovik::Network::Device* { return new LoggingDevice(manager); });
    return Tovik::ServiceEntry::Main(argc, argv);
}
