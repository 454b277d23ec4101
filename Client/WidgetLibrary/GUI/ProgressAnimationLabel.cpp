/*
 * Shows frames fetched by index from a callback: init stores the callback and shows frame 0, then
 * incrementProgress and reset move the index and redraw.
 */
#include "GUI/ProgressAnimationLabel.h"

#include "System/Assert.h"

namespace Tovik {
namespace GUI {

ProgressAnimationLabel::ProgressAnimationLabel(QWidget* parent)
    : QLabel(parent)
{
}

void ProgressAnimationLabel::init(const GetPixmapDelegate& getPixmap, int frameCount)
{
    getPixmapDelegate_ = getPixmap;
    frameCount_ = frameCount;
    frameIndex_ = 0;
    updatePixmap();
}

void ProgressAnimationLabel::incrementProgress()
{
    // With 3 frames the index runs 0, 1, 2, 0; with a count of 0 or less it stays 0.
    frameIndex_ = frameIndex_ + 1 >= frameCount_ ? 0 : frameIndex_ + 1;
    updatePixmap();
}

void ProgressAnimationLabel::reset()
{
    frameIndex_ = 0;
    updatePixmap();
}

void ProgressAnimationLabel::updatePixmap()
{
    if (TOVIK_ALARM_IF(!getPixmapDelegate_))
        return;
    // Without frames there is nothing to ask the callback for.
    if (frameCount_ <= 0)
        return;
    setPixmap(getPixmapDelegate_(frameIndex_));
}

}
}
