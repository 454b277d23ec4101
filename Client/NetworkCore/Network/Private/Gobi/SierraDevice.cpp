#include "Network/Private/Gobi/SierraDevice.h"

#include "Network/Private/DeviceFactories.h"
#include "Network/Private/DeviceInstance.h"
#include "System/Lock.h"

namespace Tovik {
namespace Network {
namespace Private {

namespace {

QString libraryFolder;

const bool registered = DeviceFactories::Register(
    DEVICE_KIND_Sierra, [](DeviceManager* manager) -> Device* { return SierraDevice::CreateInstance(manager); });

}

SierraDevice::SierraDevice(DeviceManager* manager)
    : GobiApiDeviceImpl<SierraDevice>(manager)
{
}

SierraDevice::~SierraDevice()
{
    std::lock_guard<std::recursive_mutex> guard(RoutineLock());
    DeviceInstance<SierraDevice>::Forget(this);
}

Device* SierraDevice::CreateInstance(DeviceManager* manager)
{
    return DeviceInstance<SierraDevice>::Create([&] { return new SierraDevice(manager); });
}

SierraDevice* SierraDevice::GetInstance() { return DeviceInstance<SierraDevice>::Get(); }

void SierraDevice::SetLibraryFolder(const QString& folder) { libraryFolder = folder; }

DEVICE_KIND SierraDevice::GetKind() const { return DEVICE_KIND_Sierra; }
QString SierraDevice::GetDeviceName() const { return QStringLiteral("Sierra Device"); }

QString SierraDevice::GetLibraryPath() const
{
    const QString path = QStringLiteral("Sierra/GobiApi.dll");
    return libraryFolder.isEmpty() ? path : libraryFolder + QLatin1Char('/') + path;
}

void SierraDevice::Initialize() { GobiApiDevice::Initialize(); }

void SierraDevice::Deinitialize()
{
    if (IsInitialized())
        GobiApiDevice::Deinitialize();
}

void SierraDevice::Start()
{
    if (!IsInitialized())
        return;
    GobiApiDevice::Start();
    System::Lock lock(GetDeviceLock());
    SetStarted(true);
}

}
}
}
