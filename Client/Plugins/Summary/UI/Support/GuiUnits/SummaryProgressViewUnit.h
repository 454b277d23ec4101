#pragma once

#include "Support/GuiUnits/SummaryViewUnit.h"

namespace Tovik {
namespace Support {
namespace GuiUnits {

// "ProgressView": collecting or sending, with an animation the core drives and a Cancel button.
class SummaryProgressViewUnit : public SummaryViewUnit
{
public:
    explicit SummaryProgressViewUnit(const QString& id);
    ~SummaryProgressViewUnit() override;

    // Adds the actions "Actions.OnProgress" and "Actions.ResetProgress" too.
    void Init() override;
    bool SetSummaryState(SUMMARY_STATE state) override;
    virtual void SetText(const QString& text) = 0;
    virtual void ResetProgress() = 0;
    virtual void IncrementProgress() = 0;
};

}
}
}
