#pragma once

#include "Network/DeviceKind.h"
#include "Network/SignalThresholds.h"

namespace Tovik {
namespace Facilities {

// The signal thresholds stored per device model, read back for the device manager.
class SignalThresholdManager
{
public:
    static Network::SignalThresholds GetStoredSignalThresholds(Network::DEVICE_MODEL model);
    // The vendor name followed by the model name: "IntelEP", "Beceem", or empty.
    static QString GetThresholdKey(Network::DEVICE_MODEL model);
};

}
}
