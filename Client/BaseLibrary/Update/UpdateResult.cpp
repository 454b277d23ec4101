#include "Update/UpdateResult.h"

#include "Network/EnumText.h"

namespace Tovik {
namespace Update {

namespace {
const char* const kTypeNames[] = {"Unknown", "Application", "Firmware"};
const char* const kResultNames[] = {"CheckingUpdate", "UpdateCheckFailed", "UpdateActiveThisVozid",
    "UpdateActiveAnotherVozid", "NoSilentUpdate", "UpdateAvailable", "UpdateReadyToInstall", "NoUpdate",
    "DownloadError", "UpdateDownloading", "SetupFileError", "FirmwareUpdateAvailable",
    "FirmwareUpdateAvailableDeviceOff", "FirmwareDownloading", "FirmwareInstalling", "FirmwareDownloadFail",
    "FirmwareInstallFail", "FirmwareDeviceLostOnDownload", "FirmwareDeviceLostOnInstall", "FirmwareUpdateSucceeded",
    "Canceled", "AccessDenied", "FirmwareExternalInstalling", "FirmwareUpdateAccessDenied",
    "FirmwareExternalInstallFail"};
}

QString UPDATE_TYPE_ToString(UPDATE_TYPE value)
{
    return Network::EnumText(kTypeNames, "UPDATE_TYPE_", value, __FILE__, __LINE__);
}

QString UPDATE_RESULT_ToString(UPDATE_RESULT value)
{
    return Network::EnumText(kResultNames, "UPDATE_RESULT_", value, __FILE__, __LINE__);
}

bool IsFirmwareUpdateResult(UPDATE_RESULT value)
{
    return (value >= UPDATE_RESULT_FirmwareUpdateAvailable && value <= UPDATE_RESULT_FirmwareUpdateSucceeded)
        || (value >= UPDATE_RESULT_FirmwareExternalInstalling && value <= UPDATE_RESULT_FirmwareExternalInstallFail);
}

}
}
