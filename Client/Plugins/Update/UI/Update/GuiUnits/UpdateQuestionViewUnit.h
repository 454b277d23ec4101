#pragma once

#include "Update/GuiUnits/UpdateViewUnit.h"

namespace Tovik {
namespace Update {
namespace GuiUnits {

// "QuestionView": an offer to update, with Yes and No.
class UpdateQuestionViewUnit : public UpdateViewUnit
{
public:
    explicit UpdateQuestionViewUnit(const QString& id);
    ~UpdateQuestionViewUnit() override;

    void Init() override;
    bool SetUpdateResult(UPDATE_RESULT result) override;
    virtual void SetTexts(const QString& text, const QString& additionalText) = 0;
};

}
}
}
