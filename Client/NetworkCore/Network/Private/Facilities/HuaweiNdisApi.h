#pragma once

#include "System/DynamicLibrary.h"

#include <QString>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// The vendor's NDIS connection library, <folder>/Huawei/NDISAPI, bound by name. Loaded is set
// only when every entry point was found and the library was initialised.
class HuaweiNdisApi : public System::DynamicLibrary
{
public:
    using ConnectCallback = void (*)(unsigned int message, int state, unsigned int error);
    using DeviceEventCallback = void (*)(int state);

    explicit HuaweiNdisApi(const QString& folder);
    ~HuaweiNdisApi() override;

    bool IsApiLoaded() const { return loaded_; }

    int (*NdisGetConnState)() = nullptr;
    const char* (*NdisGetDeviceName)(int index) = nullptr;
    unsigned int (*NdisSelectDevice)(const char* name) = nullptr;
    unsigned int (*NdisOnPowerbroadcast)(unsigned int event, int parameter) = nullptr;
    int (*NdisGetDeviceCount)() = nullptr;
    int (*NdisDevEventReg)(DeviceEventCallback callback) = nullptr;
    int (*NdisInit)() = nullptr;
    void (*NdisUninit)() = nullptr;
    unsigned int (*NdisConnectAsync)(const void* request) = nullptr;
    unsigned int (*NdisDisconnectAsync)() = nullptr;
    int (*NdisSetCallback)(ConnectCallback callback) = nullptr;
    int (*NdisInitLog)(const char* fileName) = nullptr;

private:
    bool loaded_ = false;
};

}
}
}
}
