/*
 * Builds the compact main window, dresses it with the skin's pictures and texts, and hands over to
 * the detailed window on request. CreateWidget makes the form, InitWidget dresses and wires it,
 * and LocalizeWindow sets its texts. Buttons are found by object name, so the names used here must
 * match those the form gives its children. The other window is reached through the unit tree, by
 * action paths and by properties, so no pointer to it is held.
 */
#include "GuiUnits/CompactMainWindow/LntCompactMainFormUnit.h"

#include "GUI/Button.h"
#include "GUI/CompactMainWindow/LntCompactMainForm.h"
#include "GUI/DockManager.h"
#include "GUI/Label.h"
#include "GUI/SmartButton.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiAcceleratorUnit.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/MainWindow/LntMainFormSupport.h"
#include "GuiUnits/SignalAdapters.h"
#include "GuiUnits/Tray/LntGuiTrayIconUnit.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"
#include "System/Assert.h"
#include "System/DynamicDelegateImpl.h"

namespace Tovik {
namespace GuiUnits {
namespace CompactMainWindow {

using GUI::CompactMainWindow::LntCompactMainForm;
using Localization::LntLocalizationManager;
using Localization::LntResourceManager;
using System::Delegate;
using System::MakeDynamicDelegate;

using namespace MainWindow;

LntCompactMainFormUnit::LntCompactMainFormUnit(const QString& id)
    : LntMainFormUnit(id, true, QStringLiteral("App.DetailedForm"))
{
}

LntCompactMainFormUnit::~LntCompactMainFormUnit() = default;

void LntCompactMainFormUnit::AddWindowActions()
{
    // SwitchToViewGroup is inherited; hanging it under "Actions" lets other units run it by path,
    // as this code does with the detailed window's actions.
    GetNode()[QStringLiteral("Actions")].AddChildUnit(new GuiActionUnit(QStringLiteral("SwitchToViewGroup"),
        MakeDynamicDelegate(Delegate<void(QString)>(this, &LntCompactMainFormUnit::SwitchToViewGroup))));
}

QWidget* LntCompactMainFormUnit::CreateWidget()
{
    // A unit outside the tree has no path, so its form gets a null string.
    return new LntCompactMainForm(HasNode() ? GetNode().GetNodePath() : QString());
}

void LntCompactMainFormUnit::InitWidget()
{
    auto* form = GetWidgetAs<LntCompactMainForm>();
    if (TOVIK_ALARM_IF(form == NULL))
        return;

    DressFrame(form);
    auto* skin = LntResourceManager::GetInstance();
    // Without the skin the pictures are skipped, but the wiring below still runs, so the buttons
    // answer clicks.
    if (skin != nullptr) {
        Child<GUI::SmartButton>(form, "DetailedModeButton")
            ->setRightIcon(skin->DetailedModeButtonPixmap_Normal(), skin->DetailedModeButtonPixmap_Hover(),
                skin->DetailedModeButtonPixmap_Pressed(), QPixmap());
        auto* settings = Child<GUI::Button>(form, "SettingsButton");
        settings->setIconIndent(10);
        // The last picture is for the disabled state, which gets an empty pixmap here; the two
        // switch buttons below have a real one.
        settings->setIcon(skin->CompactForm_SettingsButtonIcon_Normal(), skin->CompactForm_SettingsButtonIcon_Hover(),
            skin->CompactForm_SettingsButtonIcon_Pressed(), QPixmap());
        auto* guide = Child<GUI::Button>(form, "ServiceGuideButton");
        guide->setIconIndent(10);
        guide->setIcon(skin->CompactForm_ServiceGuideIcon_Normal(), skin->CompactForm_ServiceGuideIcon_Hover(),
            skin->CompactForm_ServiceGuideIcon_Pressed(), QPixmap());
        Child<GUI::Button>(form, "Switch2g3gButton")
            ->setImage(skin->CompactForm_SwithButton2g3gPixmap_Normal(),
                skin->CompactForm_SwithButton2g3gPixmap_Hover(), skin->CompactForm_SwithButton2g3gPixmap_Pressed(),
                skin->CompactForm_SwithButton2g3gPixmap_Disabled());
        Child<GUI::Button>(form, "SwitchWifiButton")
            ->setImage(skin->CompactForm_SwithButtonWifiPixmap_Normal(),
                skin->CompactForm_SwithButtonWifiPixmap_Hover(), skin->CompactForm_SwithButtonWifiPixmap_Pressed(),
                skin->CompactForm_SwithButtonWifiPixmap_Disabled());
    }
    using Run = Delegate<void()>;
    WireWindow(form,
        {{"DetailedModeButton", Run(this, &LntCompactMainFormUnit::ShowDetailedForm)},
            {"SettingsButton", Run(this, &LntCompactMainFormUnit::OpenSettings)},
            {"ServiceGuideButton", Run(this, &LntCompactMainFormUnit::OpenServiceGuide)}});
    // A unit outside the tree has its form dressed and wired, but neither placed nor registered
    // for docking.
    if (!HasNode())
        return;
    GUI::CompactMainWindow::MoveToTrayCorner(form);
    GUI::DockManager::GetInstance()->RegisterWindow(form);
}

// Nothing here creates or connects anything, and each call overwrites what was set before, so it
// can run again for another language.
void LntCompactMainFormUnit::LocalizeWindow(QWidget* form, LntLocalizationManager& texts, LntResourceManager& skin)
{
    Child<QWidget>(form, "MinimizeButton")->setToolTip(texts.CompactForm_MinimizeButtonTooltip());
    Child<QWidget>(form, "DetailedModeButton")->setToolTip(texts.CompactForm_DetailedModeButtonTooltip());
    // fromRgba keeps the alpha of the skin's packed colour, which QColor's constructor from a QRgb
    // would ignore.
    const QColor normal = QColor::fromRgba(skin.ServiceButtonColor_Normal());
    const QColor hover = QColor::fromRgba(skin.ServiceButtonColor_Hover());
    const QColor pressed = QColor::fromRgba(skin.ServiceButtonColor_Pressed());
    auto* settings = Child<GUI::Button>(form, "SettingsButton");
    settings->setText(texts.CompactForm_SettingsButtonText(), normal, hover, pressed);
    auto* guide = Child<GUI::Button>(form, "ServiceGuideButton");
    guide->setText(texts.CompactForm_ServiceGuideButtonText(), normal, hover, pressed);
}

void LntCompactMainFormUnit::Show()
{
    // A value that is not set reads as false in toBool, and then just the base Show below runs.
    // That call is made in both cases.
    if (ReadProperty(QStringLiteral("App.DetailedForm.Properties"), QStringLiteral("IsOpen")).toBool())
        RunAction(QStringLiteral("App.DetailedForm.Actions.Show"));
    GuiFormUnit::Show();
}

void LntCompactMainFormUnit::ShowDetailedForm()
{
    // The mode is stored first, so that whatever the Show action runs already reads the new value.
    // Withdraw comes last, once the detailed window has been asked to appear.
    // CompactModeButton_Clicked of the detailed window is the mirror of this.
    WriteProperty(QStringLiteral("App.Properties"), QStringLiteral("IsMainFormDetailed"), true);
    RunAction(QStringLiteral("App.DetailedForm.Actions.Show"));
    Withdraw();
}

void LntCompactMainFormUnit::OpenSettings()
{
    // The tab is chosen before the window is shown. SwitchToTab accepts this even when the
    // detailed form has no widget yet: it skips the buttons and passes the id straight to
    // TabHelper.
    RunAction(QStringLiteral("App.DetailedForm.Actions.SwitchToTab"), {QStringLiteral("SettingsTab")});
    ShowDetailedForm();
}

// This skin's detailed window has no account tab: the button leads where the tray's item does.
void LntCompactMainFormUnit::OpenServiceGuide() { LntGuiTrayIconUnit::OpenSelfCarePage(); }

}
}
}
