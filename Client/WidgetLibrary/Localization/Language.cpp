#include "Localization/Language.h"

#include "System/Assert.h"

namespace Tovik {
namespace Localization {

LANGUAGE LanguageHelper::GetDefaultLanguage() { return LANGUAGE_English; }

QString LanguageHelper::GetLanguageName(LANGUAGE language)
{
    switch (language) {
    case LANGUAGE_English:
        return QStringLiteral("en_US");
    case LANGUAGE_Russian:
        return QStringLiteral("ru_RU");
    }
    TOVIK_UNEXPECTED_SWITCH_VALUE(language);
    return QStringLiteral("ru_RU");
}

}
}
