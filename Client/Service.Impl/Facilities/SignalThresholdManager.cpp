/*
 * Fetches the signal thresholds of a device model from a server and keeps them in the settings,
 * from which GetStoredSignalThresholds reads them back. The download without arguments picks the
 * current main device and passes it to the one that takes an address. A failed request, a stopping
 * service or an answer that does not begin with OK leaves the stored values alone.
 */
#include "Facilities/SignalThresholdManager.h"

#include "Facilities/BaseStationStatusManager.h"
#include "Network/DeviceManager.h"
#include "ServiceFacade.h"
#include "ServiceSettings.h"
#include "System/HttpException.h"
#include "System/HttpUtils.h"
#include "System/Logger.h"
#include "System/SynchronizeInvoke.h"

#include <QRegularExpression>
#include <QUrl>

#include <thread>

namespace Tovik {
namespace Facilities {

QString SignalThresholdManager::GetThresholdKey(Network::DEVICE_MODEL model)
{
    return Network::DeviceModelHelper::GetThresholdVendorName(model)
        + Network::DeviceModelHelper::GetThresholdModelName(model);
}

Network::SignalThresholds SignalThresholdManager::GetStoredSignalThresholds(Network::DEVICE_MODEL model)
{
    const QString key = GetThresholdKey(model);
    Network::SignalThresholds thresholds;
    thresholds.signalQuality = ServiceSettings::GetSignalQualityThreshold(key);
    thresholds.signalStrength = ServiceSettings::GetSignalStrengthThreshold(key);
    return thresholds;
}

void SignalThresholdManager::BeginDownloadSignalThresholds(const std::shared_ptr<SignalThresholdManager>& manager)
{
    // Nothing joins the detached thread; the captured shared_ptr keeps the manager alive until the
    // download ends.
    std::thread([manager] { manager->DownloadSignalThresholds(); }).detach();
}

void SignalThresholdManager::DownloadSignalThresholds()
{
    System::SynchronizeInvoke::SetCurrentThreadName("SignalThresholdManager::DownloadSignalThresholds()");
    std::shared_ptr<Network::DeviceManager> devices = ServiceFacade::GetDeviceManager();
    // A missing device manager, no main device or a device without threshold support ends the
    // routine before a request is made.
    Network::Device* device = devices ? devices->GetCurrentMainDevice() : nullptr;
    if (!device || !device->IsThresholdLimitationSupported())
        return;
    DownloadSignalThresholds(BaseStationStatusManager::GetSignalThresholdServerUrl(), device->GetDeviceInfo());
}

void SignalThresholdManager::DownloadSignalThresholds(const QString& serverUrl, const Network::DeviceInfo& device)
{
    const Network::DEVICE_MODEL model = device.GetDeviceModel();
    const QString vendorName = Network::DeviceModelHelper::GetThresholdVendorName(model);
    const QString modelName = Network::DeviceModelHelper::GetThresholdModelName(model);
    // Has to match GetThresholdKey, or the values stored here would not be found when read back.
    const QString key = vendorName + modelName;
    const QString url = serverUrl + "thresholds/?vendorName=" + QString::fromLatin1(QUrl::toPercentEncoding(vendorName))
        + "&modelName=" + QString::fromLatin1(QUrl::toPercentEncoding(modelName));

    QString answer;
    try {
        answer = System::HttpUtils::DownloadToString(url);
    } catch (const System::HttpException&) {
        return;
    }
    // The service may begin to stop while the request is under way, so this is tested after it and
    // before the settings are touched.
    if (ServiceFacade::IsStopping()) {
        TOVIK_LOG_INFO("SignalThresholdManager: Signal thresholds check cancelled: service is stopping");
        return;
    }

    const int storedQuality = ServiceSettings::GetSignalQualityThreshold(key);
    const int storedStrength = ServiceSettings::GetSignalStrengthThreshold(key);
    // Splitting at either character and skipping empty parts accepts both CRLF and LF line ends.
    const QStringList lines = answer.split(QRegularExpression("[\\r\\n]"), Qt::SkipEmptyParts);
    if (lines.isEmpty() || !lines.first().startsWith("OK"))
        return;
    for (const QString& line : lines) {
        const bool quality = line.startsWith("SIGNAL_QUALITY=");
        if (!quality && !line.startsWith("SIGNAL_STRENGTH="))
            continue;
        // "SIGNAL_STRENGTH=-85" gives -85. Lines with other keys were passed over above, so they
        // do no harm in an answer.
        const int value = line.mid(line.indexOf('=') + 1).toInt();
        if (quality && value != storedQuality) {
            TOVIK_LOG_INFO("SignalThresholdManager: Updating Signal Quality Threshold to " << value);
            ServiceSettings::SetSignalQualityThreshold(value, key);
        } else if (!quality && value != storedStrength) {
            TOVIK_LOG_INFO("SignalThresholdManager: Updating Signal Strength Threshold to " << value);
            ServiceSettings::SetSignalStrengthThreshold(value, key);
        }
    }
}

}
}
