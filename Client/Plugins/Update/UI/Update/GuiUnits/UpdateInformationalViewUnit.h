#pragma once

#include "Update/GuiUnits/UpdateViewUnit.h"

namespace Tovik {
namespace Update {
namespace GuiUnits {

// "InformationalView": an outcome or a notice, with an OK button.
class UpdateInformationalViewUnit : public UpdateViewUnit
{
public:
    explicit UpdateInformationalViewUnit(const QString& id);
    ~UpdateInformationalViewUnit() override;

    void Init() override;
    bool SetUpdateResult(UPDATE_RESULT result) override;
    // Tells the view once it shows (true), then whether the result was a firmware success.
    void OnActivated() override;
    virtual void SetSucceeded(bool succeeded) = 0;
    virtual void SetTexts(const QString& text, const QString& additionalText) = 0;
};

}
}
}
