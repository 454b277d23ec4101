#pragma once

#include "Localization/Language.h"
#include "System/Assert.h"
#include "System/DynamicLibrary.h"
#include "System/Environment.h"
#include "System/ExtensionBinding.h"
#include "System/Logger.h"
#include "System/StringBuilder.h"

#include <QScopedPointer>
#include <QString>

#include <cstddef>

namespace Tovik {

// The loader of a plug-in UI's operator extension: the library named by Extension::FileName in the
// program's folder, reached through six exports bound all or none. Extension gives the names and
// types:
//   ResourceManager, LocalizationManager   the classes the extension's getters hand out
//   EntryNames[6]                          the exports, in the order of the Entry enumeration
//   Path(folder)                           the extension's path in that folder
//   FailureText, SourceFile                the report of an extension that did not bind
// An extension that did not bind leaves the plug-in inert: every accessor logs and does nothing
// instead of calling through a null entry. GUI thread only.
template <typename Extension> class PluginExtensionsManager
{
public:
    using ResourceManager = typename Extension::ResourceManager;
    using LocalizationManager = typename Extension::LocalizationManager;

    enum Entry : std::size_t
    {
        Entry_CreateResourceManager,
        Entry_GetResourceManager,
        Entry_ResetLocalizationManager,
        Entry_GetLocalizationManager,
        Entry_InitializeExtension,
        Entry_DeinitializeExtension,
        EntryCount
    };

    // Loads the extension from the folder; the manager exists whether it bound or not.
    explicit PluginExtensionsManager(const QString& folder)
        : path_(Extension::Path(folder))
    {
        if (System::BindAllOrNone(library_, path_, Extension::EntryNames, entries_))
            return;
        TOVIK_LOG_ERROR(Extension::FailureText << ": " << path_);
        if (System::Assert::IsEnabled()) {
            System::StringBuilder text;
            text << QString::fromLatin1(Extension::SourceFile) << "(" << __LINE__ << "):";
            text.WriteLine();
            text << Extension::FailureText;
            System::Assert::ShowAssertMessage(text);
        }
    }
    PluginExtensionsManager(const PluginExtensionsManager&) = delete;
    PluginExtensionsManager& operator=(const PluginExtensionsManager&) = delete;
    virtual ~PluginExtensionsManager() = default;

    // A second instance replaces the first (reported); the new one loads the extension before the
    // old one lets it go.
    static void CreateInstance() { CreateInstance(System::Environment::GetBaseLibraryDirectory()); }
    // The same from another folder (tests).
    static void CreateInstance(const QString& folder)
    {
        TOVIK_ALARM_IF_NOT_EQUAL(instance_.isNull(), true);
        instance_.reset(new PluginExtensionsManager(folder));
    }
    // Null (reported) when there is none.
    static PluginExtensionsManager* GetInstance()
    {
        if (TOVIK_ALARM_IF_NOT_EQUAL(!instance_.isNull(), true))
            return nullptr;
        return instance_.data();
    }
    static void DeleteInstance() { instance_.reset(); }

    bool IsBound() const { return entries_[0] != nullptr; }
    const QString& GetPath() const { return path_; }

    void CreateResourceManager(Localization::LANGUAGE language)
    {
        if (auto create = Bound<void(Localization::LANGUAGE)>(Entry_CreateResourceManager))
            create(language);
    }
    ResourceManager* GetResourceManager()
    {
        auto get = Bound<ResourceManager*()>(Entry_GetResourceManager);
        return get ? get() : nullptr;
    }
    void ResetLocalizationManager(Localization::LANGUAGE language)
    {
        if (auto reset = Bound<void(Localization::LANGUAGE)>(Entry_ResetLocalizationManager))
            reset(language);
    }
    LocalizationManager* GetLocalizationManager()
    {
        auto get = Bound<LocalizationManager*()>(Entry_GetLocalizationManager);
        return get ? get() : nullptr;
    }
    void InitializeExtension()
    {
        if (auto initialize = Bound<void()>(Entry_InitializeExtension))
            initialize();
    }
    void DeinitializeExtension()
    {
        if (auto deinitialize = Bound<void()>(Entry_DeinitializeExtension))
            deinitialize();
    }

private:
    template <typename Signature> Signature* Bound(Entry entry) const
    {
        if (entries_[entry] == nullptr) {
            TOVIK_LOG_ERROR("Extension not bound, " << Extension::EntryNames[entry] << " skipped: " << path_);
            return nullptr;
        }
        return reinterpret_cast<Signature*>(entries_[entry]);
    }

    QString path_;
    void* entries_[EntryCount] = {};
    System::DynamicLibrary library_;

    static QScopedPointer<PluginExtensionsManager> instance_;
};

template <typename Extension>
QScopedPointer<PluginExtensionsManager<Extension>> PluginExtensionsManager<Extension>::instance_;

// Runs the statics of a plug-in UI's catalogue and resource manager through the live manager;
// null, and nothing done, without one.
template <typename Manager, typename Result, typename... Args>
Result* ForwardToExtension(Result* (Manager::*member)(Args...), Args... args)
{
    Manager* manager = Manager::GetInstance();
    return manager ? (manager->*member)(args...) : nullptr;
}
template <typename Manager, typename... Args> void ForwardToExtension(void (Manager::*member)(Args...), Args... args)
{
    if (Manager* manager = Manager::GetInstance())
        (manager->*member)(args...);
}

}

// Declares, in namespace Tovik, the extension of the plug-in UI Desk.<Name>.UI: its description
// <Name>Extension (exports "Create<Name>ResourceManager" and so on, file "Desk.<Name>.UI.LNT.dll")
// and its manager <Name>ExtensionsManager, instantiated once, in that library
// (TOVIK_PLUGIN_EXTENSION_INSTANCE in its source).
#define TOVIK_PLUGIN_EXTENSION(Name)                                                                                   \
    namespace Localization {                                                                                           \
    class Name##LocalizationManager;                                                                                   \
    class Name##ResourceManager;                                                                                       \
    }                                                                                                                  \
    struct Name##Extension                                                                                             \
    {                                                                                                                  \
        using ResourceManager = Localization::Name##ResourceManager;                                                   \
        using LocalizationManager = Localization::Name##LocalizationManager;                                           \
                                                                                                                       \
        static constexpr const char* EntryNames[] = {"Create" #Name "ResourceManager", "Get" #Name "ResourceManager",  \
            "Reset" #Name "LocalizationManager", "Get" #Name "LocalizationManager", "Initialize" #Name "Extension",    \
            "Deinitialize" #Name "Extension"};                                                                         \
        static constexpr const char* FailureText = "Cannot load Desk." #Name ".UI.LNT extension";                      \
        static constexpr const char* SourceFile = #Name "ExtensionsManager.cpp";                                       \
                                                                                                                       \
        static QString Path(const QString& folder) { return folder + QStringLiteral("/Desk." #Name ".UI.LNT.dll"); }   \
    };                                                                                                                 \
    using Name##ExtensionsManager = PluginExtensionsManager<Name##Extension>;                                          \
    extern template class PluginExtensionsManager<Name##Extension>;

#define TOVIK_PLUGIN_EXTENSION_INSTANCE(Name) template class PluginExtensionsManager<Name##Extension>;
