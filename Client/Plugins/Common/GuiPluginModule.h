#pragma once

#include "GuiUnits/GuiPlugin.h"
#include "Localization/Language.h"
#include "Localization/ResourceManagerBase.h"
#include "System/Logger.h"
#include "VozidSettings.h"

#include <memory>
#include <new>

namespace Tovik {

// The frame every plug-in core shares: the module's one plug-in object, which prepares the
// plug-in's UI library (the operator extension, its resource manager and catalogue, its units) and
// only then makes the controller, and which deletes the controller before the extension goes.
// Parts names the plug-in's UI library and controller:
//   ExtensionsManager, ResourceManager, LocalizationManager   the UI library's three classes
//   Controller                                                made by Initialize, no arguments
//   LanguageReachesController                                 ChangeLanguage also calls the
//                                                             controller's updateLocalization()
// GUI thread only.
template <typename Derived, typename Parts> class GuiPluginModule : public GuiPlugin
{
public:
    using Controller = typename Parts::Controller;

    GuiPluginModule() = default;
    GuiPluginModule(const GuiPluginModule&) = delete;
    GuiPluginModule& operator=(const GuiPluginModule&) = delete;
    ~GuiPluginModule() override { controller_.reset(); }

    void Initialize() override
    {
        Parts::ExtensionsManager::CreateInstance();
        Parts::ResourceManager::CreateInstance(VozidSettings::GetLanguage());
        Parts::LocalizationManager::ResetInstance(VozidSettings::GetLanguage());
        auto* extension = Parts::ExtensionsManager::GetInstance();
        // Without its extension the plug-in has no windows to drive: it stays without a controller
        // rather than run paths that lead nowhere.
        if (extension == nullptr || !extension->IsBound()) {
            TOVIK_LOG_ERROR("Plug-in left inactive: its operator extension is not loaded");
            return;
        }
        extension->InitializeExtension();
        // The one held before goes only after the new one is in place.
        std::unique_ptr<Controller> previous(controller_.release());
        controller_.reset(new Controller());
    }

    void Deinitialize() override
    {
        std::unique_ptr<Controller> controller(controller_.release());
        controller.reset();
        if (auto* extension = Parts::ExtensionsManager::GetInstance())
            extension->DeinitializeExtension();
        Parts::ExtensionsManager::DeleteInstance();
    }

    void ChangeLanguage(Localization::LANGUAGE language) override
    {
        Parts::LocalizationManager::ResetInstance(language);
        if (Localization::ResourceManagerBase* resources = Parts::ResourceManager::GetInstance())
            resources->SetLanguage(language);
        if constexpr (Parts::LanguageReachesController) {
            if (controller_)
                controller_->updateLocalization();
        }
    }

    static Derived* GetInstance() { return instance_; }

    // The bodies of the module's two exports.
    static GuiPlugin* CreateModuleInstance()
    {
        instance_ = new (std::nothrow) Derived();
        return instance_;
    }
    static void DisposeModuleInstance()
    {
        Derived* instance = instance_;
        instance_ = nullptr;
        delete instance;
    }

protected:
    Controller* GetController() const { return controller_.get(); }

private:
    std::unique_ptr<Controller> controller_;
    static Derived* instance_;
};

template <typename Derived, typename Parts> Derived* GuiPluginModule<Derived, Parts>::instance_ = nullptr;

}

// Declares Tovik::<Name>Plugin, the plug-in class of a core whose UI library and controller bear
// the plug-in's name: <Name>ExtensionsManager, Localization::<Name>ResourceManager and
// Localization::<Name>LocalizationManager, GUI::<Name>Controller (their headers included first).
// languageReachesController is the Parts flag of the same name; Get<Name>Controller() returns the
// controller and keeps it. One use, in the plug-in's header, at global scope.
#define TOVIK_GUI_PLUGIN_CLASS(Name, languageReachesController)                                                        \
    namespace Tovik {                                                                                                  \
    struct Name##PluginParts                                                                                           \
    {                                                                                                                  \
        using ExtensionsManager = Name##ExtensionsManager;                                                             \
        using ResourceManager = Localization::Name##ResourceManager;                                                   \
        using LocalizationManager = Localization::Name##LocalizationManager;                                           \
        using Controller = GUI::Name##Controller;                                                                      \
        static constexpr bool LanguageReachesController = languageReachesController;                                   \
    };                                                                                                                 \
                                                                                                                       \
    class Name##Plugin : public GuiPluginModule<Name##Plugin, Name##PluginParts>                                       \
    {                                                                                                                  \
    public:                                                                                                            \
        GUI::Name##Controller* Get##Name##Controller() const { return GetController(); }                               \
    };                                                                                                                 \
    }

// The module's two C exports, undecorated, for the plug-in class Plugin (a GuiPluginModule).
#define TOVIK_GUI_PLUGIN_EXPORTS(Plugin)                                                                               \
    extern "C" __attribute__((visibility("default"))) Tovik::GuiPlugin* CreateGuiPlugin()                              \
    {                                                                                                                  \
        return Plugin::CreateModuleInstance();                                                                         \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) void DisposeGuiPlugin() { Plugin::DisposeModuleInstance(); }
