#pragma once

#include "System/Delegate.h"

#include <QLabel>
#include <QPixmap>

namespace Tovik {
namespace GUI {

// A label that shows one frame of an animation at a time; the frames come from a callback and the
// owner advances them.
class ProgressAnimationLabel : public QLabel
{
    Q_OBJECT
public:
    using GetPixmapDelegate = System::Delegate<const QPixmap&(int)>;

    explicit ProgressAnimationLabel(QWidget* parent = nullptr);

    void init(const GetPixmapDelegate& getPixmap, int frameCount);
    // Wraps to frame 0 at the frame count or past it, so the index never grows without bound.
    void incrementProgress();
    void reset();

    int frameIndex() const { return frameIndex_; }

private:
    void updatePixmap();

    GetPixmapDelegate getPixmapDelegate_;
    int frameIndex_ = 0;
    int frameCount_ = 0;
};

}
}
