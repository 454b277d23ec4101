#include "GuiUnits/MainWindow/Views/LntCommandViewUnits.h"

#include "GUI/Button.h"
#include "GUI/DetailedMainWindow/Views/LntDetailedCommandViews.h"
#include "GUI/Label.h"
#include "GuiUnits/Executable.h"
#include "Localization/LntResourceManager.h"
#include "Localization/LocalizationManager.h"
#include "Statistics/VozidStatisticsManager.h"
#include "System/Environment.h"

namespace Tovik {
namespace GuiUnits {
namespace MainWindow {
namespace Views {

using namespace GUI::DetailedMainWindow::Views;
using Localization::LntResourceManager;
using Localization::LocalizationManager;
using Statistics::VozidStatisticsManager;

LntCommandViewUnit::LntCommandViewUnit(const QString& id, const Shape& shape)
    : LntViewUnit(id)
    , shape_(shape)
{
}

LntDetailedCommandView* LntCommandViewUnit::View() { return GetWidgetAs<LntDetailedCommandView>(); }

void LntCommandViewUnit::Init()
{
    if (shape_.visibleWhile != nullptr)
        WatchProperty(QLatin1String(shape_.visibleWhile),
            [this](const QVariant& on) { View()->button->setVisible(on.toBool()); });
}

void LntCommandViewUnit::StyleWidget()
{
    GUI::Button* button = View()->button;
    if (shape_.titleShadow)
        SetTitleShadow(View()->titleLabel);
    StyleButton(button, GreenButton, shape_.buttonShadow);
    LntResourceManager* skin = LntResourceManager::GetInstance();
    if (shape_.skin == GreenOrGrayDisabled && skin != nullptr)
        button->setImage(skin->GreenButtonPixmap_Normal(), skin->GreenButtonPixmap_Hover(),
            skin->GreenButtonPixmap_Pressed(), skin->GrayButtonPixmap_Disabled());
    const Shape shape = shape_;
    QObject::connect(button, &GUI::Button::clicked, button, [shape] {
        for (const char* action : shape.actions) {
            if (action != nullptr)
                Executable::Execute(QLatin1String(action));
        }
        VozidStatisticsManager* statistics = VozidStatisticsManager::GetInstance();
        if (shape.counter != nullptr && statistics != nullptr && statistics->IsEnabled())
            (statistics->*shape.counter)();
    });
    // Decided once, when the widget is made.
    if (shape_.needsElevation && !System::Environment::CanUserElevate())
        button->setEnabled(false);
}

void LntCommandViewUnit::Localize()
{
    View()->titleLabel->setText(BaseText(shape_.title));
    const QString caption = BaseText(shape_.caption);
    LntResourceManager* skin = LntResourceManager::GetInstance();
    if (shape_.skin == GreenOrGrayDisabled && skin != nullptr)
        View()->button->setText(caption, QColor::fromRgba(skin->GreenButtonTextColor_Normal()),
            QColor::fromRgba(skin->GreenButtonTextColor_Hover()),
            QColor::fromRgba(skin->GreenButtonTextColor_Pressed()),
            QColor::fromRgba(skin->GrayButtonTextColor1_Disabled()));
    else
        SetButtonText(View()->button, GreenButton, caption);
}

#define TOVIK_LNT_COMMAND_VIEW_UNIT(Name, Widget, ...)                                                                 \
    Name::Name(const QString& id)                                                                                      \
        : LntCommandViewUnit(id, {__VA_ARGS__})                                                                        \
    {                                                                                                                  \
    }                                                                                                                  \
    QWidget* Name::CreateWidget() { return new Widget(NewWidgetParent()); }

using LM = LocalizationManager;
using VSM = VozidStatisticsManager;

TOVIK_LNT_COMMAND_VIEW_UNIT(LntNoNetworkViewUnit, LntDetailedNoNetworkView, &LM::MainWindow_NoNetworkView_TitleText,
    &LM::MainWindow_RefreshNetworkButtonText, Green, true, true, {"App.Actions.Refresh", nullptr},
    &VSM::ProcessButtonClick_MainWindow_Scan, "IsManualScanSupported", false)
TOVIK_LNT_COMMAND_VIEW_UNIT(LntSoftwareOffViewUnit, LntDetailedSoftwareOffView,
    &LM::MainWindow_SoftwareOffView_TitleText, &LM::MainWindow_OnButtonText, Green, false, false,
    {"App.Actions.TurnOnMainDevice", nullptr}, &VSM::ProcessButtonClick_MainWindow_DeviceOn, nullptr, false)
TOVIK_LNT_COMMAND_VIEW_UNIT(LntWifiSoftwareOffViewUnit, LntDetailedWifiSoftwareOffView,
    &LM::MainWindow_WifiSoftwareOffView_TitleText, &LM::MainWindow_OnButtonText, Green, false, false,
    {"App.Actions.TurnOnWifiDevice", nullptr}, nullptr, nullptr, false)
TOVIK_LNT_COMMAND_VIEW_UNIT(LntServiceStoppedViewUnit, LntDetailedServiceStoppedView,
    &LM::MainWindow_ServiceStoppedView_TitleText, &LM::MainWindow_StartButtonText, GreenOrGrayDisabled, true, true,
    {"App.Actions.StartService", nullptr}, &VSM::ProcessButtonClick_MainWindow_StartService, nullptr, true)
TOVIK_LNT_COMMAND_VIEW_UNIT(LntPermissionDeniedViewUnit, LntDetailedPermissionDeniedView,
    &LM::MainWindow_PermissionDeniedView_TitleText, &LM::MainWindow_RefreshDeviceButtonText, GreenOrGrayDisabled, true,
    true, {"App.Actions.DisableConflictingServices", "App.Actions.RestartService"}, nullptr, nullptr, false)
#undef TOVIK_LNT_COMMAND_VIEW_UNIT

}
}
}
}
