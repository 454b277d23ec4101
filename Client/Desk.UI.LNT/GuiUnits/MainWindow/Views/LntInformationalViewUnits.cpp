/*
 * Shows fixed messages: each unit pairs a widget class with a catalogue text, and the shared base
 * does the rest. CreateWidget builds the widget, StyleWidget adds a title shadow where the
 * constructor asked for one, and Localize writes the result of Text() into the widget's label. The
 * concrete classes differ in their widget, their shadow flag and their Text(), so a new message
 * needs an entry in the macro list below and a Text() of its own.
 */
#include "GuiUnits/MainWindow/Views/LntInformationalViewUnits.h"

#include "GUI/DetailedMainWindow/Views/LntDetailedInformationalViews.h"
#include "GUI/Label.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/ResourceManager.h"

namespace Tovik {
namespace GuiUnits {
namespace MainWindow {
namespace Views {

using namespace GUI::DetailedMainWindow::Views;
using Localization::LntLocalizationManager;
using Localization::LocalizationManager;

LntInformationalViewUnit::LntInformationalViewUnit(const QString& id, bool titleShadow)
    : LntViewUnit(id)
    , titleShadow_(titleShadow)
{
}

// StyleWidget and Localize use the result without a null check, so both need the widget to exist
// already.
LntDetailedInformationalView* LntInformationalViewUnit::View() { return GetWidgetAs<LntDetailedInformationalView>(); }

void LntInformationalViewUnit::StyleWidget()
{
    // The shadow belongs to the label, not to the text, so it is set here once and Localize leaves
    // it alone.
    if (!titleShadow_)
        return;
    SetTitleShadow(View()->TextLabel());
}

void LntInformationalViewUnit::Localize() { View()->TextLabel()->setText(Text()); }

// Widget has to derive from LntDetailedInformationalView, because View() treats the created widget
// as that type. Text() is left out of the macro, since some units change the catalogue text before
// showing it.
#define TOVIK_LNT_INFORMATIONAL_VIEW_UNIT(Name, Widget, Shadow)                                                        \
    Name::Name(const QString& id)                                                                                      \
        : LntInformationalViewUnit(id, Shadow)                                                                         \
    {                                                                                                                  \
    }                                                                                                                  \
    Name::~Name() = default;                                                                                           \
    QWidget* Name::CreateWidget() { return new Widget(NewWidgetParent()); }

TOVIK_LNT_INFORMATIONAL_VIEW_UNIT(LntInitViewUnit, LntDetailedInitView, true)
TOVIK_LNT_INFORMATIONAL_VIEW_UNIT(LntApplicationCorruptedViewUnit, LntDetailedApplicationCorruptedView, true)
TOVIK_LNT_INFORMATIONAL_VIEW_UNIT(LntDeviceAbsentViewUnit, LntDetailedDeviceAbsentView, true)
TOVIK_LNT_INFORMATIONAL_VIEW_UNIT(LntHardwareOffViewUnit, LntDetailedHardwareOffView, false)
TOVIK_LNT_INFORMATIONAL_VIEW_UNIT(LntWifiHardwareOffViewUnit, LntDetailedWifiHardwareOffView, false)
TOVIK_LNT_INFORMATIONAL_VIEW_UNIT(LntSimAbsentViewUnit, LntDetailedSimAbsentView, false)
TOVIK_LNT_INFORMATIONAL_VIEW_UNIT(LntSimNotSupportedViewUnit, LntDetailedSimNotSupportedView, false)
#undef TOVIK_LNT_INFORMATIONAL_VIEW_UNIT

QString LntInitViewUnit::Text() const
{
    // The dots are added here and are not expected in the catalogue: "Starting" is shown as
    // "Starting...".
    return BaseText(&LocalizationManager::MainWindow_InitView_TitleText) + QStringLiteral("...");
}

QString LntApplicationCorruptedViewUnit::Text() const
{
    const QString format = BaseText(&LocalizationManager::MainWindow_ApplicationCorruptedView_TitleTextFormat);
    // QString::arg warns about a format without a place marker; such a text is shown as it is.
    if (!format.contains(QStringLiteral("%1")))
        return format;
    // The name takes the place of %1, so "%1 is damaged" starts with the name. With a field width
    // of 0 nothing is padded, and the space given as fill character has no effect.
    return format.arg(QStringLiteral("Lunetra Internet"), 0, QLatin1Char(' '));
}

QString LntDeviceAbsentViewUnit::Text() const
{
    return BaseText(&LocalizationManager::MainWindow_DeviceAbsentView_TitleText);
}

QString LntHardwareOffViewUnit::Text() const
{
    return BaseText(&LocalizationManager::MainWindow_HardwareOffView_TitleText);
}

QString LntWifiHardwareOffViewUnit::Text() const
{
    // This text is a member of LntLocalizationManager, so it is read through LntText; BaseText
    // serves the members of LocalizationManager.
    return LntText(&LntLocalizationManager::MainWindow_WifiHardwareOffView_TitleText);
}

QString LntSimAbsentViewUnit::Text() const { return LntText(&LntLocalizationManager::SimAbsentView_TitleLabelText); }

QString LntSimNotSupportedViewUnit::Text() const
{
    return LntText(&LntLocalizationManager::SimNotSupportedView_TitleLabelText);
}

}
}
}
}
