#pragma once

#include "Localization/Localizable.h"
#include "Support/GuiUnits/SummaryState.h"
#include "Support/SummaryKindMetaType.h"

#include <QString>

class QWidget;

namespace Tovik {
namespace GUI {

class Form;

// Drives the diagnostics summary window ("App.SummaryForm"): follows the summary generator's
// events and the window's buttons, keeps the window's state, animates its progress view and
// starts a summary from the About tab. Owns the process's summary generator. GUI thread only.
class SummaryController : public Localization::Localizable
{
public:
    SummaryController();
    ~SummaryController() override;
    SummaryController(const SummaryController&) = delete;
    SummaryController& operator=(const SummaryController&) = delete;

    // The window's texts belong to its units.
    void updateLocalization() override { }

    Support::GuiUnits::SUMMARY_STATE GetState() const { return state_; }
    static bool isProgressState(Support::GuiUnits::SUMMARY_STATE state);

private:
    void setState(Support::GuiUnits::SUMMARY_STATE state);
    void setCollectingState(Support::SUMMARY_KIND kind);
    void setSendingState();
    void setSendingFailedState();
    void setSendingCanceledState();
    void setSendingResultState(const QString& code);
    void startViewTimer(int interval);
    void stopViewTimer();
    void TimerRoutine();
    void showForm();
    void hideForm();
    void adjustFormDefaultPosition(Form* form);
    void cancelCollecting();

    void SummaryGenerator_SummaryCollectingStarted(bool detailed, Support::SUMMARY_KIND kind);
    void SummaryGenerator_SummarySendingStarted(bool detailed, Support::SUMMARY_KIND kind);
    void SummaryGenerator_SummarySendingFailed(bool detailed, Support::SUMMARY_KIND kind);
    void SummaryGenerator_SummarySendingCompleted(bool detailed, Support::SUMMARY_KIND kind, const QString& code);
    void View_CancelButton_Clicked();
    void View_ShowSummaryButton_Clicked();
    void app_lockRaised(bool locked);
    void Form_Created(QWidget* widget);
    void Form_UrlLabel_LinkClicked(const QString& link);
    void AboutTab_Created(QWidget* widget);
    void tab_summaryRaised();

    Support::GuiUnits::SUMMARY_STATE state_ = Support::GuiUnits::SUMMARY_STATE_None;
    unsigned int viewTimerId_ = 0;
};

}
}
