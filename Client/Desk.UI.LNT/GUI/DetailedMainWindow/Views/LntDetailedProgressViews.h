#pragma once

#include "GUI/DetailedMainWindow/Views/LntDetailedView.h"

#include <QRect>
#include <QWidget>

class QLabel;

namespace Tovik {
namespace GUI {
class Label;
class ProgressAnimationLabel;
namespace DetailedMainWindow {
namespace Views {

// The widget of a view that shows an operation under way: a title, a frame animation on top and
// the connection picture. The same widget serves both main windows.
class LntDetailedProgressView : public QWidget
{
    Q_OBJECT
public:
    Label* AdditionalTextLabel() const { return additionalTextLabel_; }
    ProgressAnimationLabel* ProgressIcon() const { return progressIcon_; }
    QLabel* ConnectionIcon() const { return connectionIcon_; }

protected:
    struct Form
    {
        const char* className;
        const char* windowTitle;
        int width;
        QRect labelGeometry;
        Qt::Alignment labelAlignment;
        QRect progressGeometry;
        const char* progressPicture;
        QRect iconGeometry;
        const char* iconPicture;
        bool wifi;
        // Stacking below the animation: the title over the picture, or the other way round.
        bool titleOverIcon;
    };

    LntDetailedProgressView(const Form& form, QWidget* parent, Qt::WindowFlags flags);

private:
    Label* additionalTextLabel_ = nullptr;
    ProgressAnimationLabel* progressIcon_ = nullptr;
    QLabel* connectionIcon_ = nullptr;
};

TOVIK_LNT_DETAILED_VIEW(LntDetailedTurningOnView, LntDetailedProgressView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedTurningOffView, LntDetailedProgressView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedScanningView, LntDetailedProgressView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedObtainingIpView, LntDetailedProgressView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedConnectingView, LntDetailedProgressView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedDisconnectingView, LntDetailedProgressView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedWifiTurningOnView, LntDetailedProgressView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedWifiTurningOffView, LntDetailedProgressView)

}
}
}
}
