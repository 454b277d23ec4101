#pragma once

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

#define TOVIK_LNT_PROGRESS_VIEW(Name)                                                                                  \
    class Name : public LntDetailedProgressView                                                                        \
    {                                                                                                                  \
        Q_OBJECT                                                                                                       \
    public:                                                                                                            \
        explicit Name(QWidget* parent = nullptr, Qt::WindowFlags flags = {});                                          \
    };

TOVIK_LNT_PROGRESS_VIEW(LntDetailedTurningOnView)
TOVIK_LNT_PROGRESS_VIEW(LntDetailedTurningOffView)
TOVIK_LNT_PROGRESS_VIEW(LntDetailedScanningView)
TOVIK_LNT_PROGRESS_VIEW(LntDetailedObtainingIpView)
TOVIK_LNT_PROGRESS_VIEW(LntDetailedConnectingView)
TOVIK_LNT_PROGRESS_VIEW(LntDetailedDisconnectingView)
TOVIK_LNT_PROGRESS_VIEW(LntDetailedWifiTurningOnView)
TOVIK_LNT_PROGRESS_VIEW(LntDetailedWifiTurningOffView)
#undef TOVIK_LNT_PROGRESS_VIEW

}
}
}
}
