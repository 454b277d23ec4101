/*
 * Drives the network selection form from both sides: the tests click its buttons and rows as a
 * user would, raise the client's answers as events under App.Events, and then check panels,
 * buttons and the state number. The fixture hangs the form's unit and two logging actions in the
 * shared unit tree, so log_ records what the form asked for. A click that starts a scan or a
 * selection leaves the form busy until a test raises the answer itself.
 */
#include "FocusWalk.h"
#include "GuiTest.h"
#include "LntFormTestSupport.h"
#include "Screenshot.h"

#include "Forms/LntNetworkSelectionForm.h"
#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/Widgetable.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"

#include <QFrame>
#include <QListWidget>
#include <QPointer>
#include <QTest>

using namespace Tovik::GuiUnits;
using namespace Tovik::Localization;
using Tovik::Network::GUI::LntNetworkSelectionForm;
using Tovik::Network::GuiUnits::LntNetworkSelectionFormUnit;

namespace {

class LntNetworkSelectionFormTest : public LntFormTest
{
protected:
    void SetUp() override
    {
        LntFormTest::SetUp();
        GuiUnitsTreeNode& app = GuiUnitsTree::Root()[QStringLiteral("App")];
        unit_ = new LntNetworkSelectionFormUnit(QStringLiteral("NetworkSelectionForm"));
        app.AddChildUnit(unit_);
        for (const char* action : {"RetrieveNetworkList", "SelectNetwork"})
            GuiUnitsTree::Root()[QStringLiteral("App.Actions")].AddChildUnit(
                new GuiActionUnit(QLatin1String(action), log_.Unit(QLatin1String(action))));
        Set("AppState", 3);
        Set("MainState", 2);
        // Show is looked up by its path, so the unit has to be in the tree by now. The form
        // pointer is fetched once and used for the whole test.
        Executable::Execute(QStringLiteral("App.NetworkSelectionForm.Actions.Show"));
        form_ = qobject_cast<LntNetworkSelectionForm*>(unit_->GetWidget());
    }
    static void Raise(const char* event, const QList<QVariant>& args = {})
    {
        Executable::ExecuteChildrenVariant(QStringLiteral("App.Events.") + event, args);
    }
    void Scan(const QVariantMap& networks)
    {
        form_->scanningButton->click();
        // The whole map goes in as one argument, hence the QVariant around it; the keys are
        // network ids as text, the values are names.
        Raise("NetworkListRetrievalSucceeded", {QVariant(networks)});
    }
    // Gives id and name per row in list order, for example "25001:MTS". The id comes from the
    // item's own data role, so rows with the same name can be told apart.
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < form_->networksList->count(); ++i)
            rows << QStringLiteral("%1:%2")
                        .arg(form_->networksList->item(i)->data(LntNetworkSelectionFormUnit::NETWORK_ID_ROLE).toUInt())
                        .arg(form_->networksList->item(i)->text());
        return rows;
    }

    LntNetworkSelectionFormUnit* unit_ = nullptr;
    LntNetworkSelectionForm* form_ = nullptr;
};

TEST_F(LntNetworkSelectionFormTest, FiveStatesWithTheirPanelsAndButtons)
{
    ASSERT_NE(form_, nullptr);
    Scan({{"25099", "Beeline"}, {"25001", "MTS"}, {"250020", "MegaFon"}, {"25002", "MTS"}});
    // Ids are ordered as numbers: as text 250020 would come before 25099, here it comes last. Both
    // MTS rows are kept because their ids differ.
    EXPECT_EQ(Rows(), QStringList({"25001:MTS", "25002:MTS", "25099:Beeline", "250020:MegaFon"}));
    // Row 2 is 25099, the id that SelectNetwork must receive further down.
    form_->networksList->item(2)->setSelected(true);

    struct Step
    {
        std::function<void()> act;
        int state;
        bool progress, error;
        // A pointer to the getter, so the expected text is read from the current localization
        // manager when the step is checked; null means that neither panel is shown.
        const QString& (LntLocalizationManager::*panelText)() const;
    };
    // The steps form one chain and depend on their order: a failed scan keeps the old rows, which
    // lets Select run next, and the empty scan at the end gives state 0 with no row left.
    const Step steps[] = {
        {[&] { form_->scanningButton->click(); }, 1, true, false,
            &LntLocalizationManager::NetworkSelectionForm_ProgressLabel_ScanningText},
        {[] { Raise("NetworkListRetrievalFailed"); }, 2, false, true,
            &LntLocalizationManager::NetworkSelectionForm_ErrorLabel_NetworkListRetrievalFailedText},
        {[&] { form_->selectButton->click(); }, 3, true, false,
            &LntLocalizationManager::NetworkSelectionForm_ProgressLabel_SelectingText},
        {[] { Raise("NetworkSelectionFailed"); }, 4, false, true,
            &LntLocalizationManager::NetworkSelectionForm_ErrorLabel_NetworkSelectionFailedText},
        {[&] { Scan({}); }, 0, false, false, nullptr},
    };
    for (const Step& step : steps) {
        step.act();
        const bool busy = step.state == 1 || step.state == 3;
        EXPECT_EQ(unit_->State(), step.state);
        EXPECT_EQ(form_->progressPanel->isVisible(), step.progress) << step.state;
        EXPECT_EQ(form_->errorPanel->isVisible(), step.error) << step.state;
        if (step.panelText != nullptr) {
            EXPECT_EQ((step.progress ? form_->progressLabel : form_->errorLabel)->text(),
                (LntLocalizationManager::GetInstance()->*step.panelText)());
        }
        EXPECT_EQ(form_->scanningButton->isEnabled(), !busy) << step.state;
        EXPECT_EQ(form_->cancelButton->isEnabled(), !busy) << step.state;
        // The row picked before the failure stays selected, so Select works again at once.
        EXPECT_EQ(form_->selectButton->isEnabled(), !busy && step.state != 0) << step.state;
        // Busy: neither Close nor Escape closes the form.
        form_->closeButton->click();
        QTest::keyClick(form_, Qt::Key_Escape);
        EXPECT_EQ(form_->isVisible(), busy) << step.state;
        if (!busy)
            Executable::Execute(QStringLiteral("App.NetworkSelectionForm.Actions.Show"));
    }
    EXPECT_TRUE(Rows().isEmpty());
    // The calls come from the Scan at the top, the first step, the selection and the last Scan;
    // showing or closing the form adds none.
    EXPECT_EQ(log_.Calls(),
        QList<CallLog::Call>({{"RetrieveNetworkList", {}}, {"RetrieveNetworkList", {}}, {"SelectNetwork", {25099u}},
            {"RetrieveNetworkList", {}}}));
}

TEST_F(LntNetworkSelectionFormTest, SuccessCloses_ClientStateClosesEvenWhenBusy)
{
    Scan({{"1", "One"}});
    form_->networksList->item(0)->setSelected(true);
    form_->selectButton->click();
    Raise("NetworkSelectionSucceeded");
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(unit_->State(), 0);

    Executable::Execute(QStringLiteral("App.NetworkSelectionForm.Actions.Show"));
    EXPECT_TRUE(form_->selectButton->isEnabled()); // the chosen row is still selected
    form_->scanningButton->click();
    // MainState 12 leaves the busy form open, while 14 closes it and resets the state although no
    // answer to the scan has arrived.
    Set("MainState", 12);
    EXPECT_TRUE(form_->isVisible());
    Set("MainState", 14);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(unit_->State(), 0);
}

TEST_F(LntNetworkSelectionFormTest, ScreenshotsInEnglishAndRussian)
{
    Scan({{"25001", "MTS"}, {"25002", "MegaFon"}, {"25099", "Beeline"}});
    form_->networksList->item(1)->setSelected(true);
    EXPECT_FALSE(SaveScreenshot(form_, QStringLiteral("NetworkSelectionForm_list_en")).isEmpty());
    form_->scanningButton->click();
    Raise("NetworkListRetrievalFailed");
    // Both singletons are switched before updateLocalization, which makes the existing form take
    // up the new texts.
    LntLocalizationManager::ResetInstance(LANGUAGE_Russian);
    LntResourceManager::DeleteInstance();
    LntResourceManager::CreateInstance(LANGUAGE_Russian);
    unit_->updateLocalization();
    QCoreApplication::processEvents();
    EXPECT_EQ(form_->errorLabel->text().at(0).script(), QChar::Script_Cyrillic);
    EXPECT_FALSE(SaveScreenshot(form_, QStringLiteral("NetworkSelectionForm_error_ru")).isEmpty());
    form_->scanningButton->click();
    EXPECT_FALSE(SaveScreenshot(form_, QStringLiteral("NetworkSelectionForm_scanning_ru")).isEmpty());
}

}

// The list and the three buttons take the focus in their order; the close button does not.
TEST_F(LntNetworkSelectionFormTest, TabWalksTheListAndTheButtons)
{
    ASSERT_NE(form_, nullptr);
    Scan({{QStringLiteral("25001"), QStringLiteral("Lunetra Mobile Partner")}});
    form_->networksList->setCurrentRow(0);
    form_->networksList->setFocus();
    // The walk starts from the focused list, so the list itself comes last, once the focus has
    // gone round.
    const QStringList walk = FocusWalk(form_);
    EXPECT_EQ((QStringList{QStringLiteral("ScanningButton"), QStringLiteral("SelectButton"),
                  QStringLiteral("CancelButton"), QStringLiteral("NetworksList")}),
        walk);
    // Drops the call logged by Scan, so the one call counted below comes from the Return key.
    log_.Clear();
    QTest::keyClick(form_->networksList, Qt::Key_Return);
    EXPECT_EQ(log_.Calls().size(), 1);
}
