// A stand-in operator GUI library: its catalogues, one unit it registers and one object outside the
// tree. Built twice: with all six entry points and, with TEST_EXTENSION_FIVE_ENTRIES, without
// the last one.
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/LocalizationManager.h"
#include "Localization/ResourceManager.h"
#include "Localization/RussianLocalizationManager.h"
#include "System/DynamicDelegateImpl.h"
#include "TestCatalogue.h"

#include <QVariant>

#include <memory>

using namespace Tovik;
using namespace Tovik::Localization;

namespace {

// The text is a marker: reading "test-extension" from SkypeNumberText() shows that the catalogue
// in use is the one made by this library.
class TestResourceManager : public TestCatalogue
{
public:
    using TestCatalogue::TestCatalogue;
    QString SkypeNumberText() const override { return QStringLiteral("test-extension"); }
};

// What the extension makes outside the tree; the tree owns its units.
struct Extension
{
    QString webStoragePath;
};

// State shared by the entry points. The two getters lend out raw pointers, which are valid until
// the matching create, reset or deinitialize call.
std::unique_ptr<ResourceManager> resources;
std::unique_ptr<LocalizationManager> texts;
std::unique_ptr<Extension> extension;

// Gives an empty string while there is no Extension, so the action in the tree can still be run
// after DeinitializeVozidExtension(), which leaves that unit in place.
QString WebStoragePath() { return extension ? extension->webStoragePath : QString(); }

}

extern "C" {

// The entry points have C linkage and default visibility, so they can be looked up by their plain
// names in the built library.
__attribute__((visibility("default"))) void CreateVozidResourceManager(LANGUAGE language)
{
    resources.reset(new TestResourceManager(language));
}

__attribute__((visibility("default"))) ResourceManager* GetVozidResourceManager() { return resources.get(); }

__attribute__((visibility("default"))) void ResetVozidLocalizationManager(LANGUAGE language)
{
    // The old manager goes first, then the base's state, and the new one is built last. A single
    // reset(new ...) would construct the new manager while the old one still existed.
    texts.reset();
    LocalizationManagerBase::Reset();
    if (language == LANGUAGE_Russian)
        texts.reset(new RussianLocalizationManager());
    else
        texts.reset(new LocalizationManager(language));
}

__attribute__((visibility("default"))) LocalizationManager* GetVozidLocalizationManager() { return texts.get(); }

__attribute__((visibility("default"))) void InitializeVozidExtension(const QString& webStoragePath, bool)
{
    extension.reset(new Extension{webStoragePath});
    GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.TestExtension")].AddChildUnit(new GuiUnits::GuiActionUnit(
        QStringLiteral("WebStoragePath"), System::MakeDynamicDelegate(System::Delegate<QString()>(&WebStoragePath))));
}

#ifndef TEST_EXTENSION_FIVE_ENTRIES
__attribute__((visibility("default"))) void DeinitializeVozidExtension()
{
    extension.reset();
    texts.reset();
    resources.reset();
}
#endif
}
