#pragma once

#include "Network/DeviceInfo.h"
#include "Network/DeviceKind.h"
#include "Network/SignalThresholds.h"

#include <memory>

namespace Tovik {
namespace Facilities {

// The signal thresholds stored per device model, read back for the device manager.
class SignalThresholdManager
{
public:
    static Network::SignalThresholds GetStoredSignalThresholds(Network::DEVICE_MODEL model);
    // The vendor name followed by the model name: "IntelEP", "Beceem", or empty.
    static QString GetThresholdKey(Network::DEVICE_MODEL model);

    // Runs DownloadSignalThresholds once on a thread of its own; nothing in the service schedules it.
    static void BeginDownloadSignalThresholds(const std::shared_ptr<SignalThresholdManager>& manager);
    // Asks the threshold server about the current main device's model.
    void DownloadSignalThresholds();
    // Asks the server at serverUrl for the thresholds of the device's model and stores those that changed.
    static void DownloadSignalThresholds(const QString& serverUrl, const Network::DeviceInfo& device);
};

}
}
