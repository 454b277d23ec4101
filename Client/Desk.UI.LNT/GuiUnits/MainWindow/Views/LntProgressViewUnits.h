/*
 * Declares the units for views that animate while an operation runs. The base class does all the
 * work from a Shape given at construction, and a concrete unit adds only its widget and its
 * values. The animation label and the timer are set up when the widget is styled; after that,
 * activation and deactivation start and stop the ticks that lead to OnProgress.
 */
#pragma once

#include "GuiUnits/MainWindow/Views/LntViewUnit.h"

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Views {
class LntDetailedProgressView;
}
}
}
namespace Localization {
class LocalizationManager;
}
namespace GuiUnits {
namespace MainWindow {
namespace Views {

// A view of an operation under way. While it is the current view of its window, its own timer on
// the GUI invoker moves the animation on; "IsScreenshotting" at activation keeps the first frame.
class LntProgressViewUnit : public LntViewUnit
{
public:
    // Disposes of the timer, if one was made.
    ~LntProgressViewUnit() override;

    void Init() override;
    void OnActivated() override;
    void OnDeactivated() override;

    // One step of the animation, called by the timer and by the action of the same name.
    void OnProgress();
    void ResetProgress();

protected:
    // Chooses the set of pictures that StyleWidget loads from the skin, together with its number
    // of phases.
    enum Frames
    {
        ProgressFrames,
        SmallProgressFrames,
        ScanningFrames,
    };
    enum Picture
    {
        FormPicture,       // the form's own picture stays
        LevelZeroPicture,  // the connection picture of no signal
        SignalLevelPicture // follows "SignalLevel"
    };
    // Filled by position in the source file's macro, so a change in the order of the fields must
    // be made there too.
    struct Shape
    {
        Frames frames;
        int intervalMs;
        Picture picture;
        bool titleShadow;
        // Getter of the text that Localize puts into the additional text label, for titles as
        // well.
        const QString& (Localization::LocalizationManager::*title)() const;
    };

    LntProgressViewUnit(const QString& id, const Shape& shape);

    void StyleWidget() override;
    void Localize() override;

private:
    GUI::DetailedMainWindow::Views::LntDetailedProgressView* View();

    // A copy, because the constructor is handed a temporary.
    Shape shape_;
    // 0 until StyleWidget obtains a timer; the same id then serves every start and stop until the
    // destructor.
    unsigned int timerId_ = 0;
};

#define TOVIK_LNT_PROGRESS_VIEW_UNIT(Name)                                                                             \
    class Name : public LntProgressViewUnit                                                                            \
    {                                                                                                                  \
    public:                                                                                                            \
        explicit Name(const QString& id);                                                                              \
                                                                                                                       \
    protected:                                                                                                         \
        QWidget* CreateWidget() override;                                                                              \
    };

// Every name needs a matching entry with its shape in the source file, which defines the
// constructor and CreateWidget.
TOVIK_LNT_PROGRESS_VIEW_UNIT(LntTurningOnViewUnit)
TOVIK_LNT_PROGRESS_VIEW_UNIT(LntTurningOffViewUnit)
TOVIK_LNT_PROGRESS_VIEW_UNIT(LntScanningViewUnit)
TOVIK_LNT_PROGRESS_VIEW_UNIT(LntObtainingIpViewUnit)
TOVIK_LNT_PROGRESS_VIEW_UNIT(LntConnectingViewUnit)
TOVIK_LNT_PROGRESS_VIEW_UNIT(LntDisconnectingViewUnit)
TOVIK_LNT_PROGRESS_VIEW_UNIT(LntWifiTurningOnViewUnit)
TOVIK_LNT_PROGRESS_VIEW_UNIT(LntWifiTurningOffViewUnit)
#undef TOVIK_LNT_PROGRESS_VIEW_UNIT

}
}
}
}
