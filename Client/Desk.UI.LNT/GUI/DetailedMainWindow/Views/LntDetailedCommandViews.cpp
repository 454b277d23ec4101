/*
 * Builds the fixed 303 x 130 panels that show a title, one command button and, in some, a picture
 * with a badge. One base constructor creates the child widgets from a form, and the derived
 * constructors only hand it their names, rectangles and resources. No signal is connected here;
 * the title and the button are reached through the public pointers.
 */
#include "GUI/DetailedMainWindow/Views/LntDetailedCommandViews.h"

#include "GUI/Button.h"
#include "GUI/DetailedMainWindow/Views/LntViewParts.h"
#include "GUI/Label.h"

#include <QLabel>

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Views {

LntDetailedCommandView::LntDetailedCommandView(const Form& form, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(QLatin1String(form.className));
    resize(303, 130);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    titleLabel = AddViewText(this, form.titleName, form.titleGeometry, 15, kViewGrey, form.titleAlignment);
    // A null name creates no label at all, so a lookup of "ConnectionIcon" in the service-stopped
    // view finds nothing.
    if (form.iconPicture != nullptr)
        AddViewPicture(this, "ConnectionIcon", form.iconGeometry, form.iconPicture)->setLineWidth(0);
    // Created after the picture, so it is stacked over that picture's lower right corner.
    if (form.badgePicture != nullptr)
        AddViewPicture(this, "WarningIcon", QRect(227, 95, 27, 27), form.badgePicture)
            ->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    button = AddViewButton(this, form.buttonName, form.buttonGeometry);
    button->setLineWidth(0);
    // Drops the five letters of "Class": "DetailedNoNetworkViewClass" gives
    // "DetailedNoNetworkView". A class name passed in must therefore end in that word.
    setWindowTitle(QLatin1String(form.className).chopped(5));
}

namespace {

constexpr Qt::Alignment kTop = Qt::AlignLeft | Qt::AlignTop;
constexpr Qt::Alignment kCentred = Qt::AlignLeft | Qt::AlignVCenter;
const QRect kButton(13, 83, 102, 29);
const QRect kIcon(128, 20, 114, 91);
const char kConnection[] = ":/Resources/Connection0.png";

}

// The arguments after Name fill Form by position, so they must keep the order of its fields.
#define TOVIK_LNT_COMMAND_VIEW(Name, ...)                                                                              \
    Name::Name(QWidget* parent, Qt::WindowFlags flags)                                                                 \
        : LntDetailedCommandView({__VA_ARGS__}, parent, flags)                                                         \
    {                                                                                                                  \
    }

// The title covers rows 36 to 82 and so ends right above the button, which starts at row 83.
TOVIK_LNT_COMMAND_VIEW(LntDetailedNoNetworkView, "DetailedNoNetworkViewClass", "TitleLabel", QRect(13, 36, 131, 47),
    kTop, "RefreshButton", kButton, kIcon, kConnection, ":/Resources/WarningIcon.png")
TOVIK_LNT_COMMAND_VIEW(LntDetailedSoftwareOffView, "DetailedSoftwareOffViewClass", "AdditionalTextLabel",
    QRect(13, 36, 131, 47), kTop, "OnButton", kButton, kIcon, kConnection, nullptr)
TOVIK_LNT_COMMAND_VIEW(LntDetailedWifiSoftwareOffView, "DetailedWifiSoftwareOffViewClass", "AdditionalTextLabel",
    QRect(13, 36, 111, 47), kTop, "WifiOnButton", QRect(13, 83, 81, 29), QRect(123, 20, 117, 90),
    ":/Resources/Wifi_Connection0.png", nullptr)
TOVIK_LNT_COMMAND_VIEW(LntDetailedServiceStoppedView, "DetailedServiceStoppedViewClass", "AdditionalTextLabel",
    QRect(13, 53, 242, 20), kCentred, "StartButton", kButton, QRect(), nullptr, nullptr)
TOVIK_LNT_COMMAND_VIEW(LntDetailedPermissionDeniedView, "DetailedPermissionDeniedViewClass", "AdditionalTextLabel",
    QRect(13, 53, 242, 20), kCentred, "RefreshButton", kButton, QRect(), nullptr, nullptr)
#undef TOVIK_LNT_COMMAND_VIEW

}
}
}
}
