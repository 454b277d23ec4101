#pragma once

#include "GUI/DetailedMainWindow/Views/LntDetailedView.h"

#include <QRect>
#include <QWidget>

class QLabel;

namespace Tovik {
namespace GUI {
class Button;
class Label;
namespace DetailedMainWindow {
namespace Views {

// A view with a title, a picture and one command: no network, switched off, service stopped,
// permission denied.
class LntDetailedCommandView : public QWidget
{
    Q_OBJECT
public:
    Label* titleLabel = nullptr;
    Button* button = nullptr;

protected:
    struct Form
    {
        const char* className;
        const char* titleName;
        QRect titleGeometry;
        Qt::Alignment titleAlignment;
        const char* buttonName;
        QRect buttonGeometry;
        // Picture and badge; a null name means none.
        QRect iconGeometry;
        const char* iconPicture;
        const char* badgePicture;
    };

    LntDetailedCommandView(const Form& form, QWidget* parent, Qt::WindowFlags flags);
};

TOVIK_LNT_DETAILED_VIEW(LntDetailedNoNetworkView, LntDetailedCommandView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedSoftwareOffView, LntDetailedCommandView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedWifiSoftwareOffView, LntDetailedCommandView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedServiceStoppedView, LntDetailedCommandView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedPermissionDeniedView, LntDetailedCommandView)

}
}
}
}
