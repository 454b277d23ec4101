/*
 * Decides which address and interval the next status request uses. An answer, a server-requested
 * retry and a failure each set the mode, and the two getters choose the regular or the retry pair
 * by it. Changes to the regular pair are also written to the settings, while the retry pair stays
 * in memory and falls out of use with the next answer or failure. The class takes no lock of its
 * own.
 */
#include "Facilities/Private/BaseStationStatusRequestHandler.h"

#include "Facilities/BaseStationStatusManager.h"
#include "ServiceSettings.h"
#include "System/Assert.h"
#include "System/Logger.h"

namespace Tovik {
namespace Facilities {
namespace Private {

BaseStationStatusRequestHandler::BaseStationStatusRequestHandler()
    : mode_(MODE_Normal)
    , serverUrl_(ServiceSettings::GetNetworkStatusServerUrl())
    , updateInterval_(static_cast<int>(ServiceSettings::GetNetworkStatusServerUpdateInterval()))
    , retryInterval_(0)
    , failCount_(0)
    , httpUpdatesEnabled_(true)
{
}

// Apart from the constructor, only this lifts the stop after a 503; a successful answer leaves it
// in place.
void BaseStationStatusRequestHandler::ReloadServerSettings()
{
    updateInterval_ = static_cast<int>(ServiceSettings::GetNetworkStatusServerUpdateInterval());
    serverUrl_ = ServiceSettings::GetNetworkStatusServerUrl();
    httpUpdatesEnabled_ = true;
    failCount_ = 0;
    mode_ = MODE_Normal;
}

void BaseStationStatusRequestHandler::ProcessAnswer(int interval, const QString& baseUrl)
{
    failCount_ = 0;
    // The settings are written only on a change, so an answer repeating the current values stores
    // nothing.
    if (interval != -1 && interval != updateInterval_) {
        updateInterval_ = interval;
        ServiceSettings::SetNetworkStatusServerUpdateInterval(static_cast<unsigned int>(interval));
    }
    if (baseUrl != serverUrl_) {
        serverUrl_ = baseUrl;
        ServiceSettings::SetNetworkStatusServerUrl(baseUrl);
    }
    mode_ = MODE_Normal;
}

void BaseStationStatusRequestHandler::ProcessRetryRequest(const QString& baseUrl, int interval)
{
    // The failure count is left alone, so failures before and after a retry request still add up.
    retryUrl_ = baseUrl;
    retryInterval_ = interval;
    mode_ = MODE_Retry;
}

void BaseStationStatusRequestHandler::ProcessFailure(int httpStatusCode)
{
    // A 503 stops further requests until the settings are reloaded.
    httpUpdatesEnabled_ = httpUpdatesEnabled_ && httpStatusCode != 503;
    ++failCount_;
    TOVIK_LOG_INFO("BaseStationStatusManager: Base station status request failed. Number of fails = "
        << failCount_ << ", HTTP updates enabled = " << (httpUpdatesEnabled_ ? "True" : "False"));
    // With the count at 2, one more failure makes it 3, sets it back to 0 and restores the
    // built-in address and 300 seconds. Both also go to the settings, so they outlast a restart.
    if (failCount_ >= 3) {
        failCount_ = 0;
        const QString defaultUrl = BaseStationStatusManager::GetDefaultBaseStationStatusServerUrl();
        if (serverUrl_ != defaultUrl) {
            serverUrl_ = defaultUrl;
            ServiceSettings::SetNetworkStatusServerUrl(defaultUrl);
        }
        if (updateInterval_ != 300) {
            updateInterval_ = 300;
            ServiceSettings::SetNetworkStatusServerUpdateInterval(300);
        }
        TOVIK_LOG_INFO("BaseStationStatusManager: Switching to default update base station settings: Url = "
            << defaultUrl << ", update_interval = " << 300 << " sec");
    }
    mode_ = MODE_AfterFailure;
}

QString BaseStationStatusRequestHandler::GetUrl() const
{
    switch (mode_) {
    case MODE_Normal:
    case MODE_AfterFailure:
        return serverUrl_;
    case MODE_Retry:
        return retryUrl_;
    }
    TOVIK_UNEXPECTED_SWITCH_VALUE(mode_);
    return serverUrl_;
}

int BaseStationStatusRequestHandler::GetUpdateInterval() const
{
    switch (mode_) {
    case MODE_Normal:
    case MODE_AfterFailure:
        return updateInterval_;
    case MODE_Retry:
        return retryInterval_;
    }
    TOVIK_UNEXPECTED_SWITCH_VALUE(mode_);
    return updateInterval_;
}

}
}
}
