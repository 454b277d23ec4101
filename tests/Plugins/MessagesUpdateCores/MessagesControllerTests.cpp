// The messages controller on the real messages tab and forms of the operator extension: what the
// user sees, what reaches the client core's message actions, and the USSD dialogue it keeps.
#include "CoreFixture.h"

#include "Actions/AcceleratorController.h"
#include "Communication/ServiceUnitEvents.h"
#include "GUI/Button.h"
#include "GuiUnits/Widgetable.h"
#include "Localization/MessagesLocalizationManager.h"
#include "Network/Message.h"
#include "System/DateTime.h"

#include <QAbstractItemModel>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

using namespace Tovik;
using Network::Message;
using MessagePtr = QSharedPointer<Message>;

namespace {

const QString kTab = QStringLiteral("App.DetailedForm.Tabs.MessagesTab");
const QString kUssd = QStringLiteral("App.UssdForm");

MessagePtr Make(Network::MESSAGE_KIND kind, const QString& id, const QVariantMap& extra = {})
{
    QVariantMap map{{"kind", static_cast<int>(kind)}, {"messageId", id}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        map.insert(it.key(), it.value());
    return Message::FromVariantMap(map);
}

MessagePtr Sms(const QString& id, const QString& label = QString())
{
    return Make(Network::MESSAGE_KIND_IncomingSimpleSms, id,
        {{"address", "+79001234567"}, {"content", "Text " + id}, {"label", label}, {"direction", 1}});
}

// A list as the client core's mirror keeps it and raises it: the messages' property maps.
QVariant MapsOf(const QVector<MessagePtr>& messages)
{
    QVariantList maps;
    for (const MessagePtr& message : messages)
        maps << QVariant(message->ToVariantMap());
    return maps;
}

class MessagesControllerTest : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        SetAppProperty("AppState", 3);
        SetAppProperty("NetworkTechnology", 0);
    }
    static QWidget* WidgetAt(const QString& path)
    {
        auto* unit = GuiUnits::GuiUnitsTree::Root()[path].GetUnitAs<GuiUnits::Widgetable>();
        return unit != nullptr ? unit->GetWidget() : nullptr;
    }
    static int TabRows() { return WidgetAt(kTab)->findChild<QTableView*>()->model()->rowCount(); }
    static QVariant UssdProperty(const char* name)
    {
        auto* properties =
            GuiUnits::GuiUnitsTree::Root()[kUssd + ".Properties"].GetUnitAs<GuiUnits::GuiPropertiesUnit>();
        return properties->GetPropertyVariant(QLatin1String(name));
    }
    // The messages handed to "App.Actions.SendNetworkMessage", as property maps.
    QList<QVariantMap> Sent() const
    {
        QList<QVariantMap> sent;
        for (const CallLog::Call& call : log_.Calls())
            if (call.name == QLatin1String("SendNetworkMessage"))
                sent << call.args.value(0).toMap();
        return sent;
    }
    QStringList ActionsNamed(const char* name) const
    {
        return Actions().filter(QRegularExpression("^" + QString(name)));
    }
    static QString UnsupportedText()
    {
        return Localization::MessagesLocalizationManager::GetInstance()->UnsupportedMessagesText();
    }
    // The New SMS window the tab's button opens (windows of other cases may still be open).
    static QWidget* OpenNewSms()
    {
        QSet<QWidget*> before;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                before << window;
        Raise(kTab + ".Controls.NewSmsButton.Events.Clicked");
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && !before.contains(window))
                return window;
        return nullptr;
    }
    static QWidget* VisibleWindowShowing(const QString& text)
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            for (QLineEdit* edit : window->findChildren<QLineEdit*>())
                if (edit->text() == text)
                    return window;
            for (QPlainTextEdit* edit : window->findChildren<QPlainTextEdit*>())
                if (edit->toPlainText() == text)
                    return window;
        }
        return nullptr;
    }
};

}

// Labelled messages (the service's own queries) never reach the tab; a client away from the service
// empties it.
TEST_F(MessagesControllerTest, TabShowsOnlyUnlabelledMessagesAndEmptiesWithoutTheService)
{
    Raise("App.Events.NetworkMessagesUpdated", {MapsOf({Sms("1"), Sms("2", "balance"), Sms("3")})});
    EXPECT_EQ(TabRows(), 2);
    Raise("App.Events.NetworkMessageAdded", {QVariant::fromValue(Sms("4", "number"))});
    Raise("App.Events.NetworkMessageUpdated", {QVariant::fromValue(Sms("5", "number"))});
    EXPECT_EQ(TabRows(), 2);
    Raise("App.Events.NetworkMessageAdded", {QVariant::fromValue(Sms("6"))});
    EXPECT_EQ(TabRows(), 3);
    Raise("App.Events.NetworkMessageRemoved", {QStringLiteral("1")});
    EXPECT_EQ(TabRows(), 2);

    SetAppProperty("AppState", 3);
    EXPECT_EQ(TabRows(), 2);
    SetAppProperty("AppState", 1);
    EXPECT_EQ(TabRows(), 0);
}

// A request with no dialogue starts one under its own id; the next continues it; the service's
// dialogue with that id fills the form and is marked read; every way of closing cancels it once.
TEST_F(MessagesControllerTest, UssdDialogueFollowsItsChatIdUntilTheFormCloses)
{
    Raise("App.UssdForm.Events.SendRaised", {QStringLiteral("*100#")});
    Raise("App.UssdForm.Events.SendRaised", {QStringLiteral("1")});
    ASSERT_EQ(Sent().size(), 2);
    const QVariantMap first = Sent()[0];
    EXPECT_EQ(first["kind"].toInt(), Network::MESSAGE_KIND_OutgoingUssd);
    EXPECT_EQ(first["content"].toString(), QStringLiteral("*100#"));
    const QString chat = first["chatId"].toString();
    EXPECT_FALSE(chat.isEmpty());
    EXPECT_EQ(chat, first["messageId"].toString());
    EXPECT_EQ(Sent()[1]["chatId"].toString(), chat);
    EXPECT_NE(Sent()[1]["messageId"].toString(), chat);

    // Another dialogue's news leaves the form alone.
    Raise("App.Events.NetworkMessageAdded",
        {QVariant::fromValue(Make(Network::MESSAGE_KIND_ChatUssd, "other", {{"content", "Other"}}))});
    EXPECT_FALSE(WidgetAt(kUssd)->isVisible());
    Raise("App.Events.NetworkMessageUpdated",
        {QVariant::fromValue(Make(Network::MESSAGE_KIND_ChatUssd, chat,
            {{"content", "Balance: 10\n\n1 - more"}, {"isReplyRequired", true}, {"isUnread", true}}))});
    EXPECT_EQ(UssdProperty("Content").toString(), QStringLiteral("Balance: 10\n\n1 - more"));
    EXPECT_EQ(UssdProperty("ReplyRequired"), QVariant(true));
    EXPECT_TRUE(WidgetAt(kUssd)->isVisible());
    EXPECT_EQ(ActionsNamed("UpdateNetworkMessageUnread"), QStringList{"UpdateNetworkMessageUnread " + chat + " false"});
    SaveInBothLanguages(WidgetAt(kUssd), QStringLiteral("ussd_dialogue"));

    struct Close
    {
        const char* how;
        std::function<void()> run;
    } closes[] = {
        {"close button", [] { Raise("App.UssdForm.Controls.CloseButton.Events.Clicked"); }},
        {"Hide action", [] { Run("App.UssdForm.Actions.Hide"); }},
        {"before closing", [] { Raise("App.UssdForm.Events.BeforeClosing"); }},
    };
    QString expectedChat = chat;
    for (const Close& close : closes) {
        SCOPED_TRACE(close.how);
        Run("App.UssdForm.Actions.Show");
        const int before = Sent().size();
        close.run();
        EXPECT_FALSE(WidgetAt(kUssd)->isVisible());
        ASSERT_EQ(Sent().size(), before + 1);
        EXPECT_EQ(Sent().last()["kind"].toInt(), Network::MESSAGE_KIND_CancelUssd);
        EXPECT_EQ(Sent().last()["chatId"].toString(), expectedChat);
        expectedChat.clear();
    }
}

// The new-USSD button opens an empty form and cancels the dialogue it belonged to, also none.
TEST_F(MessagesControllerTest, NewUssdButtonOpensAnEmptyFormAndCancelsTheDialogue)
{
    Raise(kTab + ".Controls.NewUssdButton.Events.Clicked");
    EXPECT_TRUE(WidgetAt(kUssd)->isVisible());
    EXPECT_EQ(UssdProperty("Content").toString(), QString());
    ASSERT_EQ(Sent().size(), 1);
    EXPECT_EQ(Sent()[0]["kind"].toInt(), Network::MESSAGE_KIND_CancelUssd);
    EXPECT_EQ(Sent()[0]["chatId"].toString(), QString());
}

// On WiMAX and LTE every USSD step is refused with the warning and nothing is sent or shown.
TEST_F(MessagesControllerTest, UssdIsRefusedOnFourthGenerationTechnologies)
{
    for (int technology : {1, 2}) {
        SCOPED_TRACE(technology);
        log_.Clear();
        SetAppProperty("NetworkTechnology", technology);
        Raise(kTab + ".Controls.NewUssdButton.Events.Clicked");
        Raise("App.UssdForm.Events.SendRaised", {QStringLiteral("*100#")});
        EXPECT_EQ(Actions(),
            (QStringList{"ShowMessageBox " + UnsupportedText() + " warning",
                "ShowMessageBox " + UnsupportedText() + " warning"}));
        EXPECT_FALSE(WidgetAt(kUssd)->isVisible());
    }
    EXPECT_FALSE(UnsupportedText().isEmpty());
}

// Opening a row: SMS kinds are marked read (read or not) and open a form of their own; a USSD
// dialogue takes the form over, cancelling the one before; single USSD records and custom
// messages do nothing.
TEST_F(MessagesControllerTest, OpeningARowActsByKind)
{
    const MessagePtr outgoing = Make(Network::MESSAGE_KIND_OutgoingSms, "s1",
        {{"address", "+79007654321"}, {"content", "See you"}, {"direction", 0}, {"isUnread", false},
            {"timeStamp", QVariant::fromValue(System::DateTime(1765000000))}});
    Raise(kTab + ".Events.OpenMessageRaised", {QVariant::fromValue(outgoing)});
    EXPECT_EQ(Actions(), QStringList{"UpdateNetworkMessageUnread s1 false"});
    QWidget* opened = VisibleWindowShowing(QStringLiteral("+79007654321"));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(VisibleWindowShowing(QStringLiteral("See you")), opened);
    SaveInBothLanguages(opened, QStringLiteral("open_sms"));

    for (Network::MESSAGE_KIND kind : {Network::MESSAGE_KIND_OutgoingUssd, Network::MESSAGE_KIND_IncomingUssd,
             Network::MESSAGE_KIND_CancelUssd, Network::MESSAGE_KIND_IncomingCustom}) {
        log_.Clear();
        Raise(kTab + ".Events.OpenMessageRaised", {QVariant::fromValue(Make(kind, "x"))});
        EXPECT_EQ(Actions(), QStringList()) << kind;
    }

    // A dialogue in progress is cancelled when another one is opened, which the next request continues.
    Raise("App.UssdForm.Events.SendRaised", {QStringLiteral("*100#")});
    const QString previous = Sent().last()["chatId"].toString();
    log_.Clear();
    Raise(kTab + ".Events.OpenMessageRaised",
        {QVariant::fromValue(Make(Network::MESSAGE_KIND_ChatUssd, "chat7", {{"content", "Menu"}}))});
    EXPECT_TRUE(WidgetAt(kUssd)->isVisible());
    EXPECT_EQ(UssdProperty("Content").toString(), QStringLiteral("Menu"));
    ASSERT_EQ(Sent().size(), 1);
    EXPECT_EQ(Sent()[0]["kind"].toInt(), Network::MESSAGE_KIND_CancelUssd);
    EXPECT_EQ(Sent()[0]["chatId"].toString(), previous);
    EXPECT_EQ(Actions().first(), QStringLiteral("UpdateNetworkMessageUnread chat7 false"));
    Raise("App.UssdForm.Events.SendRaised", {QStringLiteral("2")});
    EXPECT_EQ(Sent().last()["chatId"].toString(), QStringLiteral("chat7"));
}

// Removing asks the service, also for an id the mirror does not hold; custom messages stay.
TEST_F(MessagesControllerTest, RemovingAsksTheServiceExceptForCustomMessages)
{
    SetAppProperty("NetworkMessages", MapsOf({Sms("1"), Make(Network::MESSAGE_KIND_IncomingCustom, "c1")}));
    for (const char* id : {"1", "c1", "absent"})
        Raise(kTab + ".Events.RemoveMessageRaised", {QLatin1String(id)});
    EXPECT_EQ(Actions(), (QStringList{"RemoveNetworkMessage 1", "RemoveNetworkMessage absent"}));
}

// The unread count shows on both main windows' notifications and is published; none hides them.
TEST_F(MessagesControllerTest, UnreadCountDrivesBothNotificationsAndIsPublished)
{
    for (const char* path : {"App.DetailedForm.Actions", "App.CompactForm.Actions"})
        for (const char* action : {"SetTabNotificationText", "ShowTabNotification", "HideTabNotification",
                 "SetButtonNotificationText", "ShowButtonNotification", "HideButtonNotification"})
            GuiUnits::GuiUnitsTree::Root()[QLatin1String(path)].AddChildUnit(
                new GuiUnits::GuiActionUnit(QLatin1String(action), log_.Unit(QLatin1String(action))));
    QString text = Localization::MessagesLocalizationManager::GetInstance()->UnreadMessagesFormatTooltipText();
    text.replace(QStringLiteral("%1"), QStringLiteral("12"));
    Raise(kTab + ".Events.UnreadMessagesCountChanged", {12});
    EXPECT_EQ(Actions(),
        (QStringList{"SetTabNotificationText MessagesTab " + text, "ShowTabNotification MessagesTab",
            "SetButtonNotificationText SmsButton " + text, "ShowButtonNotification SmsButton"}));
    EXPECT_EQ(AppProperty("UnreadMessagesCount"), QVariant(12));
    log_.Clear();
    Raise(kTab + ".Events.UnreadMessagesCountChanged", {0});
    EXPECT_EQ(Actions(), (QStringList{"HideTabNotification MessagesTab", "HideButtonNotification SmsButton"}));
    EXPECT_EQ(AppProperty("UnreadMessagesCount"), QVariant(0));
}

// Each new-SMS click opens a form of its own; its send builds an outgoing SMS from the fields.
TEST_F(MessagesControllerTest, NewSmsOpensAFormAndItsSendBuildsTheMessage)
{
    auto visible = [] {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            count += window->isVisible() ? 1 : 0;
        return count;
    };
    const int before = visible();
    Raise(kTab + ".Controls.NewSmsButton.Events.Clicked");
    Raise(kTab + ".Controls.NewSmsButton.Events.Clicked");
    EXPECT_EQ(visible(), before + 2);

    Raise("App.NewSmsForm.Events.SendRaised",
        {QStringLiteral("key"), QStringLiteral("+79001112233"), QStringLiteral("Hello"), true});
    ASSERT_EQ(Sent().size(), 1);
    EXPECT_EQ(Sent()[0]["kind"].toInt(), Network::MESSAGE_KIND_OutgoingSms);
    EXPECT_EQ(Sent()[0]["address"].toString(), QStringLiteral("+79001112233"));
    EXPECT_EQ(Sent()[0]["content"].toString(), QStringLiteral("Hello"));
    EXPECT_EQ(Sent()[0]["isStatusReportRequired"], QVariant(true));
}

// A login that may not change the connection: the service refuses the send over the pipe. The SMS
// window closed by Send comes back with the number, the text and the report choice as they were,
// and says why; the USSD request comes back into its line with the same line; the refusal of the
// cancel that opening the USSD window sends brings nothing back. An SMS the service took (its row
// is in the mirror) is not given back by a later refusal.
TEST_F(MessagesControllerTest, ARefusedSendGivesTheTypedTextBackAndSaysWhy)
{
    Tovik::Communication::ServiceUnitEvents events([](const QString&, const QStringList&) {}, [](const QStringList&) {});
    Tovik::Communication::ServiceProxy::SetEvents(&events);
    ASSERT_NO_FATAL_FAILURE(Connect());
    Service()->RefuseChanges(true);
    SetAppProperty("MainState", 12);
    Tovik::VozidApplication::getInstance()->changeLanguage(Tovik::Localization::LANGUAGE_English);
    const QString refusedEnglish = QStringLiteral("This login may not change the connection");
    const QString number = QStringLiteral("+7 (900) 111-22-33");
    const QString text = QStringLiteral("Буду в 19:00, не жди меня к ужину.\nSee you later!");

    QPointer<QWidget> typed = OpenNewSms();
    ASSERT_NE(typed, nullptr);
    typed->findChild<QLineEdit*>(QStringLiteral("PhoneNumberEdit"))->setText(number);
    typed->findChild<QPlainTextEdit*>(QStringLiteral("MessageTextEdit"))->setPlainText(text);
    typed->findChild<QCheckBox*>(QStringLiteral("DeliveryReportStatusCheckBox"))->setChecked(true);
    auto* send = typed->findChild<GUI::Button*>(QStringLiteral("SendButton"));
    ASSERT_TRUE(send->isEnabled());
    send->click();
    EXPECT_TRUE(typed.isNull() || !typed->isVisible());

    QWidget* back = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (back = VisibleWindowShowing(text)) != nullptr; }, 60000));
    EXPECT_EQ(back->findChild<QLineEdit*>(QStringLiteral("PhoneNumberEdit"))->text(), number);
    EXPECT_TRUE(back->findChild<QCheckBox*>(QStringLiteral("DeliveryReportStatusCheckBox"))->isChecked());
    auto* refused = back->findChild<QLabel*>(QStringLiteral("ChangeRefusedLabel"));
    ASSERT_NE(refused, nullptr);
    EXPECT_TRUE(refused->isVisible());
    EXPECT_EQ(refused->text(), refusedEnglish);
    EXPECT_TRUE(back->findChild<GUI::Button*>(QStringLiteral("SendButton"))->isEnabled());
    SaveInBothLanguages(back, QStringLiteral("new_sms_refused"));
    EXPECT_EQ(refused->text(), QStringLiteral("Этому входу нельзя менять подключение"));
    Tovik::VozidApplication::getInstance()->changeLanguage(Tovik::Localization::LANGUAGE_English);
    back->close();

    // The USSD window: its opening's cancel is refused first, then the request.
    Raise(kTab + ".Controls.NewUssdButton.Events.Clicked");
    QWidget* ussd = WidgetAt(kUssd);
    ASSERT_TRUE(ussd->isVisible());
    auto* request = ussd->findChild<QLineEdit*>(QStringLiteral("RequestLineEdit"));
    auto* ussdRefused = ussd->findChild<QLabel*>(QStringLiteral("ChangeRefusedLabel"));
    ASSERT_TRUE(request && ussdRefused);
    ASSERT_TRUE(SpinUntil([&] { return Answers(1).size() >= 1; }, 60000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ussdRefused->isVisible());
    request->setText(QStringLiteral("*100#"));
    ussd->findChild<GUI::Button*>(QStringLiteral("SendButton"))->click();
    EXPECT_TRUE(request->text().isEmpty());
    ASSERT_TRUE(SpinUntil([&] { return ussdRefused->isVisible(); }, 60000));
    EXPECT_EQ(request->text(), QStringLiteral("*100#"));
    EXPECT_EQ(ussdRefused->text(), refusedEnglish);
    EXPECT_TRUE(ussd->findChild<QPlainTextEdit*>(QStringLiteral("ChatPlainTextEdit"))->toPlainText().isEmpty());
    SaveInBothLanguages(ussd, QStringLiteral("ussd_refused"));
    Tovik::VozidApplication::getInstance()->changeLanguage(Tovik::Localization::LANGUAGE_English);
    // The refused request began no dialogue: the next one begins its own.
    ussd->findChild<GUI::Button*>(QStringLiteral("SendButton"))->click();
    EXPECT_FALSE(ussdRefused->isVisible());
    const QVariantMap again = Sent().last();
    EXPECT_EQ(again["chatId"].toString(), again["messageId"].toString());
    EXPECT_EQ(Answers(4).mid(0, 3), (QStringList{"SendNetworkMessage MESSAGE_KIND_OutgoingSms", "SendNetworkMessage MESSAGE_KIND_CancelUssd",
            "SendNetworkMessage MESSAGE_KIND_OutgoingUssd"}))
        << Answers(4).join(QLatin1Char('\n')).toStdString();
    Raise("App.UssdForm.Controls.CloseButton.Events.Clicked");

    // Taken by the service: its row reached the mirror before any refusal.
    Service()->RefuseChanges(false);
    QWidget* taken = OpenNewSms();
    ASSERT_NE(taken, nullptr);
    taken->findChild<QLineEdit*>(QStringLiteral("PhoneNumberEdit"))->setText(number);
    taken->findChild<QPlainTextEdit*>(QStringLiteral("MessageTextEdit"))->setPlainText(QStringLiteral("Taken"));
    taken->findChild<GUI::Button*>(QStringLiteral("SendButton"))->click();
    const QVariantMap sms = Sent().last();
    Raise("App.Events.NetworkMessageAdded", {QVariant::fromValue(Message::FromVariantMap(sms))});
    Raise("App.Events.OperationRefused", {QStringLiteral("SendNetworkMessage")});
    Raise("App.Events.OperationRefused", {QStringLiteral("StartConnecting")});
    EXPECT_EQ(VisibleWindowShowing(QStringLiteral("Taken")), nullptr);

    Tovik::Communication::ServiceProxy::TryDisconnect();
    Tovik::Communication::ServiceProxy::SetEvents(nullptr);
}

// Escape in a New SMS window with typed text asks before the text goes: No (or Escape again)
// keeps the window as it was, Yes closes it, and the next New SMS is empty. A window with nothing
// typed closes at once.
TEST_F(MessagesControllerTest, EscapeAsksBeforeATypedMessageIsThrownAway)
{
    Tovik::GUI::AcceleratorController accelerators;
    SetAppProperty("MainState", 12);
    QStringList asked;
    std::vector<std::unique_ptr<QTimer>> polls;
    // Answers the question once it shows, with the button given, after saving it.
    const auto answer = [&asked, &polls](QMessageBox::StandardButton button, const QString& shot) {
        polls.push_back(std::make_unique<QTimer>());
        QTimer* poll = polls.back().get();
        QObject::connect(poll, &QTimer::timeout, poll, [poll, button, shot, &asked] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            asked << box->text();
            for (QAbstractButton* b : box->buttons())
                asked << b->text();
            if (!shot.isEmpty()) {
                EXPECT_FALSE(SaveScreenshot(box, shot).isEmpty());
            }
            const QMessageBox::ButtonRole role = button == QMessageBox::Yes ? QMessageBox::YesRole : QMessageBox::NoRole;
            for (QAbstractButton* b : box->buttons())
                if (button != QMessageBox::Escape && box->buttonRole(b) == role)
                    b->click();
            poll->stop();
            if (button == QMessageBox::Escape)
                QTest::keyClick(box, Qt::Key_Escape);
        });
        poll->start(10);
    };
    const auto escape = [](QWidget* window) {
        QTest::keyClick(window->findChild<QPlainTextEdit*>(QStringLiteral("MessageTextEdit")), Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    QPointer<QWidget> window = OpenNewSms();
    ASSERT_NE(window, nullptr);
    window->findChild<QPlainTextEdit*>(QStringLiteral("MessageTextEdit"))->setPlainText(QStringLiteral("Draft"));
    const struct
    {
        Tovik::Localization::LANGUAGE language;
        QMessageBox::StandardButton button;
        const char* shot;
    } keeps[] = {{Tovik::Localization::LANGUAGE_English, QMessageBox::No, "discard_question_en"},
        {Tovik::Localization::LANGUAGE_Russian, QMessageBox::Escape, "discard_question_ru"}};
    for (const auto& keep : keeps) {
        SCOPED_TRACE(keep.shot);
        Tovik::VozidApplication::getInstance()->changeLanguage(keep.language);
        asked.clear();
        answer(keep.button, QLatin1String(keep.shot));
        escape(window);
        ASSERT_FALSE(window.isNull());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(asked.size(), 3) << asked.join('|').toStdString();
        EXPECT_EQ(window->findChild<QPlainTextEdit*>(QStringLiteral("MessageTextEdit"))->toPlainText(),
            QStringLiteral("Draft"));
    }
    EXPECT_EQ(asked, (QStringList{"Закрыть окно? Набранное сообщение не сохранится.", "Да", "Нет"}));
    Tovik::VozidApplication::getInstance()->changeLanguage(Tovik::Localization::LANGUAGE_English);

    answer(QMessageBox::Yes, QString());
    escape(window);
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    EXPECT_TRUE(Sent().isEmpty());

    // Only the number typed counts as well; an empty window asks nothing.
    window = OpenNewSms();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->findChild<QPlainTextEdit*>(QStringLiteral("MessageTextEdit"))->toPlainText().isEmpty());
    asked.clear();
    escape(window);
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    EXPECT_TRUE(asked.isEmpty());
    window = OpenNewSms();
    ASSERT_NE(window, nullptr);
    window->findChild<QLineEdit*>(QStringLiteral("PhoneNumberEdit"))->setText(QStringLiteral("+7900"));
    answer(QMessageBox::Yes, QString());
    escape(window);
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    EXPECT_EQ(asked.size(), 3);
}
