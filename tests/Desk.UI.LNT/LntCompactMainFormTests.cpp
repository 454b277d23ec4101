#include "GuiTest.h"
#include "Screenshot.h"

#include "GUI/Button.h"
#include "GUI/CompactMainWindow/LntCompactMainForm.h"
#include "GUI/Label.h"
#include "GuiExtensionsManager.h"
#include "GuiUnits/CompactMainWindow/LntCompactMainFormUnit.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/LntUnitRegistration.h"
#include "GuiUnits/MainWindow/Views/LntViewFactories.h"
#include "GuiUnits/MainWindow/Views/ViewUnit.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"

#include <QCoreApplication>
#include <QFontDatabase>

using namespace Tovik::GuiUnits;
using Tovik::GUI::CompactMainWindow::TrayCornerPosition;
using Tovik::GuiUnits::CompactMainWindow::LntCompactMainFormUnit;
using Tovik::Localization::LANGUAGE;
using Tovik::Localization::LntLocalizationManager;
using Tovik::Localization::LntResourceManager;

namespace {

// Views of states whose units are built elsewhere: a blank of the view's size naming the view.
class StandInView : public Tovik::GuiUnits::MainWindow::Views::ViewUnit
{
public:
    using ViewUnit::ViewUnit;
    void updateLocalization() override { }

protected:
    QWidget* CreateWidget() override
    {
        auto* label = new QLabel(GetId());
        label->setAlignment(Qt::AlignCenter);
        label->resize(303, 130);
        return label;
    }
};

TEST(TrayCornerTest, PanelSideChoosesTheCorner)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize frame(423, 298);
    const struct
    {
        const char* panel;
        QRect available;
        QPoint expected;
    } cases[] = {
        {"bottom", QRect(0, 0, 1920, 1040), QPoint(1497, 742)},
        {"top", QRect(0, 40, 1920, 1040), QPoint(1497, 40)},
        {"right", QRect(0, 0, 1860, 1080), QPoint(1437, 782)},
        {"left", QRect(60, 0, 1860, 1080), QPoint(60, 782)},
        {"none", screen, QPoint(1497, 782)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrayCornerPosition(screen, c.available, frame), c.expected) << c.panel;
    // A second screen right of the first: its own origin counts.
    EXPECT_EQ(TrayCornerPosition(QRect(1920, 0, 1280, 1024), QRect(1920, 30, 1280, 994), frame), QPoint(2777, 30));
}

class LntCompactMainFormTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        for (const char* font : {"skinnormal.ttf", "skinmedium.ttf", "skinbold.ttf"})
            QFontDatabase::addApplicationFont(QStringLiteral(":/Resources/") + QLatin1String(font));
        // The windows reach the live catalogues through the loader, as in the client.
        Tovik::GuiExtensionsManager::CreateInstance();
        LntResourceManager::CreateInstance(Tovik::Localization::LANGUAGE_English);
        LntLocalizationManager::ResetInstance(Tovik::Localization::LANGUAGE_English);
        app_ = AddProperties(QStringLiteral("App"));
        detailed_ = AddProperties(QStringLiteral("App.DetailedForm"));
        for (const char* action : {"Show", "SwitchToTab", "SwitchToViewGroup"})
            Root(QStringLiteral("App.DetailedForm.Actions"))
                .AddChildUnit(
                    new GuiActionUnit(QLatin1String(action), log_.Unit(QStringLiteral("Detailed.") + action)));
        Root(QStringLiteral("App.Actions"))
            .AddChildUnit(new GuiActionUnit(QStringLiteral("OpenUrl"), log_.Unit(QStringLiteral("OpenUrl"))));
        unit_ = new LntCompactMainFormUnit();
        Root(QStringLiteral("App")).AddChildUnit(unit_);
        AddViews(QStringLiteral("MainViews"), LntMainViewIds());
        AddViews(QStringLiteral("WifiViews"), LntWifiViewIds());
    }
    void TearDown() override
    {
        GuiTest::TearDown();
        LntResourceManager::DeleteInstance();
        LntLocalizationManager::DeleteInstance();
        Tovik::GuiExtensionsManager::DeleteInstance();
    }

    static void AddViews(const QString& group, const std::vector<QString>& ids)
    {
        for (const QString& id : ids) {
            auto factory = Tovik::GuiUnits::MainWindow::Views::LntViewFactory(id);
            Root(QStringLiteral("App.CompactForm.") + group)
                .AddChildUnit(factory != nullptr ? factory(id, false) : new StandInView(id));
        }
    }
    static GuiUnitsTreeNode& Root(const QString& path) { return GuiUnitsTree::Root()[path]; }
    static GuiPropertiesUnit* AddProperties(const QString& parent)
    {
        auto* properties = new GuiPropertiesUnit(QStringLiteral("Properties"));
        Root(parent).AddChildUnit(properties);
        return properties;
    }
    static void SetLanguage(LANGUAGE language)
    {
        LntResourceManager::GetInstance()->SetLanguage(language);
        LntLocalizationManager::ResetInstance(language);
    }
    QWidget* Window()
    {
        Executable::Execute(QStringLiteral("App.CompactForm.Actions.Show"));
        return unit_->GetWidget();
    }
    template <typename T = QWidget> T* Child(const char* name) { return Window()->findChild<T*>(QLatin1String(name)); }
    void Click(const char* name) { Child<Tovik::GUI::ButtonBase>(name)->click(); }

    GuiPropertiesUnit* app_ = nullptr;
    GuiPropertiesUnit* detailed_ = nullptr;
    LntCompactMainFormUnit* unit_ = nullptr;
};

TEST_F(LntCompactMainFormTest, BuiltWindowHasItsSizeTitleAndTexts)
{
    QWidget* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(423, 298));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Lunetra Internet"));
    EXPECT_EQ(Child<QLabel>("TitleLabel")->text(), QStringLiteral("Lunetra Internet"));
    EXPECT_EQ(Child<QLabel>("TitleLabelBg")->text(), QStringLiteral("Lunetra Internet"));
    EXPECT_EQ(Child<Tovik::GUI::Button>("SettingsButton")->getText(), QStringLiteral("Settings"));
    EXPECT_EQ(Child("CloseButton")->toolTip(), QStringLiteral("Close"));
    EXPECT_EQ(Child("UrlLabel")->toolTip(), LntCompactMainFormUnit::OperatorHomePage());

    SetLanguage(Tovik::Localization::LANGUAGE_Russian);
    unit_->updateLocalization();
    EXPECT_EQ(Child<Tovik::GUI::Button>("SettingsButton")->getText(), QStringLiteral("Настройки"));
    EXPECT_EQ(Child("CloseButton")->toolTip(), QStringLiteral("Закрыть"));
}

TEST_F(LntCompactMainFormTest, ButtonsOpenTheDetailedWindowAndSwitchGroups)
{
    Root(QStringLiteral("App.Properties.Events.PropertyChanged"))
        .AddChildUnit(new GuiPropertyChangeUnit(
            QStringLiteral("Watch"), QStringLiteral("IsMainFormDetailed"), log_.Unit(QStringLiteral("Changed"))));
    QWidget* window = Window();
    Click("DetailedModeButton");
    EXPECT_EQ(app_->GetPropertyVariant(QStringLiteral("IsMainFormDetailed")), QVariant(true));
    EXPECT_FALSE(window->isVisible());
    window->show();
    Click("DetailedModeButton"); // already detailed: the property is not written again
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(log_.Names(),
        (QStringList{QStringLiteral("Changed"), QStringLiteral("Detailed.Show"), QStringLiteral("Detailed.Show")}));

    log_.Clear();
    Click("SettingsButton");
    Click("ServiceGuideButton");
    const QList<CallLog::Call> expected{{QStringLiteral("Detailed.SwitchToTab"), {QStringLiteral("SettingsTab")}},
        {QStringLiteral("Detailed.Show"), {}}, {QStringLiteral("Detailed.SwitchToTab"), {QStringLiteral("AccountTab")}},
        {QStringLiteral("Detailed.Show"), {}}};
    EXPECT_EQ(log_.Calls(), expected);

    log_.Clear();
    Click("SwitchWifiButton");
    Click("Switch2g3gButton");
    const QList<CallLog::Call> groups{{QStringLiteral("Detailed.SwitchToViewGroup"), {QStringLiteral("WifiViews")}},
        {QStringLiteral("Detailed.SwitchToViewGroup"), {QStringLiteral("MainViews")}}};
    EXPECT_EQ(log_.Calls(), groups);

    // Whatever the link, the logo opens the operator's home page.
    log_.Clear();
    emit Child<QLabel>("UrlLabel")->linkActivated(QStringLiteral("navigateOperatorCmd"));
    EXPECT_EQ(log_.Calls(),
        (QList<CallLog::Call>{{QStringLiteral("OpenUrl"), {LntCompactMainFormUnit::OperatorHomePage()}}}));
}

TEST_F(LntCompactMainFormTest, EventsLockHideAndPickTheFirstGroup)
{
    Executable::ExecuteChildren(QStringLiteral("App.Events.Initialized"));
    EXPECT_EQ(unit_->GetNode()[QStringLiteral("Properties")].GetUnitAs<GuiPropertiesUnit>()->GetPropertyVariant(
                  QStringLiteral("CurrentViewGroup")),
        QVariant(QStringLiteral("MainViews")));

    // Showing while the detailed window is open brings that one up first.
    detailed_->SetPropertyVariant(QStringLiteral("IsOpen"), true);
    QWidget* window = Window();
    EXPECT_EQ(log_.Names(), QStringList{QStringLiteral("Detailed.Show")});
    EXPECT_TRUE(window->isVisible());

    Executable::ExecuteChildrenVariant(QStringLiteral("App.Events.LockRaised"), {true});
    EXPECT_FALSE(window->isEnabled());
    EXPECT_FALSE(window->isVisible());
    Executable::ExecuteChildrenVariant(QStringLiteral("App.Events.LockRaised"), {false});
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(window->isVisible());

    window->show();
    Executable::ExecuteChildren(QStringLiteral("App.Events.HideAllFormsRaised"));
    EXPECT_FALSE(window->isVisible());
}

// Ready, connecting and connected, in both languages, for looking at.
TEST_F(LntCompactMainFormTest, ScreenshotsOfThreeStates)
{
    app_->SetPropertyVariant(QStringLiteral("AppState"), 3);
    app_->SetPropertyVariant(QStringLiteral("WifiState"), 1); // a Wi-Fi adapter: the group buttons show
    Executable::ExecuteChildren(QStringLiteral("App.Events.Initialized"));
    const struct
    {
        const char* name;
        int mainState;
    } states[] = {{"ready", 2}, {"connecting", 4}, {"connected", 8}};
    for (LANGUAGE language : {Tovik::Localization::LANGUAGE_English, Tovik::Localization::LANGUAGE_Russian}) {
        SetLanguage(language);
        unit_->updateLocalization();
        for (const auto& state : states) {
            app_->SetPropertyVariant(QStringLiteral("MainState"), state.mainState);
            // The buttons lay out their new texts on posted layout requests, as the event loop would.
            QCoreApplication::sendPostedEvents();
            const QString file = SaveScreenshot(Window(),
                QStringLiteral("%1_%2").arg(QLatin1String(state.name),
                    language == Tovik::Localization::LANGUAGE_English ? QStringLiteral("en") : QStringLiteral("ru")));
            EXPECT_FALSE(file.isEmpty());
        }
    }
}

}
