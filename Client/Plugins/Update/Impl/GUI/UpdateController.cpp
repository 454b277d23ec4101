/*
 * Drives the update window from the service's results and the user's clicks. The constructor hangs
 * handlers on the units tree; a result arrives in processUpdateResult, which filters it, and
 * setUpdateResult stores it in updateResult_, passes it to the form and its views and adjusts the
 * window's visibility. The button handlers read updateResult_ to choose the one-way call the
 * service gets, so the field has to match what the window shows. While firmware is being
 * downloaded or installed the client is locked and requests to close are refused.
 */
#include "GUI/UpdateController.h"

#include "GUI/DockManager.h"
#include "GUI/Form.h"
#include "GUI/VozidForm.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Plugin/InterfaceProvider.h"
#include "PluginUnitHelpers.h"
#include "ServiceProxy.h"
#include "Statistics/VozidStatisticsManager.h"
#include "System/Assert.h"
#include "System/DynamicDelegateImpl.h"
#include "System/Environment.h"
#include "System/Lock.h"
#include "System/StringBuilder.h"
#include "System/SynchronizeInvoke.h"
#include "Update/GuiUnits/UpdateFirmwareUpdatingViewUnit.h"
#include "Update/GuiUnits/UpdateFormUnit.h"
#include "Update/GuiUnits/UpdateViewUnit.h"
#include "VozidApplication.h"

#include <QWidget>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <utility>

namespace Tovik {
namespace GUI {

using Communication::ServiceProxy;
using Statistics::VozidStatisticsManager;
using Tovik::GuiUnits::Executable;
using Tovik::GuiUnits::GuiActionUnit;
using Tovik::GuiUnits::GuiPropertiesUnit;
using Tovik::GuiUnits::GuiPropertyChangeUnit;
using Tovik::GuiUnits::GuiUnitsTree;
using Update::UPDATE_RESULT;
using Update::GuiUnits::UpdateFirmwareUpdatingViewUnit;
using Update::GuiUnits::UpdateFormUnit;
using Update::GuiUnits::UpdateViewUnit;

namespace {

const QString kId = QStringLiteral("UpdateControllerHandler");
const QString kForm = QStringLiteral("App.UpdateForm");
const QString kFirmwareView = QStringLiteral("App.UpdateForm.Views.FirmwareUpdatingView");

// The three results during which the client is locked and the window refuses to close. A result
// added here changes the locking in setUpdateResult, the refusal in tryCloseForm and the clean-up
// in AppState_Changed together.
bool IsFirmwareBusy(UPDATE_RESULT result)
{
    return result == Update::UPDATE_RESULT_FirmwareDownloading || result == Update::UPDATE_RESULT_FirmwareInstalling
        || result == Update::UPDATE_RESULT_FirmwareExternalInstalling;
}

// Gives an invalid QVariant when the path has no properties unit; the callers' conversions turn
// that into 0, false or an empty string.
QVariant PropertyAt(const char* path, const char* name)
{
    auto* properties = GuiUnitsTree::Root()[QLatin1String(path)].GetUnitAs<GuiPropertiesUnit>();
    return properties != nullptr ? properties->GetPropertyVariant(QLatin1String(name)) : QVariant();
}

// One one-way call to the service, dropped without a connection.
template <typename Call> void ToService(Call call)
{
    // Held over both the lookup and the call, so the routine passed in runs with SyncRoot locked
    // and should stay short.
    System::Lock guard(ServiceProxy::SyncRoot);
    if (ServiceProxy* proxy = ServiceProxy::GetInstance())
        call(*proxy);
}

void CancelOperation()
{
    ToService([](ServiceProxy& proxy) { proxy.InvokeAsync_CancelUpdateOperation(); });
}

// Takes a pointer to one of the manager's counters, so the null and enabled checks are made in one
// place.
void Count(void (VozidStatisticsManager::*counter)())
{
    VozidStatisticsManager* statistics = VozidStatisticsManager::GetInstance();
    if (statistics != nullptr && statistics->IsEnabled())
        (statistics->*counter)();
}

UpdateFormUnit* FormUnit() { return GuiUnitsTree::Root()[kForm].GetUnitAs<UpdateFormUnit>(); }

System::SynchronizeInvoke* Invoker() { return Plugin::InterfaceProvider::GetInterface<System::SynchronizeInvoke>(); }

void ShowMainForm()
{
    if (VozidApplication* application = VozidApplication::getInstance())
        application->showMainForm();
}

// Runs the routine once, when the window is first exposed after this is made, then goes.
class OnFirstExpose : public QObject
{
public:
    // The window is the parent, so the object goes with it if no expose ever comes.
    OnFirstExpose(QWindow* window, std::function<void()> routine)
        : QObject(window)
        , routine_(std::move(routine))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        // Qt also sends Expose when a window stops being exposed, hence the isExposed check; done_
        // keeps a second event from queuing the routine twice.
        if (event->type() == QEvent::Expose && window != nullptr && window->isExposed() && !done_) {
            done_ = true;
            window->removeEventFilter(this);
            // After the window system's own handling of the event.
            QTimer::singleShot(0, this, [this] {
                // The timer has this object as its context, so the routine is dropped if the
                // window is destroyed first.
                routine_();
                deleteLater();
            });
        }
        // The event is not consumed, so the window still handles its own expose.
        return false;
    }

private:
    std::function<void()> routine_;
    bool done_ = false;
};

// The main window's own native window, once it has one.
QWindow* MainWindowHandle()
{
    VozidApplication* application = VozidApplication::getInstance();
    QWidget* main = application != nullptr ? application->getMainForm() : nullptr;
    return main != nullptr ? main->windowHandle() : nullptr;
}

}

UpdateController::UpdateController()
{
    using System::Delegate;
    using System::MakeDynamicDelegate;
    using Handler = Delegate<void()>;
    using ResultHandler = Delegate<void(UPDATE_RESULT)>;
    auto add = [](const char* path, Tovik::GuiUnits::GuiUnitBase* unit) {
        Tovik::GuiUnits::PluginUnits::AddChild(GuiUnitsTree::Root()[QLatin1String(path)], unit);
    };
    auto* self = this;
    // The lambdas handler, change and action turn a method without arguments into a delegate, a
    // property-change unit and an action unit; handlers that take an argument are wrapped by hand
    // below.
    auto handler = [self](
                       void (UpdateController::*operation)()) { return MakeDynamicDelegate(Handler(self, operation)); };
    auto change = [&](const char* property, void (UpdateController::*operation)()) {
        return new GuiPropertyChangeUnit(kId, QLatin1String(property), handler(operation));
    };
    auto action = [&](const QString& id, void (UpdateController::*operation)()) {
        return new GuiActionUnit(id, handler(operation));
    };
    // One delegate serves the links of both the informational and the question view.
    const auto link =
        MakeDynamicDelegate(Delegate<void(const QString&)>(self, &UpdateController::View_TextLabel_LinkClicked));

    add("App.Properties.Events.PropertyChanged", change("AppState", &UpdateController::AppState_Changed));
    add("App.Properties.Events.PropertyChanged", change("WebGuiUrl", &UpdateController::WebGuiUrl_Changed));
    add("App.Update.Properties.Events.PropertyChanged",
        change("FirmwareUpdateProgress", &UpdateController::FirmwareUpdateProgress_Changed));
    add("App.Update.Properties.Events.PropertyChanged",
        change("DownloadUpdateProgress", &UpdateController::DownloadUpdateProgress_Changed));
    add("App.Update.Events.UpdateResultChanged",
        new GuiActionUnit(kId, MakeDynamicDelegate(ResultHandler(self, &UpdateController::processUpdateResult))));
    // Requests to hide go to tryCloseForm rather than hideForm, so that a busy firmware update can
    // refuse them and the service hears of the cancellation.
    add("App.Events.HideAllFormsRaised", action(kId, &UpdateController::tryCloseForm));
    add("App.UpdateForm.Actions", action(QStringLiteral("Hide"), &UpdateController::tryCloseForm));
    add("App.UpdateForm.Actions", action(QStringLiteral("Show"), &UpdateController::showForm));
    // This action goes straight to setUpdateResult and so skips the elevation and console checks
    // of processUpdateResult.
    add("App.UpdateForm.Actions",
        new GuiActionUnit(QStringLiteral("SetUpdateResult"),
            MakeDynamicDelegate(ResultHandler(self, &UpdateController::setUpdateResult))));
    add("App.UpdateForm.Events.Created",
        new GuiActionUnit(
            kId, MakeDynamicDelegate(Delegate<void(QWidget*)>(self, &UpdateController::UpdateForm_Created))));
    add("App.UpdateForm.Events.BeforeHiding", action(kId, &UpdateController::UpdateForm_BeforeHiding));
    add("App.UpdateForm.Controls.CloseButton.Events.Clicked",
        action(kId, &UpdateController::UpdateForm_CloseButton_Clicked));
    add("App.UpdateForm.Views.InformationalView.Controls.OkButton.Events.Clicked",
        action(kId, &UpdateController::View_OkButton_Clicked));
    add("App.UpdateForm.Views.InformationalView.Controls.TextLabel.Events.LinkClicked", new GuiActionUnit(kId, link));
    add("App.UpdateForm.Views.ProgressView.Controls.CancelButton.Events.Clicked",
        action(kId, &UpdateController::View_CancelButton_Clicked));
    add("App.UpdateForm.Views.QuestionView.Controls.YesButton.Events.Clicked",
        action(kId, &UpdateController::View_YesButton_Clicked));
    add("App.UpdateForm.Views.QuestionView.Controls.NoButton.Events.Clicked",
        action(kId, &UpdateController::View_NoButton_Clicked));
    add("App.UpdateForm.Views.QuestionView.Controls.TextLabel.Events.LinkClicked", new GuiActionUnit(kId, link));
    add("App.DetailedForm.Tabs.AboutTab.Controls.UpdateButton.Events.Clicked",
        action(kId, &UpdateController::tab_checkingForUpdatesRaised));
    add("App.DetailedForm.Tabs.SettingsTab.Controls.UpdateButton.Events.Clicked",
        action(kId, &UpdateController::tab_checkingForUpdatesRaised));

    // An id of 0 means no timer to startViewTimer, stopViewTimer and the destructor.
    if (System::SynchronizeInvoke* invoker = Invoker())
        viewTimer_ = invoker->CreateTimer();
    // The change handlers run only on a change, so each is called once here to pick up the values
    // already in the tree.
    AppState_Changed();
    WebGuiUrl_Changed();
    FirmwareUpdateProgress_Changed();
    DownloadUpdateProgress_Changed();
}

UpdateController::~UpdateController()
{
    // The invoker outlives the plug-ins; a timer left behind would call into a controller that is gone.
    if (viewTimer_ != 0)
        if (System::SynchronizeInvoke* invoker = Invoker())
            invoker->DisposeTimer(viewTimer_);
}

// Decides which results raised by UpdateResultChanged reach the window. A result that is not
// handed to setUpdateResult leaves updateResult_ alone, so later clicks are still answered by the
// earlier one.
void UpdateController::processUpdateResult(UPDATE_RESULT result)
{
    switch (result) {
    case Update::UPDATE_RESULT_UpdateActiveThisVozid:
        // Changes no state: a visible window is brought forward and a hidden one stays hidden.
        if (IsUpdateFormVisible())
            showUpdateFormWithMainForm();
        break;
    case Update::UPDATE_RESULT_UpdateAvailable:
    case Update::UPDATE_RESULT_UpdateReadyToInstall:
        // With the window hidden and a user who cannot elevate, the offer is cancelled at the
        // service instead of shown. With the window already open the result is shown even to such
        // a user.
        if (!IsUpdateFormVisible() && !System::Environment::CanUserElevate()) {
            CancelOperation();
            break;
        }
        setUpdateResult(result);
        break;
    case Update::UPDATE_RESULT_FirmwareDownloadFail:
    case Update::UPDATE_RESULT_FirmwareInstallFail:
    case Update::UPDATE_RESULT_FirmwareDeviceLostOnDownload:
    case Update::UPDATE_RESULT_FirmwareDeviceLostOnInstall:
    case Update::UPDATE_RESULT_FirmwareUpdateSucceeded:
        setUpdateResult(result);
        // Comes after setUpdateResult, which lifts the firmware lock for these results and brings
        // the window up; without console access the window is then hidden again.
        if (!System::Environment::CurrentSessionHasConsoleAccess())
            hideForm();
        break;
    case Update::UPDATE_RESULT_Canceled:
        hideForm();
        break;
    case Update::UPDATE_RESULT_CheckingUpdate:
    case Update::UPDATE_RESULT_UpdateCheckFailed:
    case Update::UPDATE_RESULT_UpdateActiveAnotherVozid:
    case Update::UPDATE_RESULT_NoSilentUpdate:
    case Update::UPDATE_RESULT_NoUpdate:
    case Update::UPDATE_RESULT_DownloadError:
    case Update::UPDATE_RESULT_UpdateDownloading:
    case Update::UPDATE_RESULT_SetupFileError:
    case Update::UPDATE_RESULT_FirmwareUpdateAvailable:
    case Update::UPDATE_RESULT_FirmwareUpdateAvailableDeviceOff:
    case Update::UPDATE_RESULT_FirmwareDownloading:
    case Update::UPDATE_RESULT_FirmwareInstalling:
    case Update::UPDATE_RESULT_AccessDenied:
    case Update::UPDATE_RESULT_FirmwareExternalInstalling:
    case Update::UPDATE_RESULT_FirmwareUpdateAccessDenied:
    case Update::UPDATE_RESULT_FirmwareExternalInstallFail:
        setUpdateResult(result);
        break;
    default:
        // The report is built only with asserts enabled; either way the unknown result is dropped
        // and updateResult_ keeps its value.
        if (System::Assert::IsEnabled()) {
            System::StringBuilder text;
            text << QStringLiteral("GUI\\UpdateController") << "(" << __LINE__ << "):";
            text.WriteLine();
            // The text form knows only the values above, so the report names the number.
            text << "Unknown update result: " << static_cast<int>(result);
            System::Assert::ShowAssertMessage(text);
        }
        break;
    }
}

// Locks the client for a firmware update: the close button disappears, the application is locked
// and the window goes topmost; false undoes all three. The application is locked or released even
// if the form's unit is missing. Callers use it when the state changes between busy and idle, not
// for each result.
void UpdateController::applyFirmwareLock(bool on)
{
    UpdateFormUnit* unit = FormUnit();
    if (unit != nullptr)
        unit->SetCloseButtonVisible(!on);
    if (VozidApplication* application = VozidApplication::getInstance())
        application->lock(on);
    if (unit != nullptr)
        if (auto* form = qobject_cast<Form*>(unit->GetWidget()))
            form->setTopmost(on);
}

// Makes a result current in a fixed order: the lock, the stored value, the animation, the form and
// its views, and last the window's visibility. A repeated result runs through all of it again
// except the lock, so a second FirmwareInstalling restarts the animation.
void UpdateController::setUpdateResult(UPDATE_RESULT result)
{
    UpdateFormUnit* unit = FormUnit();
    // Called for its side effect of making the widget, so that it exists before the lock and the
    // views are dealt with.
    if (unit != nullptr)
        unit->GetWidget();
    // Has to be compared before updateResult_ is overwritten. FirmwareDownloading to
    // FirmwareInstalling is busy on both sides and leaves the lock alone, while FirmwareInstalling
    // to FirmwareUpdateSucceeded goes from busy to idle and releases it.
    if (IsFirmwareBusy(result) != IsFirmwareBusy(updateResult_))
        applyFirmwareLock(IsFirmwareBusy(result));
    updateResult_ = result;
    // The old animation ends here whatever the new result is; only FirmwareInstalling starts it
    // again below.
    stopViewTimer();
    auto* firmware = GuiUnitsTree::Root()[kFirmwareView].GetUnitAs<UpdateFirmwareUpdatingViewUnit>();
    if (firmware != nullptr)
        firmware->ResetProgress();
    if (unit != nullptr)
        unit->SetUpdateResult(result);
    // All four views are given the result, not just the one that will be shown; a view missing
    // from the tree is skipped.
    for (const char* view : {"InformationalView", "QuestionView", "ProgressView", "FirmwareUpdatingView"})
        if (auto* viewUnit = GuiUnitsTree::Root()[kForm + QStringLiteral(".Views.") + QLatin1String(view)]
                                 .GetUnitAs<UpdateViewUnit>())
            viewUnit->SetUpdateResult(result);
    if (result == Update::UPDATE_RESULT_FirmwareInstalling)
        startViewTimer(100);

    switch (result) {
    case Update::UPDATE_RESULT_FirmwareExternalInstalling:
        // updateResult_ is already a busy result here, so if hiding raises BeforeHiding,
        // tryCloseForm returns at once and does not cancel the installation.
        if (IsUpdateFormVisible())
            hideForm();
        break;
    case Update::UPDATE_RESULT_FirmwareDownloading:
    case Update::UPDATE_RESULT_FirmwareInstalling:
        // Only a hidden window is brought up, so a repeated result does not raise and activate one
        // that is already open.
        if (!IsUpdateFormVisible())
            showForm();
        break;
    // Neither shows nor hides: the download goes on with the window as the user left it.
    case Update::UPDATE_RESULT_UpdateDownloading:
        break;
    default:
        showUpdateFormWithMainForm();
        break;
    }
}

// Treats a request to close as a refusal of what the window offers. An offered update or firmware
// update is first declined by its own call, then the general cancel goes out, and only then may
// the window hide.
void UpdateController::tryCloseForm()
{
    // Dropped without a word to the service, so a firmware update cannot be cancelled by closing
    // the window.
    if (IsFirmwareBusy(updateResult_))
        return;
    switch (updateResult_) {
    case Update::UPDATE_RESULT_UpdateAvailable:
        Count(&VozidStatisticsManager::ProcessButtonClick_UpdateWindow_CheckForUpdates_Reject);
        // The argument true declines the download: answerQuestion passes !accept to the same call.
        ToService([](ServiceProxy& proxy) { proxy.InvokeAsync_DownloadUpdate(true); });
        break;
    case Update::UPDATE_RESULT_UpdateDownloading:
        Count(&VozidStatisticsManager::ProcessButtonClick_UpdateWindow_Downloading_Cancel);
        break;
    case Update::UPDATE_RESULT_FirmwareUpdateAvailable:
        ToService([](ServiceProxy& proxy) { proxy.InvokeAsync_InstallFirmwareUpdate(true); });
        break;
    default:
        break;
    }
    CancelOperation();
    // While a download or a check runs the window stays up until the service reports the outcome.
    if (updateResult_ != Update::UPDATE_RESULT_UpdateDownloading
        && updateResult_ != Update::UPDATE_RESULT_CheckingUpdate)
        hideForm();
}

void UpdateController::UpdateForm_CloseButton_Clicked() { tryCloseForm(); }

void UpdateController::UpdateForm_BeforeHiding() { tryCloseForm(); }

// Unlike No, this leaves the window up for the service's next result.
void UpdateController::View_YesButton_Clicked() { answerQuestion(true); }

void UpdateController::View_NoButton_Clicked()
{
    answerQuestion(false);
    hideForm();
}

// Sends the answer that fits the question on show, as told by updateResult_; for a result that
// asks nothing, nothing is sent. The download and firmware calls take the refusal rather than the
// acceptance, so Yes, with accept true, passes false.
void UpdateController::answerQuestion(bool accept)
{
    switch (updateResult_) {
    case Update::UPDATE_RESULT_UpdateAvailable:
        Count(accept ? &VozidStatisticsManager::ProcessButtonClick_UpdateWindow_CheckForUpdates_Accept
                     : &VozidStatisticsManager::ProcessButtonClick_UpdateWindow_CheckForUpdates_Reject);
        ToService([accept](ServiceProxy& proxy) { proxy.InvokeAsync_DownloadUpdate(!accept); });
        break;
    case Update::UPDATE_RESULT_UpdateReadyToInstall:
        // This question has its own call for Yes only, so No becomes the general cancel.
        if (accept)
            ToService([](ServiceProxy& proxy) { proxy.InvokeAsync_ProcessUpdateInstallUserConfirmation(); });
        else
            CancelOperation();
        break;
    case Update::UPDATE_RESULT_FirmwareUpdateAvailable:
        ToService([accept](ServiceProxy& proxy) { proxy.InvokeAsync_InstallFirmwareUpdate(!accept); });
        break;
    default:
        break;
    }
}

// Leaves the window open; hiding it is left to the result that comes back, such as Canceled in
// processUpdateResult. Only cancelling a download is counted in the statistics.
void UpdateController::View_CancelButton_Clicked()
{
    if (updateResult_ == Update::UPDATE_RESULT_UpdateDownloading)
        Count(&VozidStatisticsManager::ProcessButtonClick_UpdateWindow_Downloading_Cancel);
    CancelOperation();
}

// Also cancels at the service, whatever result is on show, before the window goes.
void UpdateController::View_OkButton_Clicked()
{
    CancelOperation();
    hideForm();
}

void UpdateController::View_TextLabel_LinkClicked(const QString& link)
{
    // The modem's own web interface, whatever the text links to.
    Q_UNUSED(link);
    Executable::ExecuteVariant(QStringLiteral("App.Actions.OpenUrl"), {webGuiUrl_});
}

// Only asks the service: the window comes up once a result such as CheckingUpdate returns through
// processUpdateResult, and without a connection nothing happens.
void UpdateController::tab_checkingForUpdatesRaised()
{
    ToService([](ServiceProxy& proxy) { proxy.InvokeAsync_CheckForUpdate(); });
}

void UpdateController::AppState_Changed()
{
    // A missing AppState converts to 0 and so counts as not connected, which passes false to both
    // tabs' button actions.
    const bool connected = PropertyAt("App.Properties", "AppState").toInt() == 3;
    Executable::TryExecuteVariant(
        QStringLiteral("App.DetailedForm.Tabs.AboutTab.Actions.ShowUpdateButton"), {connected});
    Executable::TryExecuteVariant(
        QStringLiteral("App.DetailedForm.Tabs.SettingsTab.Actions.ShowUpdateButton"), {connected});
    // The service went away while the modem's firmware was being updated, by the service itself or
    // by the setup program it ran (which stops the service): nobody will report the end, so the
    // client is not left locked behind a window that cannot be closed. The window stays as it is
    // for the user to close; no operation stands any more.
    if (!connected && IsFirmwareBusy(updateResult_)) {
        applyFirmwareLock(false);
        stopViewTimer();
        // Set directly, since setUpdateResult would bring up the main window through its default
        // case. Canceled is not a busy result, so tryCloseForm accepts the next request to close.
        updateResult_ = Update::UPDATE_RESULT_Canceled;
    }
}

void UpdateController::WebGuiUrl_Changed()
{
    const QString url = PropertyAt("App.Properties", "WebGuiUrl").toString();
    // An empty address is ignored, so the text links keep opening the last known one.
    if (!url.isEmpty())
        webGuiUrl_ = url;
}

void UpdateController::DownloadUpdateProgress_Changed()
{
    // A property that is not set yet converts to 0, so the constructor's first call passes 0 to
    // the view.
    Executable::ExecuteVariant(QStringLiteral("App.UpdateForm.Views.ProgressView.Actions.SetProgress"),
        {PropertyAt("App.Update.Properties", "DownloadUpdateProgress").toInt()});
}

void UpdateController::FirmwareUpdateProgress_Changed()
{
    Executable::ExecuteVariant(QStringLiteral("App.UpdateForm.Views.ProgressView.Actions.SetProgress"),
        {PropertyAt("App.Update.Properties", "FirmwareUpdateProgress").toInt()});
}

// Centring comes before the registration with the dock manager, if there is one; a widget that is
// not a Form gets neither.
void UpdateController::UpdateForm_Created(QWidget* widget)
{
    if (auto* form = qobject_cast<Form*>(widget)) {
        adjustFormDefaultPosition(form);
        if (DockManager* dock = DockManager::GetInstance())
            dock->RegisterWindow(form);
    }
}

// Brings the window to the front from any state, making the widget first if needed. Does nothing
// without the form's unit or its widget.
void UpdateController::showForm()
{
    UpdateFormUnit* unit = FormUnit();
    QWidget* widget = unit != nullptr ? unit->GetWidget() : nullptr;
    if (widget == nullptr)
        return;
    if (!widget->isVisible())
        widget->show();
    // Showing a window does not clear its minimized state, so that is undone separately.
    if (widget->isMinimized())
        widget->showNormal();
    widget->raise();
    widget->activateWindow();
}

void UpdateController::hideForm()
{
    UpdateFormUnit* unit = FormUnit();
    // IsWidgetCreated is asked first, because GetWidget would make a widget just to hide it.
    if (unit != nullptr && unit->IsWidgetCreated())
        unit->GetWidget()->hide();
}

bool UpdateController::IsUpdateFormVisible()
{
    auto* unit = dynamic_cast<UpdateFormUnit*>(GuiUnitsTree::Root()[kForm].GetUnit());
    // The order of the checks keeps a mere question about visibility from creating the window.
    return unit != nullptr && unit->IsWidgetCreated() && unit->GetWidget()->isVisible();
}

// Does nothing without a timer, or while the IsScreenshotting property is set, so the animation
// then stands still.
void UpdateController::startViewTimer(int interval)
{
    if (viewTimer_ == 0 || PropertyAt("App.Properties", "IsScreenshotting").toBool())
        return;
    if (System::SynchronizeInvoke* invoker = Invoker())
        invoker->StartTimer(
            viewTimer_, System::Delegate<void()>(this, &UpdateController::TimerRoutine), interval, false);
}

void UpdateController::stopViewTimer()
{
    if (viewTimer_ == 0)
        return;
    if (System::SynchronizeInvoke* invoker = Invoker())
        invoker->StopTimer(viewTimer_);
}

void UpdateController::TimerRoutine()
{
    // Checked at each tick, so one that arrives after the result has moved on leaves the progress
    // alone.
    if (updateResult_ != Update::UPDATE_RESULT_FirmwareInstalling)
        return;
    if (auto* firmware = GuiUnitsTree::Root()[kFirmwareView].GetUnitAs<UpdateFirmwareUpdatingViewUnit>())
        firmware->IncrementProgress();
}

// The main window comes back with the result, but the window system maps, raises and focuses it
// when it gets to it, later than this call: a result merely raised here can end up under it. Once
// the main window is on the screen the result is raised and activated again. Whether it was on the
// screen is asked before it is shown: a window hidden a moment ago still counts as exposed until
// the window system's notice of the unmap has been handled.
void UpdateController::showUpdateFormWithMainForm()
{
    const QWindow* before = MainWindowHandle();
    const bool onScreen = before != nullptr && before->isVisible() && before->isExposed();
    ShowMainForm();
    showForm();
    // Asked for again because showing the main form may have given it its first native window; the
    // earlier handle could be null.
    QWindow* main = MainWindowHandle();
    // A main window that was already on the screen has no mapping ahead that could cover the
    // result, and without a handle there is nothing to wait for.
    if (main == nullptr || onScreen)
        return;
    // The tree outlives the controller: a result closed meanwhile stays closed.
    new OnFirstExpose(main, [] {
        UpdateFormUnit* unit = FormUnit();
        QWidget* form = unit != nullptr && unit->IsWidgetCreated() ? unit->GetWidget() : nullptr;
        if (form == nullptr || !form->isVisible())
            return;
        form->raise();
        form->activateWindow();
    });
}

void UpdateController::adjustFormDefaultPosition(Form* form) { form->moveToScreenCenter(); }

}
}
