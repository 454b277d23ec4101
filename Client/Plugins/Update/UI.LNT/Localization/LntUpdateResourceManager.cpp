/*
 * Loads the operator's message template and button pictures on demand: an accessor gives its own
 * cache member and a resource path to a lazy loader and returns the result by reference.
 */
#include "Localization/LntUpdateResourceManager.h"

namespace Tovik {
namespace Localization {

LntUpdateResourceManager::LntUpdateResourceManager(LANGUAGE language)
    : UpdateResourceManager(language)
{
}

LntUpdateResourceManager::~LntUpdateResourceManager() = default;

const QString& LntUpdateResourceManager::UpdateWindow_MessageTemplate()
{
    return LazyInitText(messageTemplate_, QStringLiteral(":/Resources/UpdateWindow_Message_Template.html"));
}

// State has to be a string literal, because it is joined to the path at compile time:
// OkButtonPixmap_Hover fills OkButtonPixmap_Hover_ from Form_GrayButtonBig_Hover.png.
#define TOVIK_LNT_PIXMAP_DEFINITION(Name, State)                                                                       \
    const QPixmap& LntUpdateResourceManager::Name()                                                                    \
    {                                                                                                                  \
        return LazyInitPixmap(Name##_, QStringLiteral(":/Resources/Form_GrayButtonBig_" State ".png"));                \
    }
TOVIK_LNT_UPDATE_PIXMAPS(TOVIK_LNT_PIXMAP_DEFINITION)
#undef TOVIK_LNT_PIXMAP_DEFINITION

}
}
