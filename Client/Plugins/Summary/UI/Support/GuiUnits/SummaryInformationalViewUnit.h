#pragma once

#include "Support/GuiUnits/SummaryViewUnit.h"

namespace Tovik {
namespace Support {
namespace GuiUnits {

// "InformationalView": sending failed or cancelled, with a button that shows the collected data.
class SummaryInformationalViewUnit : public SummaryViewUnit
{
public:
    explicit SummaryInformationalViewUnit(const QString& id);
    ~SummaryInformationalViewUnit() override;

    void Init() override;
    bool SetSummaryState(SUMMARY_STATE state) override;
    virtual void SetText(const QString& text) = 0;
};

}
}
}
