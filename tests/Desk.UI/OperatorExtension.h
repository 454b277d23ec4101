#pragma once

#include "GuiExtensionsManager.h"
#include "GuiTest.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "Localization/LocalizationManager.h"
#include "Localization/ResourceManager.h"

// The client's start and stop around each case, with the stand-in operator library of all six
// entries: the catalogues for the language are live and the library's units are in the tree.
class OperatorExtensionTest : public GuiTest
{
protected:
    static constexpr const char* kSixEntries = "Desk.UI.LNT.Test6.dll";
    static constexpr const char* kFiveEntries = "Desk.UI.LNT.Test5.dll";

    void SetUp() override
    {
        GuiTest::SetUp();
        StartClient(Tovik::Localization::LANGUAGE_English);
    }

    void TearDown() override
    {
        StopClient();
        GuiTest::TearDown();
    }

    void StartClient(Tovik::Localization::LANGUAGE language)
    {
        using Tovik::GuiExtensionsManager;
        started_ = true;
        GuiExtensionsManager::CreateInstance(QLatin1String(kSixEntries));
        ASSERT_TRUE(GuiExtensionsManager::GetInstance()->IsLoaded());
        Tovik::Localization::ResourceManager::CreateInstance(language);
        Tovik::Localization::LocalizationManager::ResetInstance(language);
        GuiExtensionsManager::GetInstance()->InitializeVozidExtension(QStringLiteral("/web"), false);
    }

    // The client's order: the library's own objects, then the tree, then the library.
    void StopClient()
    {
        using Tovik::GuiExtensionsManager;
        if (!started_)
            return;
        started_ = false;
        if (GuiExtensionsManager::GetInstance()->DeinitializeVozidExtension != nullptr)
            GuiExtensionsManager::GetInstance()->DeinitializeVozidExtension();
        if (Tovik::GuiUnits::GuiUnitsTree::GetInstance() != nullptr)
            Tovik::GuiUnits::GuiUnitsTree::DeleteInstance();
        GuiExtensionsManager::DeleteInstance();
    }

    // Cleared by a case that stops the client itself.
    bool started_ = false;
};
