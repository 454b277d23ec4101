/*
 * Runs the animated views for operations under way, with everything that differs between them held
 * in a Shape. StyleWidget creates the timer, sets the picture and hands the frames to the
 * animation label; OnActivated rewinds the animation and starts the timer, whose ticks call
 * OnProgress. OnDeactivated stops the timer and the destructor disposes of it. Styling has to come
 * before activation, because the timer id that activation uses is made there.
 */
#include "GuiUnits/MainWindow/Views/LntProgressViewUnits.h"

#include "GUI/DetailedMainWindow/Views/LntDetailedProgressViews.h"
#include "GUI/Label.h"
#include "GUI/ProgressAnimationLabel.h"
#include "Localization/LntResourceManager.h"
#include "Localization/LocalizationManager.h"
#include "Plugin/InterfaceProvider.h"
#include "System/SynchronizeInvoke.h"

#include <QLabel>

namespace Tovik {
namespace GuiUnits {
namespace MainWindow {
namespace Views {

using namespace GUI::DetailedMainWindow::Views;
using Localization::LntResourceManager;
using Localization::LocalizationManager;
using Localization::ResourceManager;

namespace {

// The invoker is looked up anew for each use and may be null; every caller tests it and then
// leaves the timer alone.
System::SynchronizeInvoke* GuiInvoker() { return Plugin::InterfaceProvider::GetInterface<System::SynchronizeInvoke>(); }

}

LntProgressViewUnit::LntProgressViewUnit(const QString& id, const Shape& shape)
    : LntViewUnit(id)
    , shape_(shape)
{
}

LntProgressViewUnit::~LntProgressViewUnit()
{
    // An id of 0 means that StyleWidget never obtained a timer, so there is nothing to dispose of.
    if (timerId_ == 0)
        return;
    // The timer's callback is bound to this unit, so the timer must not outlive it.
    if (System::SynchronizeInvoke* invoker = GuiInvoker())
        invoker->DisposeTimer(timerId_);
}

LntDetailedProgressView* LntProgressViewUnit::View() { return GetWidgetAs<LntDetailedProgressView>(); }

void LntProgressViewUnit::Init()
{
    LntViewUnit::Init();
    // Only units with SignalLevelPicture follow the property. A value that does not convert to a
    // number becomes 0 in toInt, which gives the same picture as LevelZeroPicture.
    if (shape_.picture == SignalLevelPicture)
        WatchProperty(QStringLiteral("SignalLevel"),
            [this](const QVariant& level) { SetConnectionPixmap(View()->ConnectionIcon(), level.toInt()); });
    // These named actions reach the same methods as the timer and the activation, so the animation
    // can also be rewound or moved on by name, without a tick.
    AddOwnAction(QStringLiteral("ResetProgress"), [this] { ResetProgress(); });
    AddOwnAction(QStringLiteral("OnProgress"), [this] { OnProgress(); });
}

void LntProgressViewUnit::StyleWidget()
{
    // Made before the skin is checked, so the unit has its timer even when the frames cannot be
    // loaded.
    if (System::SynchronizeInvoke* invoker = GuiInvoker())
        timerId_ = invoker->CreateTimer();
    // SignalLevelPicture is served by the watch set in Init, and FormPicture matches neither test,
    // so the form's picture stays.
    if (shape_.picture == LevelZeroPicture)
        SetConnectionPixmap(View()->ConnectionIcon(), 0);
    if (shape_.titleShadow)
        SetTitleShadow(View()->AdditionalTextLabel());
    LntResourceManager* skin = LntResourceManager::GetInstance();
    if (skin == nullptr)
        return;
    GUI::ProgressAnimationLabel::GetPixmapDelegate frames;
    int count = 0;
    // Frames and count must come from the same set, since the label receives both together. A new
    // value of Frames needs a case here, or the label is given an empty delegate and a count of 0.
    switch (shape_.frames) {
    case ProgressFrames:
        // These frames are members of the base class ResourceManager, so the skin is cast to it to
        // match the member pointer; the other two sets belong to LntResourceManager itself.
        frames = GUI::ProgressAnimationLabel::GetPixmapDelegate(
            static_cast<ResourceManager*>(skin), &ResourceManager::FormProgressAnimationBitmap);
        count = static_cast<ResourceManager*>(skin)->FormProgressAnimationPhasesCount();
        break;
    case SmallProgressFrames:
        frames =
            GUI::ProgressAnimationLabel::GetPixmapDelegate(skin, &LntResourceManager::FormProgressAnimationSmallBitmap);
        count = skin->FormProgressAnimationSmallPhasesCount();
        break;
    case ScanningFrames:
        frames = GUI::ProgressAnimationLabel::GetPixmapDelegate(skin, &LntResourceManager::FormScanningAnimationBitmap);
        count = skin->FormScanningAnimationPhasesCount();
        break;
    }
    View()->ProgressIcon()->init(frames, count);
}

// The title is kept as a pointer to a catalogue getter and not as a string, so each call reads the
// text afresh.
void LntProgressViewUnit::Localize() { View()->AdditionalTextLabel()->setText(BaseText(shape_.title)); }

void LntProgressViewUnit::OnActivated()
{
    LntViewUnit::OnActivated();
    // Rewinding comes before the screenshot check, so a screenshot shows the starting frame even
    // if the view was animated earlier.
    if (IsWidgetCreated())
        View()->ProgressIcon()->reset();
    if (Property(QStringLiteral("IsScreenshotting")).toBool())
        return;
    // The interval comes from the shape: 300 ms gives a little over three steps a second, 200 ms
    // gives five.
    if (System::SynchronizeInvoke* invoker = GuiInvoker())
        invoker->StartTimer(
            timerId_, System::Delegate<void()>(this, &LntProgressViewUnit::OnProgress), shape_.intervalMs, false);
}

void LntProgressViewUnit::OnDeactivated()
{
    LntViewUnit::OnDeactivated();
    // Also reached when a screenshot activation started nothing. The timer is stopped but kept, so
    // the next activation can start the same id again.
    if (System::SynchronizeInvoke* invoker = GuiInvoker())
        invoker->StopTimer(timerId_);
}

void LntProgressViewUnit::OnProgress()
{
    // A tick or a named action may come while there is no widget, and is then ignored.
    if (IsWidgetCreated())
        View()->ProgressIcon()->incrementProgress();
}

void LntProgressViewUnit::ResetProgress()
{
    if (IsWidgetCreated())
        View()->ProgressIcon()->reset();
}

// The braces fill Shape by position, so their order must match the order of its fields. Title is
// the bare name of a LocalizationManager getter, as the macro adds the class and takes the
// address.
#define TOVIK_LNT_PROGRESS_VIEW_UNIT(Name, Widget, Frames, Interval, Picture, Shadow, Title)                           \
    Name::Name(const QString& id)                                                                                      \
        : LntProgressViewUnit(id, {Frames, Interval, Picture, Shadow, &LocalizationManager::Title})                    \
    {                                                                                                                  \
    }                                                                                                                  \
    QWidget* Name::CreateWidget() { return new Widget(NewWidgetParent()); }

// Reading an entry: LntScanningViewUnit steps through the scanning frames every 200 ms, shows the
// picture of level 0 and has a shadow on its title.
TOVIK_LNT_PROGRESS_VIEW_UNIT(LntTurningOnViewUnit, LntDetailedTurningOnView, ProgressFrames, 300, LevelZeroPicture,
    false, MainWindow_TurningOnView_TitleText)
TOVIK_LNT_PROGRESS_VIEW_UNIT(LntTurningOffViewUnit, LntDetailedTurningOffView, ProgressFrames, 300, LevelZeroPicture,
    false, MainWindow_TurningOffView_TitleText)
TOVIK_LNT_PROGRESS_VIEW_UNIT(LntScanningViewUnit, LntDetailedScanningView, ScanningFrames, 200, LevelZeroPicture, true,
    MainWindow_ScanningView_TitleText)
TOVIK_LNT_PROGRESS_VIEW_UNIT(LntObtainingIpViewUnit, LntDetailedObtainingIpView, ProgressFrames, 300,
    SignalLevelPicture, false, MainWindow_ObtainingIpView_AdditionalText)
TOVIK_LNT_PROGRESS_VIEW_UNIT(LntConnectingViewUnit, LntDetailedConnectingView, ProgressFrames, 300, SignalLevelPicture,
    true, MainWindow_ConnectingView_TitleText)
TOVIK_LNT_PROGRESS_VIEW_UNIT(LntDisconnectingViewUnit, LntDetailedDisconnectingView, ProgressFrames, 300,
    SignalLevelPicture, true, MainWindow_DisconnectingView_TitleText)
TOVIK_LNT_PROGRESS_VIEW_UNIT(LntWifiTurningOnViewUnit, LntDetailedWifiTurningOnView, SmallProgressFrames, 300,
    FormPicture, false, MainWindow_WifiTurningOnView_TitleText)
TOVIK_LNT_PROGRESS_VIEW_UNIT(LntWifiTurningOffViewUnit, LntDetailedWifiTurningOffView, SmallProgressFrames, 300,
    FormPicture, false, MainWindow_WifiTurningOffView_TitleText)
#undef TOVIK_LNT_PROGRESS_VIEW_UNIT

}
}
}
}
