#pragma once

#include "Localization/UpdateResourceManager.h"

#include <QPixmap>
#include <QString>

// The operator's button pictures: each accessor has its own cache, though they share three files.
// clang-format off
#define TOVIK_LNT_UPDATE_PIXMAPS(X) \
    X(OkButtonPixmap_Normal, "Normal") X(OkButtonPixmap_Hover, "Hover") X(OkButtonPixmap_Pressed, "Pressed") \
    X(NoButtonPixmap_Normal, "Normal") X(NoButtonPixmap_Hover, "Hover") X(NoButtonPixmap_Pressed, "Pressed") \
    X(YesButtonPixmap_Normal, "Normal") X(YesButtonPixmap_Hover, "Hover") X(YesButtonPixmap_Pressed, "Pressed") \
    X(CancelButtonPixmap_Normal, "Normal") X(CancelButtonPixmap_Hover, "Hover") X(CancelButtonPixmap_Pressed, "Pressed")
#define TOVIK_LNT_UPDATE_COLORS(X) \
    X(OkButton_TextColorNormal, 0xff585858u) X(OkButton_TextColorHover, 0xff000000u) X(OkButton_TextColorPressed, 0xff585858u) \
    X(YesButton_TextColorNormal, 0xff585858u) X(YesButton_TextColorHover, 0xff000000u) X(YesButton_TextColorPressed, 0xff585858u) \
    X(NoButton_TextColorNormal, 0xff585858u) X(NoButton_TextColorHover, 0xff000000u) X(NoButton_TextColorPressed, 0xff585858u) \
    X(CancelButton_TextColorNormal, 0xff585858u) X(CancelButton_TextColorHover, 0xff000000u) X(CancelButton_TextColorPressed, 0xff585858u)
// clang-format on

namespace Tovik {
namespace Localization {

// The operator's update resources: the message template, the button pictures and text colours.
// Each resource is loaded on first use. GUI thread only.
class LntUpdateResourceManager : public UpdateResourceManager
{
public:
    explicit LntUpdateResourceManager(LANGUAGE language);
    ~LntUpdateResourceManager() override;

    // A rich-text page with %1 (the main text) and %2 (the additional text).
    virtual const QString& UpdateWindow_MessageTemplate();

#define TOVIK_LNT_PIXMAP_ACCESSOR(Name, State) virtual const QPixmap& Name();
    TOVIK_LNT_UPDATE_PIXMAPS(TOVIK_LNT_PIXMAP_ACCESSOR)
#undef TOVIK_LNT_PIXMAP_ACCESSOR
#define TOVIK_LNT_COLOR_ACCESSOR(Name, Argb)                                                                           \
    virtual unsigned int Name() const { return Argb; }
    TOVIK_LNT_UPDATE_COLORS(TOVIK_LNT_COLOR_ACCESSOR)
#undef TOVIK_LNT_COLOR_ACCESSOR

private:
    QString messageTemplate_;
#define TOVIK_LNT_PIXMAP_CACHE(Name, State) QPixmap Name##_;
    TOVIK_LNT_UPDATE_PIXMAPS(TOVIK_LNT_PIXMAP_CACHE)
#undef TOVIK_LNT_PIXMAP_CACHE
};

}
}
