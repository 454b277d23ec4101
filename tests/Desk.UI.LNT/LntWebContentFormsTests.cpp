/*
 * Checks the three windows that show web content, feedback, news and Vennet: their size, closing
 * and reopening, the placing of the content unit and the translated titles. The fixture adds the
 * three form units under App, and the tests drive them through their Resize and Show actions by
 * path. A window is made by the first Show and only hidden by its close button. Without a content
 * unit it reports an assert, which the tests count or drop. The helper that brings a window back
 * onto the screen is also tested alone.
 */
#include "EventWaits.h"
#include "GuiTest.h"
#include "LntFormTestSupport.h"
#include "Screenshot.h"

#include "Forms/LntWebContentForms.h"
#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GUI/SmartButton.h"
#include "GuiExtensionsManager.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiScriptableUnit.h"
#include "Plugin/InterfaceContainer.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QScreen>
#include <QScriptEngine>

using namespace Tovik::GuiUnits;
using namespace Tovik::Localization;
using Tovik::GUI::EnsureLntRectOnScreen;
using Tovik::GUI::LntWebContentForm;

namespace {

// A window is moved only if it is out of reach. Above the top edge it goes to y 0, even if only
// its upper part is cut off, and so does one that is wholly below the screen. Sideways a single
// visible column is enough: x 1279 stays, but 1300 becomes 1280 - 600 = 680. On the left, x -500
// still shows 100 pixels and stays, while -700 shows none and becomes 0.
TEST(LntEnsureOnScreenTest, PullsAnUnreachableWindowBackAndKeepsItsSize)
{
    const QRect screen(0, 0, 1280, 984);
    const struct
    {
        QRect window, expected;
    } cases[] = {
        {QRect(100, 100, 600, 300), QRect(100, 100, 600, 300)},
        {QRect(100, -50, 600, 300), QRect(100, 0, 600, 300)},
        {QRect(100, 990, 600, 300), QRect(100, 0, 600, 300)},
        {QRect(100, 900, 600, 300), QRect(100, 900, 600, 300)},
        {QRect(-700, 100, 600, 300), QRect(0, 100, 600, 300)},
        {QRect(-500, 100, 600, 300), QRect(-500, 100, 600, 300)},
        {QRect(1300, 100, 600, 300), QRect(680, 100, 600, 300)},
        {QRect(1279, 100, 600, 300), QRect(1279, 100, 600, 300)},
        {QRect(-700, -700, 600, 300), QRect(0, 0, 600, 300)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EnsureLntRectOnScreen(c.window, screen), c.expected) << c.window.x() << "," << c.window.y();
    // A screen that does not start at the origin.
    EXPECT_EQ(EnsureLntRectOnScreen(QRect(0, 0, 100, 100), QRect(1280, 24, 1920, 1056)), QRect(1280, 24, 100, 100));
}

class LntWebContentFormsTest : public LntFormTest
{
protected:
    void SetUp() override
    {
        LntFormTest::SetUp();
        // The client's window class reads the skin through the operator library's entries.
        Tovik::GuiExtensionsManager::CreateInstance();
        GuiUnitsTreeNode& app = GuiUnitsTree::Root()[QStringLiteral("App")];
        app.AddChildUnit(feedback_ = new LntFeedbackFormUnit(QStringLiteral("FeedbackForm")));
        app.AddChildUnit(news_ = new LntNewsFormUnit(QStringLiteral("NewsForm")));
        app.AddChildUnit(vennet_ = new LntVennetFormUnit(QStringLiteral("VennetForm")));
    }
    void TearDown() override
    {
        // The reverse of SetUp: the base fixture is taken down while the extensions manager still
        // exists.
        LntFormTest::TearDown();
        Tovik::GuiExtensionsManager::DeleteInstance();
    }
    // Gives null if the unit's widget is of another class. GetWidget can create the window, so a
    // check that none exists must use IsWidgetCreated.
    static LntWebContentForm* Form(GuiFormUnit* unit) { return qobject_cast<LntWebContentForm*>(unit->GetWidget()); }
    static void Run(const QString& path, const QList<QVariant>& args = {}) { Executable::ExecuteVariant(path, args); }

    LntFeedbackFormUnit* feedback_ = nullptr;
    LntNewsFormUnit* news_ = nullptr;
    LntVennetFormUnit* vennet_ = nullptr;
};

TEST_F(LntWebContentFormsTest, SizeComesFromThePropertiesOrTheDefault)
{
    // The size is kept until the window is made, so Show below opens it at 800 x 500 while the
    // other two get their defaults.
    Run(QStringLiteral("App.VennetForm.Actions.Resize"), {800, 500});
    EXPECT_FALSE(vennet_->IsWidgetCreated()) << "a resize alone makes no window";
    for (GuiFormUnit* unit :
        {static_cast<GuiFormUnit*>(feedback_), static_cast<GuiFormUnit*>(news_), static_cast<GuiFormUnit*>(vennet_)})
        Run(unit->GetNode().GetNodePath(QStringLiteral("Actions.Show")));
    // No page is delivered with the client: each window reports its missing content.
    EXPECT_EQ(asserts_.Count(QStringLiteral("contentScriptable != NULL")), 3);
    // Drops the three expected reports.
    asserts_.Take();
    EXPECT_EQ(Form(feedback_)->size(), QSize(462, 669));
    EXPECT_EQ(Form(news_)->size(), QSize(600, 300));
    EXPECT_EQ(Form(vennet_)->size(), QSize(800, 500));
    EXPECT_FALSE(Form(vennet_)->testAttribute(Qt::WA_TranslucentBackground));

    // With the window already made, a resize takes effect at once. The 0 x 0 that follows is
    // ignored and the size stays.
    Run(QStringLiteral("App.FeedbackForm.Actions.Resize"), {600, 700});
    EXPECT_EQ(Form(feedback_)->size(), QSize(600, 700));
    Run(QStringLiteral("App.FeedbackForm.Actions.Resize"), {0, 0});
    EXPECT_EQ(Form(feedback_)->size(), QSize(600, 700));
    EXPECT_EQ(Form(feedback_)->Title->text(), QStringLiteral("Feedback"));
    EXPECT_EQ(Form(news_)->Title->text(), QStringLiteral("Lunetra Internet"));
    EXPECT_EQ(Form(news_)->MinimizeButton->toolTip(), QStringLiteral("Minimize"));
}

TEST_F(LntWebContentFormsTest, CloseHidesAndTellsTheScriptsAndShowBringsItBack)
{
    // Hooked to the close button of the news window alone, so closing the feedback window later
    // must leave the log at one entry.
    GuiUnitsTree::Root()[QStringLiteral("App.NewsForm.Controls.CloseButton.Events.Clicked")].AddChildUnit(
        new GuiActionUnit(QStringLiteral("Closed"), log_.Unit(QStringLiteral("NewsClosed"))));
    Run(QStringLiteral("App.NewsForm.Actions.Show"));
    Run(QStringLiteral("App.FeedbackForm.Actions.Show"));
    asserts_.Take();
    LntWebContentForm* news = Form(news_);
    ASSERT_NE(news, nullptr);
    EXPECT_TRUE(news->isVisible());
    news->CloseButton->click();
    // The window is hidden and not deleted, which is why the same pointer can be used again below.
    EXPECT_FALSE(news->isVisible());
    EXPECT_EQ(log_.Names(), QStringList({"NewsClosed"}));
    Form(feedback_)->CloseButton->click();
    EXPECT_FALSE(Form(feedback_)->isVisible());
    EXPECT_EQ(log_.Names().size(), 1);

    // A window moved off the screen comes back where it can be reached.
    const QRect available = news->screen()->availableGeometry();
    // Puts the window wholly off the screen, its left edge past the right border and its top 200
    // pixels too high. Show must correct both directions and keep the size.
    news->move(available.right() + 50, available.top() - 200);
    Run(QStringLiteral("App.NewsForm.Actions.Show"));
    EXPECT_TRUE(news->isVisible());
    EXPECT_EQ(news->geometry().top(), available.top());
    // QRect::right is the last column inside the rectangle, so equal values mean that the window
    // ends exactly at the screen's edge.
    EXPECT_EQ(news->geometry().right(), available.right());
    EXPECT_EQ(news->size(), QSize(600, 300));
}

TEST_F(LntWebContentFormsTest, ContentUnitFillsTheContentArea)
{
    // The web view asks the client for its network access; this page loads nothing.
    QNetworkAccessManager network;
    auto* container = new Tovik::Plugin::InterfaceContainer();
    // Makes the container the provider from which the web view gets its network access. It refers
    // to the local network object, so both have to be undone before this test returns.
    Tovik::Plugin::InterfaceProvider::SetInstance(container);
    container->AddInterface<QNetworkAccessManager>(&network);
    QScriptEngine engine;
    QScriptValue object = engine.newObject();
    // The id becomes the unit's name in the tree, so the unit ends up at App.VennetForm.Content.
    // It is added before Show so that the window finds it while being built.
    object.setProperty(QStringLiteral("id"), QStringLiteral("Content"));
    object.setProperty(QStringLiteral("url"), QString());
    auto* content = new GuiScriptableUnit(object);
    GuiUnitsTree::Root()[QStringLiteral("App.VennetForm")].AddChildUnit(content);
    Run(QStringLiteral("App.VennetForm.Actions.Show"));
    LntWebContentForm* form = Form(vennet_);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(content->GetWidget(), nullptr);
    EXPECT_EQ(content->GetWidget()->parentWidget(), form->ContentPlaceholder);
    // Lets the layout run, as the content gets its final size only when the pending events are
    // handled.
    QApplication::processEvents();
    EXPECT_EQ(content->GetWidget()->size(), form->ContentPlaceholder->size());
    // The window opens with the focus on its page; the title bar's buttons take none.
    form->activateWindow();
    // The window system activates a window in its own time. Without an active window focusWidget
    // would be null, so the test stops here if that does not happen.
    ASSERT_TRUE(SpinUntil([form] { return form->isActiveWindow(); }, 10000));
    EXPECT_EQ(QApplication::focusWidget(), content->GetWidget());
    for (QWidget* button : {static_cast<QWidget*>(form->MinimizeButton), static_cast<QWidget*>(form->CloseButton)})
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << button->objectName().toStdString();
    // This fixture has no script host for the page's script bridge; the view is made without it.
    for (const QString& report : asserts_.Take())
        EXPECT_TRUE(report.contains(QStringLiteral("result == NULL"))) << qPrintable(report);
    // The tree goes first, while the script engine and the network object are still alive.
    // TearDown would be too late, because it runs after the locals of this test are destroyed.
    GuiUnitsTree::DeleteInstance();
    Tovik::Plugin::InterfaceProvider::instance_.reset();
}

TEST_F(LntWebContentFormsTest, ScreenshotsInEnglishAndRussian)
{
    for (LANGUAGE language : {LANGUAGE_English, LANGUAGE_Russian}) {
        // Both managers are replaced before the windows are touched, so that texts and resources
        // come from the same language.
        LntLocalizationManager::ResetInstance(language);
        LntResourceManager::DeleteInstance();
        LntResourceManager::CreateInstance(language);
        const QString suffix = language == LANGUAGE_English ? QStringLiteral("_en") : QStringLiteral("_ru");
        for (GuiFormUnit* unit : {static_cast<GuiFormUnit*>(feedback_), static_cast<GuiFormUnit*>(news_),
                 static_cast<GuiFormUnit*>(vennet_)}) {
            Run(unit->GetNode().GetNodePath(QStringLiteral("Actions.Show")));
            // On the second pass the windows already exist with their English texts, and this call
            // brings them to Russian.
            unit->updateLocalization();
            QApplication::processEvents();
            // The suffix keeps the languages apart, as in FeedbackForm_en and FeedbackForm_ru.
            EXPECT_FALSE(SaveScreenshot(unit->GetWidget(), unit->GetId() + suffix).isEmpty());
        }
        // The title must start with a Cyrillic letter in Russian and must not in English, so a
        // missed change of language fails either way.
        EXPECT_EQ(
            Form(feedback_)->Title->text().at(0).script() == QChar::Script_Cyrillic, language == LANGUAGE_Russian);
    }
    // Drops the reports about missing content, which are expected because no content unit was
    // added.
    asserts_.Take();
}

}
