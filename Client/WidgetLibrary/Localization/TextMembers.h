#pragma once

#include "Localization/LocalizationManagerBase.h"
#include "Localization/LocalizationProperty.h"

#include <QString>

// The members of a text catalogue (the client's or a plug-in's), made from a key table X(K, T) of
// keys and UTF-8 texts. Each key K gets a LocalizationProperty registered right after it is constructed, the
// static GetKKey (protected) and GetKValue (private, the default), the current text K() and the
// key as the registry holds it, GetId_K(). A language's catalogue derives from the English one and
// replaces texts with TOVIK_REPLACED_TEXT per key. Used inside a class derived from
// LocalizationManagerBase, after TOVIK_TEXT_HELPERS.

#define TOVIK_TEXT_HELPERS                                                                                             \
protected:                                                                                                             \
    /* Registers its entry when constructed; holds nothing, and a copy registers nothing. */                           \
    struct LocalizationPropertyRegistrar                                                                               \
    {                                                                                                                  \
        LocalizationPropertyRegistrar(                                                                                 \
            ::Tovik::Localization::LocalizationProperty& property, const char* key, const char* utf8Text)              \
        {                                                                                                              \
            RegisterText(property, QString::fromLatin1(key), utf8Text);                                                \
        }                                                                                                              \
    };                                                                                                                 \
    /* Gives the key its text when constructed; holds nothing, and a copy replaces nothing. */                         \
    struct LocalizationPropertyReplacer                                                                                \
    {                                                                                                                  \
        LocalizationPropertyReplacer(const char* key, const char* utf8Text)                                            \
        {                                                                                                              \
            ReplaceText(QString::fromLatin1(key), utf8Text);                                                           \
        }                                                                                                              \
    };

#define TOVIK_TEXT(K, T)                                                                                               \
public:                                                                                                                \
    const QString& K() const { return K##Property_.GetData()->text; }                                                  \
    const QString& GetId_##K() { return K##Property_.GetData()->key; }                                                 \
                                                                                                                       \
protected:                                                                                                             \
    static const char* Get##K##Key() { return #K; }                                                                    \
                                                                                                                       \
private:                                                                                                               \
    static const char* Get##K##Value() { return T; }                                                                   \
    ::Tovik::Localization::LocalizationProperty K##Property_;                                                          \
    LocalizationPropertyRegistrar K##Registrar_{K##Property_, Get##K##Key(), Get##K##Value()};

#define TOVIK_REPLACED_TEXT(K, T)                                                                                      \
private:                                                                                                               \
    static const char* Get##K##Value() { return T; }                                                                   \
    LocalizationPropertyReplacer K##Replacer_{Get##K##Key(), Get##K##Value()};
