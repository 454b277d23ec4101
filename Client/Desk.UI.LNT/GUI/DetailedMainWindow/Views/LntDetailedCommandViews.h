#pragma once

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

#define TOVIK_LNT_COMMAND_VIEW(Name)                                                                                   \
    class Name : public LntDetailedCommandView                                                                         \
    {                                                                                                                  \
        Q_OBJECT                                                                                                       \
    public:                                                                                                            \
        explicit Name(QWidget* parent = nullptr, Qt::WindowFlags flags = {});                                          \
    };

TOVIK_LNT_COMMAND_VIEW(LntDetailedNoNetworkView)
TOVIK_LNT_COMMAND_VIEW(LntDetailedSoftwareOffView)
TOVIK_LNT_COMMAND_VIEW(LntDetailedWifiSoftwareOffView)
TOVIK_LNT_COMMAND_VIEW(LntDetailedServiceStoppedView)
TOVIK_LNT_COMMAND_VIEW(LntDetailedPermissionDeniedView)
#undef TOVIK_LNT_COMMAND_VIEW

}
}
}
}
