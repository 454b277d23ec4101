#pragma once

#include "Network/DeviceInfo.h"
#include "Network/DeviceKind.h"
#include "Network/DeviceState.h"

namespace Tovik {
namespace Statistics {

// What the statistics manager asks of the device manager: the device of a kind, when there is
// one and it is initialised, with its information and state. The service adapts its device
// manager to this.
class StatisticsDeviceSource
{
public:
    virtual ~StatisticsDeviceSource() = default;
    virtual bool GetInitializedDevice(
        Network::DEVICE_KIND kind, Network::DeviceInfo& info, Network::DEVICE_STATE& state) = 0;
};

}
}
