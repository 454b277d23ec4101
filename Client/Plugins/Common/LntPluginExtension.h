#pragma once

#include "LntPluginSkin.h"

#include <QScopedPointer>

// The six entry points through which a plug-in's UI library (Desk.<Plugin>.UI) reaches the
// operator's window: its live resource manager and catalogue, made and replaced in the language
// asked for, and the registration of its units, given as `registerUnits`. Also defines
// Tovik::Live<Plugin>Resources for the extension's own units: null before the resource manager is
// made (not reported). One use, in the extension's source, at global scope. The units stay on
// deinitialisation: they belong to the tree.
#define TOVIK_LNT_PLUGIN_EXTENSION(Plugin, registerUnits)                                                              \
    namespace {                                                                                                        \
    /* Deleted when the library unloads, should the plug-in not have deinitialised it. */                              \
    QScopedPointer<Tovik::Localization::Lnt##Plugin##ResourceManager> resourceManager;                                 \
    QScopedPointer<Tovik::Localization::Lnt##Plugin##LocalizationManager> catalogue;                                   \
    }                                                                                                                  \
                                                                                                                       \
    namespace Tovik {                                                                                                  \
    Localization::Lnt##Plugin##ResourceManager* Live##Plugin##Resources() { return resourceManager.data(); }           \
    }                                                                                                                  \
                                                                                                                       \
    extern "C" {                                                                                                       \
    Q_DECL_EXPORT void Create##Plugin##ResourceManager(Tovik::Localization::LANGUAGE language)                         \
    {                                                                                                                  \
        Tovik::LntPluginSkin::CreateLive(resourceManager, language);                                                   \
    }                                                                                                                  \
    Q_DECL_EXPORT Tovik::Localization::Plugin##ResourceManager* Get##Plugin##ResourceManager()                         \
    {                                                                                                                  \
        return Tovik::LntPluginSkin::GetLive(resourceManager);                                                         \
    }                                                                                                                  \
    Q_DECL_EXPORT void Reset##Plugin##LocalizationManager(Tovik::Localization::LANGUAGE language)                      \
    {                                                                                                                  \
        using namespace Tovik::Localization;                                                                           \
        Tovik::LntPluginSkin::ResetCatalogue<Plugin##LocalizationManager, Russian##Plugin##LocalizationManager,        \
            Lnt##Plugin##LocalizationManager, LntRussian##Plugin##LocalizationManager>(catalogue, language);           \
    }                                                                                                                  \
    Q_DECL_EXPORT Tovik::Localization::Plugin##LocalizationManager* Get##Plugin##LocalizationManager()                 \
    {                                                                                                                  \
        return Tovik::LntPluginSkin::GetLive(catalogue);                                                               \
    }                                                                                                                  \
    Q_DECL_EXPORT void Initialize##Plugin##Extension() { registerUnits(); }                                            \
    Q_DECL_EXPORT void Deinitialize##Plugin##Extension()                                                               \
    {                                                                                                                  \
        resourceManager.reset();                                                                                       \
        catalogue.reset();                                                                                             \
    }                                                                                                                  \
    }
