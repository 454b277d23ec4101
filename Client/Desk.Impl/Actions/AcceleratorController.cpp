#include "AcceleratorController.h"

#include "ActionLauncher.h"
#include "VozidApplication.h"
#include "VozidSettings.h"

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiAcceleratorUnit.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "System/DynamicDelegateImpl.h"
#include "System/IO/Path.h"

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

// The path is one program, blanks and all.
void AcceleratorController::ShowTroubleshooting()
{
    ActionLauncher::Instance().StartDetached(
        System::IO::Path::Combine(VozidSettings::GetInstallLocation(), QStringLiteral("RepairTool")), QStringList());
}

}
}
