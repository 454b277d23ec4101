#pragma once

#include "Localization/Language.h"
#include "Localization/LocalizationManagerBase.h"
#include "Localization/LocalizationProperty.h"

// A small text catalogue as the client's are made: English registers every key with its
// default, Russian derives from it and replaces what it translates ("MainMenu_Exit" it does not).
class EnglishTexts : public Tovik::Localization::LocalizationManagerBase
{
public:
    EnglishTexts()
        : EnglishTexts(Tovik::Localization::LANGUAGE_English)
    {
    }

    Tovik::Localization::LocalizationProperty Open;
    Tovik::Localization::LocalizationProperty Connect;
    Tovik::Localization::LocalizationProperty Settings;
    Tovik::Localization::LocalizationProperty Exit;
    Tovik::Localization::LocalizationProperty Wait;
    Tovik::Localization::LocalizationProperty Title;

    using LocalizationManagerBase::ReplaceText;

protected:
    explicit EnglishTexts(Tovik::Localization::LANGUAGE language)
        : LocalizationManagerBase(language)
    {
        RegisterText(Open, QStringLiteral("MainMenu_Open"), "Open");
        RegisterText(Connect, QStringLiteral("MainMenu_Connect"), "Connect");
        RegisterText(Settings, QStringLiteral("MainMenu_Settings"), "Settings");
        RegisterText(Exit, QStringLiteral("MainMenu_Exit"), "Exit");
        RegisterText(Wait, QStringLiteral("Notices_Wait"), "Please, wait");
        RegisterText(Title, QStringLiteral("Title"), "Lunetra Internet");
    }
};

class RussianTexts : public EnglishTexts
{
public:
    RussianTexts()
        : EnglishTexts(Tovik::Localization::LANGUAGE_Russian)
    {
        ReplaceText(QStringLiteral("MainMenu_Open"), "Открыть");
        ReplaceText(QStringLiteral("MainMenu_Connect"), "Подключить");
        ReplaceText(QStringLiteral("MainMenu_Settings"), "Настройки");
        ReplaceText(QStringLiteral("Notices_Wait"), "Пожалуйста, подождите");
        ReplaceText(QStringLiteral("Title"), "Лунетра Интернет");
    }
};

// A catalogue of another library that repeats a key of the first one with its own default.
class PluginTexts : public Tovik::Localization::LocalizationManagerBase
{
public:
    PluginTexts()
        : LocalizationManagerBase(Tovik::Localization::LANGUAGE_English)
    {
        RegisterText(Open, QStringLiteral("MainMenu_Open"), "Open plug-in");
        RegisterText(Report, QStringLiteral("Summary_Report"), "Report");
    }

    Tovik::Localization::LocalizationProperty Open;
    Tovik::Localization::LocalizationProperty Report;
};

// The registry is process-wide: every case must leave it as it found it (empty).
inline bool RegistryIsEmpty()
{
    return Tovik::Localization::LocalizationProperty::Properties.isEmpty()
        && Tovik::Localization::LocalizationProperty::PropertiesMap.isEmpty();
}
