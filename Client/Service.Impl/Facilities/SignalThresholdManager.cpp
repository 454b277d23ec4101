#include "Facilities/SignalThresholdManager.h"

#include "ServiceSettings.h"

namespace Tovik {
namespace Facilities {

QString SignalThresholdManager::GetThresholdKey(Network::DEVICE_MODEL model)
{
    return Network::DeviceModelHelper::GetThresholdVendorName(model) + Network::DeviceModelHelper::GetThresholdModelName(model);
}

Network::SignalThresholds SignalThresholdManager::GetStoredSignalThresholds(Network::DEVICE_MODEL model)
{
    const QString key = GetThresholdKey(model);
    Network::SignalThresholds thresholds;
    thresholds.signalQuality = ServiceSettings::GetSignalQualityThreshold(key);
    thresholds.signalStrength = ServiceSettings::GetSignalStrengthThreshold(key);
    return thresholds;
}

}
}
