/*
 * Tests the views in which a PIN, a card unlock code or a PUK is asked for, without a service: the
 * actions that would send a code end in a recording log, and answers are imitated by executing
 * "App.Events" paths or setting properties. A test activates a view, types into its field, and
 * checks the field, the enter button, the error bubble and the tries text. The views exist in a
 * detailed and a compact window, and an answer reaches both copies. Activating a view that is not
 * on screen empties it, which the tests use to start afresh.
 */
#include "LntViewFixture.h"

#include "GUI/Button.h"
#include "GUI/Editors.h"
#include "GUI/Label.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"

#include "System/Logger.h"

#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Tovik;
using namespace Tovik::GuiUnits;
using Tovik::GUI::Button;
using Tovik::GUI::LineEdit;

namespace {

class LntCodeViewsTest : public LntViewTest
{
protected:
    // Registers the two sending actions with recording delegates, so a test can check through log_
    // which action was called, how often and with what code.
    void SetUp() override
    {
        LntViewTest::SetUp();
        for (const char* action : {"EnterDevicePassword", "EnterDeviceCardUnlockCode"})
            GuiUnitsTree::Root()[QStringLiteral("App.Actions")].AddChildUnit(
                new GuiActionUnit(QLatin1String(action), log_.Unit(QLatin1String(action))));
    }
    // The child is looked up by window, view and object name, so both windows and all code views
    // share these helpers.
    static LineEdit* Field(const char* window, const char* id)
    {
        return Child<LineEdit>(window, id, "PasswordLineEdit");
    }
    static Button* Enter(const char* window, const char* id) { return Child<Button>(window, id, "EnterButton"); }
    static Button* Bubble(const char* window, const char* id) { return Child<Button>(window, id, "ErrorTooltip"); }
    // Reads the detailed window only. The same label carries the tries text and, after a refusal,
    // the reason for it.
    static QString Tries(const char* id) { return Child<QLabel>(kDetailed, id, "AdditionalTextLabel")->text(); }
};

TEST_F(LntCodeViewsTest, FieldsTakeOnlyTheirCodesAndEnterFollowsTheLength)
{
    struct Case
    {
        const char* id;
        const char* typed;
        const char* kept;
        bool enter;
    };
    // The PIN field drops letters and stops at 4 digits: "1a2b3" leaves "123", too short to enter,
    // and "123456" leaves "1234". The card code takes hexadecimal digits in either case, so "AbZ9"
    // loses its Z; 8 digits may be entered, and of the 33 typed in the last row 32 are kept.
    const Case cases[] = {
        {"PasswordRequiredView", "1a2b3", "123", false},
        {"PasswordRequiredView", "123456", "1234", true},
        {"CardUnlockCodeRequiredView", "AbZ9", "Ab9", false},
        {"CardUnlockCodeRequiredView", "00aaBBcc", "00aaBBcc", true},
        {"CardUnlockCodeRequiredView", "0123456789abcdef0123456789ABCDEF7", "0123456789abcdef0123456789ABCDEF", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Activated and deactivated for each row, because rows share a view and text left from one
        // would falsify the next.
        Activate(kDetailed, c.id);
        QTest::keyClicks(Field(kDetailed, c.id), QLatin1String(c.typed));
        EXPECT_EQ(Field(kDetailed, c.id)->text(), QLatin1String(c.kept));
        EXPECT_EQ(Enter(kDetailed, c.id)->isEnabled(), c.enter);
        Deactivate(kDetailed, c.id);
    }
    // The echo mode keeps the typed PIN from being readable on the screen.
    EXPECT_EQ(Field(kDetailed, "PasswordRequiredView")->echoMode(), QLineEdit::Password);
}

// Covers both ways of sending, Return and the button, and the lock that follows: the first one
// sends and disables field and button until an answer or a new activation.
TEST_F(LntCodeViewsTest, ACodeIsSentOnceAndTooShortAReturnIsIgnored)
{
    Activate(kDetailed, "PasswordRequiredView");
    LineEdit* field = Field(kDetailed, "PasswordRequiredView");
    QTest::keyClicks(field, QStringLiteral("123"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(log_.Names().isEmpty());

    // Completes the three digits still in the field to "1234", which shows that the ignored Return
    // did not clear them.
    QTest::keyClicks(field, QStringLiteral("4"));
    QTest::keyClick(field, Qt::Key_Return);
    // The Return above has already sent the code and disabled the button, so this click must not
    // add a second call.
    Enter(kDetailed, "PasswordRequiredView")->click();
    EXPECT_EQ(log_.Names(), QStringList({"EnterDevicePassword"}));
    // value(0) gives an empty record if nothing was logged, so a failure is reported here instead
    // of ending in an invalid access.
    EXPECT_EQ(log_.Calls().value(0).args, QVariantList({QStringLiteral("1234")}));
    EXPECT_FALSE(field->isEnabled());
    EXPECT_FALSE(Enter(kDetailed, "PasswordRequiredView")->isEnabled());

    // No answer: activating again gives an empty, usable field.
    Activate(kDetailed, "PasswordRequiredView");
    EXPECT_TRUE(field->isEnabled());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(Enter(kDetailed, "PasswordRequiredView")->isEnabled());
}

TEST_F(LntCodeViewsTest, ARejectionEmptiesBothCopiesAndBubblesOnlyInTheWindowInUse)
{
    // Makes the compact window the one in use; the detailed copy is still filled and must still be
    // emptied.
    Set("IsMainFormDetailed", false);
    for (const char* window : {kDetailed, kCompact}) {
        Activate(window, "PasswordRequiredView");
        // Two digits are typed so that an empty field afterwards is the work of the rejection.
        QTest::keyClicks(Field(window, "PasswordRequiredView"), QStringLiteral("12"));
    }
    Executable::ExecuteChildren(QStringLiteral("App.Events.EnterDevicePasswordFailed"));
    for (const char* window : {kDetailed, kCompact}) {
        EXPECT_TRUE(Field(window, "PasswordRequiredView")->text().isEmpty()) << window;
        EXPECT_FALSE(Enter(window, "PasswordRequiredView")->isEnabled()) << window;
    }
    // isHidden() tells whether the bubble itself was hidden, whether or not its window is on
    // screen; isVisible() would be false for both copies in a window that is not shown.
    EXPECT_TRUE(Bubble(kDetailed, "PasswordRequiredView")->isHidden());
    EXPECT_FALSE(Bubble(kCompact, "PasswordRequiredView")->isHidden());
    EXPECT_EQ(Bubble(kCompact, "PasswordRequiredView")->height(), 23);
    EXPECT_TRUE(Shot(kCompact, "PasswordRequiredView", QStringLiteral("PasswordRequiredView_wrong_en")));

    SwitchLanguage(Localization::LANGUAGE_Russian);
    // Changing the language takes the bubble away, so the failure is raised once more for the
    // Russian screenshot.
    EXPECT_TRUE(Bubble(kCompact, "PasswordRequiredView")->isHidden());
    Executable::ExecuteChildren(QStringLiteral("App.Events.EnterDevicePasswordFailed"));
    EXPECT_TRUE(Shot(kCompact, "PasswordRequiredView", QStringLiteral("PasswordRequiredView_wrong_ru")));
}

// The service's refusal names the operation: the view that sent it leaves its wait and says, where
// the tries are shown, that this login may not change the connection; the other code view, whose
// operation it is not, stays as it is. The next code sent brings the tries back.
TEST_F(LntCodeViewsTest, ARefusalEndsTheWaitOfItsViewAndSaysWhy)
{
    struct Case
    {
        Localization::LANGUAGE language;
        const char* refused;
        // The tries text expected after the next code is sent, when the refusal's text has to give
        // way again.
        const char* tries;
        const char* shot;
    };
    const Case cases[] = {
        {Localization::LANGUAGE_English, "This login may not change the connection", "3 attempts left",
            "PasswordRequiredView_refused_en"},
        {Localization::LANGUAGE_Russian, "Этому входу нельзя менять подключение", "У вас осталось 3 попытки",
            "PasswordRequiredView_refused_ru"},
    };
    // Gives the PIN view the count that appears in both languages below.
    Set("PinTriesRemained", 3);
    // The refused operation travels as the event's only argument, under the name of the action
    // that sent it.
    const auto refuse = [](const char* operation) {
        Executable::ExecuteChildrenVariant(
            QStringLiteral("App.Events.OperationRefused"), {QVariant(QLatin1String(operation))});
    };
    // "1234" is long enough for both views, so one text serves the four-digit PIN and the
    // hexadecimal card code.
    const auto send = [](const char* id) {
        QTest::keyClicks(Field(kDetailed, id), QStringLiteral("1234"));
        Enter(kDetailed, id)->click();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        SwitchLanguage(c.language);
        // Both views are put into their wait before anything is refused; only then can the test
        // show that a refusal releases one and leaves the other.
        for (const char* id : {"PasswordRequiredView", "CardUnlockCodeRequiredView"}) {
            Activate(kDetailed, id);
            send(id);
            ASSERT_FALSE(Field(kDetailed, id)->isEnabled()) << id;
        }
        // Taken after the language change and after sending, so it is exactly what the untouched
        // view must still show.
        const QString cardTries = Tries("CardUnlockCodeRequiredView");
        refuse("EnterDevicePassword");
        LineEdit* field = Field(kDetailed, "PasswordRequiredView");
        EXPECT_TRUE(field->isEnabled());
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_EQ(Tries("PasswordRequiredView"), QString::fromUtf8(c.refused));
        // A refusal is no wrong code, so the error bubble stays away.
        EXPECT_TRUE(Bubble(kDetailed, "PasswordRequiredView")->isHidden());
        EXPECT_FALSE(Field(kDetailed, "CardUnlockCodeRequiredView")->isEnabled());
        EXPECT_EQ(Tries("CardUnlockCodeRequiredView"), cardTries);
        EXPECT_TRUE(Shot(kDetailed, "PasswordRequiredView", QLatin1String(c.shot)));

        // Now the second view's operation is refused, and it must be released in the same way.
        refuse("EnterDeviceCardUnlockCode");
        EXPECT_TRUE(Field(kDetailed, "CardUnlockCodeRequiredView")->isEnabled());
        EXPECT_EQ(Tries("CardUnlockCodeRequiredView"), QString::fromUtf8(c.refused));
        // The refusals left both fields empty and enabled, so a code can be sent again at once.
        // Deactivating ends the new wait before the next language begins.
        for (const char* id : {"PasswordRequiredView", "CardUnlockCodeRequiredView"}) {
            send(id);
            Deactivate(kDetailed, id);
        }
        EXPECT_EQ(Tries("PasswordRequiredView"), QString::fromUtf8(c.tries));
    }
}

// A state report that names the view on screen again (the Wi-Fi adapter appearing while the PIN is
// typed) keeps what was typed; a view brought to the screen anew starts empty.
TEST_F(LntCodeViewsTest, AReportOfTheSameStateKeepsWhatIsTyped)
{
    // The view has to be shown for this test: activation keeps the text only when the view is
    // already on screen.
    QWidget* view = View(kDetailed, "PasswordRequiredView")->GetWidget();
    view->show();
    Activate(kDetailed, "PasswordRequiredView");
    QTest::keyClicks(Field(kDetailed, "PasswordRequiredView"), QStringLiteral("62"));
    Activate(kDetailed, "PasswordRequiredView");
    EXPECT_EQ(Field(kDetailed, "PasswordRequiredView")->text(), QStringLiteral("62"));
    // Once hidden, the next activation counts as a new appearance and clears the "62".
    view->hide();
    Activate(kDetailed, "PasswordRequiredView");
    EXPECT_TRUE(Field(kDetailed, "PasswordRequiredView")->text().isEmpty());
}

TEST_F(LntCodeViewsTest, TriesTextsByCount)
{
    struct Case
    {
        const char* id;
        const char* property;
        int tries;
        const char* russian;
    };
    // Russian picks the noun's form by number: 1 takes the singular, 3 and 4 share a second form,
    // and 5 needs a third. The two views read different properties, so each row names its own.
    const Case cases[] = {
        {"PasswordRequiredView", "PinTriesRemained", 1, "У вас осталaсь 1 попыткa"},
        {"PasswordRequiredView", "PinTriesRemained", 0, "У вас осталось 0 попытки"},
        {"PasswordRequiredView", "PinTriesRemained", 3, "У вас осталось 3 попытки"},
        {"CardUnlockCodeRequiredView", "CardUnlockTriesRemained", 1, "У вас осталaсь 1 попыткa"},
        {"CardUnlockCodeRequiredView", "CardUnlockTriesRemained", 4, "У вас осталось 4 попытки"},
        {"CardUnlockCodeRequiredView", "CardUnlockTriesRemained", 5, "У вас осталось 5 попыток"},
    };
    SwitchLanguage(Localization::LANGUAGE_Russian);
    for (const Case& c : cases) {
        Set(c.property, c.tries);
        // The expected texts are UTF-8 literals, so they are converted with fromUtf8(); a Latin-1
        // conversion would garble the Cyrillic.
        EXPECT_EQ(Tries(c.id), QString::fromUtf8(c.russian)) << c.id << " " << c.tries;
    }
    SwitchLanguage(Localization::LANGUAGE_English);
    // The count of 5 from the last row is still set, so this shows that a language change alone
    // rewrites the text, without a new report.
    EXPECT_EQ(Tries("CardUnlockCodeRequiredView"), QStringLiteral("5 attempts left"));
}

// Follows the enter button through counts of 1, 0 and 2. It opens a modal form and sends nothing
// itself, and with no tries left it gives way to advice to call for help.
TEST_F(LntCodeViewsTest, PukViewOffersThePukFormOnlyWhileTriesRemain)
{
    Set("PukTriesRemained", 1);
    Button* enter = Enter(kDetailed, "PasswordResetRequiredView");
    EXPECT_FALSE(enter->isHidden());
    EXPECT_TRUE(Shot(kDetailed, "PasswordResetRequiredView", QStringLiteral("PasswordResetRequiredView_en")));
    // The operator's PUK form runs modally: seen and closed from inside its loop.
    QString shown;
    // Queued before the click, because click() does not return until the modal form is closed. The
    // form's own event loop runs the lambda, which notes the name and rejects the dialog.
    QTimer::singleShot(0, [&shown] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = dialog->objectName();
            dialog->reject();
        }
    });
    enter->click();
    EXPECT_FALSE(shown.isEmpty()) << "no modal PUK form was shown";
    // A cancelled form must not have sent any action.
    EXPECT_TRUE(log_.Names().isEmpty());

    Set("PukTriesRemained", 0);
    EXPECT_TRUE(enter->isHidden());
    EXPECT_EQ(Child<QLabel>(kDetailed, "PasswordResetRequiredView", "AdditionalTextLabel")->text(),
        QStringLiteral("Please contact Call Center."));
    EXPECT_TRUE(Shot(kDetailed, "PasswordResetRequiredView", QStringLiteral("PasswordResetRequiredView_0_en")));
    SwitchLanguage(Localization::LANGUAGE_Russian);
    EXPECT_TRUE(Shot(kDetailed, "PasswordResetRequiredView", QStringLiteral("PasswordResetRequiredView_0_ru")));
    // The button comes back when tries are reported again, so hiding it at zero is not final.
    Set("PukTriesRemained", 2);
    EXPECT_FALSE(enter->isHidden());
    EXPECT_TRUE(Shot(kDetailed, "PasswordResetRequiredView", QStringLiteral("PasswordResetRequiredView_ru")));
}

// Takes a picture of each entry view in both languages, with a partly typed code and the tries
// text in place.
TEST_F(LntCodeViewsTest, ScreenshotsOfTheEntryViews)
{
    Set("PinTriesRemained", 3);
    Set("CardUnlockTriesRemained", 10);
    for (Localization::LANGUAGE language : {Localization::LANGUAGE_English, Localization::LANGUAGE_Russian}) {
        SwitchLanguage(language);
        const QString suffix =
            language == Localization::LANGUAGE_English ? QStringLiteral("_en") : QStringLiteral("_ru");
        for (const char* id : {"PasswordRequiredView", "CardUnlockCodeRequiredView"}) {
            Activate(kDetailed, id);
            // Each activation starts with an empty field, so the pictures in both languages show
            // the same two characters.
            QTest::keyClicks(Field(kDetailed, id), QStringLiteral("12"));
            EXPECT_TRUE(Shot(kDetailed, id, QLatin1String(id) + suffix));
        }
    }
}

}

namespace {

// Everything written under a fresh root while codes go through the views and come back rejected;
// no file may hold a code.
TEST_F(LntCodeViewsTest, NoCodeReachesAnyFileUnderTheRoot)
{
    QTemporaryDir root;
    System::Logger* logger = System::Logger::GetInstance();
    // The logger is shared by the whole program, so its file and switch are remembered here and
    // put back before the search.
    const QString oldFile = logger->GetFilename();
    const bool wasEnabled = logger->IsLogEnabled();
    logger->SetFilename(root.filePath(QStringLiteral("client.log")));
    logger->SetLogEnabled(true);
    // One line is written in any case, so that the root holds a file to search.
    TOVIK_LOG_INFO("LntCodeViewsTest: log opened");

    // The three arrays belong together by index: 4711 goes to the PIN view and ends in its failure
    // event, c0ffee42 is an eight-digit hexadecimal card code with its own.
    const char* const secrets[] = {"4711", "c0ffee42"};
    const char* const views[] = {"PasswordRequiredView", "CardUnlockCodeRequiredView"};
    const char* const failures[] = {"EnterDevicePasswordFailed", "EnterDeviceCardUnlockCodeFailed"};
    for (int i = 0; i < 2; ++i) {
        Activate(kDetailed, views[i]);
        QTest::keyClicks(Field(kDetailed, views[i]), QLatin1String(secrets[i]));
        QTest::keyClick(Field(kDetailed, views[i]), Qt::Key_Return);
        Executable::ExecuteChildren(QStringLiteral("App.Events.") + QLatin1String(failures[i]));
    }
    // Both codes must really have been sent; otherwise finding none in the files would prove
    // nothing.
    EXPECT_EQ(log_.Names().size(), 2);
    // Waits for pending lines to reach the file, as a code still in the logger's queue would
    // escape the search.
    ASSERT_TRUE(logger->Flush(10000));
    logger->SetFilename(oldFile);
    logger->SetLogEnabled(wasEnabled);

    int files = 0;
    // Hidden files and subdirectories are included, so a code written anywhere below the root is
    // found.
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        ++files;
        for (const char* secret : secrets)
            EXPECT_FALSE(content.contains(secret)) << qPrintable(file.fileName());
    }
    EXPECT_GE(files, 1); // the log was written, so the search looked at something
}

}
