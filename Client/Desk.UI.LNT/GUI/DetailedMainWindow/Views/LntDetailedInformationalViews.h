#pragma once

#include "GUI/DetailedMainWindow/Views/LntDetailedView.h"

#include <QRect>
#include <QWidget>

class QLabel;

namespace Tovik {
namespace GUI {
class Label;
namespace DetailedMainWindow {
namespace Views {

// The widget of a view that only informs: one text and, in some, a picture with an error badge,
// at fixed places on a 303 x 130 panel. The same widget serves both main windows.
class LntDetailedInformationalView : public QWidget
{
    Q_OBJECT
public:
    // The text label: "AdditionalTextLabel" or "TitleLabel".
    Label* TextLabel() const { return textLabel_; }

protected:
    enum Picture
    {
        NoPicture,
        Modem,
        SimCard,
    };
    struct Form
    {
        const char* className;
        const char* windowTitle;
        const char* labelName;
        QRect labelGeometry;
        bool wordWrap;
        bool fixedSizePolicy;
        Picture picture;
        bool errorBadge;
    };

    LntDetailedInformationalView(const Form& form, QWidget* parent, Qt::WindowFlags flags);

private:
    Label* textLabel_ = nullptr;
};

TOVIK_LNT_DETAILED_VIEW(LntDetailedInitView, LntDetailedInformationalView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedApplicationCorruptedView, LntDetailedInformationalView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedDeviceAbsentView, LntDetailedInformationalView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedHardwareOffView, LntDetailedInformationalView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedWifiHardwareOffView, LntDetailedInformationalView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedSimAbsentView, LntDetailedInformationalView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedSimNotSupportedView, LntDetailedInformationalView)

}
}
}
}
