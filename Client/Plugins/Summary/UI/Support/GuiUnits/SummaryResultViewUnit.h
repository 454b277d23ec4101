#pragma once

#include "Support/GuiUnits/SummaryViewUnit.h"

namespace Tovik {
namespace Support {
namespace GuiUnits {

// "ResultView": the report was accepted; shows its code when there is one ("Result").
class SummaryResultViewUnit : public SummaryViewUnit
{
public:
    explicit SummaryResultViewUnit(const QString& id);
    ~SummaryResultViewUnit() override;

    void Init() override;
    bool SetSummaryState(SUMMARY_STATE state) override;
    // The code's text ("Summary code: %1"), or the plain success text without a code.
    virtual void SetResultCode(const QString& code);
};

}
}
}
