/*
 * Builds the panels shown while an operation runs: a title, the connection picture and an
 * animation label. The base constructor creates the three children from a form and then fixes
 * their stacking, because their rectangles can overlap. The derived constructors, generated by a
 * macro, only supply names, rectangles and pictures. Nothing here starts or stops the animation;
 * callers get the label through ProgressIcon().
 */
#include "GUI/DetailedMainWindow/Views/LntDetailedProgressViews.h"

#include "GUI/DetailedMainWindow/Views/LntViewParts.h"
#include "GUI/Label.h"
#include "Localization/ResourceManagerBase.h"
#include "GUI/ProgressAnimationLabel.h"

#include <QPixmap>

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Views {

LntDetailedProgressView::LntDetailedProgressView(const Form& form, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(QLatin1String(form.className));
    resize(form.width, 130);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    additionalTextLabel_ =
        AddViewText(this, "AdditionalTextLabel", form.labelGeometry, 15, kViewGrey, form.labelAlignment);
    // A title longer than the label (the operator's scanning text) wraps rather than being cut.
    additionalTextLabel_->setWordWrap(true);

    connectionIcon_ = AddViewPicture(this, "ConnectionIcon", form.iconGeometry, form.iconPicture);
    connectionIcon_->setFont(QFont());
    // The line width is all this flag changes; the Wi-Fi rectangles and pictures arrive through
    // the other fields.
    if (!form.wifi)
        connectionIcon_->setLineWidth(0);

    progressIcon_ = new ProgressAnimationLabel(this);
    progressIcon_->setObjectName(QStringLiteral("ProgressIcon"));
    progressIcon_->setGeometry(form.progressGeometry);
    progressIcon_->setPixmap(Localization::ResourceManagerBase::ReadPixmap(QLatin1String(form.progressPicture)));

    // Each raise() moves a widget above all its siblings, so the last call wins. With
    // titleOverIcon the order from the bottom is picture, title, animation; without it, title,
    // picture, animation.
    if (form.titleOverIcon)
        additionalTextLabel_->raise();
    else
        connectionIcon_->raise();
    progressIcon_->raise();
    setWindowTitle(QLatin1String(form.windowTitle));
}

namespace {

constexpr Qt::Alignment kCentred = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kTop = Qt::AlignLeft | Qt::AlignTop;
// Reaches column 150 while the picture starts at column 128, so the stacking order decides which
// one is on top in between.
const QRect kTitle(13, 32, 138, 80);
// Below the signal bars' feet, so no dot is drawn on a bar.
const QRect kProgress(182, 109, 69, 21);
const QRect kIcon(128, 20, 114, 91);
const char kProgressPicture[] = ":/Resources/Form_ProgressAnimation1.png";
const char kConnection[] = ":/Resources/Connection0.png";
const QRect kWifiTitle(13, 32, 111, 80);
// Lies inside the rows of kWifiTitle, below its vertical centre at about row 72, where a one-line
// title is drawn.
const QRect kWifiProgress(13, 93, 52, 16);
const QRect kWifiIcon(123, 20, 117, 90);
const char kWifiProgressPicture[] = ":/Resources/Form_ProgressAnimationSmall0.png";
const char kWifiConnection[] = ":/Resources/Wifi_Connection0.png";

}

// Title must be a string literal, since it is joined to its neighbours at compile time:
// "ScanningView" gives "DetailedScanningViewClass" and "DetailedScanningView". These fill the
// first two fields of Form, and the remaining arguments follow from width on.
#define TOVIK_LNT_PROGRESS_VIEW(Name, Title, ...)                                                                      \
    Name::Name(QWidget* parent, Qt::WindowFlags flags)                                                                 \
        : LntDetailedProgressView({"Detailed" Title "Class", "Detailed" Title, __VA_ARGS__}, parent, flags)            \
    {                                                                                                                  \
    }

// The last two values are wifi and titleOverIcon. ObtainingIpView is the one form 330 wide instead
// of 303, and ScanningView puts its animation on the picture's lower right corner instead of below
// the bars.
TOVIK_LNT_PROGRESS_VIEW(LntDetailedTurningOnView, "TurningOnView", 303, kTitle, kCentred, kProgress, kProgressPicture,
    kIcon, kConnection, false, true)
TOVIK_LNT_PROGRESS_VIEW(LntDetailedTurningOffView, "TurningOffView", 303, kTitle, kCentred, kProgress, kProgressPicture,
    kIcon, kConnection, false, true)
TOVIK_LNT_PROGRESS_VIEW(LntDetailedScanningView, "ScanningView", 303, QRect(13, 62, 138, 35), kTop,
    QRect(227, 95, 27, 27), ":/Resources/Form_ScanningAnimation0.png", kIcon, kConnection, false, false)
TOVIK_LNT_PROGRESS_VIEW(LntDetailedObtainingIpView, "ObtainingIpView", 330, QRect(13, 53, 138, 53), kTop, kProgress,
    kProgressPicture, kIcon, kConnection, false, false)
TOVIK_LNT_PROGRESS_VIEW(LntDetailedConnectingView, "ConnectingView", 303, kTitle, kCentred, kProgress, kProgressPicture,
    kIcon, kConnection, false, false)
TOVIK_LNT_PROGRESS_VIEW(LntDetailedDisconnectingView, "DisconnectingView", 303, kTitle, kCentred, kProgress,
    kProgressPicture, kIcon, kConnection, false, false)
TOVIK_LNT_PROGRESS_VIEW(LntDetailedWifiTurningOnView, "WifiTurningOnView", 303, kWifiTitle, kCentred, kWifiProgress,
    kWifiProgressPicture, kWifiIcon, kWifiConnection, true, true)
TOVIK_LNT_PROGRESS_VIEW(LntDetailedWifiTurningOffView, "WifiTurningOffView", 303, kWifiTitle, kCentred, kWifiProgress,
    kWifiProgressPicture, kWifiIcon, kWifiConnection, true, false)
#undef TOVIK_LNT_PROGRESS_VIEW

}
}
}
}
