#pragma once

#include "Update/GuiUnits/UpdateViewUnit.h"

namespace Tovik {
namespace Update {
namespace GuiUnits {

// "ProgressView": a download in per cent, cancellable for an application update only.
class UpdateProgressViewUnit : public UpdateViewUnit
{
public:
    explicit UpdateProgressViewUnit(const QString& id);
    ~UpdateProgressViewUnit() override;

    // Adds the action "Actions.SetProgress" (SetProgress with its integer) too.
    void Init() override;
    // Takes the two downloads: progress 0, shown, Cancel only for the application's.
    bool SetUpdateResult(UPDATE_RESULT result) override;
    // Publishes the percentage (not clamped) as "Controls.ProgressBar" "Value" and as the text.
    virtual void SetProgress(int percent);
    virtual void SetCancelButtonVisible(bool visible) = 0;

    int GetProgress() const { return progress_; }

private:
    int progress_ = 0;
};

}
}
}
