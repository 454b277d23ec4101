#pragma once

#include "GuiUnits/MainWindow/Views/LntViewUnit.h"

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Views {
class LntDetailedCommandView;
}
}
}
namespace Statistics {
class VozidStatisticsManager;
}
namespace GuiUnits {
namespace MainWindow {
namespace Views {

// A view with a title and one command button: the actions it runs, in order, and the usage
// counter of the click.
class LntCommandViewUnit : public LntViewUnit
{
public:
    void Init() override;

protected:
    enum Skin
    {
        Green,              // no disabled look: the button is never disabled
        GreenOrGrayDisabled // the gray look when disabled
    };
    struct Shape
    {
        const QString& (Localization::LocalizationManager::*title)() const;
        const QString& (Localization::LocalizationManager::*caption)() const;
        Skin skin;
        bool titleShadow;
        bool buttonShadow;
        const char* actions[2];
        void (Statistics::VozidStatisticsManager::*counter)();
        // The button shows only while this property holds; none: always.
        const char* visibleWhile;
        // The button is disabled for a user who cannot obtain administrator rights.
        bool needsElevation;
    };

    LntCommandViewUnit(const QString& id, const Shape& shape);

    void StyleWidget() override;
    void Localize() override;

private:
    GUI::DetailedMainWindow::Views::LntDetailedCommandView* View();

    Shape shape_;
};

#define TOVIK_LNT_COMMAND_VIEW_UNIT(Name)                                                                              \
    class Name : public LntCommandViewUnit                                                                             \
    {                                                                                                                  \
    public:                                                                                                            \
        explicit Name(const QString& id);                                                                              \
                                                                                                                       \
    protected:                                                                                                         \
        QWidget* CreateWidget() override;                                                                              \
    };

TOVIK_LNT_COMMAND_VIEW_UNIT(LntNoNetworkViewUnit)
TOVIK_LNT_COMMAND_VIEW_UNIT(LntSoftwareOffViewUnit)
TOVIK_LNT_COMMAND_VIEW_UNIT(LntWifiSoftwareOffViewUnit)
TOVIK_LNT_COMMAND_VIEW_UNIT(LntServiceStoppedViewUnit)
TOVIK_LNT_COMMAND_VIEW_UNIT(LntPermissionDeniedViewUnit)
#undef TOVIK_LNT_COMMAND_VIEW_UNIT

}
}
}
}
