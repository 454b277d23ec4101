#include "Localization/LntSummaryResourceManager.h"

namespace Tovik {
namespace Localization {

LntSummaryResourceManager::LntSummaryResourceManager(LANGUAGE language)
    : SummaryResourceManager(language)
{
}

LntSummaryResourceManager::~LntSummaryResourceManager() = default;

#define TOVIK_LNT_PIXMAP_DEFINITION(Name, State)                                                                       \
    const QPixmap& LntSummaryResourceManager::Name()                                                                   \
    {                                                                                                                  \
        return LazyInitPixmap(Name##_, QStringLiteral(":/Resources/Form_GrayButtonBig_" State ".png"));                \
    }
TOVIK_LNT_SUMMARY_PIXMAPS(TOVIK_LNT_PIXMAP_DEFINITION)
#undef TOVIK_LNT_PIXMAP_DEFINITION

}
}
