#include "GuiTest.h"
#include "Screenshot.h"
#include "StubViews.h"

#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "Localization/LocalizationManager.h"
#include "Localization/RussianLocalizationManager.h"
#include "Localization/RussianUpdateLocalizationManager.h"
#include "Localization/UpdateLocalizationManager.h"
#include "Update/GuiUnits/UpdateFirmwareUpdatingViewUnit.h"
#include "Update/GuiUnits/UpdateFormUnit.h"
#include "Update/GuiUnits/UpdateInformationalViewUnit.h"
#include "Update/GuiUnits/UpdateProgressViewUnit.h"
#include "Update/GuiUnits/UpdateQuestionViewUnit.h"

#include <memory>

using namespace Tovik::Update;
using namespace Tovik::Update::GuiUnits;
using Tovik::GuiUnits::GuiUnitsTree;
using Tovik::GuiUnits::GuiUnitsTreeNode;
using Tovik::Localization::LANGUAGE;
using Tovik::Localization::LANGUAGE_English;
using Tovik::Localization::LANGUAGE_Russian;

namespace {

const QString Informational = QStringLiteral("InformationalView");
const QString Question = QStringLiteral("QuestionView");
const QString Progress = QStringLiteral("ProgressView");
const QString Firmware = QStringLiteral("FirmwareUpdatingView");

class StubQuestion : public StubView<UpdateQuestionViewUnit>
{
public:
    StubQuestion()
        : StubView(Question, {QStringLiteral("YesButton"), QStringLiteral("NoButton")})
    {
    }
    void SetTexts(const QString& text, const QString& additional) override { StubView::SetTexts(text, additional); }
};

class StubInformational : public StubView<UpdateInformationalViewUnit>
{
public:
    StubInformational()
        : StubView(Informational, {QStringLiteral("OkButton")})
    {
    }
    void SetTexts(const QString& text, const QString& additional) override { StubView::SetTexts(text, additional); }
    void SetSucceeded(bool succeeded) override
    {
        StubCalls() << QStringLiteral("InformationalView.SetSucceeded:%1").arg(succeeded);
    }
};

class StubProgress : public StubView<UpdateProgressViewUnit>
{
public:
    StubProgress()
        : StubView(Progress, {QStringLiteral("CancelButton")})
    {
    }
    void SetProgress(int percent) override
    {
        UpdateProgressViewUnit::SetProgress(percent);
        if (HasNode())
            updateLocalization();
    }
    void SetCancelButtonVisible(bool visible) override
    {
        StubCalls() << QStringLiteral("ProgressView.SetCancelButtonVisible:%1").arg(visible);
        Widget()->Button(QStringLiteral("CancelButton"))->setVisible(visible);
    }
};

class StubFirmware : public StubView<UpdateFirmwareUpdatingViewUnit>
{
public:
    StubFirmware()
        : StubView(Firmware, {})
    {
    }
    void SetTexts(const QString& text, const QString& additional) override { StubView::SetTexts(text, additional); }
    void ResetProgress() override { steps = 0; }
    void IncrementProgress() override { ++steps; }
    int steps = 0;
};

class StubForm : public UpdateFormUnit
{
public:
    StubForm()
        : UpdateFormUnit(QStringLiteral("UpdateForm"))
    {
    }
    StubFormWidget* Widget() { return static_cast<StubFormWidget*>(GetWidget()); }
    void SetCloseButtonVisible(bool visible) override { }
    bool SetUpdateResult(UPDATE_RESULT result) override
    {
        const bool taken = UpdateFormUnit::SetUpdateResult(result);
        updateLocalization();
        return taken;
    }
    void updateLocalization() override { Widget()->SetTitle(UnitText(*this, QStringLiteral("Controls.TitleLabel"))); }

protected:
    QWidget* CreateWidget() override { return new StubFormWidget; }
    void OnUnitActivating(UpdateViewUnit* view) override
    {
        Widget()->Adopt(view->GetWidget());
        StubCalls() << QStringLiteral("Form.OnUnitActivating:") + view->GetId();
    }
    void OnUnitActivated(UpdateViewUnit* view) override
    {
        StubCalls() << QStringLiteral("Form.OnUnitActivated:") + view->GetId();
    }
    void OnUnitDeactivating(UpdateViewUnit* view) override
    {
        StubCalls() << QStringLiteral("Form.OnUnitDeactivating:") + view->GetId();
    }
    void OnUnitDeactivated(UpdateViewUnit* view) override
    {
        StubCalls() << QStringLiteral("Form.OnUnitDeactivated:") + view->GetId();
    }
};

class UpdateUnitsTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        StubCalls().clear();
        SetLanguage(LANGUAGE_English);
        GuiUnitsTreeNode& root = GuiUnitsTree::Root();
        root[QStringLiteral("App")].AddChildUnit(form_);
        GuiUnitsTreeNode& views = root[QStringLiteral("App.UpdateForm.Views")];
        for (Tovik::GuiUnits::GuiUnitBase* view :
            std::initializer_list<Tovik::GuiUnits::GuiUnitBase*>{informational_, question_, progress_, firmware_})
            views.AddChildUnit(view);
    }
    void TearDown() override
    {
        GuiTest::TearDown();
        texts_.Clear();
    }

    void SetLanguage(LANGUAGE language) { texts_.Set(language); }
    void RefreshTexts()
    {
        form_->updateLocalization();
        for (auto* view : Views())
            if (view->IsWidgetCreated())
                view->updateLocalization();
    }
    std::vector<UpdateViewUnit*> Views() { return {informational_, question_, progress_, firmware_}; }

    // What the update core does with a result: the form, then the four views in its order.
    QStringList Apply(UPDATE_RESULT result)
    {
        if (firmware_->IsWidgetCreated())
            firmware_->ResetProgress();
        QStringList takers;
        if (form_->SetUpdateResult(result))
            takers << QStringLiteral("Form");
        for (auto* view : Views())
            if (view->SetUpdateResult(result))
                takers << view->GetId();
        return takers;
    }
    QString CurrentView() const
    {
        return GuiUnitsTree::Root()[QStringLiteral("App.UpdateForm.Properties")]
            .GetUnitAs<Tovik::GuiUnits::GuiPropertiesUnit>()
            ->GetPropertyVariant(QStringLiteral("CurrentView"))
            .toString();
    }
    StubViewWidget* Shown()
    {
        for (auto* view : Views())
            if (view->IsWidgetCreated() && view->GetWidget()->isVisibleTo(form_->Widget()))
                return static_cast<StubViewWidget*>(view->GetWidget());
        return nullptr;
    }

    LiveCatalogues<Tovik::Localization::UpdateLocalizationManager,
        Tovik::Localization::RussianUpdateLocalizationManager>
        texts_;
    StubForm* form_ = new StubForm;
    StubInformational* informational_ = new StubInformational;
    StubQuestion* question_ = new StubQuestion;
    StubProgress* progress_ = new StubProgress;
    StubFirmware* firmware_ = new StubFirmware;
};

struct ResultRow
{
    UPDATE_RESULT result;
    QString view; // empty: no view takes it, the one before stays
    const char* text;
    const char* additional;
    const char* title;
};

const char* const AppTitle = "Lunetra Internet update";
const char* const FirmwareTitle = "Firmware update";

TEST_F(UpdateUnitsTest, EveryResultShowsItsViewTextsAndTitleInEnglish)
{
    // In value order, so each row that no view takes follows the one before it.
    const ResultRow rows[] = {
        {UPDATE_RESULT_CheckingUpdate, Informational, "Checking for update...", "", AppTitle},
        {UPDATE_RESULT_UpdateCheckFailed, Informational, "Cannot receive info on new version.",
            "Please check the connection to the Internet.", AppTitle},
        {UPDATE_RESULT_UpdateActiveThisVozid, QString(), "Cannot receive info on new version.",
            "Please check the connection to the Internet.", AppTitle},
        {UPDATE_RESULT_UpdateActiveAnotherVozid, Informational,
            "Update process has been already launched in another user session.",
            "Please switch to this session and complete the update.", AppTitle},
        {UPDATE_RESULT_NoSilentUpdate, Informational, "You have the latest version of Lunetra Internet.", "", AppTitle},
        {UPDATE_RESULT_UpdateAvailable, Question, "New version of Lunetra Internet is available.", "Update now?",
            AppTitle},
        {UPDATE_RESULT_UpdateReadyToInstall, Question, "New version of Lunetra Internet is available.", "Update now?",
            AppTitle},
        {UPDATE_RESULT_NoUpdate, Informational, "You have the latest version of Lunetra Internet.", "", AppTitle},
        {UPDATE_RESULT_DownloadError, Informational, "Download failed due to a network connection error.",
            "Please try to update later.", AppTitle},
        {UPDATE_RESULT_UpdateDownloading, Progress, "Downloaded: 0%", "", AppTitle},
        {UPDATE_RESULT_SetupFileError, Informational, "Update failed due to the invalid downloaded setup package.",
            "Please try to update again.", AppTitle},
        {UPDATE_RESULT_FirmwareUpdateAvailable, Question,
            "New version of the firmware update is available. Update now?", nullptr, FirmwareTitle},
        {UPDATE_RESULT_FirmwareUpdateAvailableDeviceOff, Informational, "Firmware update is available.",
            "Please connect to the Internet and check for update again.", FirmwareTitle},
        {UPDATE_RESULT_FirmwareDownloading, Progress, "Downloaded: 0%", "", FirmwareTitle},
        {UPDATE_RESULT_FirmwareInstalling, Firmware,
            "The device upgrade is in progress and will take a couple of minutes.",
            "<b>Warning:</b> Do not turn off your computer or unplug modem during upgrade.", FirmwareTitle},
        {UPDATE_RESULT_FirmwareDownloadFail, Informational, "Download failed.",
            "Please check connection to the Internet and try to update again.", FirmwareTitle},
        {UPDATE_RESULT_FirmwareInstallFail, Informational, "The firmware update failed.", "", FirmwareTitle},
        {UPDATE_RESULT_FirmwareDeviceLostOnDownload, Informational, "Device does not respond.", nullptr, FirmwareTitle},
        {UPDATE_RESULT_FirmwareDeviceLostOnInstall, Informational, "Device does not respond.", nullptr, FirmwareTitle},
        {UPDATE_RESULT_FirmwareUpdateSucceeded, Informational, "The update installed successfully.",
            "You are ready to go!", FirmwareTitle},
        {UPDATE_RESULT_Canceled, QString(), "The update installed successfully.", "You are ready to go!", AppTitle},
        {UPDATE_RESULT_AccessDenied, Informational, "You need the administrator rights to proceed with the update.", "",
            AppTitle},
        {UPDATE_RESULT_FirmwareExternalInstalling, QString(),
            "You need the administrator rights to proceed with the update.", "", FirmwareTitle},
        {UPDATE_RESULT_FirmwareUpdateAccessDenied, Informational,
            "You need the administrator rights to proceed with the update.", "", FirmwareTitle},
        {UPDATE_RESULT_FirmwareExternalInstallFail, Informational, "The firmware update failed.",
            "Pull your modem out and then plug it back.", FirmwareTitle},
    };
    QString before;
    for (const ResultRow& row : rows) {
        SCOPED_TRACE(qPrintable(UPDATE_RESULT_ToString(row.result)));
        const QStringList takers = Apply(row.result);
        const QString expected = row.view.isEmpty() ? before : row.view;
        EXPECT_EQ(
            row.view.isEmpty() ? QStringList{QStringLiteral("Form")} : QStringList({QStringLiteral("Form"), row.view}),
            takers);
        EXPECT_EQ(expected, CurrentView());
        ASSERT_NE(nullptr, Shown());
        EXPECT_EQ(QString::fromUtf8(row.text), Shown()->Text());
        if (row.additional != nullptr) {
            EXPECT_EQ(QString::fromUtf8(row.additional), Shown()->Additional());
        }
        EXPECT_EQ(QString::fromUtf8(row.title), form_->Widget()->Title());
        before = expected;
    }
}

TEST_F(UpdateUnitsTest, DownloadsShowProgressFromZeroAndOnlyTheApplicationsIsCancellable)
{
    // Placed before the first change, as the properties unit collects its handlers then.
    int changes = 0;
    GuiUnitsTree::Root()
        [QStringLiteral("App.UpdateForm.Views.ProgressView.Controls.ProgressBar.Properties.Events.PropertyChanged")]
            .AddChildUnit(new Tovik::GuiUnits::GuiPropertyChangeUnit(QStringLiteral("Counter"), QStringLiteral("Value"),
                log_.Unit(QStringLiteral("Value"), [&changes](const QVariantList&) {
                    ++changes;
                    return QVariant();
                })));
    Apply(UPDATE_RESULT_UpdateDownloading);
    EXPECT_EQ(0, progress_->GetProgress());
    EXPECT_TRUE(StubCalls().contains(QStringLiteral("ProgressView.SetCancelButtonVisible:1")));
    StubCalls().clear();
    progress_->SetProgress(45);
    Apply(UPDATE_RESULT_FirmwareDownloading);
    EXPECT_EQ(0, progress_->GetProgress());
    EXPECT_TRUE(StubCalls().contains(QStringLiteral("ProgressView.SetCancelButtonVisible:0")));

    auto* action = GuiUnitsTree::Root()[QStringLiteral("App.UpdateForm.Views.ProgressView.Actions.SetProgress")]
                       .GetUnitAs<Tovik::GuiUnits::GuiActionUnit>();
    ASSERT_NE(nullptr, action);
    // The action the core runs on a progress report; "Value" changes once for two equal reports.
    changes = 0;
    action->ExecuteVariant({100});
    action->ExecuteVariant({100});
    EXPECT_EQ(1, changes);
    EXPECT_EQ(QStringLiteral("Downloaded: 100%"), progress_->Widget()->Text());

    SetLanguage(LANGUAGE_Russian);
    RefreshTexts();
    EXPECT_EQ(QStringLiteral("Загружено: 100%"), progress_->Widget()->Text());
}

TEST_F(UpdateUnitsTest, LanguageChangeRereadsShownTextsAndKeepsTheProductName)
{
    Apply(UPDATE_RESULT_NoUpdate);
    SetLanguage(LANGUAGE_Russian);
    RefreshTexts();
    EXPECT_EQ(QStringLiteral("У Вас установлена последняя версия Lunetra Internet."), Shown()->Text());
    EXPECT_EQ(QStringLiteral("Обновление Lunetra Internet"), form_->Widget()->Title());
    EXPECT_EQ(QStringLiteral("Закрыть"), Shown()->Button(QStringLiteral("OkButton"))->text());
    EXPECT_EQ(
        QStringLiteral("Закрыть"), UnitText(*form_, QStringLiteral("Controls.CloseButton"), QStringLiteral("ToolTip")));
}

TEST_F(UpdateUnitsTest, InformationalViewHearsActivationThenWhetherFirmwareSucceeded)
{
    Apply(UPDATE_RESULT_FirmwareUpdateSucceeded);
    EXPECT_EQ(QStringList({QStringLiteral("InformationalView.SetSucceeded:1"),
                  QStringLiteral("InformationalView.SetSucceeded:1")}),
        StubCalls().filter(QStringLiteral("SetSucceeded")));
    Apply(UPDATE_RESULT_FirmwareInstallFail);
    EXPECT_EQ(
        QStringLiteral("InformationalView.SetSucceeded:0"), StubCalls().filter(QStringLiteral("SetSucceeded")).last());
}

TEST_F(UpdateUnitsTest, SettingTheViewRunsEveryHookAndHidesOrShowsOnlyOnAChange)
{
    form_->SetCurrentView(Question);
    StubCalls().clear();
    form_->SetCurrentView(Question);
    EXPECT_EQ(QStringList({QStringLiteral("Form.OnUnitDeactivating:QuestionView"),
                  QStringLiteral("QuestionView.OnDeactivating"), QStringLiteral("QuestionView.OnDeactivated"),
                  QStringLiteral("Form.OnUnitDeactivated:QuestionView"),
                  QStringLiteral("Form.OnUnitActivating:QuestionView"), QStringLiteral("QuestionView.OnActivating"),
                  QStringLiteral("QuestionView.OnActivated"), QStringLiteral("Form.OnUnitActivated:QuestionView")}),
        StubCalls());
    EXPECT_TRUE(question_->GetWidget()->isVisibleTo(form_->Widget()));

    form_->SetCurrentView(QString());
    EXPECT_FALSE(question_->GetWidget()->isVisibleTo(form_->Widget()));
    EXPECT_EQ(QString(), CurrentView());
    EXPECT_EQ(nullptr, Shown());

    form_->SetCurrentView(Progress);
    form_->SetCurrentView(QStringLiteral("NoSuchView"));
    EXPECT_FALSE(progress_->GetWidget()->isVisibleTo(form_->Widget()));
    EXPECT_EQ(QStringLiteral("NoSuchView"), CurrentView());
    EXPECT_EQ(nullptr, Shown());
    EXPECT_EQ(1, asserts_.Take().filter(QStringLiteral("unit == NULL")).size());
}

TEST_F(UpdateUnitsTest, FirmwareAnimationRunsThroughTheTreeAsByTheCore)
{
    Apply(UPDATE_RESULT_FirmwareInstalling);
    firmware_->IncrementProgress();
    GuiUnitsTree::Root()[QStringLiteral("App.UpdateForm.Views.FirmwareUpdatingView.Actions.OnProgress")]
        .GetUnitAs<Tovik::GuiUnits::GuiActionUnit>()
        ->ExecuteVariant({});
    EXPECT_EQ(2, firmware_->steps);
}

TEST_F(UpdateUnitsTest, UnitsOutsideTheTreeReportAndRefuse)
{
    StubQuestion loose;
    StubProgress looseProgress;
    EXPECT_FALSE(loose.SetUpdateResult(UPDATE_RESULT_UpdateAvailable));
    looseProgress.SetProgress(5);
    EXPECT_EQ(0, looseProgress.GetProgress());
    EXPECT_EQ(2, asserts_.Take().filter(QStringLiteral("!HasNode()")).size());
}

TEST_F(UpdateUnitsTest, SecondInitialisationKeepsTheFirstChildrenAndLeaksNone)
{
    auto* first = GuiUnitsTree::Root()[QStringLiteral("App.UpdateForm.Controls.TitleLabel.Text")].GetUnit();
    form_->Init();
    for (auto* view : Views())
        view->Init();
    EXPECT_EQ(first, GuiUnitsTree::Root()[QStringLiteral("App.UpdateForm.Controls.TitleLabel.Text")].GetUnit());
}

TEST_F(UpdateUnitsTest, ScreenshotsOfEveryViewInEnglishAndRussian)
{
    for (LANGUAGE language : {LANGUAGE_English, LANGUAGE_Russian}) {
        SetLanguage(language);
        const QString prefix = language == LANGUAGE_English ? QStringLiteral("en_") : QStringLiteral("ru_");
        const std::pair<UPDATE_RESULT, const char*> shots[] = {{UPDATE_RESULT_UpdateAvailable, "question"},
            {UPDATE_RESULT_UpdateDownloading, "progress"}, {UPDATE_RESULT_FirmwareInstalling, "firmware_updating"},
            {UPDATE_RESULT_FirmwareDeviceLostOnInstall, "device_lost"},
            {UPDATE_RESULT_FirmwareUpdateAvailable, "firmware_question"}};
        for (const auto& shot : shots) {
            Apply(shot.first);
            if (shot.first == UPDATE_RESULT_UpdateDownloading)
                progress_->SetProgress(45);
            RefreshTexts();
            form_->Widget()->adjustSize();
            EXPECT_FALSE(SaveScreenshot(form_->Widget(), prefix + QLatin1String(shot.second)).isEmpty());
            ASSERT_NE(nullptr, Shown());
            EXPECT_FALSE(Shown()->Text().isEmpty());
        }
    }
}

}
