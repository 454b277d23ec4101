/*
 * Defines how a firmware update ended, with a function for its name.
 */
#pragma once

#include <QString>

namespace Tovik {
namespace Network {

enum FIRMWARE_UPDATE_RESULT : int
{
    FIRMWARE_UPDATE_RESULT_Success = 0,
    FIRMWARE_UPDATE_RESULT_DownloadFail = 1,
    FIRMWARE_UPDATE_RESULT_InstallFail = 2,
    FIRMWARE_UPDATE_RESULT_DeviceLostOnDownload = 3,
    FIRMWARE_UPDATE_RESULT_DeviceLostOnInstall = 4
};

/* Returns the full enumerator name, such as "FIRMWARE_UPDATE_RESULT_InstallFail" for 2. */
QString FIRMWARE_UPDATE_RESULT_ToString(FIRMWARE_UPDATE_RESULT value);

}
}
