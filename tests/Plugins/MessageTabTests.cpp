// The messages tab on a stand-in host: the unit placed in the tree where the detailed main window
// would hold it, driven and heard only through unit paths.
#include "EventWaits.h"
#include "GuiTest.h"
#include "Screenshot.h"

#include "GUI/Button.h"
#include "GUI/DetailedMainWindow/Tabs/LntDetailedMessageTab.h"
#include "GUI/Label.h"
#include "GuiExtensionsManager.h"
#include "GuiUnits/DetailedMainWindow/Tabs/LntDetailedMessageTabUnit.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiLocalizationUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/LntMessagesLocalizationManager.h"
#include "Localization/LntMessagesResourceManager.h"
#include "Localization/LocalizationManager.h"
#include "Localization/ResourceManager.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolTip>

using namespace Tovik::GuiUnits;
using namespace Tovik::Localization;
using namespace Tovik::Network;
using Tovik::GUI::DetailedMainWindow::Tabs::LntDetailedMessageTab;
using Tovik::GuiUnits::DetailedMainWindow::Tabs::LntDetailedMessageTabUnit;
using MessagePtr = QSharedPointer<Message>;

namespace {

const QString Tab = QStringLiteral("App.DetailedForm.Tabs.MessagesTab");

MessagePtr Sms(const QString& id, long long stamp, const QString& address, const QString& content, bool unread)
{
    MessagePtr message(new Messages::IncomingSimpleSmsMessage);
    message->SetMessageId(id);
    message->SetTimeStamp(Tovik::System::DateTime(stamp));
    message->SetAddress(address);
    message->SetContent(content);
    message->SetUnread(unread);
    return message;
}

class MessageTabTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The skin's pictures and fonts come with the operator GUI library, loaded as the client
        // does; its catalogue reset restarts the text registry, so the messages texts come after.
        Tovik::GuiExtensionsManager::CreateInstance(QStringLiteral("Desk.UI.LNT.dll"));
        ASSERT_TRUE(Tovik::GuiExtensionsManager::GetInstance()->IsLoaded());
        ResourceManager::CreateInstance(LANGUAGE_English);
        LocalizationManager::ResetInstance(LANGUAGE_English);
        LntMessagesLocalizationManager::ResetInstance(LANGUAGE_English);
        LntMessagesResourceManager::CreateInstance(LANGUAGE_English);
        GuiUnitsTreeNode& root = GuiUnitsTree::Root();
        root[QStringLiteral("App")].AddChildUnit(properties_);
        root[QStringLiteral("App.DetailedForm.Tabs")].AddChildUnit(unit_);
        for (const char* event :
            {".Events.OpenMessageRaised", ".Events.RemoveMessageRaised", ".Events.UnreadMessagesCountChanged",
                ".Controls.NewSmsButton.Events.Clicked", ".Controls.NewUssdButton.Events.Clicked"})
            Listen(Tab + QLatin1String(event));
        Listen(QStringLiteral("App.UssdForm.Events.SendRaised"));
    }
    void TearDown() override
    {
        // The client's order: the tree, the catalogues, then the library.
        if (GuiUnitsTree::GetInstance() != nullptr)
            GuiUnitsTree::DeleteInstance();
        LntMessagesResourceManager::DeleteInstance();
        LntMessagesLocalizationManager::DeleteInstance();
        if (Tovik::GuiExtensionsManager::GetInstance() != nullptr
            && Tovik::GuiExtensionsManager::GetInstance()->DeinitializeVozidExtension != nullptr)
            Tovik::GuiExtensionsManager::GetInstance()->DeinitializeVozidExtension();
        Tovik::GuiExtensionsManager::DeleteInstance();
        GuiTest::TearDown();
    }

    void Listen(const QString& path)
    {
        // Heard as "<owner>.<event>", say "MessagesTab.OpenMessageRaised".
        GuiUnitsTree::Root()[path].AddChildUnit(new GuiActionUnit(QStringLiteral("Listener"),
            log_.Unit(path.section(QLatin1Char('.'), -3, -3) + QLatin1Char('.') + path.section(QLatin1Char('.'), -1))));
    }
    void Run(const char* action, const QVariantList& args = {})
    {
        ASSERT_TRUE(Executable::TryExecuteVariant(Tab + QStringLiteral(".Actions.") + QLatin1String(action), args));
    }
    void SetProperty(const char* name, const QVariant& value)
    {
        properties_->SetPropertyVariant(QLatin1String(name), value);
    }
    LntDetailedMessageTab* Page() { return static_cast<LntDetailedMessageTab*>(unit_->GetWidget()); }
    QTableView* Table() { return Page()->Gui.MessagesTable; }
    QComboBox* Ussd() { return Page()->Gui.UssdComboBox; }
    QStringList Calls(const QString& name)
    {
        QStringList args;
        for (const CallLog::Call& call : log_.Calls())
            if (call.name == name)
                args << (call.args.isEmpty() ? QString() : call.args.value(0).toString());
        return args;
    }
    QStringList MenuTexts()
    {
        QStringList texts;
        for (QAction* action : Page()->findChild<QMenu*>()->actions())
            texts << action->text();
        return texts;
    }
    void SampleRows()
    {
        QVector<MessagePtr> rows = {
            Sms("1", 300, QStringLiteral("<b>Bank</b>"), QStringLiteral("<b>Pay</b> now"), true),
            Sms("2", 200, QStringLiteral("+79001234567"),
                QStringLiteral("Уважаемый абонент! Ваш баланс пополнен на 500 рублей. Спасибо, что пользуетесь "
                               "нашими услугами связи и мобильного интернета."),
                false),
            Sms("3", 100, QStringLiteral("900"), QStringLiteral("Hello"), false)};
        MessagePtr outgoing(new Messages::OutgoingSmsMessage);
        outgoing->SetMessageId(QStringLiteral("4"));
        outgoing->SetTimeStamp(Tovik::System::DateTime(50));
        outgoing->SetAddress(QStringLiteral("+79007654321"));
        outgoing->SetContent(QStringLiteral("See you"));
        outgoing->SetSendingStatus(MESSAGE_SENDING_STATUS_Delivered);
        rows << outgoing;
        Run("UpdateNetworkMessages", {QVariant::fromValue(rows)});
    }

    GuiPropertiesUnit* properties_ = new GuiPropertiesUnit(QStringLiteral("Properties"));
    LntDetailedMessageTabUnit* unit_ = new LntDetailedMessageTabUnit;
};

}

TEST_F(MessageTabTest, ActionsFeedTheListWithoutMakingThePageWhichShowsItWhenMade)
{
    Run("ClearNetworkMessages");
    EXPECT_EQ(QStringLiteral("Messages"),
        GuiUnitsTree::Root()[Tab + QStringLiteral(".TabName")].GetUnitAs<GuiLocalizationUnit>()->GetText());
    Run("AddNetworkMessage", {QVariant::fromValue(Sms("a", 10, "1", "x", true))});
    Run("AddNetworkMessage", {QVariant::fromValue(Sms("b", 20, "2", "y", true))});
    Run("UpdateNetworkMessage", {QVariant::fromValue(Sms("a", 10, "1", "x", false))});
    Run("AddNetworkMessage", {QVariant::fromValue(Sms("c", 30, "3", "z", false))});
    EXPECT_FALSE(unit_->IsWidgetCreated());
    ASSERT_EQ(3, Table()->model()->rowCount());
    EXPECT_EQ(QStringLiteral("3"), Table()->model()->index(0, 1).data().toString());
    Run("RemoveNetworkMessage", {QStringLiteral("b")});
    EXPECT_EQ(2, Table()->model()->rowCount());
    Run("ClearNetworkMessages");
    EXPECT_EQ(0, Table()->model()->rowCount());
    EXPECT_EQ(QStringList({"1", "2", "1", "0"}), Calls(QStringLiteral("MessagesTab.UnreadMessagesCountChanged")));
}

TEST_F(MessageTabTest, SendingNeedsAConnectedServiceAndAUsableDevice)
{
    struct Row
    {
        int appState;
        int mainState;
        bool enabled;
    };
    const Row rows[] = {{3, 8, true}, {3, 14, false}, {1, 8, false}, {3, 0, false}, {3, 13, false}, {3, 15, false},
        {3, 16, false}, {3, 17, false}, {3, 19, false}, {3, 18, true}};
    Page();
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.appState << "/" << row.mainState);
        SetProperty("AppState", row.appState);
        SetProperty("MainState", row.mainState);
        EXPECT_EQ(row.enabled, Page()->Gui.NewSmsButton->isEnabled());
        EXPECT_EQ(row.enabled, Ussd()->isEnabled());
        EXPECT_TRUE(Table()->isEnabled());
    }
}

TEST_F(MessageTabTest, UssdListSendsTheChosenCommandAndFallsBackToNewUssd)
{
    // Before the page exists a change of the list does nothing; the page reads it when made.
    const QVariantMap balance = {
        {"command", "*100#"}, {"description", QVariantMap{{"en_us", "Balance"}, {"ru_ru", QStringLiteral("Баланс")}}}};
    SetProperty("UssdCommands", QVariantList{balance, QVariantMap{{"description", QVariantMap{}}}});
    EXPECT_FALSE(unit_->IsWidgetCreated());
    auto entries = [this] {
        QStringList texts;
        for (int i = 0; i < Ussd()->count(); ++i)
            texts << Ussd()->itemText(i);
        return texts;
    };
    EXPECT_EQ(QStringList({"Balance", "", "New USSD"}), entries());
    EXPECT_EQ(2, Ussd()->currentIndex());

    emit Ussd()->activated(0);
    emit Ussd()->activated(1); // no command: like New USSD
    emit Ussd()->activated(2);
    emit Ussd()->activated(7);
    EXPECT_EQ(QStringList({"*100#"}), Calls(QStringLiteral("UssdForm.SendRaised")));
    EXPECT_EQ(2, Calls(QStringLiteral("NewUssdButton.Clicked")).size());
    EXPECT_EQ(2, Ussd()->currentIndex());

    LntMessagesLocalizationManager::ResetInstance(LANGUAGE_Russian);
    unit_->updateLocalization();
    EXPECT_EQ(QStringList({QStringLiteral("Баланс"), "", QStringLiteral("Создать USSD")}), entries());
}

TEST_F(MessageTabTest, ContextMenuAndDoubleClickRaiseTheRowsMessages)
{
    SampleRows();
    QTableView* table = Table();
    table->resize(946, 361);
    const QPoint blank(10, 350);
    const QPoint second = table->visualRect(table->model()->index(1, 1)).center();

    emit table->customContextMenuRequested(blank);
    EXPECT_TRUE(MenuTexts().isEmpty());

    table->selectRow(1);
    emit table->customContextMenuRequested(second);
    EXPECT_EQ(QStringList({"Open Message", "Remove Message"}), MenuTexts());
    Page()->findChild<QAction*>(QStringLiteral("MenuActionOpenMessage"))->trigger();
    Page()->findChild<QMenu*>()->hide();

    table->selectAll();
    emit table->customContextMenuRequested(second);
    EXPECT_EQ(QStringList({"Remove Messages"}), MenuTexts());
    Page()->findChild<QAction*>(QStringLiteral("MenuActionRemoveMessage"))->trigger();
    Page()->findChild<QMenu*>()->hide();
    EXPECT_EQ(4, table->model()->rowCount()); // the core removes them

    emit table->doubleClicked(table->model()->index(3, 2));
    QStringList opened;
    for (const CallLog::Call& call : log_.Calls())
        if (call.name == QStringLiteral("MessagesTab.OpenMessageRaised"))
            opened << call.args.value(0).value<MessagePtr>()->GetMessageId();
    EXPECT_EQ(QStringList({"2", "4"}), opened);
    QStringList removed = Calls(QStringLiteral("MessagesTab.RemoveMessageRaised"));
    removed.sort();
    EXPECT_EQ(QStringList({"1", "2", "3", "4"}), removed);
}

TEST_F(MessageTabTest, ScreenshotsInEnglishAndRussian)
{
    // Made in Russian, as a client set to Russian makes it: the USSD list is sized before any
    // style has reached it.
    LntMessagesLocalizationManager::ResetInstance(LANGUAGE_Russian);
    SetProperty("AppState", 3);
    SetProperty("MainState", 8);
    SampleRows();
    EXPECT_EQ(QStringLiteral("<b>Bank</b>"), Table()->model()->index(0, 1).data().toString());
    EXPECT_EQ(QStringLiteral("Мои сообщения"), Page()->Gui.TitleLabel->text());
    EXPECT_FALSE(SaveScreenshot(Page(), QStringLiteral("Russian")).isEmpty());
    LntMessagesLocalizationManager::ResetInstance(LANGUAGE_English);
    unit_->updateLocalization();
    EXPECT_EQ(QStringLiteral("My messages"), Page()->Gui.TitleLabel->text());
    EXPECT_FALSE(SaveScreenshot(Page(), QStringLiteral("English")).isEmpty());
    EXPECT_FALSE(Page()->Gui.NewSmsButton->isHidden());
}

// Resting the pointer on a text its column cuts shows the whole text; a text that fits shows none,
// and the direction column keeps the message's own state as its tooltip.
TEST_F(MessageTabTest, ACutTextIsShownWholeWhereThePointerRests)
{
    SetProperty("AppState", 3);
    SampleRows();
    Page()->show();
    auto tipAt = [this](int row, int column) {
        QToolTip::hideText();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->inherits("QTipLabel"))
                window->hide();
        const QPoint at = Table()->visualRect(Table()->model()->index(row, column)).center();
        QHelpEvent event(QEvent::ToolTip, at, Table()->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(Table()->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QString whole = Table()->model()->index(1, 2).data().toString();
    ASSERT_GT(Table()->fontMetrics().horizontalAdvance(whole), Table()->columnWidth(2));
    EXPECT_EQ(whole, tipAt(1, 2));
    EXPECT_EQ(QString(), tipAt(2, 2));
    EXPECT_EQ(Table()->model()->index(1, 0).data(Qt::ToolTipRole).toString(), tipAt(1, 0));
    EXPECT_FALSE(tipAt(1, 0).isEmpty());
    QToolTip::hideText();
}

// Taken by a click, the table gives the focus up to Tab and Shift+Tab as every other control
// does; the arrows still walk its rows.
TEST_F(MessageTabTest, TabLeavesTheTableAndTheArrowsWalkItsRows)
{
    SetProperty("AppState", 3);
    SetProperty("MainState", 8);
    SampleRows();
    // The page as the detailed window holds it: a control either side of it in the focus chain.
    QWidget window;
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    Page()->setParent(&window);
    auto* after = new QPushButton(QStringLiteral("after"), &window);
    // The unit owns the page: it goes back before the window ends, however the case ends.
    struct GiveBack
    {
        QWidget* page;
        ~GiveBack() { page->setParent(nullptr); }
    } giveBack{Page()};
    QWidget::setTabOrder(before, Page());
    QWidget::setTabOrder(Page(), after);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(SpinUntil([&window] { return window.isActiveWindow(); }, 10000));
    QTableView* table = Table();
    const QPoint first = table->visualRect(table->model()->index(0, 1)).center();
    for (const bool backward : {false, true}) {
        SCOPED_TRACE(backward ? "Shift+Tab" : "Tab");
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, first);
        ASSERT_TRUE(table->hasFocus());
        QTest::keyClick(table, Qt::Key_Down);
        EXPECT_EQ(1, table->currentIndex().row());
        QTest::keyClick(table, backward ? Qt::Key_Backtab : Qt::Key_Tab, backward ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_FALSE(table->hasFocus()) << "the focus stays on cell " << table->currentIndex().row() << ","
                                        << table->currentIndex().column();
    }
}
