#pragma once

#include <QString>

namespace Tovik {
namespace Localization {

// Passed between the client's libraries as a 32-bit integer.
enum LANGUAGE : int
{
    LANGUAGE_English = 1,
    LANGUAGE_Russian = 2,
};

class LanguageHelper
{
public:
    static LANGUAGE GetDefaultLanguage();
    // "en_US", "ru_RU"; an unknown value is reported and gives "ru_RU".
    static QString GetLanguageName(LANGUAGE language);
};

}
}
