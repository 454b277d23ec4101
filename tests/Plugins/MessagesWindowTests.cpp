// The messages windows (New SMS, Open SMS, USSD) placed in the unit tree as the extension places
// them, driven and heard only through unit paths.
#include "FocusWalk.h"
#include "GuiTest.h"
#include "LayoutCheck.h"
#include "Screenshot.h"

#include "GUI/Button.h"
#include "GUI/Forms/LntMessagesForms.h"
#include "GUI/Label.h"
#include "GUI/SmartButton.h"
#include "GuiExtensionsManager.h"
#include "GuiUnits/Forms/LntMessagesFormUnits.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/LntMessagesLocalizationManager.h"
#include "Localization/LntMessagesResourceManager.h"
#include "Localization/LocalizationManager.h"
#include "Localization/ResourceManager.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

using namespace Tovik::GuiUnits;
using namespace Tovik::Localization;
using Tovik::Network::GUI::LntNewSmsForm;
using Tovik::Network::GUI::LntOpenSmsForm;
using Tovik::Network::GUI::LntUssdForm;
using Tovik::Network::GuiUnits::LntNewSmsFormUnit;
using Tovik::Network::GuiUnits::LntOpenSmsFormUnit;
using Tovik::Network::GuiUnits::LntUssdFormUnit;

namespace {

// Used wherever a message or answer must be long: once as a body, four times over to make a box
// scroll, and as each fourth line of the scrolled answer.
const QString kLongCyrillic =
    QStringLiteral("Уважаемый абонент! Ваш баланс пополнен на 500 рублей. Спасибо, что пользуетесь нашими услугами "
                   "связи и мобильного интернета. Подробности в личном кабинете или по номеру *100#.");

// Gives each test its own "App" branch with the service properties and the three form units. Tests
// act through Run and the property units, reach into a form's Gui for what the user types or sees,
// and read back through Heard the events that came out.
class MessagesWindowTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The skin's pictures and fonts come with the operator GUI library, loaded as the client does.
        Tovik::GuiExtensionsManager::CreateInstance(QStringLiteral("Desk.UI.LNT.dll"));
        // A failure here skips the rest of SetUp and the test body, but TearDown still runs, so it
        // has to cope with objects that were not made.
        ASSERT_TRUE(Tovik::GuiExtensionsManager::GetInstance()->IsLoaded());
        ResourceManager::CreateInstance(LANGUAGE_English);
        LocalizationManager::ResetInstance(LANGUAGE_English);
        LntMessagesLocalizationManager::ResetInstance(LANGUAGE_English);
        LntMessagesResourceManager::CreateInstance(LANGUAGE_English);
        GuiUnitsTreeNode& app = GuiUnitsTree::Root()[QStringLiteral("App")];
        app.AddChildUnit(properties_);
        app.AddChildUnit(ussd_);
        app.AddChildUnit(newSms_);
        app.AddChildUnit(openSms_);
        // 3/12/8 is the state in which both SMS and USSD can be sent. Tests that expect Send to be
        // enabled after typing rely on it without setting it themselves.
        SetService(3, 12, 8);
        // The call is logged under the event's whole path, not under "Listener", and that path is
        // what Heard compares with. An event that a test wants to hear must be in this list.
        for (const char* event : {"App.NewSmsForm.Events.SendRaised", "App.UssdForm.Events.SendRaised",
                 "App.UssdForm.Controls.CloseButton.Events.Clicked", "App.UssdForm.Events.BeforeHiding"})
            GuiUnitsTree::Root()[QLatin1String(event)].AddChildUnit(
                new GuiActionUnit(QStringLiteral("Listener"), log_.Unit(QLatin1String(event))));
    }
    void TearDown() override
    {
        // The tree goes first, while the catalogues, the resources and the operator library that
        // its windows draw on are still there.
        if (GuiUnitsTree::GetInstance() != nullptr)
            GuiUnitsTree::DeleteInstance();
        LntMessagesResourceManager::DeleteInstance();
        LntMessagesLocalizationManager::DeleteInstance();
        // The order of the conditions matters: the manager may be missing, and the library's
        // deinitialiser may be null even when the manager is there. It is called before
        // DeleteInstance, while the manager can still be asked for it.
        if (Tovik::GuiExtensionsManager::GetInstance() != nullptr
            && Tovik::GuiExtensionsManager::GetInstance()->DeinitializeVozidExtension != nullptr)
            Tovik::GuiExtensionsManager::GetInstance()->DeinitializeVozidExtension();
        Tovik::GuiExtensionsManager::DeleteInstance();
        GuiTest::TearDown();
    }

    // The properties are set one after another, so open windows pass through mixed states: going
    // from 3/0/8 to 1/12/8 leads through 1/0/8. Check the windows after the call, when all three
    // values stand.
    void SetService(int appState, int mainState, int technology)
    {
        properties_->SetPropertyVariant(QStringLiteral("AppState"), appState);
        properties_->SetPropertyVariant(QStringLiteral("MainState"), mainState);
        properties_->SetPropertyVariant(QStringLiteral("NetworkTechnology"), technology);
    }
    // A path that cannot be executed fails the test but does not stop it; if nothing was written
    // to the result, the caller gets an invalid QVariant, which reads as an empty key. An action
    // on a closed window's key still counts as executed, so its effect has to be looked for in the
    // reports.
    QVariant Run(const QString& path, const QVariantList& args = {})
    {
        QVariant result;
        EXPECT_TRUE(Executable::TryExecuteVariant(path, args, &result)) << path.toStdString();
        return result;
    }
    // Opens one more window with each call: Create answers with the new window's key, and the unit
    // is then asked for the item under it. The result is null if there is no such item or it is of
    // another type, so callers assert it first. Pass keyOut when the test later needs the key for
    // Show, Hide or the raised event.
    LntNewSmsForm* NewSms(QString* keyOut = nullptr)
    {
        const QString key = Run(QStringLiteral("App.NewSmsForm.Actions.Create")).toString();
        if (keyOut != nullptr)
            *keyOut = key;
        return qobject_cast<LntNewSmsForm*>(newSms_->FindItem(key));
    }
    // Looks up a window that the Create action has already made, and makes none itself.
    LntOpenSmsForm* OpenSms(const QString& key) { return qobject_cast<LntOpenSmsForm*>(openSms_->FindItem(key)); }
    // There is a single USSD window, and the first GetWidget makes it. A test that expects no
    // window to exist must ask IsWidgetCreated instead of calling this.
    LntUssdForm* Ussd() { return qobject_cast<LntUssdForm*>(ussd_->GetWidget()); }
    // Filters the log by the event's path and keeps the order of the calls. A path without a
    // listener gives an empty list, not an error, so a check that nothing was heard means
    // something just for the paths registered in SetUp.
    QList<CallLog::Call> Heard(const char* event)
    {
        QList<CallLog::Call> calls;
        for (const CallLog::Call& call : log_.Calls())
            if (call.name == QLatin1String(event))
                calls << call;
        return calls;
    }
    // Exactly one assertion was reported, and it names the condition.
    void ExpectOneReport(const char* condition)
    {
        // Take also empties the record, so a test can call this again after a later step and count
        // from zero. The ASSERT below leaves this helper, not the test that called it.
        const QStringList reports = asserts_.Take();
        ASSERT_EQ(1, reports.size());
        EXPECT_TRUE(reports[0].contains(QLatin1String(condition))) << reports[0].toStdString();
    }
    // A closed window goes by deferred delete, which a bare event loop does not run.
    template <typename T> static bool Deleted(const QPointer<T>& window)
    {
        // With no receiver named, this carries out the pending deferred deletes of all objects,
        // not just this window's. Hold a window that may have been closed by then in a QPointer,
        // since a plain pointer would dangle.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }
    // Hands the press straight to the widget, so it needs neither focus nor an active window.
    // Key_Enter is the keypad's key and carries the keypad modifier, as it does from a real
    // keyboard; Key_Return carries none.
    static void Press(QWidget* target, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
    }
    // The catalogues are replaced before the units are told, because the units take their texts
    // from them at that moment. The other way round the windows would be retitled in the old
    // language.
    void ToRussian()
    {
        LocalizationManager::ResetInstance(LANGUAGE_Russian);
        LntMessagesLocalizationManager::ResetInstance(LANGUAGE_Russian);
        ussd_->updateLocalization();
        newSms_->updateLocalization();
        openSms_->updateLocalization();
    }

    // Made with the fixture, before SetUp loads the library and creates the catalogues, so these
    // constructors run without them. The fixture has no delete for the units: SetUp hands them to
    // the tree.
    GuiPropertiesUnit* properties_ = new GuiPropertiesUnit(QStringLiteral("Properties"));
    LntUssdFormUnit* ussd_ = new LntUssdFormUnit;
    LntNewSmsFormUnit* newSms_ = new LntNewSmsFormUnit;
    LntOpenSmsFormUnit* openSms_ = new LntOpenSmsFormUnit;
};

// What a paste into the number field leaves there, and whether Send follows.
TEST_F(MessagesWindowTest, NewSmsNumberFieldTakesOnlyWholeNumbers)
{
    // "kept" means that the field holds the pasted text unchanged afterwards, otherwise it stays
    // empty; "sendable" means that Send is enabled.
    struct Case
    {
        QString pasted;
        bool kept;
        bool sendable;
    };
    // Two separate limits show here. The field takes up to 64 characters, so 64 nines stay and 65
    // leave nothing. Send takes up to 20 digits, whatever stands between them: "+7 999 1234567
    // 1234567 890" has 1+3+7+7+3 = 21 digits in 26 characters, so it is kept but cannot be sent.
    const Case cases[] = {
        {QStringLiteral("+7 (999) 123-45-67"), true, true},
        {QStringLiteral("*100#"), true, true},
        {QStringLiteral("8.900,12/3"), true, true},
        {QStringLiteral("+ ( ) -"), true, false},  // no digit yet
        {QStringLiteral("8900abc"), false, false}, // refused whole, not filtered
        {QStringLiteral("<b>900</b>"), false, false},
        {QString(20, QLatin1Char('9')), true, true},
        {QStringLiteral("+7 999 1234567 1234567 890"), true, false}, // 21 digits: no SMS carries them
        {QStringLiteral("8+900"), true, false},                      // a "+" only in front
        {QString(64, QLatin1Char('9')), true, false},
        {QString(65, QLatin1Char('9')), false, false}, // refused whole, not cut to 64
        {QString(40000, QLatin1Char('9')), false, false},
    };
    // The window is not shown in this test, so the refusal label is asked with isVisibleTo:
    // isVisible would be false for it in every row.
    LntNewSmsForm* form = NewSms();
    ASSERT_NE(nullptr, form);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted.left(20).toStdString());
        // insert adds at the cursor and checks the outcome as a paste does, while setText would
        // bypass a validator. Without the clear, the text kept from the row before would be joined
        // to this one.
        form->Gui.PhoneNumberEdit->clear();
        form->Gui.PhoneNumberEdit->insert(c.pasted);
        EXPECT_EQ(c.kept ? c.pasted : QString(), form->Gui.PhoneNumberEdit->text());
        EXPECT_EQ(c.sendable, form->Gui.SendButton->isEnabled());
        // A number that is there but cannot be sent to says why.
        EXPECT_EQ(c.kept && !c.sendable && c.pasted.contains(QRegularExpression(QStringLiteral("\\d"))),
            form->Gui.PhoneNumberRefusedLabel->isVisibleTo(form));
    }
}

// Send follows the service state in every open window; USSD also needs a network that carries it.
TEST_F(MessagesWindowTest, SendFollowsServiceStateAndNetwork)
{
    struct Case
    {
        int appState, mainState, technology;
        bool sms, ussd;
    };
    // Each row after the first changes one value of 3/12/8, so a failing row points to the value
    // that was misread.
    const Case cases[] = {
        {3, 12, 8, true, true},   // software off still sends
        {3, 13, 8, false, false}, // hardware off
        {3, 14, 8, false, false}, {3, 15, 8, false, false}, {3, 19, 8, false, false}, {3, 0, 8, false, false},
        {1, 12, 8, false, false}, // not connected to the service
        {3, 12, 2, true, false},  // LTE: SMS yes, USSD no
        {3, 12, 1, true, false},  // WiMAX
    };
    // Two windows are open at once, so a change that reached just the first or the latest one
    // would be noticed.
    LntNewSmsForm* first = NewSms();
    LntNewSmsForm* second = NewSms();
    ASSERT_TRUE(first && second);
    // Send also depends on what was typed. With empty fields it would be disabled in all rows, and
    // the rows that expect true could not pass.
    first->Gui.PhoneNumberEdit->insert(QStringLiteral("900"));
    second->Gui.PhoneNumberEdit->insert(QStringLiteral("+7 900"));
    Ussd()->Gui.RequestLineEdit->insert(QStringLiteral("*100#"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.appState << "/" << c.mainState << "/" << c.technology);
        SetService(c.appState, c.mainState, c.technology);
        EXPECT_EQ(c.sms, first->Gui.SendButton->isEnabled());
        EXPECT_EQ(c.sms, second->Gui.SendButton->isEnabled());
        EXPECT_EQ(c.ussd, Ussd()->Gui.SendButton->isEnabled());
    }
}

TEST_F(MessagesWindowTest, NewSmsSendRaisesWhatWasTypedAndClosesOnlyItsWindow)
{
    QString key, otherKey;
    // QPointers, because sending destroys the first window and the test then asks whether each of
    // the two is still there.
    QPointer<LntNewSmsForm> form = NewSms(&key);
    QPointer<LntNewSmsForm> other = NewSms(&otherKey);
    ASSERT_TRUE(form && other);
    EXPECT_NE(key, otherKey);
    Run(QStringLiteral("App.NewSmsForm.Actions.Show"), {key});
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->Gui.DeliveryReportStatusCheckBox->isChecked());
    form->Gui.PhoneNumberEdit->insert(QStringLiteral(" +7 (999) 12-34 "));
    form->Gui.MessageTextEdit->setPlainText(QStringLiteral("<b>hi</b>\nthere"));
    form->Gui.DeliveryReportStatusCheckBox->setChecked(true);
    form->Gui.SendButton->click();

    const QList<CallLog::Call> sent = Heard("App.NewSmsForm.Events.SendRaised");
    ASSERT_EQ(1, sent.size());
    // The arguments are the window's key, the number, the text and the delivery report flag. The
    // number goes out exactly as typed, with its outer spaces, unlike the USSD request, which is
    // trimmed; the markup in the text stays plain characters.
    EXPECT_EQ((QVariantList{key, QStringLiteral(" +7 (999) 12-34 "), QStringLiteral("<b>hi</b>\nthere"), true}),
        sent[0].args);
    ASSERT_TRUE(Deleted(form));
    // The check above ran all pending deletes, so a second window closed by mistake would be gone
    // by now.
    EXPECT_FALSE(other.isNull());
    EXPECT_EQ(QStringList{otherKey}, newSms_->GetKeys());

    // A closed window's key: Show reports, Hide is silent; Hide closes a live one.
    Run(QStringLiteral("App.NewSmsForm.Actions.Show"), {key});
    // Checked before Hide is tried, so that the one report counted here is known to be Show's.
    ExpectOneReport("obj == NULL");
    Run(QStringLiteral("App.NewSmsForm.Actions.Hide"), {key});
    Run(QStringLiteral("App.NewSmsForm.Actions.Hide"), {otherKey});
    EXPECT_TRUE(Deleted(other));
    EXPECT_TRUE(newSms_->GetKeys().isEmpty());
}

TEST_F(MessagesWindowTest, OpenSmsShowsTheNetworkTextsAsPlainReadOnlyText)
{
    const QString key = Run(QStringLiteral("App.OpenSmsForm.Actions.Create")).toString();
    LntOpenSmsForm* form = OpenSms(key);
    ASSERT_NE(nullptr, form);
    // Never told the direction, it reads as incoming.
    EXPECT_FALSE(form->Gui.OutgoingMessagePhoneNumberLabel->isVisibleTo(form));
    EXPECT_TRUE(form->Gui.IncomingMessagePhoneNumberLabel->isVisibleTo(form));

    // The markup in sender and body must come back character for character; a field that took it
    // for rich text would lose the tags.
    const QString body = QStringLiteral("<b>bold?</b> part one ??? part three");
    Run(QStringLiteral("App.OpenSmsForm.Actions.SetAddress"), {key, QStringLiteral("<b>Bank</b>")});
    Run(QStringLiteral("App.OpenSmsForm.Actions.SetContent"), {key, body});
    Run(QStringLiteral("App.OpenSmsForm.Actions.SetTimeStamp"),
        {key, QVariant::fromValue(Tovik::System::DateTime(true, 2013, 12, 31, 9, 5, 0))});
    EXPECT_EQ(QStringLiteral("<b>Bank</b>"), form->Gui.PhoneNumberEdit->text());
    EXPECT_TRUE(form->Gui.PhoneNumberEdit->toolTip().isEmpty());
    // A sender longer than its field shows its first letters and "…" to say that more follows, the
    // whole of it as the tooltip; so does one set after it.
    for (const QString& sender : {QStringLiteral("Lunetra Customer Care Department Notifications"),
             QString::fromUtf8("Служба поддержки абонентов Лунетра Интернет")}) {
        Run(QStringLiteral("App.OpenSmsForm.Actions.SetAddress"), {key, sender});
        QLineEdit* edit = form->Gui.PhoneNumberEdit;
        // Makes sure that the example really overflows the field in the font in use. If it fitted,
        // the checks below would fail because of the example and not because of the shortening.
        ASSERT_GT(edit->fontMetrics().horizontalAdvance(sender), edit->width());
        const QString shown = edit->text();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        // Without its last character, the "…", the shown text must be an unbroken beginning of the
        // sender, so shortening in the middle or at the front fails.
        EXPECT_TRUE(sender.startsWith(shown.chopped(1))) << shown.toStdString();
        EXPECT_LT(edit->fontMetrics().horizontalAdvance(shown), edit->width()) << shown.toStdString();
        EXPECT_EQ(edit->toolTip(), sender);
        EXPECT_EQ(edit->cursorPosition(), 0);
        // Painting scrolls the field to its text cursor: at the start, the first letter stays in view.
        edit->grab();
        // Asks where the text cursor was painted: within the left quarter of the field means that
        // it did not scroll to the end of the text.
        EXPECT_LT(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), edit->width() / 4) << sender.toStdString();
    }
    // Back to a sender that fits: both the shortened text and the tooltip of the long one must be
    // gone, not just replaced when the next long one comes.
    Run(QStringLiteral("App.OpenSmsForm.Actions.SetAddress"), {key, QStringLiteral("<b>Bank</b>")});
    EXPECT_EQ(QStringLiteral("<b>Bank</b>"), form->Gui.PhoneNumberEdit->text());
    EXPECT_TRUE(form->Gui.PhoneNumberEdit->toolTip().isEmpty());
    EXPECT_EQ(body, form->Gui.MessageTextEdit->toPlainText());
    // The day as the window's language writes it.
    EXPECT_EQ(QStringLiteral("09:05, 12/31/2013"), form->Gui.MessageTimeLabel->text());
    // The label must be wide enough for its whole text and must begin to the right of the number
    // field, so that neither is cut or covered.
    EXPECT_GE(form->Gui.MessageTimeLabel->width(),
        form->Gui.MessageTimeLabel->fontMetrics().horizontalAdvance(form->Gui.MessageTimeLabel->text()));
    EXPECT_GT(form->Gui.MessageTimeLabel->x(), form->Gui.PhoneNumberEdit->geometry().right());
    EXPECT_TRUE(form->Gui.PhoneNumberEdit->isReadOnly());
    EXPECT_TRUE(form->Gui.MessageTextEdit->isReadOnly());

    // 0 is outgoing and 1 is incoming. The window starts as incoming, so 0, 1, 0 makes every step
    // a real change and shows and hides both labels.
    for (int direction : {0, 1, 0}) {
        Run(QStringLiteral("App.OpenSmsForm.Actions.SetDirection"), {key, direction});
        EXPECT_EQ(direction == 0, form->Gui.OutgoingMessagePhoneNumberLabel->isVisibleTo(form));
        EXPECT_EQ(direction == 1, form->Gui.IncomingMessagePhoneNumberLabel->isVisibleTo(form));
    }
    // An unknown direction is reported and changes nothing.
    Run(QStringLiteral("App.OpenSmsForm.Actions.SetDirection"), {key, 7});
    // The last valid direction was 0, so the outgoing label has to be still the visible one after
    // the refused 7.
    ExpectOneReport("Unexpected switch value: 7");
    EXPECT_TRUE(form->Gui.OutgoingMessagePhoneNumberLabel->isVisibleTo(form));

    // The button destroys the window, after which "form" must not be used; this pointer turns null
    // instead.
    QPointer<LntOpenSmsForm> closing = form;
    form->Gui.CloseButton->click();
    ASSERT_TRUE(Deleted(closing));
    Run(QStringLiteral("App.OpenSmsForm.Actions.SetContent"), {key, body});
    ExpectOneReport("obj == NULL");
}

// Alt+F4 and the title bar's close come from the window system as a close event to the native
// window, which hands the form a spontaneous one; the SMS windows end on it as on their own close
// button.
TEST_F(MessagesWindowTest, SmsWindowsEndOnTheWindowSystemsClose)
{
    QString newKey;
    QPointer<QWidget> newSms = NewSms(&newKey);
    const QString openKey = Run(QStringLiteral("App.OpenSmsForm.Actions.Create")).toString();
    QPointer<QWidget> openSms = OpenSms(openKey);
    ASSERT_TRUE(newSms && openSms);
    // Showing comes first because the close event is sent to the native window, and windowHandle
    // is null until that exists.
    Run(QStringLiteral("App.NewSmsForm.Actions.Show"), {newKey});
    Run(QStringLiteral("App.OpenSmsForm.Actions.Show"), {openKey});
    for (const QPointer<QWidget>& window : {newSms, openSms}) {
        ASSERT_TRUE(window->isVisible());
        ASSERT_NE(nullptr, window->windowHandle());
        // Read in advance, since the window is gone when the message of the last check needs its
        // name.
        const std::string name = window->metaObject()->className();
        QCloseEvent close;
        QCoreApplication::sendEvent(window->windowHandle(), &close);
        // Deleted is asked again and again while events are handled, so the window may take more
        // than one turn of the event loop to close.
        EXPECT_TRUE(SpinUntil([&window] { return Deleted(window); })) << name;
    }
    EXPECT_TRUE(newSms_->GetKeys().isEmpty());
    EXPECT_TRUE(openSms_->GetKeys().isEmpty());
}

TEST_F(MessagesWindowTest, UssdEnterSendsTheTrimmedRequestAndBlanksDoNot)
{
    // Stands before the first call of Ussd, which makes the window.
    EXPECT_FALSE(ussd_->IsWidgetCreated());
    LntUssdForm* form = Ussd();
    ASSERT_NE(nullptr, form);
    form->show();
    QLineEdit* line = form->Gui.RequestLineEdit;

    // Spaces are accepted as typed text but do not count as a request: Send stays disabled and
    // Return raises nothing.
    line->insert(QStringLiteral("   "));
    EXPECT_FALSE(form->Gui.SendButton->isEnabled());
    Press(line, Qt::Key_Return);
    EXPECT_TRUE(Heard("App.UssdForm.Events.SendRaised").isEmpty());

    // The main Return and the keypad's Enter have to do the same. "  *100 # " loses its outer
    // spaces and keeps the inner one, giving "*100 #"; sending empties the line, which disables
    // Send again.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        line->setText(QStringLiteral("  *100 # "));
        EXPECT_TRUE(form->Gui.SendButton->isEnabled());
        Press(line, key);
        EXPECT_EQ(QString(), line->text());
        EXPECT_FALSE(form->Gui.SendButton->isEnabled());
    }
    const QList<CallLog::Call> sent = Heard("App.UssdForm.Events.SendRaised");
    ASSERT_EQ(2, sent.size());
    EXPECT_EQ(QVariantList{QStringLiteral("*100 #")}, sent[0].args);
    // The second call came from the keypad's Enter and must not differ from the first.
    EXPECT_EQ(sent[0], sent[1]);

    // The close button is only announced: the core decides what leaving the window means.
    form->Gui.CloseButton->click();
    EXPECT_EQ(1, Heard("App.UssdForm.Controls.CloseButton.Events.Clicked").size());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MessagesWindowTest, UssdContentReplacesTheChatAsPlainText)
{
    LntUssdForm* form = Ussd();
    ASSERT_NE(nullptr, form);
    // A request left half typed, so that the arrival of an answer has something to discard.
    form->Gui.RequestLineEdit->setText(QStringLiteral("*10"));
    const QString reply = QStringLiteral("<b>Balance</b>: 10\n1 > more");
    GuiUnitsTree::Root()[QStringLiteral("App.UssdForm.Properties")].GetUnitAs<GuiPropertiesUnit>()->SetPropertyVariant(
        QStringLiteral("Content"), reply);
    EXPECT_EQ(reply, form->Gui.ChatPlainTextEdit->toPlainText());
    EXPECT_EQ(QString(), form->Gui.RequestLineEdit->text()); // the typed request is discarded
    // The text cursor belongs at the end of the answer, where its latest lines are.
    EXPECT_TRUE(form->Gui.ChatPlainTextEdit->textCursor().atEnd());
    EXPECT_TRUE(form->Gui.ChatPlainTextEdit->isReadOnly());

    // Empty content is a value like any other: it clears the chat instead of leaving the old
    // answer.
    GuiUnitsTree::Root()[QStringLiteral("App.UssdForm.Properties")].GetUnitAs<GuiPropertiesUnit>()->SetPropertyVariant(
        QStringLiteral("Content"), QString());
    EXPECT_EQ(QString(), form->Gui.ChatPlainTextEdit->toPlainText());
}

TEST_F(MessagesWindowTest, LanguageChangeRetitlesOpenWindowsButMakesNoUssdWindow)
{
    LntNewSmsForm* first = NewSms();
    LntNewSmsForm* second = NewSms();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(QStringLiteral("New SMS message"), first->Gui.TitleLabel->text());
    ToRussian();
    // The switch went through the USSD unit as well, which must not create its window just to
    // translate it. Calling Ussd anywhere before this line would spoil the check.
    EXPECT_FALSE(ussd_->IsWidgetCreated());
    for (LntNewSmsForm* form : {first, second}) {
        EXPECT_EQ(QStringLiteral("Новое SMS сообщение"), form->Gui.TitleLabel->text());
        // The title is held in three places: the label, the label behind it and the window's own
        // title. A switch that missed one would leave two languages in the same window.
        EXPECT_EQ(form->Gui.TitleLabel->text(), form->Gui.TitleLabelBg->text());
        EXPECT_EQ(form->Gui.TitleLabel->text(), form->windowTitle());
    }
}

TEST_F(MessagesWindowTest, ScreenshotsInEnglishAndRussian)
{
    LntNewSmsForm* newSms = NewSms();
    ASSERT_NE(nullptr, newSms);
    newSms->Gui.PhoneNumberEdit->insert(QStringLiteral("+7 (999) 123-45-67"));
    newSms->Gui.MessageTextEdit->setPlainText(kLongCyrillic);

    const QString key = Run(QStringLiteral("App.OpenSmsForm.Actions.Create")).toString();
    Run(QStringLiteral("App.OpenSmsForm.Actions.SetAddress"), {key, QStringLiteral("<b>Bank</b>")});
    Run(QStringLiteral("App.OpenSmsForm.Actions.SetContent"), {key, kLongCyrillic});
    Run(QStringLiteral("App.OpenSmsForm.Actions.SetTimeStamp"),
        {key, QVariant::fromValue(Tovik::System::DateTime(true, 2013, 12, 31, 9, 5, 0))});
    LntOpenSmsForm* openSms = OpenSms(key);
    ASSERT_NE(nullptr, openSms);

    LntUssdForm* ussd = Ussd();
    GuiUnitsTree::Root()[QStringLiteral("App.UssdForm.Properties")].GetUnitAs<GuiPropertiesUnit>()->SetPropertyVariant(
        QStringLiteral("Content"), kLongCyrillic);
    ussd->Gui.RequestLineEdit->setText(QStringLiteral("*100#"));

    for (const char* language : {"English", "Russian"}) {
        // The fixture starts in English and the switch goes one way, so English has to come first
        // in the list.
        if (QLatin1String(language) == QLatin1String("Russian"))
            ToRussian();
        // The day as this language writes it.
        Run(QStringLiteral("App.OpenSmsForm.Actions.SetTimeStamp"),
            {key, QVariant::fromValue(Tovik::System::DateTime(true, 2013, 12, 31, 9, 5, 0))});
        const QString suffix = QLatin1String(language);
        EXPECT_FALSE(SaveScreenshot(newSms, QStringLiteral("NewSms_") + suffix).isEmpty());
        // 21 digits stay in the field but cannot be sent to, which brings up the refusal label for
        // this picture. The ordinary number is put back afterwards, so the Russian round starts
        // from the same window as the English one.
        newSms->Gui.PhoneNumberEdit->setText(QStringLiteral("+7 999 1234567 1234567 890"));
        EXPECT_FALSE(SaveScreenshot(newSms, QStringLiteral("NewSmsRefusedNumber_") + suffix).isEmpty());
        newSms->Gui.PhoneNumberEdit->setText(QStringLiteral("+7 (999) 123-45-67"));
        EXPECT_FALSE(SaveScreenshot(openSms, QStringLiteral("OpenSms_") + suffix).isEmpty());
        Run(QStringLiteral("App.OpenSmsForm.Actions.SetAddress"),
            {key, QString::fromUtf8("Служба поддержки абонентов Лунетра Интернет")});
        EXPECT_FALSE(SaveScreenshot(openSms, QStringLiteral("OpenSmsLongSender_") + suffix).isEmpty());
        // Puts the short sender back for the next round's ordinary picture.
        Run(QStringLiteral("App.OpenSmsForm.Actions.SetAddress"), {key, QStringLiteral("<b>Bank</b>")});
        EXPECT_FALSE(SaveScreenshot(ussd, QStringLiteral("Ussd_") + suffix).isEmpty());
    }

    // A message and an answer longer than their boxes scroll, their last line shown in part.
    const QString longer =
        QStringList({kLongCyrillic, kLongCyrillic, kLongCyrillic, kLongCyrillic}).join(QLatin1Char('\n'));
    // After the loop, so these windows are in Russian, as the names of the pictures say.
    Run(QStringLiteral("App.OpenSmsForm.Actions.SetContent"), {key, longer});
    GuiUnitsTree::Root()[QStringLiteral("App.UssdForm.Properties")].GetUnitAs<GuiPropertiesUnit>()->SetPropertyVariant(
        QStringLiteral("Content"), longer);
    for (QPlainTextEdit* edit : {openSms->Gui.MessageTextEdit, ussd->Gui.ChatPlainTextEdit}) {
        // New content leaves the chat's text cursor at its end. Going to the top makes both boxes
        // show the beginning, with the cut line at the bottom edge.
        edit->verticalScrollBar()->setValue(0);
        // A maximum of 0 would mean that the text fits and that the pictures show no scrolling.
        EXPECT_GT(edit->verticalScrollBar()->maximum(), 0) << qPrintable(edit->objectName());
    }
    EXPECT_FALSE(SaveScreenshot(openSms, QStringLiteral("OpenSmsScrolled_Russian")).isEmpty());
    EXPECT_FALSE(SaveScreenshot(ussd, QStringLiteral("UssdScrolled_Russian")).isEmpty());
}

}

// A long balance answer, scrolled to place after place: the window passes the layout check at each,
// and the check leaves the answer where it was and the window's picture as it was.
TEST_F(MessagesWindowTest, ALongAnswerScrolledAnywherePassesTheCheckAndStaysThere)
{
    LntUssdForm* ussd = Ussd();
    ASSERT_NE(nullptr, ussd);
    // The window exists by now, so this translates it, and the layout check below is told to
    // expect Russian.
    ToRussian();
    // Of the 41 lines the ten at 4, 8, ... 40 are the long text and the other 31 are short, such
    // as "5. Баланс: 35,50 руб.". The mix of wrapped and single lines gives the scroll positions
    // different pictures.
    QStringList lines;
    for (int i = 1; i <= 41; ++i)
        lines << (i % 4 == 0 ? kLongCyrillic : QString::fromUtf8("%1. Баланс: %2,50 руб.").arg(i).arg(i * 7));
    GuiUnitsTree::Root()[QStringLiteral("App.UssdForm.Properties")].GetUnitAs<GuiPropertiesUnit>()->SetPropertyVariant(
        QStringLiteral("Content"), lines.join(QLatin1Char('\n')));
    ussd->show();
    QScrollBar* scroll = ussd->Gui.ChatPlainTextEdit->verticalScrollBar();
    // With a maximum of at least 31 and steps of 4, the loop visits eight or more places (0, 4,
    // ... 28). A shorter answer would pass with hardly anything checked.
    ASSERT_GT(scroll->maximum(), 30);
    // The maximum is read anew in each turn, because the range may change as lines are laid out.
    for (int value = 0; value <= scroll->maximum(); value += 4) {
        scroll->setValue(value);
        // The answer lays out the lines it comes to as it paints them, and sizes its scroll bar's
        // handle to them once the events are handled.
        ussd->grab();
        QCoreApplication::processEvents();
        // The picture to compare with is the second one, taken after the first painting has
        // settled the layout; the first could differ from a later one without the check having
        // touched anything.
        const QImage before = ussd->grab().toImage();
        EXPECT_EQ(QStringList(), FindLayoutFaults(ussd, ShownLanguage::Russian)) << "scrolled to " << value;
        // The check must put back whatever it scrolled, both the position and, below, every pixel.
        EXPECT_EQ(value, scroll->value());
        EXPECT_EQ(before, ussd->grab().toImage()) << "scrolled to " << value;
    }
}

// Tab leaves the text (no tab characters typed into a message) and reaches the delivery check box
// and Send; the title bar's buttons take no focus, with Send disabled too, where Tab once landed on
// Minimise and Return there hid the draft; Return in the number field sends.
TEST_F(MessagesWindowTest, NewSmsIsWalkedWithTabAndSentWithReturn)
{
    QString key;
    QPointer<LntNewSmsForm> form = NewSms(&key);
    ASSERT_TRUE(form);
    SetService(3, 12, 8);
    Run(QStringLiteral("App.NewSmsForm.Actions.Show"), {key});
    form->Gui.PhoneNumberEdit->insert(QStringLiteral("900"));
    form->Gui.MessageTextEdit->setPlainText(QStringLiteral("hi"));
    // The names come in the order in which Tab reaches them, ending at the number field. Any title
    // bar button in the walk would make the lists differ.
    const QStringList walk = FocusWalk(form);
    EXPECT_EQ((QStringList{QStringLiteral("MessageTextEdit"), QStringLiteral("DeliveryReportStatusCheckBox"),
                  QStringLiteral("SendButton"), QStringLiteral("PhoneNumberEdit")}),
        walk);
    // A Tab taken by the message as text would have left a tab character here.
    EXPECT_EQ(QStringLiteral("hi"), form->Gui.MessageTextEdit->toPlainText());
    // Space on the reached check box asks for the report.
    form->Gui.DeliveryReportStatusCheckBox->setFocus();
    QTest::keyClick(form->Gui.DeliveryReportStatusCheckBox, Qt::Key_Space);
    EXPECT_TRUE(form->Gui.DeliveryReportStatusCheckBox->isChecked());

    // Without a number Send is disabled and drops out of the walk; the rest of the order has to
    // stay the same.
    form->Gui.PhoneNumberEdit->clear();
    ASSERT_FALSE(form->Gui.SendButton->isEnabled());
    // The check box has had the focus since it was ticked, so the second walk is brought back to
    // the number field first.
    form->Gui.PhoneNumberEdit->setFocus();
    EXPECT_EQ((QStringList{QStringLiteral("MessageTextEdit"), QStringLiteral("DeliveryReportStatusCheckBox"),
                  QStringLiteral("PhoneNumberEdit")}),
        FocusWalk(form));
    EXPECT_TRUE(form->isVisible());
    // Return sends just when Send is enabled, so the number has to be there again before the key.
    form->Gui.PhoneNumberEdit->insert(QStringLiteral("900"));
    form->Gui.PhoneNumberEdit->setFocus();
    QTest::keyClick(form->Gui.PhoneNumberEdit, Qt::Key_Return);
    ASSERT_EQ(1, Heard("App.NewSmsForm.Events.SendRaised").size());
}
