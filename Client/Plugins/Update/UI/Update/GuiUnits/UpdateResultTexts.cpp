/*
 * Decides which view shows an update result and which text keys go with it. The table is constant
 * and searched row by row, so callers get a pointer that stays valid while the program runs and
 * must not be freed. UpdateViewUnit::TakeResult compares the row's view name with its own id,
 * which is how one result ends up in one view.
 */
#include "Update/GuiUnits/UpdateResultTexts.h"

namespace Tovik {
namespace Update {
namespace GuiUnits {

namespace {

// These names must equal the ids the views are created with; a row whose name matches no view's id
// is taken by none of them.
constexpr const char* Informational = "InformationalView";
constexpr const char* Question = "QuestionView";
// Only the FirmwareInstalling row names this view. The firmware download has no row and goes to
// the progress view.
constexpr const char* FirmwareUpdating = "FirmwareUpdatingView";

// clang-format off
const UpdateResultTexts kRows[] = {
    {UPDATE_RESULT_CheckingUpdate, Informational, "UpdateWindow_CheckingForUpdatesText", false, "UpdateWindow_CheckingForUpdatesAdditionalText"},
    {UPDATE_RESULT_UpdateCheckFailed, Informational, "UpdateWindow_ServerNotAvailableText", false, "UpdateWindow_ServerNotAvailableAdditionalText"},
    {UPDATE_RESULT_UpdateActiveAnotherVozid, Informational, "UpdateWindow_InstallInProgressText", false, "UpdateWindow_InstallInProgressAdditionalText"},
    {UPDATE_RESULT_NoSilentUpdate, Informational, "UpdateWindow_NoSilentUpdateText", true, "UpdateWindow_NoSilentUpdateAdditionalText"},
    {UPDATE_RESULT_UpdateAvailable, Question, "UpdateWindow_UpdateAvailableText", true, "UpdateWindow_UpdateAvailableAdditionalText"},
    {UPDATE_RESULT_UpdateReadyToInstall, Question, "UpdateWindow_UpdateReadyToInstallText", true, "UpdateWindow_UpdateReadyToInstallAdditionalText"},
    {UPDATE_RESULT_NoUpdate, Informational, "UpdateWindow_NoUpdateText", true, "UpdateWindow_NoUpdateAdditionalText"},
    {UPDATE_RESULT_DownloadError, Informational, "UpdateWindow_DownloadErrorText", false, "UpdateWindow_DownloadErrorAdditionalText"},
    {UPDATE_RESULT_SetupFileError, Informational, "UpdateWindow_SetupCorruptedText", false, "UpdateWindow_SetupCorruptedAdditionalText"},
    {UPDATE_RESULT_FirmwareUpdateAvailable, Question, "UpdateWindow_FirmwareUpdateAvailable", false, "UpdateWindow_FirmwareUpdateAvailableAdditionalText"},
    {UPDATE_RESULT_FirmwareUpdateAvailableDeviceOff, Informational, "UpdateWindow_FirmwareUpdateAvailableOffText", false, "UpdateWindow_FirmwareUpdateAvailableOffAdditionalText"},
    {UPDATE_RESULT_FirmwareInstalling, FirmwareUpdating, "UpdateWindow_FirmwareUpdateProgessText", false, "UpdateWindow_FirmwareUpdateProgessAdditionalText"},
    {UPDATE_RESULT_FirmwareDownloadFail, Informational, "UpdateWindow_FirmwareDownloadErrorText", false, "UpdateWindow_FirmwareDownloadErrorAdditionalText"},
    {UPDATE_RESULT_FirmwareInstallFail, Informational, "UpdateWindow_FirmwareInstallErrorText", false, "UpdateWindow_FirmwareInstallErrorAdditionalText"},
    {UPDATE_RESULT_FirmwareDeviceLostOnDownload, Informational, "UpdateWindow_FirmwareDeviceLostText", false, "UpdateWindow_FirmwareDeviceLostAdditionalText"},
    {UPDATE_RESULT_FirmwareDeviceLostOnInstall, Informational, "UpdateWindow_FirmwareDeviceLostText", false, "UpdateWindow_FirmwareDeviceLostAdditionalText"},
    {UPDATE_RESULT_FirmwareUpdateSucceeded, Informational, "UpdateWindow_FirmwareUpdateSucceededText", false, "UpdateWindow_FirmwareUpdateSucceededAdditionalText"},
    {UPDATE_RESULT_AccessDenied, Informational, "UpdateWindow_AccessDeniedText", false, "UpdateWindow_AccessDeniedAdditionalText"},
    {UPDATE_RESULT_FirmwareUpdateAccessDenied, Informational, "UpdateWindow_FirmwareUpdateAccessDeniedText", false, "UpdateWindow_FirmwareUpdateAccessDeniedAdditionalText"},
    {UPDATE_RESULT_FirmwareExternalInstallFail, Informational, "UpdateWindow_FirmwareExternalInstallErrorText", false, "UpdateWindow_FirmwareExternalInstallErrorAdditionalText"},
};
// clang-format on

}

// For UPDATE_RESULT_UpdateAvailable this gives the QuestionView row with namesProduct true, so its
// main text is set with the product name as argument; for UPDATE_RESULT_DownloadError it gives an
// InformationalView row whose text takes no argument.
const UpdateResultTexts* FindUpdateResultTexts(UPDATE_RESULT result)
{
    for (const UpdateResultTexts& row : kRows) {
        // The first match wins, so a result must be listed once: a second row for it would never
        // be reached.
        if (row.result == result)
            return &row;
    }
    // An ordinary answer, not an error: TakeResult turns it into false.
    return nullptr;
}

}
}
}
