#include "Update/FirmwareUpdateState.h"

#include "System/Assert.h"

namespace Tovik {
namespace Update {

#define TOVIK_CASE_NAME(name)                                                                                          \
    case name:                                                                                                         \
        return QStringLiteral(#name)

QString FIRMWARE_UPDATE_STATE_ToString(FIRMWARE_UPDATE_STATE value)
{
    switch (value) {
        TOVIK_CASE_NAME(FIRMWARE_UPDATE_STATE_Idle);
        TOVIK_CASE_NAME(FIRMWARE_UPDATE_STATE_Starting);
        TOVIK_CASE_NAME(FIRMWARE_UPDATE_STATE_Started);
        TOVIK_CASE_NAME(FIRMWARE_UPDATE_STATE_UpdaterInitialized);
        TOVIK_CASE_NAME(FIRMWARE_UPDATE_STATE_UpdaterDetectingDevice);
        TOVIK_CASE_NAME(FIRMWARE_UPDATE_STATE_UpdaterLoading);
        TOVIK_CASE_NAME(FIRMWARE_UPDATE_STATE_UpdaterFlashing);
        TOVIK_CASE_NAME(FIRMWARE_UPDATE_STATE_UpdaterVerifying);
    }
    TOVIK_UNEXPECTED_SWITCH_VALUE(static_cast<int>(value));
    return QString::number(static_cast<int>(value));
}

QString FIRMWARE_UPDATE_ERROR_ToString(FIRMWARE_UPDATE_ERROR value)
{
    switch (value) {
        TOVIK_CASE_NAME(FIRMWARE_UPDATE_ERROR_None);
        TOVIK_CASE_NAME(FIRMWARE_UPDATE_ERROR_UpdateInProgress);
        TOVIK_CASE_NAME(FIRMWARE_UPDATE_ERROR_FileNotFound);
        TOVIK_CASE_NAME(FIRMWARE_UPDATE_ERROR_CannotStartProcess);
        TOVIK_CASE_NAME(FIRMWARE_UPDATE_ERROR_UnexpectedProcessTermination);
        TOVIK_CASE_NAME(FIRMWARE_UPDATE_ERROR_ProcessCrash);
        TOVIK_CASE_NAME(FIRMWARE_UPDATE_ERROR_DeviceNotFound);
        TOVIK_CASE_NAME(FIRMWARE_UPDATE_ERROR_UpdateFailed);
    }
    TOVIK_UNEXPECTED_SWITCH_VALUE(static_cast<int>(value));
    return QString::number(static_cast<int>(value));
}

#undef TOVIK_CASE_NAME

}
}
