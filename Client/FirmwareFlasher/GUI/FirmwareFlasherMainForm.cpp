/*
 * Turns the update's reports into what the user sees and decides when the window may close. A
 * state report picks the text and the view, and setCurrentView swaps that view into the
 * placeholder; progress and step reports only refill the progress view. The state kept from the
 * last accepted report is what closeEvent consults, together with the stalled flag, which each
 * kind of report clears. Views are built on first use and reused afterwards.
 */
#include "GUI/FirmwareFlasherMainForm.h"

#include "GUI/FirmwareFlasherActivityView.h"
#include "GUI/FirmwareFlasherInformationalView.h"
#include "GUI/FirmwareFlasherProgressView.h"
#include "GUI/FirmwareFlasherStartupView.h"
#include "Localization/LocalizationManager.h"
#include "System/Assert.h"
#include "System/Logger.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace Tovik {
namespace Update {
namespace GUI {

using Localization::LocalizationManager;

// deleteInstance has to run while the QApplication still exists: left to static destruction, the
// widgets would outlive it.
QScopedPointer<FirmwareFlasherMainForm> FirmwareFlasherMainForm::instance_;

FirmwareFlasherMainForm::FirmwareFlasherMainForm()
    : QFrame(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
    , ui_(new Ui)
{
    setObjectName(QStringLiteral("FirmwareFlasherMainFormClass"));
    resize(FirmwareFlasherView::Width, FirmwareFlasherView::Height);
    // Ui holds plain pointers; the widget is deleted by its Qt parent, not by ui_.
    ui_->ViewPlaceholder = new QWidget(this);
    ui_->ViewPlaceholder->setObjectName(QStringLiteral("ViewPlaceholder"));
    ui_->ViewPlaceholder->setGeometry(0, 0, FirmwareFlasherView::Width, FirmwareFlasherView::Height);

    // Asking for these two views builds them now, so their signals are connected before anyone can
    // click. The other two need no connection and wait for their first use.
    TOVIK_ALARM_IF(!connect(getStartupView(), &FirmwareFlasherStartupView::startUpdateRaised, this,
        &FirmwareFlasherMainForm::startUpdateRaised));
    TOVIK_ALARM_IF(!connect(getInformationalView(), &FirmwareFlasherInformationalView::closeRaised, this,
        &FirmwareFlasherMainForm::view_closeRaised));
    setWindowTitle(LocalizationManager::GetInstance()->UpdateForm_TitleText());
    setCurrentView(getStartupView());
    centerOnScreen();
}

FirmwareFlasherMainForm::~FirmwareFlasherMainForm() = default;

// Null before createInstance and after deleteInstance.
FirmwareFlasherMainForm* FirmwareFlasherMainForm::getInstance() { return instance_.data(); }

FirmwareFlasherMainForm* FirmwareFlasherMainForm::createInstance()
{
    // The new window is fully built before the earlier one is deleted, so pointers obtained from
    // getInstance before this call must not be used after it.
    instance_.reset(new FirmwareFlasherMainForm());
    return instance_.data();
}

void FirmwareFlasherMainForm::deleteInstance() { instance_.reset(); }

// The placeholder owns the view, and the QPointer turns null if the view is deleted, so a stale
// pointer is never returned.
template <typename V> V* FirmwareFlasherMainForm::GetView(QPointer<V>& view)
{
    if (view.isNull()) {
        view = new V();
        // An explicit hide survives the change of parent. Without it Qt would show the child
        // together with the window, and the views built in the constructor would appear on top of
        // each other.
        view->hide();
        view->setParent(ui_->ViewPlaceholder);
    }
    return view.data();
}

FirmwareFlasherStartupView* FirmwareFlasherMainForm::getStartupView() { return GetView(startupView); }

FirmwareFlasherInformationalView* FirmwareFlasherMainForm::getInformationalView() { return GetView(informationalView); }

FirmwareFlasherProgressView* FirmwareFlasherMainForm::getProgressView() { return GetView(progressView); }

FirmwareFlasherActivityView* FirmwareFlasherMainForm::getActivityView() { return GetView(activityView); }

FirmwareFlasherView* FirmwareFlasherMainForm::getCurrentView() const { return currentView.data(); }

// Setting the view that is already current does nothing, so going from Starting to Started changes
// the text without deactivating and activating the activity view again.
void FirmwareFlasherMainForm::setCurrentView(FirmwareFlasherView* view)
{
    FirmwareFlasherView* previous = currentView.data();
    if (previous != nullptr && previous != view) {
        previous->deactivate();
        previous->hide();
    }
    // Stored before show and activate, so getCurrentView already names the new view while they
    // run.
    currentView = view;
    if (view != nullptr && view != previous) {
        view->show();
        view->activate();
    }
}

void FirmwareFlasherMainForm::centerOnScreen()
{
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    // Centred in the area that panels and docks leave free; with no screen at all the window keeps
    // its position.
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

// The error counts only with Idle, which is taken as the end of a run: Idle without an error reads
// as installed. That is why the start view is set by the constructor and not through an Idle
// report.
void FirmwareFlasherMainForm::processStateChanged(FIRMWARE_UPDATE_STATE newState, FIRMWARE_UPDATE_ERROR error)
{
    TOVIK_LOG_INFO("FirmwareFlasherMainForm::processStateChanged: state = " << FIRMWARE_UPDATE_STATE_ToString(
                       newState) << ", error = " << FIRMWARE_UPDATE_ERROR_ToString(error));
    // A report proves the tool alive.
    toolStalled = false;
    const LocalizationManager* texts = LocalizationManager::GetInstance();
    FirmwareFlasherView* view = nullptr;
    QString activityText;
    switch (newState) {
    case FIRMWARE_UPDATE_STATE_Idle: {
        QString text;
        switch (error) {
        case FIRMWARE_UPDATE_ERROR_None:
            text = texts->UpdateForm_InformationalView_UpdateInstalledMesssageText();
            break;
        case FIRMWARE_UPDATE_ERROR_DeviceNotFound:
            text = texts->UpdateForm_InformationalView_ErrorMesssageTextFormat().arg(
                texts->UpdateForm_InformationalView_DeviceNotFoundMessageText());
            break;
        case FIRMWARE_UPDATE_ERROR_UpdateInProgress:
        case FIRMWARE_UPDATE_ERROR_FileNotFound:
        case FIRMWARE_UPDATE_ERROR_CannotStartProcess:
        case FIRMWARE_UPDATE_ERROR_UnexpectedProcessTermination:
        case FIRMWARE_UPDATE_ERROR_ProcessCrash:
        case FIRMWARE_UPDATE_ERROR_UpdateFailed:
            text = texts->UpdateForm_InformationalView_ErrorMesssageTextFormat().arg(
                texts->UpdateForm_InformationalView_UpadateFailedMessageText());
            break;
        default:
            TOVIK_UNEXPECTED_SWITCH_VALUE(static_cast<int>(error));
            // An unknown error leaves both the state and the view as they were, so a run under way
            // still counts as running for closeEvent.
            return;
        }
        getInformationalView()->setMessage(text);
        view = getInformationalView();
        break;
    }
    case FIRMWARE_UPDATE_STATE_Starting:
        activityText = texts->UpdateForm_ActivityView_StartingMessageText();
        break;
    case FIRMWARE_UPDATE_STATE_Started:
        activityText = texts->UpdateForm_ActivityView_StartedMessageText();
        break;
    case FIRMWARE_UPDATE_STATE_UpdaterInitialized:
        activityText = texts->UpdateForm_ActivityView_InitializedMessageText();
        break;
    case FIRMWARE_UPDATE_STATE_UpdaterDetectingDevice:
        activityText = texts->UpdateForm_ActivityView_DetectingDeviceMessageText();
        break;
    case FIRMWARE_UPDATE_STATE_UpdaterLoading:
        activityText = texts->UpdateForm_ActivityView_LoadindMessageText();
        break;
    case FIRMWARE_UPDATE_STATE_UpdaterVerifying:
        activityText = texts->UpdateForm_ActivityView_Verifying_MessageText();
        break;
    case FIRMWARE_UPDATE_STATE_UpdaterFlashing:
        getProgressView()->setDescription(texts->UpdateForm_ProgressView_DescriptionText());
        view = getProgressView();
        break;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(static_cast<int>(newState));
        return;
    }
    // Reached only for known values; from here on closeEvent goes by the new state.
    state = newState;
    // No view chosen means the state has only a line of text.
    if (view == nullptr) {
        getActivityView()->setMessage(activityText);
        view = getActivityView();
    }
    setCurrentView(view);
}

void FirmwareFlasherMainForm::processProgressChanged(int percent)
{
    TOVIK_LOG_INFO("FirmwareFlasherMainForm::processProgressChanged: percent = " << percent);
    toolStalled = false;
    // This does not switch views: before the flashing state is reported, the number goes to a
    // progress view that is still hidden.
    getProgressView()->setProgress(percent);
}

void FirmwareFlasherMainForm::processFlashingStepChanged(const QString& step)
{
    TOVIK_LOG_INFO("FirmwareFlasherMainForm::processFlashingStepChanged: flashingStep = " << step);
    toolStalled = false;
    const LocalizationManager* texts = LocalizationManager::GetInstance();
    QString stepText;
    if (step == QLatin1String("FWImage"))
        stepText = texts->FlashingStep_FWImage();
    else if (step == QLatin1String("CDImage"))
        stepText = texts->FlashingStep_CDImage();
    else
        stepText = texts->FlashingStep_Default();
    // The step's place in the list gives its number: with FWImage, CDImage as the list, CDImage
    // has index 1 and shows as 2 of 2. A step that is not listed, or an empty list, gives -1 and
    // the text stands alone. A name listed twice is counted at its first place.
    const int index = flashingSteps.indexOf(step);
    if (index < 0)
        getProgressView()->setMessage(stepText);
    else
        getProgressView()->setMessage(texts->UpdateForm_ProgressView_MessageTextFormat().arg(
            QString::number(index + 1), QString::number(flashingSteps.size()), stepText));
}

// The order given here is the numbering shown; a new list takes effect with the next step report.
void FirmwareFlasherMainForm::setFlashingSteps(const QStringList& steps) { flashingSteps = steps; }

// Nothing changes on screen; the flag only lets the next attempt to close ask its question.
void FirmwareFlasherMainForm::setToolStalled(bool stalled) { toolStalled = stalled; }

void FirmwareFlasherMainForm::closeEvent(QCloseEvent* event)
{
    // Closing during a run would end the tool while it writes the modem's flash; only a tool the
    // watchdog found silent may be ended, and only when the user says so.
    if (state != FIRMWARE_UPDATE_STATE_Idle && toolStalled && stopQuestion.isNull()) {
        const LocalizationManager* texts = LocalizationManager::GetInstance();
        QMessageBox question(
            QMessageBox::Question, texts->MsgTitle(), texts->UpdateForm_StopStalledToolQuestionText(), {}, this);
        QPushButton* stopButton = question.addButton(texts->UpdateForm_StopToolButtonText(), QMessageBox::AcceptRole);
        stopButton->setObjectName(QStringLiteral("StopButton"));
        QPushButton* waitButton = question.addButton(texts->UpdateForm_KeepWaitingButtonText(), QMessageBox::RejectRole);
        waitButton->setObjectName(QStringLiteral("WaitButton"));
        // The style sizes a button tight round its caption; the longer Russian ones would touch its edges.
        for (QPushButton* button : {stopButton, waitButton})
            button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
        // Enter and Escape both mean waiting, so ending the tool takes a deliberate choice of the
        // other button.
        question.setDefaultButton(waitButton);
        question.setEscapeButton(waitButton);
        // exec runs its own event loop, so another close request can arrive while the question is
        // open. The pointer keeps that one from opening a second question; it is cleared below,
        // before the box leaves scope.
        stopQuestion = &question;
        question.exec();
        const bool stop = question.clickedButton() == stopButton;
        stopQuestion.clear();
        if (stop) {
            TOVIK_LOG_INFO("FirmwareFlasherMainForm: the user ends the silent tool");
            // The receiver is expected to report Idle through processStateChanged before this
            // returns, which changes the state tested next.
            emit abandonRunRaised();
        }
    }
    // Read afresh, as the question's event loop or the signal may have changed it. If the run was
    // ended the window closes with this same event; if it could not be ended, or the user waits,
    // the window stays.
    if (state == FIRMWARE_UPDATE_STATE_Idle)
        event->accept();
    else
        event->ignore();
}

// Goes through closeEvent like the title bar's button, so the same rule holds for both.
void FirmwareFlasherMainForm::view_closeRaised() { close(); }

}
}
}
