#include "AcceleratorController.h"

#include "ActionLauncher.h"
#include "UiBaseLink.h"
#include "VozidApplication.h"
#include "VozidApplicationActions.h"
#include "VozidSettings.h"

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiAcceleratorUnit.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/LocalizationManager.h"
#include "System/DynamicDelegateImpl.h"
#include "System/IO/Path.h"
#include "System/Logger.h"

#include <QFileInfo>

namespace Tovik {
namespace GUI {

using GuiUnits::Executable;
using GuiUnits::GuiAcceleratorUnit;
using System::Delegate;
using System::MakeDynamicDelegate;

namespace {

bool IsLocked()
{
    VozidApplication* application = VozidApplication::getInstance();
    return application != nullptr && application->isLocked();
}

void AddAccelerator(const char* id, AcceleratorTable::KEY_VIRTUAL_CODE key, Qt::KeyboardModifiers modifiers,
    const System::DynamicDelegate& callback)
{
    GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.Accelerators")].AddChildUnit(
        new GuiAcceleratorUnit(QLatin1String(id), key, modifiers, callback));
}

}

AcceleratorController::AcceleratorController(QObject* parent)
    : QObject(parent)
{
    AddAccelerator("Hide", AcceleratorTable::VK_ESCAPE, Qt::NoModifier,
        MakeDynamicDelegate(Delegate<void(const QString&, const QString&)>(&AcceleratorController::HideForm)));
    AddAccelerator("RestartService", AcceleratorTable::VK_G, Qt::ControlModifier,
        MakeDynamicDelegate(Delegate<void()>(this, &AcceleratorController::RestartService)));
    AddAccelerator("StopService", AcceleratorTable::VK_H, Qt::ControlModifier,
        MakeDynamicDelegate(Delegate<void()>(this, &AcceleratorController::StopService)));
    AddAccelerator("ShowTroubleshooting", AcceleratorTable::VK_F8, Qt::NoModifier,
        MakeDynamicDelegate(Delegate<void()>(this, &AcceleratorController::ShowTroubleshooting)));
    GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.Actions")].AddChildUnit(
        new GuiUnits::GuiActionUnit(QStringLiteral("ShowTroubleshooting"),
            MakeDynamicDelegate(Delegate<void()>(this, &AcceleratorController::ShowTroubleshooting))));
}

AcceleratorController::~AcceleratorController() = default;

void AcceleratorController::HideForm(const QString& formPath, const QString& second)
{
    Executable::ExecuteVariant(formPath + QStringLiteral(".Actions.Hide"), {QVariant(second)});
}

void AcceleratorController::RestartService()
{
    if (!IsLocked())
        Executable::Execute(QStringLiteral("App.Actions.RestartService"));
}

void AcceleratorController::StopService()
{
    if (!IsLocked())
        Executable::Execute(QStringLiteral("App.Actions.StopService"));
}

void AcceleratorController::HideAllForms()
{
    VozidApplication* application = VozidApplication::getInstance();
    if (application != nullptr && !application->isLocked())
        application->hideAllForms();
}

void AcceleratorController::ShowSamsungDebugScreen() { }

// The path is one program, blanks and all. The user pressed F8: a program that is missing or does
// not start is told, not ignored.
void AcceleratorController::ShowTroubleshooting()
{
    const QString program =
        System::IO::Path::Combine(VozidSettings::GetInstallLocation(), QStringLiteral("RepairTool"));
    if (QFileInfo(program).isExecutable() && ActionLauncher::Instance().StartDetached(program, QStringList()))
        return;
    TOVIK_LOG_WARN("The troubleshooting program did not start: " << program);
    const Localization::LocalizationManager* texts = UiBaseLink::Texts();
    VozidApplicationActions::ShowMessageBox(
        texts != nullptr ? texts->Troubleshooting_NotStartedText().arg(program) : program, QStringLiteral("warning"));
}

}
}
