#include "Facilities/Private/BaseStationStatusRequestHandler.h"

#include "ServiceSettings.h"
#include "System/Assert.h"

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

void BaseStationStatusRequestHandler::ReloadServerSettings()
{
    updateInterval_ = static_cast<int>(ServiceSettings::GetNetworkStatusServerUpdateInterval());
    serverUrl_ = ServiceSettings::GetNetworkStatusServerUrl();
    httpUpdatesEnabled_ = true;
    failCount_ = 0;
    mode_ = MODE_Normal;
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
