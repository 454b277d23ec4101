// The summary core loaded by the client's own loader: its frame, its language switch, the window
// controller's states on the operator's real summary window, and the generator behind its keys.
#include "CoreFixture.h"

#include "GuiUnits/GuiFactoryUnit.h"
#include "Localization/SummaryLocalizationManager.h"
#include "Localization/SummaryResourceManager.h"
#include "Plugin/InterfaceContainer.h"
#include "Plugin/InterfaceProvider.h"
#include "Scripting/ScriptingHost.h"
#include "SummaryExtensionsManager.h"
#include "Support/GuiUnits/SummaryFormUnit.h"
#include "Support/SummaryKindMetaType.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScriptEngine>

using namespace Tovik;
using Localization::LANGUAGE;
using Localization::LANGUAGE_English;
using Localization::LANGUAGE_Russian;
using Localization::SummaryLocalizationManager;
using Localization::SummaryResourceManager;

namespace {

class SummaryModuleTest : public CoreTest
{
protected:
    // The client registers its scripting host before it loads plug-ins; so does this program, once.
    void SetUp() override
    {
        static Scripting::ScriptingHost* const host = [] {
            auto* made = new Scripting::ScriptingHost();
            static_cast<Plugin::InterfaceContainer*>(Plugin::InterfaceProvider::GetInstance())
                ->AddInterface<Scripting::ScriptingHost>(made);
            return made;
        }();
        (void)host;
        CoreTest::SetUp();
    }
    void TearDown() override
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<QPlainTextEdit*>(window) != nullptr)
                window->hide();
        CoreTest::TearDown();
    }
    static GuiUnits::GuiFactoryUnit* FormUnit()
    {
        return GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.SummaryForm")].GetUnitAs<GuiUnits::GuiFactoryUnit>();
    }
    static QWidget* FormWidget() { return FormUnit()->IsWidgetCreated() ? FormUnit()->GetWidget() : nullptr; }
    static bool FormVisible() { return FormWidget() != nullptr && FormWidget()->isVisible(); }
    static QString CurrentView()
    {
        return GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.SummaryForm")]
            .GetUnitAs<Support::GuiUnits::SummaryFormUnit>()
            ->GetCurrentView();
    }
    static QPlainTextEdit* TextWindow()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* text = qobject_cast<QPlainTextEdit*>(window); text != nullptr && text->isVisible())
                return text;
        return nullptr;
    }
    static QList<QVariant> Kind(int kind) { return {false, kind}; }
};

TEST_F(SummaryModuleTest, LoadedWithItsExtensionAndSwitchedBetweenLanguages)
{
    ASSERT_NE(SummaryExtensionsManager::GetInstance(), nullptr);
    EXPECT_TRUE(SummaryExtensionsManager::GetInstance()->IsBound());
    auto& root = GuiUnits::GuiUnitsTree::Root();
    for (const char* unit : {"App.Actions.GenerateSummary", "App.Actions.CancelSummaryGeneration",
             "App.Accelerators.GenerateDetailedDiagnosticSummary", "App.SummaryForm.Actions.Show",
             "App.SummaryForm.Actions.SetSendingCanceledState",
             "App.Events.SummarySendingCompleted.SummaryControllerHandler",
             "App.DetailedForm.Tabs.AboutTab.Controls.SummaryButton.Events.Clicked.SummaryControllerHandler"})
        EXPECT_NE(root[QLatin1String(unit)].GetUnit(), nullptr) << unit;
    // Scripts pass the kind as a number.
    auto* host = Plugin::InterfaceProvider::GetInterface<Scripting::ScriptingHost>();
    if (host != nullptr) {
        QScriptEngine* engine = host->getEngine();
        EXPECT_EQ(engine->toScriptValue(Support::SUMMARY_KIND_DiagnosticReport).toInt32(), 1);
        EXPECT_EQ(qscriptvalue_cast<Support::SUMMARY_KIND>(QScriptValue(engine, 2)), Support::SUMMARY_KIND_Internal);
    }
    for (LANGUAGE language : {LANGUAGE_English, LANGUAGE_Russian, LANGUAGE_English}) {
        SCOPED_TRACE(language);
        VozidApplication::getInstance()->changeLanguage(language);
        ASSERT_NE(SummaryLocalizationManager::GetInstance(), nullptr);
        EXPECT_EQ(SummaryLocalizationManager::GetInstance()->SummaryWindow_CancelButtonText(),
            language == LANGUAGE_English ? QStringLiteral("Cancel") : QStringLiteral("Отмена"));
        EXPECT_EQ(SummaryResourceManager::GetInstance()->GetLanguage(), language);
    }
}

// The window follows the generator's events; internal runs never touch it.
TEST_F(SummaryModuleTest, WindowStatesFollowTheEvents)
{
    struct Step
    {
        const char* event;
        QList<QVariant> args;
        const char* view; // the form's current view afterwards
        bool visible;
    };
    const Step steps[] = {
        {"SummaryCollectingStarted", Kind(2), "", false},
        {"SummaryCollectingStarted", Kind(1), "ProgressView", true},
        {"SummarySendingStarted", Kind(1), "ProgressView", true},
        {"SummarySendingFailed", Kind(2), "ProgressView", true},
        {"SummarySendingFailed", Kind(1), "InformationalView", true},
        {"SummarySendingCompleted", {false, 1, QString()}, "ResultView", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.event);
        Raise(QStringLiteral("App.Events.") + QLatin1String(step.event), step.args);
        EXPECT_EQ(CurrentView(), QLatin1String(step.view));
        EXPECT_EQ(FormVisible(), step.visible);
    }
    // The cancel button does nothing outside the progress states; the close button hides.
    Raise(QStringLiteral("App.SummaryForm.Views.ProgressView.Controls.CancelButton.Events.Clicked"));
    EXPECT_TRUE(FormVisible());
    Raise(QStringLiteral("App.SummaryForm.Controls.CloseButton.Events.Clicked"));
    EXPECT_FALSE(FormVisible());
    // Cancel while sending shows the cancellation.
    Raise(QStringLiteral("App.Events.SummaryCollectingStarted"), Kind(1));
    Raise(QStringLiteral("App.Events.SummarySendingStarted"), Kind(1));
    Raise(QStringLiteral("App.SummaryForm.Views.ProgressView.Controls.CancelButton.Events.Clicked"));
    EXPECT_EQ(CurrentView(), QStringLiteral("InformationalView"));
    EXPECT_TRUE(FormVisible());
    // The URL label opens the operator's site, whatever link it carries.
    Raise(QStringLiteral("App.SummaryForm.Controls.UrlLabel.Events.LinkClicked"), {QStringLiteral("file:///etc")});
    EXPECT_EQ(Actions().last(), QStringLiteral("OpenUrl https://www.lunetra.ru/"));
}

// F5 runs a short summary that ends in the read-only text window; the locked client ignores it.
// The window is saved in both languages.
TEST_F(SummaryModuleTest, HotKeyRunEndsInTheTextWindow)
{
    VozidApplication::getInstance()->lock(true);
    Run(QStringLiteral("App.Accelerators.GenerateSummary"), {QVariant()});
    QCoreApplication::processEvents();
    EXPECT_EQ(TextWindow(), nullptr);
    VozidApplication::getInstance()->lock(false);

    SetAppProperty("AppState", 3);
    SetAppProperty("MainState", 8);
    SetAppProperty("NetworkTechnology", 2);
    SetAppProperty("SupportedNetworkTechnologies", 2);
    SetAppProperty("ModelName", "E3372");
    SetAppProperty("NetworkName", "Lunetra");
    Run(QStringLiteral("App.Accelerators.GenerateSummary"), {QVariant()});
    ASSERT_TRUE(SpinUntil([] { return TextWindow() != nullptr; }));
    QPlainTextEdit* window = TextWindow();
    EXPECT_TRUE(window->isReadOnly());
    EXPECT_EQ(window->size(), QSize(700, 500));
    EXPECT_TRUE(window->toPlainText().contains(QStringLiteral(" 50.  WWAN Technology:                LTE")));
    EXPECT_FALSE(FormVisible());
    SaveInBothLanguages(window, QStringLiteral("SummaryTextWindow"));
}

}
