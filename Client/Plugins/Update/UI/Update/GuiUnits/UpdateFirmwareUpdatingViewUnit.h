#pragma once

#include "Update/GuiUnits/UpdateViewUnit.h"

namespace Tovik {
namespace Update {
namespace GuiUnits {

// "FirmwareUpdatingView": the firmware being installed, with an animation the core drives.
class UpdateFirmwareUpdatingViewUnit : public UpdateViewUnit
{
public:
    explicit UpdateFirmwareUpdatingViewUnit(const QString& id);
    ~UpdateFirmwareUpdatingViewUnit() override;

    // Adds the action "Actions.OnProgress" (IncrementProgress) too.
    void Init() override;
    bool SetUpdateResult(UPDATE_RESULT result) override;
    virtual void ResetProgress() = 0;
    virtual void IncrementProgress() = 0;
    virtual void SetTexts(const QString& text, const QString& additionalText) = 0;
};

}
}
}
