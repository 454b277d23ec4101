#include "ActionLauncher.h"
#include "ServiceForward.h"
#include "VozidApplicationActions.h"
#include "VozidSettings.h"

#include "GuiUnits/Executable.h"
#include "Plugin/InterfaceProvider.h"
#include "System/Assert.h"
#include "System/Delegate.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/SynchronizeInvoke.h"
#include "Update/UpdateResult.h"

#include <QDir>
#include <QPointer>
#include <QProcess>

namespace Tovik {

using Communication::ServiceProxy;
using System::Delegate;

namespace {

const char* const SetupSwitch = "/LNTUPDATE";

void HideUpdateForm() { GuiUnits::Executable::TryExecute(QStringLiteral("App.UpdateForm.Actions.Hide")); }

void RaiseUpdateResultChanged(Update::UPDATE_RESULT result)
{
    GuiUnits::Executable::ExecuteChildrenVariant(
        QStringLiteral("App.Update.Events.UpdateResultChanged"), {QVariant(static_cast<int>(result))});
}

// The client may have gone while a program ran: the GUI steps are skipped then.
template <typename... A, typename... V> void OnGuiThread(void (*function)(A...), V&&... args)
{
    QPointer<System::SynchronizeInvoke> invoker = Plugin::InterfaceProvider::GetInstance() != nullptr
        ? Plugin::InterfaceProvider::GetInterface<System::SynchronizeInvoke>()
        : nullptr;
    if (invoker)
        invoker->Invoke(Delegate<void(A...)>(function), std::forward<V>(args)...);
}

bool Refused(int error) { return error == ActionLauncher::AccessDenied || error == ActionLauncher::Cancelled; }

void SetupFailed(Update::UPDATE_RESULT result, bool isFileCorrupted)
{
    OnGuiThread(&RaiseUpdateResultChanged, result);
    ForwardToService([&](ServiceProxy& proxy) { proxy.InvokeAsync_ProcessUpdateInstallationFailed(isFileCorrupted); });
}

void FirmwareFailed(Update::UPDATE_RESULT result)
{
    OnGuiThread(&RaiseUpdateResultChanged, result);
    ForwardToService([](ServiceProxy& proxy) { proxy.InvokeAsync_ProcessExternalFirmwareUpdateInstallationFailed(); });
}

QString LanguageSwitch()
{
    const Localization::LANGUAGE language = VozidSettings::GetLanguage();
    if (language == Localization::LANGUAGE_English)
        return QStringLiteral(" /lnt_lang=English");
    if (language != Localization::LANGUAGE_Russian)
        System::Assert::ReportUnexpectedSwitchValue(
            QStringLiteral("VozidApplicationActions"), __LINE__, QString::number(static_cast<int>(language)));
    return QStringLiteral(" /lnt_lang=Russian");
}

}

void VozidApplicationActions::InstallUpdate(
    const QString& currentDirectory, const QString& updateCommand, bool tryInstallFromService)
{
    Delegate<void(const QString&, const QString&, bool)>(&RunUpdateRoutine)
        .BeginInvoke(currentDirectory, updateCommand, tryInstallFromService);
}

void VozidApplicationActions::StartExternalFirmwareUpdate(const QString& executable, const QString& arguments)
{
    Delegate<void(const QString&, const QString&)>(&StartExternalFirmwareRoutine).BeginInvoke(executable, arguments);
}

void VozidApplicationActions::RunUpdateRoutine(
    const QString& currentDirectory, const QString& updateCommand, bool tryInstallFromService)
{
    System::SynchronizeInvoke::SetCurrentThreadName(QStringLiteral("VozidApplicationActions::RunUpdateRoutine()"));
    OnGuiThread(&HideUpdateForm);
    ActionLauncher& launcher = ActionLauncher::Instance();
    if (tryInstallFromService && !launcher.IsUserElevatable()) {
        TOVIK_LOG_INFO("VozidApplicationActions: A user is not Admin. Starting update from service");
        ForwardToService([&](ServiceProxy& proxy) {
            proxy.InvokeAsync_LaunchUpdaterFromService(currentDirectory, updateCommand, QLatin1String(SetupSwitch));
        });
        return;
    }
    if (!tryInstallFromService && !launcher.CanUserElevate()) {
        SetupFailed(Update::UPDATE_RESULT_AccessDenied, false);
        return;
    }
    const ActionLauncher::Run run =
        launcher.StartAndWait(updateCommand, {QLatin1String(SetupSwitch)}, QDir::toNativeSeparators(currentDirectory));
    if (!run.started) {
        SetupFailed(Refused(run.error) ? Update::UPDATE_RESULT_AccessDenied : Update::UPDATE_RESULT_SetupFileError,
            !Refused(run.error));
        return;
    }
    // A hung set-up was ended: the views show the failure and the service, told the file is not
    // at fault, keeps it and goes on with its next operation.
    if (run.timedOut) {
        TOVIK_LOG_WARN("VozidApplicationActions: The setup did not end in time and was stopped");
        SetupFailed(Update::UPDATE_RESULT_SetupFileError, false);
        return;
    }
    // A set-up that crashed did not install anything.
    if (!run.exitReadable) {
        SetupFailed(Update::UPDATE_RESULT_SetupFileError, true);
        return;
    }
    if (run.exitCode == 0) {
        ForwardToService([](ServiceProxy& proxy) { proxy.InvokeAsync_CancelUpdateOperation(); });
        return;
    }
    SetupFailed(Refused(run.exitCode) ? Update::UPDATE_RESULT_AccessDenied : Update::UPDATE_RESULT_SetupFileError,
        !Refused(run.exitCode));
}

void VozidApplicationActions::StartExternalFirmwareRoutine(const QString& executable, const QString& arguments)
{
    System::SynchronizeInvoke::SetCurrentThreadName(
        QStringLiteral("VozidApplicationActions::StartExternalFirmwareRoutine()"));
    OnGuiThread(&HideUpdateForm);
    ActionLauncher& launcher = ActionLauncher::Instance();
    if (!launcher.CanUserElevate()) {
        FirmwareFailed(Update::UPDATE_RESULT_FirmwareUpdateAccessDenied);
        return;
    }
    OnGuiThread(&RaiseUpdateResultChanged, Update::UPDATE_RESULT_FirmwareExternalInstalling);
    // The service hands the arguments over as one command-line text.
    const QStringList argv = QProcess::splitCommand(arguments + LanguageSwitch());
    const ActionLauncher::Run run = launcher.StartAndWait(executable, argv, QString());
    if (!run.started) {
        FirmwareFailed(Refused(run.error) ? Update::UPDATE_RESULT_FirmwareUpdateAccessDenied
                                          : Update::UPDATE_RESULT_FirmwareExternalInstallFail);
        return;
    }
    if (run.timedOut)
        TOVIK_LOG_WARN("VozidApplicationActions: The firmware updater did not end in time and was stopped");
    // A crashed or hung updater may have left the device half written: never a success.
    if (run.exitReadable && run.exitCode == 0) {
        OnGuiThread(&RaiseUpdateResultChanged, Update::UPDATE_RESULT_FirmwareUpdateSucceeded);
        return;
    }
    FirmwareFailed(Update::UPDATE_RESULT_FirmwareExternalInstallFail);
}

}
