// The entry points Desk.Messages.UI binds by name: the live messages catalogue and resource
// manager, and the messages units.
#include "Localization/LntMessagesLocalizationManager.h"
#include "Localization/LntMessagesResourceManager.h"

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

// The messages tab and the three messages windows are not part of this library yet: nothing to
// register.
TOVIK_MESSAGES_EXPORT void InitializeMessagesExtension() { }

// The units belong to the tree, which the client deletes first.
TOVIK_MESSAGES_EXPORT void DeinitializeMessagesExtension()
{
    LntMessagesResourceManager::DeleteInstance();
    LntMessagesLocalizationManager::DeleteInstance();
}
