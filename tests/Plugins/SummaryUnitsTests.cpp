/*
 * Runs a form unit and three view units through stub subclasses and checks which of them accept a
 * state, which view is shown, what its text is and in which order the activation hooks run. SetUp
 * puts the units into the global units tree, and Apply() then plays the core by passing one state
 * to the form and then to the views. A view that accepts a state switches the form, which
 * publishes the choice as its CurrentView property. The stubs write their hook calls to the shared
 * StubCalls() log, and texts_ selects the language the texts are read in.
 */
#include "GuiTest.h"
#include "Screenshot.h"
#include "StubViews.h"

#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "Localization/RussianSummaryLocalizationManager.h"
#include "Localization/SummaryLocalizationManager.h"
#include "Support/GuiUnits/SummaryFormUnit.h"
#include "Support/GuiUnits/SummaryInformationalViewUnit.h"
#include "Support/GuiUnits/SummaryProgressViewUnit.h"
#include "Support/GuiUnits/SummaryResultViewUnit.h"

using namespace Tovik::Support;
using namespace Tovik::Support::GuiUnits;
using Tovik::GuiUnits::GuiUnitsTree;
using Tovik::Localization::LANGUAGE;
using Tovik::Localization::LANGUAGE_English;
using Tovik::Localization::LANGUAGE_Russian;

namespace {

// Each id serves both as the last step of the view's tree path and as the value of the form's
// CurrentView property, so the tests compare the two directly.
const QString Informational = QStringLiteral("InformationalView");
const QString Progress = QStringLiteral("ProgressView");
const QString Result = QStringLiteral("ResultView");

class StubInformational : public StubView<SummaryInformationalViewUnit>
{
public:
    StubInformational()
        : StubView(Informational, {QStringLiteral("SummaryButton")})
    {
    }
    void SetText(const QString& text) override { SetTexts(text, QString()); }
};

class StubProgress : public StubView<SummaryProgressViewUnit>
{
public:
    StubProgress()
        : StubView(Progress, {QStringLiteral("CancelButton")})
    {
    }
    void SetText(const QString& text) override { SetTexts(text, QString()); }
    // Only the counter goes back; the number already written to the widget stays until the next
    // increment.
    void ResetProgress() override { steps = 0; }
    // The counter is raised before it is written, so the first step after a reset shows 1.
    void IncrementProgress() override { Widget()->SetExtra(QStringLiteral("%1").arg(++steps)); }
    int steps = 0;
};

class StubResult : public StubView<SummaryResultViewUnit>
{
public:
    StubResult()
        : StubView(Result, {})
    {
    }
    // The base call comes first so that the refreshed text is built from the new code. The refresh
    // runs even for an equal code, but is skipped for a unit outside the tree.
    void SetResultCode(const QString& code) override
    {
        SummaryResultViewUnit::SetResultCode(code);
        if (HasNode())
            updateLocalization();
    }
};

class StubForm : public SummaryFormUnit
{
public:
    StubForm()
        : SummaryFormUnit(QStringLiteral("SummaryForm"))
    {
    }
    // The cast holds because CreateWidget() below makes a StubFormWidget.
    StubFormWidget* Widget() { return static_cast<StubFormWidget*>(GetWidget()); }
    void SetTitle(const QString& title) override { Widget()->SetTitle(title); }
    void updateLocalization() override { SetTitle(UnitText(*this, QStringLiteral("Controls.TitleLabel"))); }

protected:
    QWidget* CreateWidget() override { return new StubFormWidget; }
    // The one form hook that does more than log: the form takes over the view's widget here,
    // before the view is activated, and Shown() later asks for visibility relative to that form
    // widget.
    void OnUnitActivating(SummaryViewUnit* view) override
    {
        Widget()->Adopt(view->GetWidget());
        StubCalls() << QStringLiteral("Form.OnUnitActivating:") + view->GetId();
    }
    // Log entries read hook, colon, view id, for example "Form.OnUnitActivated:ResultView".
    void OnUnitActivated(SummaryViewUnit* view) override
    {
        StubCalls() << QStringLiteral("Form.OnUnitActivated:") + view->GetId();
    }
    void OnUnitDeactivating(SummaryViewUnit* view) override
    {
        StubCalls() << QStringLiteral("Form.OnUnitDeactivating:") + view->GetId();
    }
    void OnUnitDeactivated(SummaryViewUnit* view) override
    {
        StubCalls() << QStringLiteral("Form.OnUnitDeactivated:") + view->GetId();
    }
};

class SummaryUnitsTest : public GuiTest
{
protected:
    // The hook log outlives a single test and is therefore emptied here. English is the starting
    // language that tests without a texts_.Set() of their own rely on. The form goes in before the
    // views, which are placed below its node.
    void SetUp() override
    {
        GuiTest::SetUp();
        StubCalls().clear();
        texts_.Set(LANGUAGE_English);
        GuiUnitsTree::Root()[QStringLiteral("App")].AddChildUnit(form_);
        for (SummaryViewUnit* view : Views())
            GuiUnitsTree::Root()[QStringLiteral("App.SummaryForm.Views")].AddChildUnit(view);
    }
    // The base tear-down runs while the catalogues are still set; they are cleared only after it.
    void TearDown() override
    {
        GuiTest::TearDown();
        texts_.Clear();
    }

    std::vector<SummaryViewUnit*> Views() { return {informational_, progress_, result_}; }
    // What the summary core does on a state change: the form, then the three views in its order.
    QStringList Apply(SUMMARY_STATE state)
    {
        // Collects who returned true. Collecting, for example, gives {"Form", "ProgressView"}, so
        // a second view accepting the same state would show up as an extra entry.
        QStringList takers;
        if (form_->SetSummaryState(state))
            takers << QStringLiteral("Form");
        for (SummaryViewUnit* view : Views())
            if (view->SetSummaryState(state))
                takers << view->GetId();
        return takers;
    }
    // Needed after a language change, as texts already written to widgets stay in the old
    // language. Views that have no widget yet are skipped.
    void RefreshTexts()
    {
        form_->updateLocalization();
        for (SummaryViewUnit* view : Views())
            if (view->IsWidgetCreated())
                view->updateLocalization();
    }
    // Reads the value through the tree, as an outside reader of the property would, not from the
    // unit's members. The path must lead to a GuiPropertiesUnit, because the pointer is used
    // unchecked.
    QString Property(const QString& path, const QString& name)
    {
        return GuiUnitsTree::Root()[path]
            .GetUnitAs<Tovik::GuiUnits::GuiPropertiesUnit>()
            ->GetPropertyVariant(name)
            .toString();
    }
    // isVisibleTo() tells whether the view would be seen if the form were shown, so the form need
    // not be on screen. Returns null when no view is current.
    StubViewWidget* Shown()
    {
        for (SummaryViewUnit* view : Views())
            if (view->IsWidgetCreated() && view->GetWidget()->isVisibleTo(form_->Widget()))
                return static_cast<StubViewWidget*>(view->GetWidget());
        return nullptr;
    }

    LiveCatalogues<Tovik::Localization::SummaryLocalizationManager,
        Tovik::Localization::RussianSummaryLocalizationManager>
        texts_;
    // These pointers go to the units tree in SetUp and are not deleted by the fixture. Once a test
    // deletes the form through its node, form_ must not be used again.
    StubForm* form_ = new StubForm;
    StubInformational* informational_ = new StubInformational;
    StubProgress* progress_ = new StubProgress;
    StubResult* result_ = new StubResult;
};

TEST_F(SummaryUnitsTest, EveryStateShowsItsViewTextAndTitleInBothLanguages)
{
    struct Row
    {
        SUMMARY_STATE state;
        QString view;
        const char* english;
        const char* russian;
    };
    const Row rows[] = {
        {SUMMARY_STATE_Collecting, Progress, "Collecting data...", "Сбор данных..."},
        {SUMMARY_STATE_Sending, Progress, "Sending data...", "Отправка данных..."},
        {SUMMARY_STATE_SendingFailed, Informational, "Unable to send summary to Customer Care.",
            "Ошибка передачи отчета в Контактный центр."},
        {SUMMARY_STATE_SendingCanceled, Informational,
            "Sending canceled. The collected data will be displayed for\nlocal view.",
            "Отправка прервана. Собранные данные будут открыты для локального просмотра."},
        {SUMMARY_STATE_SendingSucceeded, Result, "Summary code: 123", "Код отчета: 123"},
    };
    for (LANGUAGE language : {LANGUAGE_English, LANGUAGE_Russian}) {
        texts_.Set(language);
        // The kind decides the title while collecting; with this one the title is the same in all
        // five states.
        form_->SetSummaryKind(SUMMARY_KIND_DiagnosticReport);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.english);
            // The code has to be in place before the state is applied, since the expected text
            // contains it.
            if (row.state == SUMMARY_STATE_SendingSucceeded)
                result_->SetResultCode(QStringLiteral("123"));
            EXPECT_EQ(QStringList({QStringLiteral("Form"), row.view}), Apply(row.state));
            EXPECT_EQ(row.view, Property(QStringLiteral("App.SummaryForm.Properties"), QStringLiteral("CurrentView")));
            // Fatal, because the next line dereferences the result.
            ASSERT_NE(nullptr, Shown());
            EXPECT_EQ(QString::fromUtf8(language == LANGUAGE_English ? row.english : row.russian), Shown()->Text());
            // The titles have no Russian text.
            EXPECT_EQ(QStringLiteral("Diagnostic Summary"), form_->Widget()->Title());
        }
    }
    EXPECT_EQ(QStringLiteral("123"),
        Property(QStringLiteral("App.SummaryForm.Views.ResultView.Properties"), QStringLiteral("Result")));
}

// The kind matters for the title only while collecting: the same notepad summary gets the
// diagnostic title as soon as it is being sent, although the progress view stays.
TEST_F(SummaryUnitsTest, CollectingForANotepadSummaryIsTitledSummary)
{
    form_->SetSummaryKind(SUMMARY_KIND_Notepad);
    Apply(SUMMARY_STATE_Collecting);
    EXPECT_EQ(QStringLiteral("Summary"), form_->Widget()->Title());
    Apply(SUMMARY_STATE_Sending);
    EXPECT_EQ(QStringLiteral("Diagnostic Summary"), form_->Widget()->Title());
}

TEST_F(SummaryUnitsTest, ResultTextFollowsTheCodeAndTheLanguage)
{
    int changes = 0;
    // The counter hangs under the property's change event, so it sees what any other listener
    // would.
    GuiUnitsTree::Root()[QStringLiteral("App.SummaryForm.Views.ResultView.Properties.Events.PropertyChanged")]
        .AddChildUnit(new Tovik::GuiUnits::GuiPropertyChangeUnit(QStringLiteral("Counter"), QStringLiteral("Result"),
            log_.Unit(QStringLiteral("Result"), [&changes](const QVariantList&) {
                ++changes;
                return QVariant();
            })));
    // The empty code already counts as the first change, "123" is the second and its repeat adds
    // none, which makes 2. With an empty code the text is the sentence without a code.
    result_->SetResultCode(QString());
    EXPECT_EQ(QStringLiteral("Sending succeeded."), UnitText(*result_, QStringLiteral("Controls.TextLabel")));
    result_->SetResultCode(QStringLiteral("123"));
    result_->SetResultCode(QStringLiteral("123"));
    EXPECT_EQ(2, changes) << "an equal code raises no change";
    // No refresh follows: UnitText() picks up the new language when it is called.
    texts_.Set(LANGUAGE_Russian);
    EXPECT_EQ(QStringLiteral("Код отчета: 123"), UnitText(*result_, QStringLiteral("Controls.TextLabel")));
}

TEST_F(SummaryUnitsTest, SettingTheSameViewRunsBothHookSequencesWithoutHidingIt)
{
    Apply(SUMMARY_STATE_SendingSucceeded);
    // Drops the hooks logged by the first activation, leaving only those of the repeated one.
    StubCalls().clear();
    form_->SetCurrentView(Result);
    // The form's hooks enclose the view's own in both halves, and the deactivation is complete
    // before the activation starts.
    EXPECT_EQ(
        QStringList({QStringLiteral("Form.OnUnitDeactivating:ResultView"), QStringLiteral("ResultView.OnDeactivating"),
            QStringLiteral("ResultView.OnDeactivated"), QStringLiteral("Form.OnUnitDeactivated:ResultView"),
            QStringLiteral("Form.OnUnitActivating:ResultView"), QStringLiteral("ResultView.OnActivating"),
            QStringLiteral("ResultView.OnActivated"), QStringLiteral("Form.OnUnitActivated:ResultView")}),
        StubCalls());
    EXPECT_TRUE(result_->GetWidget()->isVisibleTo(form_->Widget()));
    // An empty name takes the current view away without putting another in its place.
    form_->SetCurrentView(QString());
    EXPECT_FALSE(result_->GetWidget()->isVisibleTo(form_->Widget()));
    EXPECT_EQ(QString(), Property(QStringLiteral("App.SummaryForm.Properties"), QStringLiteral("CurrentView")));
}

TEST_F(SummaryUnitsTest, ProgressActionsRunTheSkinsAnimation)
{
    Apply(SUMMARY_STATE_Collecting);
    // Goes through the action units in the tree instead of calling the stub, so the binding of
    // each action name to its method is tested too: OnProgress ends in IncrementProgress().
    auto run = [](const char* action) {
        GuiUnitsTree::Root()[QStringLiteral("App.SummaryForm.Views.ProgressView.Actions.") + QLatin1String(action)]
            .GetUnitAs<Tovik::GuiUnits::GuiActionUnit>()
            ->ExecuteVariant({});
    };
    run("OnProgress");
    run("OnProgress");
    EXPECT_EQ(2, progress_->steps);
    run("ResetProgress");
    EXPECT_EQ(0, progress_->steps);
}

TEST_F(SummaryUnitsTest, UnplacedUnitsAndAMissingFormAreReported)
{
    // Never added to the tree, so it refuses the state. Both calls together may raise just one
    // "!HasNode()" assert.
    StubResult loose;
    EXPECT_FALSE(loose.SetSummaryState(SUMMARY_STATE_SendingFailed));
    loose.SetResultCode(QStringLiteral("1"));
    EXPECT_EQ(1, asserts_.Take().filter(QStringLiteral("!HasNode()")).size());

    // Without a form at "App.SummaryForm" a view keeps its text and changes no view.
    delete GuiUnitsTree::Root()[QStringLiteral("App.SummaryForm")].GetUnit();
    // This view does have a node, so it accepts the state and sets its text; only the step of
    // switching the form fails and is reported.
    auto* orphan = new StubProgress;
    GuiUnitsTree::Root()[QStringLiteral("Elsewhere")].AddChildUnit(orphan);
    EXPECT_TRUE(orphan->SetSummaryState(SUMMARY_STATE_Sending));
    EXPECT_EQ(QStringLiteral("Sending data..."), orphan->Widget()->Text());
    EXPECT_EQ(1, asserts_.Take().filter(QStringLiteral("form == NULL")).size());
}

TEST_F(SummaryUnitsTest, ScreenshotsOfEveryViewInEnglishAndRussian)
{
    for (LANGUAGE language : {LANGUAGE_English, LANGUAGE_Russian}) {
        texts_.Set(language);
        const QString prefix = language == LANGUAGE_English ? QStringLiteral("en_") : QStringLiteral("ru_");
        result_->SetResultCode(QStringLiteral("A1B2C3"));
        // One state for each of the three views: progress, informational and result.
        const std::pair<SUMMARY_STATE, const char*> shots[] = {{SUMMARY_STATE_Collecting, "collecting"},
            {SUMMARY_STATE_SendingCanceled, "canceled"}, {SUMMARY_STATE_SendingSucceeded, "succeeded"}};
        for (const auto& shot : shots) {
            Apply(shot.first);
            RefreshTexts();
            // Comes after the texts are refreshed, because their length affects the size the form
            // needs.
            form_->Widget()->adjustSize();
            EXPECT_FALSE(SaveScreenshot(form_->Widget(), prefix + QLatin1String(shot.second)).isEmpty());
        }
    }
}

}
