#pragma once

#include "Localization/SummaryResourceManager.h"

#include <QPixmap>

// clang-format off
#define TOVIK_LNT_SUMMARY_PIXMAPS(X) \
    X(ShowSummaryButtonPixmap_Normal, "Normal") X(ShowSummaryButtonPixmap_Hover, "Hover") \
    X(ShowSummaryButtonPixmap_Pressed, "Pressed") \
    X(CancelButtonPixmap_Normal, "Normal") X(CancelButtonPixmap_Hover, "Hover") X(CancelButtonPixmap_Pressed, "Pressed")
#define TOVIK_LNT_SUMMARY_COLORS(X) \
    X(ShowSummaryButton_TextColorNormal, 0xff585858u) X(ShowSummaryButton_TextColorHover, 0xff000000u) \
    X(ShowSummaryButton_TextColorPressed, 0xff585858u) \
    X(CancelButton_TextColorNormal, 0xff585858u) X(CancelButton_TextColorHover, 0xff000000u) \
    X(CancelButton_TextColorPressed, 0xff585858u)
// clang-format on

namespace Tovik {
namespace Localization {

// The operator's summary resources: the button pictures (each accessor with its own cache, loaded
// on first use) and the button text colours. GUI thread only.
class LntSummaryResourceManager : public SummaryResourceManager
{
public:
    explicit LntSummaryResourceManager(LANGUAGE language);
    ~LntSummaryResourceManager() override;

#define TOVIK_LNT_PIXMAP_ACCESSOR(Name, State) virtual const QPixmap& Name();
    TOVIK_LNT_SUMMARY_PIXMAPS(TOVIK_LNT_PIXMAP_ACCESSOR)
#undef TOVIK_LNT_PIXMAP_ACCESSOR
#define TOVIK_LNT_COLOR_ACCESSOR(Name, Argb)                                                                           \
    virtual unsigned int Name() const { return Argb; }
    TOVIK_LNT_SUMMARY_COLORS(TOVIK_LNT_COLOR_ACCESSOR)
#undef TOVIK_LNT_COLOR_ACCESSOR

private:
#define TOVIK_LNT_PIXMAP_CACHE(Name, State) QPixmap Name##_;
    TOVIK_LNT_SUMMARY_PIXMAPS(TOVIK_LNT_PIXMAP_CACHE)
#undef TOVIK_LNT_PIXMAP_CACHE
};

}
}
