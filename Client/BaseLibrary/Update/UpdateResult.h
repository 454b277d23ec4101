#pragma once

#include <QString>

namespace Tovik {
namespace Update {

enum UPDATE_TYPE : int
{
    UPDATE_TYPE_Unknown = 0,
    UPDATE_TYPE_Application = 1,
    UPDATE_TYPE_Firmware = 2
};

enum UPDATE_RESULT : int
{
    UPDATE_RESULT_CheckingUpdate = 0,
    UPDATE_RESULT_UpdateCheckFailed = 1,
    UPDATE_RESULT_UpdateActiveThisVozid = 2,
    UPDATE_RESULT_UpdateActiveAnotherVozid = 3,
    UPDATE_RESULT_NoSilentUpdate = 4,
    UPDATE_RESULT_UpdateAvailable = 5,
    UPDATE_RESULT_UpdateReadyToInstall = 6,
    UPDATE_RESULT_NoUpdate = 7,
    UPDATE_RESULT_DownloadError = 8,
    UPDATE_RESULT_UpdateDownloading = 9,
    UPDATE_RESULT_SetupFileError = 10,
    UPDATE_RESULT_FirmwareUpdateAvailable = 11,
    UPDATE_RESULT_FirmwareUpdateAvailableDeviceOff = 12,
    UPDATE_RESULT_FirmwareDownloading = 13,
    UPDATE_RESULT_FirmwareInstalling = 14,
    UPDATE_RESULT_FirmwareDownloadFail = 15,
    UPDATE_RESULT_FirmwareInstallFail = 16,
    UPDATE_RESULT_FirmwareDeviceLostOnDownload = 17,
    UPDATE_RESULT_FirmwareDeviceLostOnInstall = 18,
    UPDATE_RESULT_FirmwareUpdateSucceeded = 19,
    UPDATE_RESULT_Canceled = 20,
    UPDATE_RESULT_AccessDenied = 21,
    UPDATE_RESULT_FirmwareExternalInstalling = 22,
    UPDATE_RESULT_FirmwareUpdateAccessDenied = 23,
    UPDATE_RESULT_FirmwareExternalInstallFail = 24
};

QString UPDATE_TYPE_ToString(UPDATE_TYPE value);
QString UPDATE_RESULT_ToString(UPDATE_RESULT value);
bool IsFirmwareUpdateResult(UPDATE_RESULT value);

}
}
