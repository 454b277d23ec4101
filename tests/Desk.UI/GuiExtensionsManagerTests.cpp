/*
 * Tests how the manager loads the operator's library, hands out its entry points and lets it go.
 * ResourceManager and LocalizationManager forward their static calls through the manager's table
 * of entries, so the tests look at the table, at the forwarders and at the reports made when
 * something is absent. Asserts are captured rather than fatal: Count looks for a text, and Take
 * returns the reports and empties the list for the next step. Unloading depends on order, because
 * the units tree may still hold objects whose code lives in the library.
 */
#include "OperatorExtension.h"

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiUnitsTreeNode.h"

using namespace Tovik;
using namespace Tovik::Localization;
using GuiUnits::Executable;
using GuiUnits::GuiUnitsTree;

namespace {

// An entry table is either complete or wholly null; a half-filled one would let a caller reach
// part of a library that did not load.
void ExpectEmptyTable(const GuiExtensionsManager& manager)
{
    EXPECT_FALSE(manager.IsLoaded());
    EXPECT_EQ(nullptr, manager.CreateVozidResourceManager);
    EXPECT_EQ(nullptr, manager.GetVozidResourceManager);
    EXPECT_EQ(nullptr, manager.ResetVozidLocalizationManager);
    EXPECT_EQ(nullptr, manager.GetVozidLocalizationManager);
    EXPECT_EQ(nullptr, manager.InitializeVozidExtension);
    EXPECT_EQ(nullptr, manager.DeinitializeVozidExtension);
}

// The four forwarders never call through a missing entry: each reports and does nothing.
void ExpectForwardersSkipTheCall(AssertCapture& asserts, const QString& report)
{
    ResourceManager::CreateInstance(LANGUAGE_Russian);
    EXPECT_EQ(nullptr, ResourceManager::GetInstance());
    LocalizationManager::ResetInstance(LANGUAGE_Russian);
    EXPECT_EQ(nullptr, LocalizationManager::GetInstance());
    // Four calls, four reports with the given text. The total below is also 4, so nothing else was
    // reported.
    EXPECT_EQ(4, asserts.Count(report));
    EXPECT_EQ(4, asserts.Take().size());
}

}

TEST_F(OperatorExtensionTest, ForwardersReachTheCataloguesOfTheLibrary)
{
    ResourceManager* resources = ResourceManager::GetInstance();
    ASSERT_NE(nullptr, resources);
    // This text comes from the test library, which shows that the object was made there and not in
    // the client.
    EXPECT_EQ(QStringLiteral("test-extension"), resources->SkypeNumberText());
    EXPECT_EQ(LANGUAGE_English, resources->GetLanguage());

    ASSERT_NE(nullptr, LocalizationManager::GetInstance());
    EXPECT_EQ(QStringLiteral("January"), LocalizationManager::GetInstance()->MonthNames_January());
    LocalizationManager::ResetInstance(LANGUAGE_Russian);
    // The reset replaces the catalogue, so it is fetched anew instead of being kept from above.
    ASSERT_NE(nullptr, LocalizationManager::GetInstance());
    EXPECT_EQ(LANGUAGE_Russian, LocalizationManager::GetInstance()->GetLanguage());
    EXPECT_EQ(QStringLiteral("январь"), LocalizationManager::GetInstance()->MonthNames_January());

    // Entry 4 placed the library's unit, built with the arguments it was given.
    EXPECT_EQ(QVariant(QStringLiteral("/web")),
        Executable::ExecuteVariant(QStringLiteral("App.TestExtension.WebStoragePath"), {}));
}

TEST_F(GuiTest, ExtensionManagerLeavesTheWholeTableEmptyWhenTheLibraryIsIncomplete)
{
    // Both files must end the same way: one report, a manager that exists, and a table with
    // nothing in it.
    for (const char* file : {"Desk.UI.LNT.Test5.dll", "Desk.UI.LNT.Missing.dll"}) {
        SCOPED_TRACE(file);
        GuiExtensionsManager::CreateInstance(QLatin1String(file));
        EXPECT_EQ(1, asserts_.Count(QStringLiteral("Cannot load Desk.UI extension")));
        asserts_.Take();
        ASSERT_NE(nullptr, GuiExtensionsManager::GetInstance());
        ExpectEmptyTable(*GuiExtensionsManager::GetInstance());
        // The manager exists here, so the report names the empty table; without a manager it names
        // the missing instance, as in the next test.
        ExpectForwardersSkipTheCall(asserts_, QStringLiteral("emptyEntryTable"));
        GuiExtensionsManager::DeleteInstance();
    }
}

TEST_F(GuiTest, ExtensionManagerWithoutInstanceReportsAndCallsNothing)
{
    // Deleting when there is nothing to delete is allowed and makes no report.
    GuiExtensionsManager::DeleteInstance();
    EXPECT_TRUE(asserts_.IsEmpty());
    EXPECT_EQ(nullptr, GuiExtensionsManager::GetInstance());
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("!instance_.isNull()")));
    // Clears the report made by GetInstance, which would otherwise raise the total of four
    // expected from the forwarders to five.
    asserts_.Take();
    ExpectForwardersSkipTheCall(asserts_, QStringLiteral("instance_.isNull()"));
}

TEST_F(OperatorExtensionTest, SecondCreateInstanceReportsAndReplacesTheManager)
{
    GuiExtensionsManager* first = GuiExtensionsManager::GetInstance();
    // Copied out because the first manager, and its table with it, is gone after the second
    // CreateInstance.
    auto deinitialize = first->DeinitializeVozidExtension;
    // The first manager's objects go before it does, as the client would do.
    deinitialize();
    GuiExtensionsManager::CreateInstance(QLatin1String(kSixEntries));
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("instance_.isNull()")));
    // The old manager went while the tree held the library's unit: the library stayed loaded.
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("GuiUnitsTree::GetInstance() != nullptr")));
    EXPECT_EQ(2, asserts_.Take().size());
    ASSERT_NE(nullptr, GuiExtensionsManager::GetInstance());
    EXPECT_TRUE(GuiExtensionsManager::GetInstance()->IsLoaded());
    // The same address again: the library was never unloaded, so the new manager found it where it
    // was.
    EXPECT_EQ(deinitialize, GuiExtensionsManager::GetInstance()->DeinitializeVozidExtension);
}

TEST_F(OperatorExtensionTest, LibraryStaysLoadedWhileTheTreeHoldsItsUnits)
{
    // Has to be fetched before DeleteInstance, after which there is no manager to ask.
    auto deinitialize = GuiExtensionsManager::GetInstance()->DeinitializeVozidExtension;
    started_ = false;
    GuiExtensionsManager::DeleteInstance();
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("GuiUnitsTree::GetInstance() != nullptr")));
    asserts_.Take();
    // Both the unit's code and the entry are still there to run.
    EXPECT_EQ(QVariant(QStringLiteral("/web")),
        Executable::ExecuteVariant(QStringLiteral("App.TestExtension.WebStoragePath"), {}));
    // Removes the library's unit from the tree, so the same path no longer answers with "/web"
    // afterwards.
    deinitialize();
    EXPECT_EQ(QVariant(QString()), Executable::ExecuteVariant(QStringLiteral("App.TestExtension.WebStoragePath"), {}));
}

TEST_F(OperatorExtensionTest, LibraryUnloadsWithoutReportOnceTheTreeIsGone)
{
    started_ = false;
    // The order is the point: the library's objects go first, then the tree, then the manager.
    // With no tree left, nothing can still need the library's code and the manager has nothing to
    // report.
    GuiExtensionsManager::GetInstance()->DeinitializeVozidExtension();
    GuiUnitsTree::DeleteInstance();
    GuiExtensionsManager::DeleteInstance();
    EXPECT_TRUE(asserts_.IsEmpty());
}
