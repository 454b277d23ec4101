// The operator summary extension loaded through SummaryExtensionsManager, as the summary core drives it.

#include "Screenshot.h"
#include "UpdateLntClient.h"

#include "GUI/Label.h"
#include "Localization/LocalizationProperty.h"
#include "Localization/SummaryLocalizationManager.h"
#include "Localization/SummaryResourceManager.h"
#include "SummaryExtensionsManager.h"
#include "Support/GuiUnits/SummaryFormUnit.h"
#include "Support/GuiUnits/SummaryResultViewUnit.h"
#include "Support/GuiUnits/SummaryViewUnit.h"

using namespace Tovik;
using namespace Tovik::Support::GuiUnits;
using Tovik::Localization::LANGUAGE;
using Tovik::Localization::LANGUAGE_English;
using Tovik::Localization::LANGUAGE_Russian;
using Tovik::Localization::SummaryLocalizationManager;
using Tovik::Localization::SummaryResourceManager;

namespace {

const char* const kForm = "App.SummaryForm";
const char* const kViews[] = {"App.SummaryForm.Views.InformationalView", "App.SummaryForm.Views.ProgressView",
    "App.SummaryForm.Views.ResultView"};

class SummaryLntTest
    : public LntClientTest<SummaryExtensionsManager, SummaryResourceManager, SummaryLocalizationManager>
{
protected:
    SummaryFormUnit* Form() { return Unit<SummaryFormUnit>(kForm); }
    SummaryResultViewUnit* Result() { return Unit<SummaryResultViewUnit>(kViews[2]); }
    QWidget* FormWidget() { return Form()->GetWidget(); }

    // What the summary core does with a state: the form, then the views.
    void Apply(SUMMARY_STATE state)
    {
        Form()->SetSummaryState(state);
        for (const char* path : kViews)
            Unit<SummaryViewUnit>(path)->SetSummaryState(state);
    }
    QWidget* Shown()
    {
        QWidget* placeholder = Find<QWidget>(FormWidget(), "ViewPlaceholder");
        for (QWidget* view : placeholder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (view->isVisibleTo(FormWidget()))
                return view;
        return nullptr;
    }
};

TEST_F(SummaryLntTest, StatesShowTheirViewInBothLanguages)
{
    const struct
    {
        SUMMARY_STATE state;
        const char* view;
        const char* label;
        const char* button;
        const char* english[2]; // label text, button caption
        const char* russian[2];
    } rows[] = {
        {SUMMARY_STATE_Collecting, "SummaryProgressViewClass", "ProgressTextLabel", "CancelButton",
            {"Collecting data...", "Cancel"}, {"Сбор данных...", "Отмена"}},
        {SUMMARY_STATE_SendingFailed, "SummaryInformationalViewClass", "InformationalLabel", "ShowSummaryButton",
            {"Unable to send summary to Customer Care.", "Summary"},
            {"Ошибка передачи отчета в Контактный центр.", "Отчет"}},
        {SUMMARY_STATE_SendingSucceeded, "SummaryResultViewClass", "InformationalLabel", nullptr,
            {"Summary code: A1B2", nullptr}, {"Код отчета: A1B2", nullptr}},
    };
    Start(LANGUAGE_English);
    for (LANGUAGE language : {LANGUAGE_English, LANGUAGE_Russian}) {
        if (language != LANGUAGE_English)
            ChangeLanguage(language, kForm);
        for (const auto& row : rows) {
            const char* const* texts = language == LANGUAGE_English ? row.english : row.russian;
            Apply(row.state);
            if (row.state == SUMMARY_STATE_SendingSucceeded)
                Result()->SetResultCode(QStringLiteral("A1B2"));
            FormWidget()->show();
            QWidget* shown = Shown();
            ASSERT_NE(shown, nullptr) << row.state;
            EXPECT_EQ(shown->objectName(), QLatin1String(row.view));
            EXPECT_EQ(Find<QLabel>(shown, row.label)->text(), QString::fromUtf8(texts[0]));
            if (row.button != nullptr) {
                EXPECT_EQ(Caption(Find<QWidget>(shown, row.button)), QString::fromUtf8(texts[1])) << row.button;
            }
            EXPECT_EQ(Find<QLabel>(FormWidget(), "Title")->text(), QStringLiteral("Lunetra Internet"));
            EXPECT_FALSE(FormWidget()->windowTitle().isEmpty());
            EXPECT_FALSE(SaveScreenshot(FormWidget(),
                QStringLiteral("%1_state%2")
                    .arg(QLatin1String(language == LANGUAGE_English ? "en" : "ru"))
                    .arg(row.state))
                             .isEmpty());
        }
    }
    asserts_.Take();
}

TEST_F(SummaryLntTest, ResultViewHasNoTextUntilACodeOrALanguageChange)
{
    Start(LANGUAGE_English);
    Apply(SUMMARY_STATE_SendingSucceeded);
    QWidget* view = Unit<SummaryViewUnit>(kViews[2])->GetWidget();
    EXPECT_EQ(Find<QLabel>(view, "InformationalLabel")->text(), QString());
    Result()->SetResultCode(QString());
    EXPECT_EQ(Find<QLabel>(view, "InformationalLabel")->text(), QStringLiteral("Sending succeeded."));
    ChangeLanguage(LANGUAGE_Russian, kForm);
    EXPECT_EQ(Find<QLabel>(view, "InformationalLabel")->text(), QStringLiteral("Отчет отправлен."));
}

TEST_F(SummaryLntTest, ButtonsAndFormRaiseTheirEvents)
{
    Start(LANGUAGE_English);
    const QStringList events = {
        QStringLiteral("App.SummaryForm.Views.InformationalView.Controls.ShowSummaryButton.Events.Clicked"),
        QStringLiteral("App.SummaryForm.Views.ProgressView.Controls.CancelButton.Events.Clicked"),
        QStringLiteral("App.SummaryForm.Controls.CloseButton.Events.Clicked"),
        QStringLiteral("App.SummaryForm.Events.BeforeHiding")};
    for (const QString& event : events)
        Watch(event);
    Apply(SUMMARY_STATE_SendingCanceled);
    Click(Unit<SummaryViewUnit>(kViews[0])->GetWidget(), "ShowSummaryButton");
    Apply(SUMMARY_STATE_Sending);
    Click(Unit<SummaryViewUnit>(kViews[1])->GetWidget(), "CancelButton");
    Click(FormWidget(), "CloseButton");
    ASSERT_TRUE(QMetaObject::invokeMethod(FormWidget(), "beforeHiding"));
    EXPECT_EQ(log_.Names(), events);
}

TEST_F(SummaryLntTest, EachResetLeavesOneCataloguePairAndUnknownLanguagesAreRussian)
{
    Start(LANGUAGE_English);
    const int registered = Localization::LocalizationProperty::Properties.size();
    SummaryLocalizationManager::ResetInstance(LANGUAGE_English);
    EXPECT_EQ(Localization::LocalizationProperty::Properties.size(), registered);

    SummaryLocalizationManager::ResetInstance(LANGUAGE(3));
    EXPECT_EQ(asserts_.Take().filter(QStringLiteral("Unexpected switch value: 3")).size(), 2);
    EXPECT_EQ(SummaryLocalizationManager::GetInstance()->SummaryWindow_CancelButtonText(), QStringLiteral("Отмена"));

    SummaryExtensionsManager::GetInstance()->DeinitializeExtension();
    EXPECT_EQ(SummaryLocalizationManager::GetInstance(), nullptr);
    EXPECT_EQ(SummaryResourceManager::GetInstance(), nullptr);
    EXPECT_EQ(asserts_.Take().filter(QStringLiteral("!instance_.isNull()")).size(), 2);
}

}
