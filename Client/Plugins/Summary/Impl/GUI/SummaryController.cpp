#include "GUI/SummaryController.h"

#include "GUI/DockManager.h"
#include "GUI/Form.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiFactoryUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Plugin/InterfaceProvider.h"
#include "Scripting/ScriptingHost.h"
#include "Support/GuiUnits/SummaryFormUnit.h"
#include "Support/GuiUnits/SummaryInformationalViewUnit.h"
#include "Support/GuiUnits/SummaryProgressViewUnit.h"
#include "Support/GuiUnits/SummaryResultViewUnit.h"
#include "Support/SummaryGenerator.h"
#include "Support/SummarySettings.h"
#include "System/Assert.h"
#include "System/DynamicDelegateImpl.h"
#include "System/SynchronizeInvoke.h"

#include <QScriptEngine>
#include <QWidget>

namespace Tovik {
namespace GUI {

using GuiUnits::Executable;
using GuiUnits::GuiUnitsTree;
using Support::SUMMARY_KIND;
using Support::GuiUnits::SUMMARY_STATE;
using System::Delegate;
using System::MakeDynamicDelegate;
namespace S = Support::GuiUnits;

namespace {

const char* const kHandler = "SummaryControllerHandler";

QScriptValue KindToScript(QScriptEngine*, const SUMMARY_KIND& kind) { return QScriptValue(int(kind)); }
void KindFromScript(const QScriptValue& value, SUMMARY_KIND& kind) { kind = SUMMARY_KIND(value.toInt32()); }
void RegisterKind(QScriptEngine* engine)
{
    qScriptRegisterMetaType<SUMMARY_KIND>(engine, &KindToScript, &KindFromScript);
}

template <typename T> T* UnitAt(const char* path) { return GuiUnitsTree::Root()[QLatin1String(path)].GetUnitAs<T>(); }

void Add(const char* path, const char* id, const System::DynamicDelegate& callback)
{
    GuiUnitsTree::Root()[QLatin1String(path)].AddChildUnit(new GuiUnits::GuiActionUnit(QLatin1String(id), callback));
}

System::SynchronizeInvoke* Invoker() { return Plugin::InterfaceProvider::GetInterface<System::SynchronizeInvoke>(); }

Support::SummaryGenerator* Generator() { return Support::SummaryGenerator::GetInstance(); }

}

SummaryController::SummaryController()
{
    // A client without scripting (a test program) has no engine to tell about the kind.
    Plugin::InterfaceProvider* provider = Plugin::InterfaceProvider::GetInstance();
    if (auto* host = provider == nullptr
            ? nullptr
            : static_cast<Scripting::ScriptingHost*>(
                provider->TryGetInterface(Plugin::InterfaceProvider::GetInterfaceName<Scripting::ScriptingHost>()))) {
        static const int type = qRegisterMetaType<SUMMARY_KIND>("Tovik::Support::SUMMARY_KIND");
        (void)type;
        // Told when the engine is made: nothing at start needs the engine.
        host->callWhenEngineMade(&RegisterKind);
    }
    using C = SummaryController;
    Add("App.SummaryForm.Actions", "Hide", MakeDynamicDelegate(Delegate<void()>(this, &C::cancelCollecting)));
    Add("App.SummaryForm.Actions", "Show", MakeDynamicDelegate(Delegate<void()>(this, &C::showForm)));
    Add("App.Events.LockRaised", kHandler, MakeDynamicDelegate(Delegate<void(bool)>(this, &C::app_lockRaised)));
    Add("App.Events.HideAllFormsRaised", kHandler, MakeDynamicDelegate(Delegate<void()>(this, &C::cancelCollecting)));
    Add("App.SummaryForm.Actions", "SetSendingCanceledState",
        MakeDynamicDelegate(Delegate<void()>(this, &C::setSendingCanceledState)));
    Add("App.Events.SummaryCollectingStarted", kHandler,
        MakeDynamicDelegate(Delegate<void(bool, SUMMARY_KIND)>(this, &C::SummaryGenerator_SummaryCollectingStarted)));
    Add("App.Events.SummarySendingStarted", kHandler,
        MakeDynamicDelegate(Delegate<void(bool, SUMMARY_KIND)>(this, &C::SummaryGenerator_SummarySendingStarted)));
    Add("App.Events.SummarySendingFailed", kHandler,
        MakeDynamicDelegate(Delegate<void(bool, SUMMARY_KIND)>(this, &C::SummaryGenerator_SummarySendingFailed)));
    Add("App.Events.SummarySendingCompleted", kHandler,
        MakeDynamicDelegate(
            Delegate<void(bool, SUMMARY_KIND, const QString&)>(this, &C::SummaryGenerator_SummarySendingCompleted)));
    Add("App.SummaryForm.Events.Created", kHandler,
        MakeDynamicDelegate(Delegate<void(QWidget*)>(this, &C::Form_Created)));
    Add("App.SummaryForm.Events.BeforeHiding", kHandler,
        MakeDynamicDelegate(Delegate<void()>(this, &C::cancelCollecting)));
    Add("App.SummaryForm.Controls.CloseButton.Events.Clicked", kHandler,
        MakeDynamicDelegate(Delegate<void()>(this, &C::cancelCollecting)));
    Add("App.SummaryForm.Controls.UrlLabel.Events.LinkClicked", kHandler,
        MakeDynamicDelegate(Delegate<void(const QString&)>(this, &C::Form_UrlLabel_LinkClicked)));
    Add("App.SummaryForm.Views.InformationalView.Controls.ShowSummaryButton.Events.Clicked", kHandler,
        MakeDynamicDelegate(Delegate<void()>(this, &C::View_ShowSummaryButton_Clicked)));
    Add("App.SummaryForm.Views.ProgressView.Controls.CancelButton.Events.Clicked", kHandler,
        MakeDynamicDelegate(Delegate<void()>(this, &C::View_CancelButton_Clicked)));
    Add("App.DetailedForm.Tabs.AboutTab.Events.Created", kHandler,
        MakeDynamicDelegate(Delegate<void(QWidget*)>(this, &C::AboutTab_Created)));
    Add("App.DetailedForm.Tabs.AboutTab.Controls.SummaryButton.Events.Clicked", kHandler,
        MakeDynamicDelegate(Delegate<void()>(this, &C::tab_summaryRaised)));
    if (System::SynchronizeInvoke* invoker = Invoker())
        viewTimerId_ = invoker->CreateTimer();
    Support::SummaryGenerator::CreateInstance();
}

SummaryController::~SummaryController()
{
    if (viewTimerId_ != 0)
        if (System::SynchronizeInvoke* invoker = Invoker())
            invoker->DisposeTimer(viewTimerId_);
    Support::SummaryGenerator::DeleteInstance();
}

bool SummaryController::isProgressState(SUMMARY_STATE state)
{
    return state == S::SUMMARY_STATE_Collecting || state == S::SUMMARY_STATE_Sending;
}

void SummaryController::setState(SUMMARY_STATE state)
{
    const SUMMARY_STATE old = state_;
    if (!isProgressState(old) && isProgressState(state)) {
        if (auto* progress = UnitAt<S::SummaryProgressViewUnit>("App.SummaryForm.Views.ProgressView"))
            progress->ResetProgress();
        startViewTimer(100);
    } else if (isProgressState(old) && !isProgressState(state)) {
        stopViewTimer();
    }
    state_ = state;
    if (auto* form = UnitAt<S::SummaryFormUnit>("App.SummaryForm"))
        form->SetSummaryState(state);
    for (const char* view : {"App.SummaryForm.Views.InformationalView", "App.SummaryForm.Views.ProgressView",
             "App.SummaryForm.Views.ResultView"})
        if (auto* unit = UnitAt<S::SummaryViewUnit>(view))
            unit->SetSummaryState(state);
}

void SummaryController::setCollectingState(SUMMARY_KIND kind)
{
    if (auto* form = UnitAt<S::SummaryFormUnit>("App.SummaryForm"))
        form->SetSummaryKind(kind);
    setState(S::SUMMARY_STATE_Collecting);
    showForm();
}

void SummaryController::setSendingState() { setState(S::SUMMARY_STATE_Sending); }

void SummaryController::setSendingFailedState()
{
    setState(S::SUMMARY_STATE_SendingFailed);
    showForm();
}

void SummaryController::setSendingCanceledState()
{
    setState(S::SUMMARY_STATE_SendingCanceled);
    showForm();
}

void SummaryController::setSendingResultState(const QString& code)
{
    if (auto* result = UnitAt<S::SummaryResultViewUnit>("App.SummaryForm.Views.ResultView"))
        result->SetResultCode(code);
    setState(S::SUMMARY_STATE_SendingSucceeded);
    showForm();
}

void SummaryController::startViewTimer(int interval)
{
    auto* properties = UnitAt<GuiUnits::GuiPropertiesUnit>("App.Properties");
    // While screenshots are taken the animation stands on its first frame.
    if (properties != nullptr && properties->GetPropertyVariant(QStringLiteral("IsScreenshotting")).toBool())
        return;
    if (System::SynchronizeInvoke* invoker = Invoker(); invoker != nullptr && viewTimerId_ != 0)
        invoker->StartTimer(viewTimerId_, Delegate<void()>(this, &SummaryController::TimerRoutine), interval, false);
}

void SummaryController::stopViewTimer()
{
    if (System::SynchronizeInvoke* invoker = Invoker(); invoker != nullptr && viewTimerId_ != 0)
        invoker->StopTimer(viewTimerId_);
}

void SummaryController::TimerRoutine()
{
    if (!isProgressState(state_)) {
        System::Assert::ReportUnexpectedSwitchValue(TOVIK_SOURCE_FILE_NAME, __LINE__, QString::number(int(state_)));
        return;
    }
    if (auto* progress = UnitAt<S::SummaryProgressViewUnit>("App.SummaryForm.Views.ProgressView"))
        progress->IncrementProgress();
}

void SummaryController::showForm()
{
    auto* form = UnitAt<GuiUnits::GuiFactoryUnit>("App.SummaryForm");
    if (form == nullptr)
        return;
    QWidget* widget = form->GetWidget();
    if (widget == nullptr)
        return;
    if (!widget->isVisible())
        widget->show();
    if (widget->isMinimized())
        widget->showNormal();
    widget->raise();
    widget->activateWindow();
}

void SummaryController::hideForm()
{
    auto* form = UnitAt<GuiUnits::GuiFactoryUnit>("App.SummaryForm");
    if (form != nullptr && form->IsWidgetCreated())
        form->GetWidget()->hide();
}

void SummaryController::adjustFormDefaultPosition(Form* form) { form->moveToScreenCenter(); }

void SummaryController::cancelCollecting()
{
    if (Support::SummaryGenerator* generator = Generator())
        generator->CancelSummaryGeneration(false);
    hideForm();
}

void SummaryController::SummaryGenerator_SummaryCollectingStarted(bool, SUMMARY_KIND kind)
{
    if (kind != Support::SUMMARY_KIND_Internal)
        setCollectingState(kind);
}

void SummaryController::SummaryGenerator_SummarySendingStarted(bool, SUMMARY_KIND kind)
{
    if (kind != Support::SUMMARY_KIND_Internal)
        setSendingState();
}

void SummaryController::SummaryGenerator_SummarySendingFailed(bool, SUMMARY_KIND kind)
{
    if (kind != Support::SUMMARY_KIND_Internal)
        setSendingFailedState();
}

void SummaryController::SummaryGenerator_SummarySendingCompleted(bool, SUMMARY_KIND kind, const QString& code)
{
    if (kind != Support::SUMMARY_KIND_Internal)
        setSendingResultState(code);
}

void SummaryController::View_CancelButton_Clicked()
{
    if (state_ == S::SUMMARY_STATE_Collecting) {
        cancelCollecting();
    } else if (state_ == S::SUMMARY_STATE_Sending) {
        if (Support::SummaryGenerator* generator = Generator())
            generator->CancelSummaryGeneration(false);
        setState(S::SUMMARY_STATE_SendingCanceled);
        showForm();
    }
}

void SummaryController::View_ShowSummaryButton_Clicked()
{
    if (state_ != S::SUMMARY_STATE_SendingFailed && state_ != S::SUMMARY_STATE_SendingCanceled)
        return;
    if (Support::SummaryGenerator* generator = Generator())
        generator->ShowSummaryInNotepad();
    hideForm();
}

void SummaryController::app_lockRaised(bool locked)
{
    if (locked)
        cancelCollecting();
}

void SummaryController::Form_Created(QWidget* widget)
{
    auto* form = qobject_cast<Form*>(widget);
    if (form == nullptr)
        return;
    if (DockManager* dock = DockManager::GetInstance())
        dock->RegisterWindow(form);
    adjustFormDefaultPosition(form);
}

// The link text is not followed: the label only ever leads to the operator's site.
void SummaryController::Form_UrlLabel_LinkClicked(const QString&)
{
    Executable::ExecuteVariant(
        QStringLiteral("App.Actions.OpenUrl"), {QVariant(Support::SummarySettings::OperatorWebSiteUrl())});
}

void SummaryController::AboutTab_Created(QWidget*)
{
    Executable::TryExecuteVariant(QStringLiteral("App.DetailedForm.Tabs.AboutTab.Actions.ShowSummaryButton"), {true});
}

void SummaryController::tab_summaryRaised()
{
    Executable::ExecuteVariant(
        QStringLiteral("App.Actions.GenerateSummary"), {QVariant(false), QVariant(int(Support::SUMMARY_KIND_Notepad))});
}

}
}
