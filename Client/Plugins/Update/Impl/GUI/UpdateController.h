#pragma once

#include "Update/UpdateResult.h"

#include <QString>

class QWidget;

namespace Tovik {
namespace GUI {

class Form;

// Drives the update window "App.UpdateForm" from the service's update results: shown, hidden or
// left alone, the client locked while a firmware update runs, and each button's answer to the
// service. Its handler units stay in the tree, which the client deletes before the plug-in deletes
// the controller. GUI thread only.
class UpdateController
{
public:
    UpdateController();
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;
    ~UpdateController();

private:
    void processUpdateResult(Update::UPDATE_RESULT result);
    void setUpdateResult(Update::UPDATE_RESULT result);
    void tryCloseForm();
    void UpdateForm_CloseButton_Clicked();
    void UpdateForm_BeforeHiding();
    void View_YesButton_Clicked();
    void View_NoButton_Clicked();
    // The question's answer to the service: Yes accepts, No declines.
    void answerQuestion(bool accept);
    void View_CancelButton_Clicked();
    void View_OkButton_Clicked();
    void View_TextLabel_LinkClicked(const QString& link);
    void tab_checkingForUpdatesRaised();
    void AppState_Changed();
    void WebGuiUrl_Changed();
    void DownloadUpdateProgress_Changed();
    void FirmwareUpdateProgress_Changed();
    void UpdateForm_Created(QWidget* widget);
    void showForm();
    void hideForm();
    static bool IsUpdateFormVisible();
    void startViewTimer(int interval);
    void stopViewTimer();
    void TimerRoutine();
    void showUpdateFormWithMainForm();
    void adjustFormDefaultPosition(Form* form);
    // The firmware-busy lock: no close button, on top, the client locked; or all three undone.
    void applyFirmwareLock(bool on);

    Update::UPDATE_RESULT updateResult_ = Update::UPDATE_RESULT_CheckingUpdate;
    QString webGuiUrl_;
    unsigned int viewTimer_ = 0;
};

}
}
