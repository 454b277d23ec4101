#pragma once

#include "Network/Private/Gobi/GobiApiDeviceImpl.h"

namespace Tovik {
namespace Network {
namespace Private {

// Sierra Wireless modems through the maker's build of the Gobi library.
class SierraDevice : public GobiApiDeviceImpl<SierraDevice>
{
public:
    static Device* CreateInstance(DeviceManager* manager);
    static SierraDevice* GetInstance();
    // Where "Sierra/GobiApi" is looked for; empty (the default) means the program's folder.
    static void SetLibraryFolder(const QString& folder);

    ~SierraDevice() override;

    DEVICE_KIND GetKind() const override;
    void Initialize() override;
    void Deinitialize() override;
    void Start() override;
    QString GetDeviceName() const override;
    QString GetLibraryPath() const override;

private:
    explicit SierraDevice(DeviceManager* manager);
};

}
}
}
