#pragma once

#include "Network/DeviceKind.h"

#include <functional>

namespace Tovik {
namespace Network {

class Device;
class DeviceManager;

namespace Private {

// The back-ends' factories by device kind. A back-end registers its CreateInstance when the library
// loads; the factory returns the back-end's process-wide device (or null) for the manager given,
// reading the manager's configuration strings it needs from the manager.
class DeviceFactories
{
public:
    using Factory = std::function<Device*(DeviceManager*)>;

    // Replaces any factory of the kind. Null kinds and kinds without a device are refused.
    static bool Register(DEVICE_KIND kind, Factory factory);
    static void Unregister(DEVICE_KIND kind);
    // An empty function when nothing is registered for the kind.
    static Factory Find(DEVICE_KIND kind);
};

}
}
}
