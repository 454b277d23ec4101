#include "GuiUnits/CompactMainWindow/LntCompactMainFormUnit.h"

#include "GUI/Button.h"
#include "GUI/CompactMainWindow/LntCompactMainForm.h"
#include "GUI/DockManager.h"
#include "GUI/Label.h"
#include "GUI/PixmapHelper.h"
#include "GUI/SmartButton.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiAcceleratorUnit.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/MainWindow/LntMainFormSupport.h"
#include "GuiUnits/SignalAdapters.h"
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
    GetNode()[QStringLiteral("Actions")].AddChildUnit(new GuiActionUnit(QStringLiteral("SwitchToViewGroup"),
        MakeDynamicDelegate(Delegate<void(QString)>(this, &LntCompactMainFormUnit::SwitchToViewGroup))));
}

QWidget* LntCompactMainFormUnit::CreateWidget()
{
    return new LntCompactMainForm(HasNode() ? GetNode().GetNodePath() : QString());
}

void LntCompactMainFormUnit::InitWidget()
{
    auto* form = GetWidgetAs<LntCompactMainForm>();
    if (TOVIK_ALARM_IF(form == NULL))
        return;

    auto* skin = LntResourceManager::GetInstance();
    if (skin != nullptr) {
        form->setBackground(
            GUI::PixmapHelper::ResizePixmapByTiling(skin->DefaultWindowPixmap(), form->size(), 5, 5, 44, 5));
        Child<GUI::SmartButton>(form, "MinimizeButton")
            ->setRightIcon(skin->MinimizeButtonPixmap_Normal(), skin->MinimizeButtonPixmap_Hover(),
                skin->MinimizeButtonPixmap_Pressed(), QPixmap());
        Child<GUI::SmartButton>(form, "DetailedModeButton")
            ->setRightIcon(skin->DetailedModeButtonPixmap_Normal(), skin->DetailedModeButtonPixmap_Hover(),
                skin->DetailedModeButtonPixmap_Pressed(), QPixmap());
        Child<GUI::SmartButton>(form, "CloseButton")
            ->setLeftIcon(skin->CloseButtonPixmap_Normal(), skin->CloseButtonPixmap_Hover(),
                skin->CloseButtonPixmap_Pressed(), QPixmap());
        auto* settings = Child<GUI::Button>(form, "SettingsButton");
        settings->setIconIndent(10);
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
        {{"MinimizeButton", Run(this, &LntCompactMainFormUnit::MinimizeWindow)},
            {"DetailedModeButton", Run(this, &LntCompactMainFormUnit::ShowDetailedForm)},
            {"CloseButton", Run(this, &LntCompactMainFormUnit::HideWindow)},
            {"SettingsButton", Run(this, &LntCompactMainFormUnit::OpenSettings)},
            {"ServiceGuideButton", Run(this, &LntCompactMainFormUnit::OpenServiceGuide)},
            {"Switch2g3gButton", Run(this, &LntCompactMainFormUnit::ShowMainViews)},
            {"SwitchWifiButton", Run(this, &LntCompactMainFormUnit::ShowWifiViews)}});
    if (!HasNode())
        return;
    GUI::CompactMainWindow::MoveToTrayCorner(form);
    GUI::DockManager::GetInstance()->RegisterWindow(form);
}

void LntCompactMainFormUnit::updateLocalization()
{
    if (!IsWidgetCreated())
        return;
    QWidget* form = GetWidget();
    auto* texts = LntLocalizationManager::GetInstance();
    auto* skin = LntResourceManager::GetInstance();
    if (texts == nullptr || skin == nullptr)
        return;
    Child<QWidget>(form, "MinimizeButton")->setToolTip(texts->CompactForm_MinimizeButtonTooltip());
    Child<QWidget>(form, "DetailedModeButton")->setToolTip(texts->CompactForm_DetailedModeButtonTooltip());
    Child<QWidget>(form, "CloseButton")->setToolTip(texts->MainWindow_CloseButtonToolTip());
    const QColor normal = QColor::fromRgba(skin->ServiceButtonColor_Normal());
    const QColor hover = QColor::fromRgba(skin->ServiceButtonColor_Hover());
    const QColor pressed = QColor::fromRgba(skin->ServiceButtonColor_Pressed());
    auto* settings = Child<GUI::Button>(form, "SettingsButton");
    settings->setText(texts->CompactForm_SettingsButtonText(), normal, hover, pressed);
    auto* guide = Child<GUI::Button>(form, "ServiceGuideButton");
    guide->setText(texts->CompactForm_ServiceGuideButtonText(), normal, hover, pressed);
}

void LntCompactMainFormUnit::Show()
{
    if (ReadProperty(QStringLiteral("App.DetailedForm.Properties"), QStringLiteral("IsOpen")).toBool())
        RunAction(QStringLiteral("App.DetailedForm.Actions.Show"));
    GuiFormUnit::Show();
}

void LntCompactMainFormUnit::ShowDetailedForm()
{
    WriteProperty(QStringLiteral("App.Properties"), QStringLiteral("IsMainFormDetailed"), true);
    RunAction(QStringLiteral("App.DetailedForm.Actions.Show"));
    Hide();
}

void LntCompactMainFormUnit::OpenSettings()
{
    RunAction(QStringLiteral("App.DetailedForm.Actions.SwitchToTab"), {QStringLiteral("SettingsTab")});
    ShowDetailedForm();
}

void LntCompactMainFormUnit::OpenServiceGuide()
{
    RunAction(QStringLiteral("App.DetailedForm.Actions.SwitchToTab"), {QStringLiteral("AccountTab")});
    ShowDetailedForm();
}

}
}
}
