// Desk.Messages.UI.LNT through the production loader: its catalogues and resource manager as the
// messages plug-in reaches them.
#include "GuiTest.h"

#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/LntMessagesLocalizationManager.h"
#include "Localization/LntMessagesResourceManager.h"
#include "MessagesExtensionsManager.h"

#include <vector>

using namespace Tovik::Localization;
using Tovik::MessagesExtensionsManager;
using Tovik::GuiUnits::GuiUnitsTree;

namespace {

// Each case starts with a freshly loaded library and no language chosen; a case that needs texts
// or resources creates its managers itself, through the base classes, as the plug-in would.
class MessagesExtensionTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        MessagesExtensionsManager::CreateInstance();
        // A fatal failure here keeps the case's body from running without a bound library.
        // TearDown still runs, which is why the instance is created before the check.
        ASSERT_TRUE(MessagesExtensionsManager::GetInstance()->IsBound());
    }
    // The tree may not exist in a case that never used it, so it is checked first. The library is
    // deinitialised while its manager still exists, and cases that have already deinitialised it
    // go through that call again.
    void TearDown() override
    {
        // The client's order: the tree (with the library's units) before the library.
        if (GuiUnitsTree::GetInstance() != nullptr)
            GuiUnitsTree::DeleteInstance();
        MessagesExtensionsManager::GetInstance()->DeinitializeExtension();
        MessagesExtensionsManager::DeleteInstance();
        GuiTest::TearDown();
    }
    // Null both when there is no manager and when the current one is of another type, so a
    // non-null result also proves that the library supplied the operator's catalogue.
    static LntMessagesLocalizationManager* Texts()
    {
        return dynamic_cast<LntMessagesLocalizationManager*>(MessagesLocalizationManager::GetInstance());
    }
};

}

TEST_F(MessagesExtensionTest, CataloguePairFollowsTheLanguage)
{
    // language is what is asked for and built is what the catalogue must then say it is; they
    // differ only for the unknown value. reports is the least number of reports expected, not the
    // exact one.
    struct Row
    {
        LANGUAGE language;
        LANGUAGE built;
        const char* title;
        const char* from;
        const char* unsupported;
        int reports;
    };
    const Row rows[] = {
        {LANGUAGE_English, LANGUAGE_English, "My messages",
            "From:", "USSD requests are not available in WiMAX and LTE networks.", 0},
        {LANGUAGE_Russian, LANGUAGE_Russian, "Мои сообщения", "От:", "USSD-запросы недоступны в сетях WiMAX и LTE.", 0},
        // An unknown language is reported and gives Russian.
        {static_cast<LANGUAGE>(3), LANGUAGE_Russian, "Мои сообщения",
            "От:", "USSD-запросы недоступны в сетях WiMAX и LTE.", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.language));
        MessagesLocalizationManager::ResetInstance(row.language);
        LntMessagesLocalizationManager* texts = Texts();
        ASSERT_NE(nullptr, texts);
        EXPECT_EQ(row.built, texts->GetLanguage());
        EXPECT_EQ(QString::fromUtf8(row.title), texts->DetailedMessageTab_TitleText());
        EXPECT_EQ(QString::fromUtf8(row.from), texts->OpenSmsForm_IncomingMessagePhoneNumberLabelText());
        // The base keys carry the language's texts although the operator catalogue derives from English.
        EXPECT_EQ(QString::fromUtf8(row.unsupported), texts->UnsupportedMessagesText());
        // The same text must be found by its key through the common lookup, not only through the
        // typed accessor.
        EXPECT_EQ(QString::fromUtf8(row.title),
            LocalizationManagerBase::LookupValue(texts->GetId_DetailedMessageTab_TitleText()));
        // Taken once per row, so the reports of one language aren't counted for the next.
        EXPECT_GE(asserts_.Take().size(), row.reports);
    }
}

TEST_F(MessagesExtensionTest, DeinitializeDropsBothManagersAndTheirKeys)
{
    // Deinitialised before any manager was made, the library must still be able to supply both
    // managers afterwards.
    MessagesExtensionsManager::GetInstance()->DeinitializeExtension();
    MessagesResourceManager::CreateInstance(LANGUAGE_English);
    MessagesLocalizationManager::ResetInstance(LANGUAGE_English);
    ASSERT_NE(nullptr, MessagesResourceManager::GetInstance());
    ASSERT_NE(nullptr, Texts());

    MessagesExtensionsManager::GetInstance()->DeinitializeExtension();
    // The second call finds both managers already gone and must cope with that.
    MessagesExtensionsManager::GetInstance()->DeinitializeExtension();
    // Drops the reports gathered so far, so that the last check sees only those made by looking up
    // the two missing keys, which give empty strings.
    asserts_.Take();
    EXPECT_EQ(nullptr, MessagesResourceManager::GetInstance());
    EXPECT_EQ(nullptr, MessagesLocalizationManager::GetInstance());
    EXPECT_EQ(QString(), LocalizationManagerBase::LookupValue(QStringLiteral("UssdForm_SendButtonText")));
    EXPECT_EQ(QString(), LocalizationManagerBase::LookupValue(QStringLiteral("Messages_UnsupportedMessagesText")));
    EXPECT_FALSE(asserts_.Take().isEmpty());
}

TEST_F(MessagesExtensionTest, ResourceManagerGivesTheSendButtonsColours)
{
    MessagesResourceManager::CreateInstance(LANGUAGE_Russian);
    MessagesResourceManager* resources = MessagesResourceManager::GetInstance();
    ASSERT_NE(nullptr, dynamic_cast<LntMessagesResourceManager*>(resources));
    // In the order normal, hover, pressed, disabled, as opaque ARGB values. Pressed equals normal,
    // so only hover and disabled stand out, and both forms must give the same four.
    const std::vector<QRgb> faces = {0xFF585858, 0xFF000000, 0xFF585858, 0xFF858585};
    EXPECT_EQ(faces,
        (std::vector<QRgb>{resources->NewSmsForm_SendButtonTextColorNormal(),
            resources->NewSmsForm_SendButtonTextColorHover(), resources->NewSmsForm_SendButtonTextColorPressed(),
            resources->NewSmsForm_SendButtonTextColorDisabled()}));
    EXPECT_EQ(faces,
        (std::vector<QRgb>{resources->UssdForm_SendButtonTextColorNormal(),
            resources->UssdForm_SendButtonTextColorHover(), resources->UssdForm_SendButtonTextColorPressed(),
            resources->UssdForm_SendButtonTextColorDisabled()}));

    // A second manager is reported and replaces the first.
    MessagesResourceManager::CreateInstance(LANGUAGE_English);
    EXPECT_EQ(1, asserts_.Take().size());
    // The first manager was made for Russian, so English here proves that the second one is in
    // place.
    EXPECT_EQ(LANGUAGE_English, MessagesResourceManager::GetInstance()->GetLanguage());
}

TEST_F(MessagesExtensionTest, InitializeRegistersTheUnitsOnceWhereverTheHostIs)
{
    MessagesLocalizationManager::ResetInstance(LANGUAGE_English);
    const QStringList paths = {QStringLiteral("App.UssdForm"), QStringLiteral("App.NewSmsForm"),
        QStringLiteral("App.OpenSmsForm"), QStringLiteral("App.DetailedForm.Tabs.MessagesTab")};
    // The four places must be empty beforehand; otherwise finding units there later wouldn't show
    // that InitializeExtension put them in.
    for (const QString& path : paths)
        ASSERT_EQ(nullptr, GuiUnitsTree::Root()[path].GetUnit()) << path.toStdString();
    MessagesExtensionsManager::GetInstance()->InitializeExtension();
    // Plain pointers kept only to compare identity: after the second start each path must still
    // hold the very same object, not an equal new one.
    QList<Tovik::GuiUnits::GuiUnitBase*> first;
    for (const QString& path : paths) {
        first << GuiUnitsTree::Root()[path].GetUnit();
        EXPECT_NE(nullptr, first.last()) << path.toStdString();
    }
    // A second start leaves the first units in place; the refused ones are deleted (the leak check sees it).
    MessagesExtensionsManager::GetInstance()->InitializeExtension();
    for (int i = 0; i < paths.size(); ++i)
        EXPECT_EQ(first[i], GuiUnitsTree::Root()[paths[i]].GetUnit()) << paths[i].toStdString();
    // Takes whatever both starts reported without counting it; this case checks only the units.
    asserts_.Take();
}
