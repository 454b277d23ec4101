/*
 * Declares the units for views that show a single message, all built on one base class that leaves
 * only the widget and the text to them. The base fills the label from Text() in Localize and
 * decides on the shadow in StyleWidget, both through the widget that CreateWidget of the concrete
 * class returned.
 */
#pragma once

#include "GuiUnits/MainWindow/Views/LntViewUnit.h"

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Views {
class LntDetailedInformationalView;
}
}
}
namespace GuiUnits {
namespace MainWindow {
namespace Views {

// A view that only informs: its widget shows one catalogue text, set again on every language
// change. It watches nothing and does nothing when activated.
class LntInformationalViewUnit : public LntViewUnit
{
protected:
    // Protected, as only the concrete units construct it; titleShadow stays the same for the life
    // of the unit.
    LntInformationalViewUnit(const QString& id, bool titleShadow);

    void StyleWidget() override;
    void Localize() override;
    // The text of the current catalogue.
    virtual QString Text() const = 0;

private:
    // The unit's widget under the common base type of the message widgets, which gives access to
    // the text label.
    GUI::DetailedMainWindow::Views::LntDetailedInformationalView* View();

    bool titleShadow_;
};

// Declares one concrete unit. The source file defines a macro of the same name with more
// parameters, which is why this one is undefined after the list.
#define TOVIK_LNT_INFORMATIONAL_VIEW_UNIT(Name)                                                                        \
    class Name : public LntInformationalViewUnit                                                                       \
    {                                                                                                                  \
    public:                                                                                                            \
        explicit Name(const QString& id);                                                                              \
        ~Name() override;                                                                                              \
                                                                                                                       \
    protected:                                                                                                         \
        QWidget* CreateWidget() override;                                                                              \
        QString Text() const override;                                                                                 \
    };

// Each name here needs an entry in the source file's list and a Text() there, or the program does
// not link.
TOVIK_LNT_INFORMATIONAL_VIEW_UNIT(LntInitViewUnit)
TOVIK_LNT_INFORMATIONAL_VIEW_UNIT(LntApplicationCorruptedViewUnit)
TOVIK_LNT_INFORMATIONAL_VIEW_UNIT(LntDeviceAbsentViewUnit)
TOVIK_LNT_INFORMATIONAL_VIEW_UNIT(LntHardwareOffViewUnit)
TOVIK_LNT_INFORMATIONAL_VIEW_UNIT(LntWifiHardwareOffViewUnit)
TOVIK_LNT_INFORMATIONAL_VIEW_UNIT(LntSimAbsentViewUnit)
TOVIK_LNT_INFORMATIONAL_VIEW_UNIT(LntSimNotSupportedViewUnit)
#undef TOVIK_LNT_INFORMATIONAL_VIEW_UNIT

}
}
}
}
