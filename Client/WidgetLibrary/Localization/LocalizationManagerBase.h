#pragma once

#include "Localization/Language.h"

#include <QString>

namespace Tovik {
namespace Localization {

class LocalizationProperty;

// The base of the text catalogues. A catalogue holds one LocalizationProperty member per key,
// registers each right after it is constructed (RegisterText) and, in a language's catalogue
// derived from the English one, gives keys that language's text (ReplaceText). All texts live in
// the process-wide registry of LocalizationProperty. GUI thread only.
class LocalizationManagerBase
{
public:
    LocalizationManagerBase(const LocalizationManagerBase&) = default;
    LocalizationManagerBase& operator=(const LocalizationManagerBase&) = default;
    virtual ~LocalizationManagerBase();

    LANGUAGE GetLanguage() const { return language_; }

    // The current text of the key; an unregistered key is reported and gives EMPTY_STRING. The
    // reference shows later changes of the text while its data lives.
    static const QString& LookupValue(const QString& key);
    // Every listed text becomes null; keys and sharing stay.
    static void Reset();
    // Overrides texts from an INI file in UTF-8: a key's group is the text up to its first "_",
    // its name the rest; a key without "_" is read from General. A missing file changes nothing.
    // A relative path is taken from the program's folder, never from the working directory.
    static void LoadFromFile(const QString& path);
    // Writes every listed text where LoadFromFile reads it, replacing what the file held.
    static void SaveToFile(const QString& path);

    static const QString EMPTY_STRING;

protected:
    explicit LocalizationManagerBase(LANGUAGE language);

    // Registers the property for the key. A key listed before it already gives it that data (the
    // first default wins, the map is left alone); otherwise it gets new data with the default and
    // becomes the key's entry in the map.
    static void RegisterText(LocalizationProperty& property, const QString& key, const char* utf8Text);
    // Gives the key's text (shared by every property of the key) the UTF-8 text; a key that no
    // listed property has is reported and nothing changes.
    static void ReplaceText(const QString& key, const char* utf8Text);

private:
    LANGUAGE language_;
};

}
}
