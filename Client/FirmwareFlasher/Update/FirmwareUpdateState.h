#pragma once

#include <QString>

namespace Tovik {
namespace Update {

enum FIRMWARE_UPDATE_STATE : int
{
    FIRMWARE_UPDATE_STATE_Idle = 0,
    FIRMWARE_UPDATE_STATE_Starting = 1,
    FIRMWARE_UPDATE_STATE_Started = 2,
    FIRMWARE_UPDATE_STATE_UpdaterInitialized = 3,
    FIRMWARE_UPDATE_STATE_UpdaterDetectingDevice = 4,
    FIRMWARE_UPDATE_STATE_UpdaterLoading = 5,
    FIRMWARE_UPDATE_STATE_UpdaterFlashing = 6,
    FIRMWARE_UPDATE_STATE_UpdaterVerifying = 7,
};

enum FIRMWARE_UPDATE_ERROR : int
{
    FIRMWARE_UPDATE_ERROR_None = 0,
    FIRMWARE_UPDATE_ERROR_UpdateInProgress = 1,
    FIRMWARE_UPDATE_ERROR_FileNotFound = 2,
    FIRMWARE_UPDATE_ERROR_CannotStartProcess = 3,
    FIRMWARE_UPDATE_ERROR_UnexpectedProcessTermination = 4,
    FIRMWARE_UPDATE_ERROR_ProcessCrash = 5,
    FIRMWARE_UPDATE_ERROR_DeviceNotFound = 6,
    FIRMWARE_UPDATE_ERROR_UpdateFailed = 7,
};

QString FIRMWARE_UPDATE_STATE_ToString(FIRMWARE_UPDATE_STATE value);
QString FIRMWARE_UPDATE_ERROR_ToString(FIRMWARE_UPDATE_ERROR value);

}
}
