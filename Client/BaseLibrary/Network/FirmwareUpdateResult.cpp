/*
 * Gives the name of a firmware update result from a table whose order must match the enumeration.
 */
#include "Network/FirmwareUpdateResult.h"

#include "Network/EnumText.h"

namespace Tovik {
namespace Network {

namespace {
const char* const kNames[] = {"Success", "DownloadFail", "InstallFail", "DeviceLostOnDownload", "DeviceLostOnInstall"};
}

QString FIRMWARE_UPDATE_RESULT_ToString(FIRMWARE_UPDATE_RESULT value)
{
    return EnumText(kNames, "FIRMWARE_UPDATE_RESULT_", value, __FILE__, __LINE__);
}

}
}
