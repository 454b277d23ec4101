/*
 * Builds the panels that only tell the user something: one text and, in some, a device or SIM card
 * picture with an error badge. The base constructor does all the work from a form, and each
 * derived constructor supplies one row of values. The text label is kept for TextLabel(); the
 * pictures are not stored and can be reached only as child widgets by object name.
 */
#include "GUI/DetailedMainWindow/Views/LntDetailedInformationalViews.h"

#include "GUI/DetailedMainWindow/Views/LntViewParts.h"
#include "GUI/Label.h"

#include <QLabel>

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Views {

namespace {

QLabel* AddPicture(QWidget* parent, const char* name, const QRect& geometry, const char* resource)
{
    QLabel* picture = AddViewPicture(parent, name, geometry, resource);
    picture->setLineWidth(0);
    return picture;
}

}

LntDetailedInformationalView::LntDetailedInformationalView(const Form& form, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(QLatin1String(form.className));
    resize(303, 130);
    // Without this the widget keeps QWidget's default Preferred policy, so a layout may stretch it
    // beyond 303 x 130.
    if (form.fixedSizePolicy)
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    textLabel_ = AddViewText(this, form.labelName, form.labelGeometry, 15, kViewGrey, Qt::AlignLeft | Qt::AlignVCenter);
    textLabel_->setWordWrap(form.wordWrap);

    // NoPicture matches neither branch, so no picture label is created.
    if (form.picture == Modem)
        AddPicture(this, "DeviceIcon", QRect(129, 35, 112, 75), ":/Resources/Modem.png");
    else if (form.picture == SimCard)
        AddPicture(this, "SimCardLabel", QRect(129, 31, 119, 79), ":/Resources/SIMcard.png");
    // Added last so that it lies over the picture's lower right corner. It does not depend on the
    // picture field.
    if (form.errorBadge) {
        QLabel* badge = AddPicture(this, "ErrorIcon", QRect(227, 95, 27, 27), ":/Resources/ErrorIcon.png");
        badge->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    }
    // Given separately because the two SIM views use the same string for title and object name,
    // while the others leave out "Class".
    setWindowTitle(QLatin1String(form.windowTitle));
}

namespace {

const QRect kWide(13, 32, 242, 80);
// Covers columns 13 to 127 and so ends before the pictures, which start at column 129.
const QRect kNarrow(13, 32, 115, 80);

}

// The values fill Form by position. The two flags after the rectangle are wordWrap and
// fixedSizePolicy; swapping them would still compile.
LntDetailedInitView::LntDetailedInitView(QWidget* parent, Qt::WindowFlags flags)
    : LntDetailedInformationalView(
        {"DetailedInitViewClass", "DetailedInitView", "AdditionalTextLabel", kWide, false, true, NoPicture, false},
        parent, flags)
{
}

LntDetailedApplicationCorruptedView::LntDetailedApplicationCorruptedView(QWidget* parent, Qt::WindowFlags flags)
    : LntDetailedInformationalView({"DetailedApplicationCorruptedViewClass", "DetailedApplicationCorruptedView",
                                       "AdditionalTextLabel", kWide, true, true, NoPicture, false},
        parent, flags)
{
}

LntDetailedDeviceAbsentView::LntDetailedDeviceAbsentView(QWidget* parent, Qt::WindowFlags flags)
    : LntDetailedInformationalView({"DetailedDeviceAbsentViewClass", "DetailedDeviceAbsentView", "AdditionalTextLabel",
                                       kNarrow, true, true, Modem, true},
        parent, flags)
{
}

// The label name also goes into the style sheet selector, and lookups by object name depend on it.
LntDetailedHardwareOffView::LntDetailedHardwareOffView(QWidget* parent, Qt::WindowFlags flags)
    : LntDetailedInformationalView(
        {"DetailedHardwareOffViewClass", "DetailedHardwareOffView", "TitleLabel", kWide, false, true, NoPicture, false},
        parent, flags)
{
}

LntDetailedWifiHardwareOffView::LntDetailedWifiHardwareOffView(QWidget* parent, Qt::WindowFlags flags)
    : LntDetailedInformationalView({"DetailedWifiHardwareOffViewClass", "DetailedWifiHardwareOffView", "TitleLabel",
                                       kWide, false, true, NoPicture, false},
        parent, flags)
{
}

LntDetailedSimAbsentView::LntDetailedSimAbsentView(QWidget* parent, Qt::WindowFlags flags)
    : LntDetailedInformationalView({"DetailedSimAbsentViewClass", "DetailedSimAbsentViewClass", "TitleLabel", kNarrow,
                                       false, false, SimCard, false},
        parent, flags)
{
}

// Differs from the SIM-absent form only in its names and in the error badge.
LntDetailedSimNotSupportedView::LntDetailedSimNotSupportedView(QWidget* parent, Qt::WindowFlags flags)
    : LntDetailedInformationalView({"DetailedSimNotSupportedViewClass", "DetailedSimNotSupportedViewClass",
                                       "TitleLabel", kNarrow, false, false, SimCard, true},
        parent, flags)
{
}

}
}
}
}
