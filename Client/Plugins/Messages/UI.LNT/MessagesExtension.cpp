// The entry points Desk.Messages.UI binds by name: the live messages catalogue and resource
// manager, and the messages units.
#include "GuiUnits/DetailedMainWindow/Tabs/LntDetailedMessageTabUnit.h"
#include "GuiUnits/Forms/LntMessagesFormUnits.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/LntMessagesLocalizationManager.h"
#include "Localization/LntMessagesResourceManager.h"
#include "PluginUnitHelpers.h"

#define TOVIK_MESSAGES_EXPORT extern "C" __attribute__((visibility("default")))

using namespace Tovik::Localization;

TOVIK_MESSAGES_EXPORT void CreateMessagesResourceManager(LANGUAGE language)
{
    LntMessagesResourceManager::CreateInstance(language);
}

TOVIK_MESSAGES_EXPORT MessagesResourceManager* GetMessagesResourceManager()
{
    return LntMessagesResourceManager::GetInstance();
}

TOVIK_MESSAGES_EXPORT void ResetMessagesLocalizationManager(LANGUAGE language)
{
    LntMessagesLocalizationManager::ResetInstance(language);
}

TOVIK_MESSAGES_EXPORT MessagesLocalizationManager* GetMessagesLocalizationManager()
{
    return LntMessagesLocalizationManager::GetInstance();
}

// The tab may come before the detailed main window's own node. A unit the tree refuses (a second
// initialisation) is deleted.
TOVIK_MESSAGES_EXPORT void InitializeMessagesExtension()
{
    using Tovik::GuiUnits::PluginUnits::AddChild;
    namespace Forms = Tovik::Network::GuiUnits;
    Tovik::GuiUnits::GuiUnitsTreeNode& root = Tovik::GuiUnits::GuiUnitsTree::Root();
    Tovik::GuiUnits::GuiUnitsTreeNode& app = root[QStringLiteral("App")];
    AddChild(app, new Forms::LntUssdFormUnit);
    AddChild(app, new Forms::LntNewSmsFormUnit);
    AddChild(app, new Forms::LntOpenSmsFormUnit);
    AddChild(root[QStringLiteral("App.DetailedForm.Tabs")],
        new Tovik::GuiUnits::DetailedMainWindow::Tabs::LntDetailedMessageTabUnit);
}

// The units belong to the tree, which the client deletes first.
TOVIK_MESSAGES_EXPORT void DeinitializeMessagesExtension()
{
    LntMessagesResourceManager::DeleteInstance();
    LntMessagesLocalizationManager::DeleteInstance();
}
