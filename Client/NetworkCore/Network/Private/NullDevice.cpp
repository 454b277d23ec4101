#include "Network/Private/NullDevice.h"

#include "Network/Private/DeviceInstance.h"

namespace Tovik {
namespace Network {
namespace Private {

NullDevice::NullDevice(DeviceManager* manager)
    : Device(manager)
{
}

NullDevice::~NullDevice() = default;

NullDevice* NullDevice::CreateInstance(DeviceManager* manager)
{
    return DeviceInstance<NullDevice>::Create([&] { return new NullDevice(manager); });
}

NullDevice* NullDevice::GetInstance() { return DeviceInstance<NullDevice>::Get(); }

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
