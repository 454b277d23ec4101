#pragma once

#include "Localization/LntLocalizationManagerTexts.h"
#include "Localization/LocalizationManager.h"

#include <QScopedPointer>

namespace Tovik {
namespace Localization {

// The operator's text catalogue: the client catalogue with the operator's wording on twenty base
// keys and 160 keys of its own (accessors as in LocalizationManager). While the operator library
// is loaded this is the catalogue the client reads. The installed catalogue keeps the base
// catalogue object built just before it, whose texts its base keys share. GUI thread only.
class LntLocalizationManager : public LocalizationManager
{
public:
    ~LntLocalizationManager() override;

    // Null, reported when assertions are on, before the first ResetInstance.
    static LntLocalizationManager* GetInstance();
    // Replaces the installed catalogue by a new one for the language (an unknown value is reported
    // and gets the Russian one), then applies the language's override file.
    static void ResetInstance(LANGUAGE language);
    static void DeleteInstance();

protected:
    explicit LntLocalizationManager(LANGUAGE language);

private:
    Q_DISABLE_COPY(LntLocalizationManager)

#define TOVIK_LNT_REPLACED_TEXT_MEMBERS(K, T)                                                                          \
    static const char* Get##K##Value() { return T; }                                                                   \
    LocalizationPropertyReplacer K##Replacer_{Get##K##Key(), Get##K##Value()};

    TOVIK_LNT_REPLACED_TEXTS(TOVIK_LNT_REPLACED_TEXT_MEMBERS)
#undef TOVIK_LNT_REPLACED_TEXT_MEMBERS

#define TOVIK_LNT_TEXT_MEMBERS(K, T)                                                                                   \
public:                                                                                                                \
    const QString& K() const { return K##Property_.GetData()->text; }                                                  \
    const QString& GetId_##K() { return K##Property_.GetData()->key; }                                                 \
                                                                                                                       \
protected:                                                                                                             \
    static const char* Get##K##Key() { return #K; }                                                                    \
                                                                                                                       \
private:                                                                                                               \
    static const char* Get##K##Value() { return T; }                                                                   \
    LocalizationProperty K##Property_;                                                                                 \
    LocalizationPropertyRegistrar K##Registrar_{K##Property_, Get##K##Key(), Get##K##Value()};

    TOVIK_LNT_TEXTS(TOVIK_LNT_TEXT_MEMBERS)
#undef TOVIK_LNT_TEXT_MEMBERS

private:
    // Declared last so that it is destroyed first: the base catalogue object goes before this
    // catalogue's own properties.
    QScopedPointer<LocalizationManager> baseLocalizationManager_;

    static QScopedPointer<LntLocalizationManager> instance_;
};

}
}
