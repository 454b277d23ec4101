#pragma once

#include "Localization/FlasherTexts.h"
#include "Localization/Language.h"
#include "Localization/LocalizationManagerBase.h"
#include "Localization/LocalizationProperty.h"
#include "System/CriticalSection.h"

#include <QScopedPointer>

namespace Tovik {
namespace Localization {

// The "Language" setting: 1 English, 2 Russian, anything else the default language.
LANGUAGE GetLanguageSetting();

// The flasher's catalogue. The language is read once, when a text is first needed, and kept for
// the life of the process.
class LocalizationManager : public LocalizationManagerBase
{
public:
    ~LocalizationManager() override;

    static LocalizationManager* GetInstance();
    // Tests: the next GetInstance reads the language again.
    static void DeleteInstance();

#define TOVIK_FLASHER_ACCESSOR(key, english, russian)                                                                  \
    const QString& key() const { return key##_.GetData()->text; }                                                      \
    static QString GetId_##key() { return QStringLiteral(#key); }
    TOVIK_FLASHER_TEXTS(TOVIK_FLASHER_ACCESSOR)
#undef TOVIK_FLASHER_ACCESSOR

protected:
    explicit LocalizationManager(LANGUAGE language);

private:
#define TOVIK_FLASHER_MEMBER(key, english, russian) LocalizationProperty key##_;
    TOVIK_FLASHER_TEXTS(TOVIK_FLASHER_MEMBER)
#undef TOVIK_FLASHER_MEMBER

    static System::CriticalSection instanceLock_;
    static QScopedPointer<LocalizationManager> instance_;
};

class RussianLocalizationManager : public LocalizationManager
{
public:
    RussianLocalizationManager();
};

}
}
