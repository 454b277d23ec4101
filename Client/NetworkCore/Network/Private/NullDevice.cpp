#include "Network/Private/NullDevice.h"

#include <atomic>
#include <mutex>

namespace Tovik {
namespace Network {
namespace Private {

namespace {
std::mutex instanceLock;
std::atomic<NullDevice*> instance{nullptr};
}

NullDevice::NullDevice(DeviceManager* manager)
    : Device(manager)
{
}

NullDevice::~NullDevice() = default;

NullDevice* NullDevice::CreateInstance(DeviceManager* manager)
{
    std::lock_guard<std::mutex> guard(instanceLock);
    if (!instance.load())
        instance.store(new NullDevice(manager));
    return instance.load();
}

NullDevice* NullDevice::GetInstance() { return instance.load(); }

DEVICE_KIND NullDevice::GetKind() const { return DEVICE_KIND_Null; }
void NullDevice::Deinitialize() { }
bool NullDevice::IsInitialized() const { return true; }
void NullDevice::Start() { SetStarted(true); }
void NullDevice::Refresh(bool) { }
bool NullDevice::TryClose() { return false; }
void NullDevice::StartScanning() { }
void NullDevice::StartConnecting(const QString&) { }
bool NullDevice::StartDisconnecting() { return false; }
bool NullDevice::TurnOn() { return false; }
bool NullDevice::TurnOff() { return false; }
System::DateTime NullDevice::GetConnectedTime() { return System::DateTime::Now(); }
QString NullDevice::RetrieveDefaultGateway() { return QString(); }
QString NullDevice::RetrieveIpAddress() { return QString(); }
DEVICE_STATE NullDevice::Invoker_RetrieveDeviceState() { return DEVICE_STATE_Absent; }

}
}
}
