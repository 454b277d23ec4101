// What the update and summary windows take from the client's catalogues: the progress frames of the
// client's other forms and the Close button's text, and what they do while the client has none.
#include "GuiTest.h"
#include "StubViews.h"

#include "GuiUnits/GuiUnitsTree.h"
#include "Localization/ResourceManager.h"
#include "Localization/RussianSummaryLocalizationManager.h"
#include "Localization/RussianUpdateLocalizationManager.h"
#include "Localization/SummaryLocalizationManager.h"
#include "Localization/SummaryResourceManager.h"
#include "Localization/UpdateLocalizationManager.h"
#include "Localization/UpdateResourceManager.h"
#include "Support/GuiUnits/SummaryFormUnit.h"
#include "Update/GuiUnits/UpdateFormUnit.h"

using namespace Tovik::Localization;
using Tovik::GuiUnits::GuiUnitsTree;

namespace {

struct UpdateResources : UpdateResourceManager
{
    UpdateResources()
        : UpdateResourceManager(LANGUAGE_English)
    {
    }
};

struct SummaryResources : SummaryResourceManager
{
    SummaryResources()
        : SummaryResourceManager(LANGUAGE_English)
    {
    }
};

struct UpdateForm : Tovik::Update::GuiUnits::UpdateFormUnit
{
    UpdateForm()
        : UpdateFormUnit(QStringLiteral("UpdateForm"))
    {
    }
    void SetCloseButtonVisible(bool) override { }
    void updateLocalization() override { }

protected:
    QWidget* CreateWidget() override { return new StubFormWidget; }
};

struct SummaryForm : Tovik::Support::GuiUnits::SummaryFormUnit
{
    SummaryForm()
        : SummaryFormUnit(QStringLiteral("SummaryForm"))
    {
    }
    void SetTitle(const QString&) override { }
    void updateLocalization() override { }

protected:
    QWidget* CreateWidget() override { return new StubFormWidget; }
};

}

TEST_F(GuiTest, ProgressFramesAreTheClientFormsFrames)
{
    UpdateResources update;
    SummaryResources summary;

    // No client catalogue yet: no frames, and the missing library is reported for each look-up.
    EXPECT_EQ(0, update.UpdateFormProgressAnimationPhasesCount());
    EXPECT_EQ(0, summary.SummaryFormProgressAnimationPhasesCount());
    EXPECT_TRUE(update.UpdateFormProgressAnimationBitmap(1).isNull());
    EXPECT_TRUE(summary.SummaryFormProgressAnimationBitmap(1).isNull());
    EXPECT_EQ(4, asserts_.Take().size());

    LiveCatalogues<UpdateLocalizationManager, RussianUpdateLocalizationManager> texts;
    texts.Set(LANGUAGE_English);
    ResourceManager* client = ResourceManager::GetInstance();
    ASSERT_NE(nullptr, client);
    EXPECT_EQ(client->FormProgressAnimationPhasesCount(), update.UpdateFormProgressAnimationPhasesCount());
    EXPECT_EQ(client->FormProgressAnimationPhasesCount(), summary.SummaryFormProgressAnimationPhasesCount());
    // The very pixmap the client's catalogue holds for that frame.
    EXPECT_EQ(&client->FormProgressAnimationBitmap(2), &update.UpdateFormProgressAnimationBitmap(2));
    EXPECT_EQ(&client->FormProgressAnimationBitmap(2), &summary.SummaryFormProgressAnimationBitmap(2));
    // The client stops: the tree goes before the operator library.
    GuiUnitsTree::DeleteInstance();
}

TEST_F(GuiTest, CloseButtonTextFollowsTheClientCatalogue)
{
    auto* update = new UpdateForm;
    auto* summary = new SummaryForm;
    // Without the client's catalogue the Close button's units carry no key, hence no text.
    GuiUnitsTree::Root()[QStringLiteral("Bare")].AddChildUnit(update);
    EXPECT_FALSE(asserts_.Take().isEmpty());
    EXPECT_EQ(QString(), UnitText(*update, QStringLiteral("Controls.CloseButton"), QStringLiteral("ToolTip")));

    LiveCatalogues<SummaryLocalizationManager, RussianSummaryLocalizationManager> texts;
    texts.Set(LANGUAGE_Russian);
    GuiUnitsTree::Root()[QStringLiteral("App")].AddChildUnit(summary);
    for (const char* id : {"ToolTip", "Text"})
        EXPECT_EQ(
            QStringLiteral("Закрыть"), UnitText(*summary, QStringLiteral("Controls.CloseButton"), QLatin1String(id)));
    GuiUnitsTree::DeleteInstance();
}
