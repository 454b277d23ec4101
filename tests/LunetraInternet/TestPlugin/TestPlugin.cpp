// A stand-in client plug-in core, built under the three plug-in names and in two broken forms: one
// without DisposeGuiPlugin (TEST_PLUGIN_NO_DISPOSE) and one whose CreateGuiPlugin gives null
// (TEST_PLUGIN_NULL_CREATE). It tells every call, and the moment its library goes.
#include "../TestEvents.h"

#include "GuiUnits/GuiPlugin.h"
#include "Localization/LocalizationManager.h"
#include "VozidSettings.h"

#include <memory>

using namespace Tovik;

namespace {

const QByteArray kName = TEST_PLUGIN_NAME;

class TestPlugin : public GuiPlugin
{
public:
    void Initialize() override { TestEvent("plugin " + kName + " initialize"); }
    void Deinitialize() override { TestEvent("plugin " + kName + " deinitialize"); }
    void ChangeLanguage(Localization::LANGUAGE language) override
    {
        // What a plug-in reads here must already be the new language.
        Localization::LocalizationManager* texts = Localization::LocalizationManager::GetInstance();
        TestEvent("plugin " + kName + " language " + QByteArray::number(language) + " texts "
            + QByteArray::number(texts ? texts->GetLanguage() : 0) + " stored "
            + QByteArray::number(VozidSettings::GetLanguage()));
    }
};

std::unique_ptr<TestPlugin> plugin;

struct UnloadProbe
{
    ~UnloadProbe() { TestEvent("plugin " + kName + " unloaded"); }
} unloadProbe;

}

extern "C" {

__attribute__((visibility("default"))) GuiPlugin* CreateGuiPlugin()
{
    TestEvent("plugin " + kName + " create");
#ifdef TEST_PLUGIN_NULL_CREATE
    return nullptr;
#else
    plugin.reset(new TestPlugin);
    return plugin.get();
#endif
}

#ifndef TEST_PLUGIN_NO_DISPOSE
__attribute__((visibility("default"))) void DisposeGuiPlugin()
{
    TestEvent("plugin " + kName + " dispose");
    plugin.reset();
}
#endif
}
