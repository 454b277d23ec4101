#pragma once

#include "Localization/SummaryLocalizationManager.h"

#include <memory>

namespace Tovik {
namespace Localization {

// The operator's summary texts: the generic catalogue's unchanged. It owns the generic catalogue
// of its language, which registered the texts first and leaves with it.
class LntSummaryLocalizationManager : public SummaryLocalizationManager
{
public:
    explicit LntSummaryLocalizationManager(LANGUAGE language);
    ~LntSummaryLocalizationManager() override;

    void AdoptGeneric(std::unique_ptr<SummaryLocalizationManager> generic) { generic_ = std::move(generic); }

private:
    std::unique_ptr<SummaryLocalizationManager> generic_;
};

class LntRussianSummaryLocalizationManager : public LntSummaryLocalizationManager
{
public:
    LntRussianSummaryLocalizationManager();
    ~LntRussianSummaryLocalizationManager() override;
};

}
}
