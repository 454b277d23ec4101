/*
 * Drives the three PIN forms as a user and the service would, and checks what they show and send.
 * A test opens a form through its Show action in the global units tree, types with key events,
 * then raises service events or sets properties and looks at the form's widgets. Codes sent by a
 * form end in the fixture's call log, because SetUp() puts logging units in place of the real
 * actions. Tree, properties and log are shared state, so the loops over forms finish each pass
 * with Fresh(), after which a form has to be opened again.
 */
#include "FocusWalk.h"
#include "GuiTest.h"
#include "LntFormTestSupport.h"
#include "LntTextArea.h"
#include "Screenshot.h"

#include "Forms/LntPinForms.h"
#include "GUI/Button.h"
#include "GUI/Editors.h"
#include "GUI/Label.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/Widgetable.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"

#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>

#include <functional>

using namespace Tovik::GuiUnits;
using namespace Tovik::Localization;
using Tovik::Network::GUI::LntPinForm;
using Tovik::Network::GuiUnits::LntPasswordChangeFormUnit;
using Tovik::Network::GuiUnits::LntPasswordProtectionModeFormUnit;
using Tovik::Network::GuiUnits::LntPasswordResetFormUnit;

namespace {

// What differs between the forms, so that one test body can run over all of them.
struct FormKind
{
    const char* path;
    // A factory and not a stored unit, because SetUp() builds the tree again for every case and
    // needs a new unit each time.
    std::function<GuiUnitBase*()> make;
    // Used twice: as the unit's name under App.Actions and as the name the call log reports.
    const char* action;
    // Event names without the "App.Events." prefix, which Raise() adds.
    const char* failed;
    const char* succeeded;
    const char* tries;
};

// The name given to the unit must equal the part of the path after "App.", since SetUp() adds the
// unit under App and Open() finds it by the whole path.
const FormKind CHANGE{"App.PasswordChangeForm", [] { return new LntPasswordChangeFormUnit("PasswordChangeForm"); },
    "ChangeDevicePassword", "ChangeDevicePasswordFailed", "ChangeDevicePasswordSucceeded", "PinTriesRemained"};
const FormKind RESET{"App.PasswordResetForm", [] { return new LntPasswordResetFormUnit("PasswordResetForm"); },
    "ResetDevicePassword", "ResetDevicePasswordFailed", "ResetDevicePasswordSucceeded", "PukTriesRemained"};
// Names the disabling operation, which goes with the mode value 1 that SetUp() leaves. Tests of
// the enabling side write its names out.
const FormKind PROTECTION{"App.PasswordProtectionModeForm",
    [] { return new LntPasswordProtectionModeFormUnit("PasswordProtectionModeForm"); }, "DisableDevicePassword",
    "DisableDevicePasswordFailed", "DisableDevicePasswordSucceeded", "PinTriesRemained"};

class LntPinFormsTest : public LntFormTest
{
protected:
    // The order matters: the base fixture first, then the action units and forms, and the
    // properties last.
    void SetUp() override
    {
        LntFormTest::SetUp();
        GuiUnitsTreeNode& root = GuiUnitsTree::Root();
        for (const char* action :
            {"ChangeDevicePassword", "ResetDevicePassword", "DisableDevicePassword", "EnableDevicePassword"})
            root[QStringLiteral("App.Actions")].AddChildUnit(
                new GuiActionUnit(QLatin1String(action), log_.Unit(QLatin1String(action))));
        // The forms are placed before any property is set: the properties unit collects its
        // handlers at the first set, as in the client.
        for (const FormKind* kind : {&CHANGE, &RESET, &PROTECTION})
            root[QStringLiteral("App")].AddChildUnit(kind->make());
        // A SIM whose PIN can be changed: service up, device ready, PIN request on.
        Set("AppState", 3);
        Set("MainState", 2);
        Set("PasswordProtectionMode", 1);
        // Both counters start above zero, because a form closes when the counter it follows
        // reaches 0.
        Set("PinTriesRemained", 3);
        Set("PukTriesRemained", 10);
    }

    // A new tree and catalogues for the next case of a table.
    void Fresh()
    {
        // The test framework still calls TearDown() once after the test body, so this pair keeps
        // the calls balanced: each SetUp() gets one TearDown(). Form pointers taken before this
        // call belong to the old units.
        TearDown();
        // The log is a member of the fixture and would otherwise carry the calls of one case into
        // the next.
        log_.Clear();
        SetUp();
    }
    // Runs the form's Show action before it asks the unit for its widget, so the caller gets a
    // form that has been told to show.
    LntPinForm* Open(const FormKind& kind)
    {
        Executable::Execute(QLatin1String(kind.path) + QStringLiteral(".Actions.Show"));
        // The cast gives null when the unit's widget is of another class.
        auto* form = qobject_cast<LntPinForm*>(
            GuiUnitsTree::Root()[QLatin1String(kind.path)].GetUnitAs<Widgetable>()->GetWidget());
        return form;
    }
    // For example, Raise("ResetDevicePasswordFailed") runs the children of
    // "App.Events.ResetDevicePasswordFailed", as an answer from the service would.
    static void Raise(const char* event) { Executable::ExecuteChildren(QStringLiteral("App.Events.") + event); }
    // Sends real key clicks instead of setting the text, so the fields' own filtering of input is
    // at work in every test.
    static void Type(LntPinForm* form, const QStringList& texts)
    {
        // The shorter of the two lists sets the count. Callers can thus pass three codes to each
        // form, and the protection form, which asks for one code, takes the first.
        for (int i = 0; i < texts.size() && i < form->fields.size(); ++i)
            QTest::keyClicks(form->fields[i], texts[i]);
    }
    // Runs the form modally; `during` runs inside the modal loop.
    static int RunModal(const FormKind& kind, std::function<void()> during)
    {
        // The timer must be set before the blocking call below: a zero timeout fires only once an
        // event loop runs, which here is the form's own. The callback has to end the form, or the
        // call does not return.
        QTimer::singleShot(0, during);
        return Executable::ExecuteVariant(QLatin1String(kind.path) + QStringLiteral(".Actions.ShowModal"), {}).toInt();
    }
};

// Length and digits are checked together: "12a34" loses its letter and becomes "1234", "56789"
// loses its fifth digit. The first field of the reset form takes eight digits, so "123456789"
// becomes "12345678". OK is enabled only when each field is full, hence the rows that are one
// digit short.
TEST_F(LntPinFormsTest, FieldsTakeOnlyTheirDigitsMaskedAndOkWaitsForEveryField)
{
    const struct
    {
        const FormKind* kind;
        QStringList typed;
        // What the fields hold after the typing. Its size also sets how many fields are looked at.
        QStringList kept;
        bool okEnabled;
    } cases[] = {
        {&CHANGE, {"12a34", "56789", "5678"}, {"1234", "5678", "5678"}, true},
        {&CHANGE, {"1234", "5678", "567"}, {"1234", "5678", "567"}, false},
        {&RESET, {"123456789", "1234", "1234"}, {"12345678", "1234", "1234"}, true},
        {&RESET, {"1234567", "1234", "1234"}, {"1234567", "1234", "1234"}, false},
        {&PROTECTION, {"x9876"}, {"9876"}, true},
        {&PROTECTION, {"987"}, {"987"}, false},
    };
    for (const auto& c : cases) {
        LntPinForm* form = Open(*c.kind);
        // Stops the test here, since the next lines use the pointer.
        ASSERT_NE(form, nullptr);
        EXPECT_FALSE(form->okButton->isEnabled());
        Type(form, c.typed);
        for (int i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(form->fields[i]->text(), c.kept[i]) << c.kind->path << " field " << i;
            EXPECT_EQ(form->fields[i]->echoMode(), QLineEdit::Password);
            // The standard menu of a line edit offers Undo, Copy and Paste, so a field for a code
            // must not open it.
            EXPECT_EQ(form->fields[i]->contextMenuPolicy(), Qt::NoContextMenu);
        }
        EXPECT_EQ(form->okButton->isEnabled(), c.okEnabled) << c.kind->path;
        // Undo must not bring a cleared code back.
        form->fields[0]->clear();
        // clear() leaves the line edit's undo history in place, unlike setText(), so this key
        // press is a real attempt to restore the code.
        QTest::keyClick(form->fields[0], Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(form->fields[0]->text().isEmpty()) << c.kind->path;
        // Return with an incomplete form sends nothing.
        QTest::keyClick(form->fields[0], Qt::Key_Return);
        // The first field was emptied above, so the form is incomplete here even in the rows where
        // OK had been enabled.
        EXPECT_TRUE(log_.Calls().isEmpty()) << c.kind->path;
        Fresh();
    }
}

// One form goes through both outcomes: Return with unequal new codes shows the bubble and keeps
// the input, then correcting the last digit and pressing Return sends the codes.
TEST_F(LntPinFormsTest, MismatchSendsNothingAndAMatchSendsTheCodesOnce)
{
    for (const FormKind* kind : {&CHANGE, &RESET}) {
        log_.Clear();
        LntPinForm* form = Open(*kind);
        // The reset form's first field is full only at eight digits; with four, OK would stay
        // disabled and Return would not get as far as the comparison.
        const QString first = kind == &RESET ? QStringLiteral("12345678") : QStringLiteral("1234");
        Type(form, {first, "5678", "5679"});
        QTest::keyClick(form->fields[2], Qt::Key_Return);
        EXPECT_TRUE(log_.Calls().isEmpty());
        // Index 1 is the bubble for unequal codes, index 0 the one for a code the service refused.
        EXPECT_TRUE(form->tooltips[1]->isVisible());
        EXPECT_EQ(form->focusWidget(), form->fields[2]);
        EXPECT_EQ(form->fields[2]->text(), "5679");
        // OK depends on the fields being full and not on the codes being equal, so it stays
        // enabled after a mismatch.
        EXPECT_TRUE(form->okButton->isEnabled());

        // Turns "5679" into "5678", which now equals the second field.
        QTest::keyClick(form->fields[2], Qt::Key_Backspace);
        QTest::keyClicks(form->fields[2], "8");
        QTest::keyClick(form->fields[2], Qt::Key_Return);
        QTest::keyClick(form->fields[2], Qt::Key_Return); // waits for the answer: sent once
        // The repeated code is only compared and never sent: the change form logs
        // ChangeDevicePassword with "1234" and "5678", two arguments for three fields.
        EXPECT_EQ(log_.Calls(), QList<CallLog::Call>({{kind->action, {first, QStringLiteral("5678")}}}));
        EXPECT_FALSE(form->tooltips[1]->isVisible());
        // The fields are still full, but OK is off while the answer is awaited.
        EXPECT_FALSE(form->okButton->isEnabled());
        Fresh();
    }
}

TEST_F(LntPinFormsTest, FailureClearsEveryFieldAndGrowsTheTooltipLeftward)
{
    for (const FormKind* kind : {&CHANGE, &RESET, &PROTECTION}) {
        LntPinForm* form = Open(*kind);
        Type(form, {kind == &RESET ? "12345678" : "1234", "5678", "5678"});
        // The request goes out first, so that the failure event below arrives as the answer to it.
        form->okButton->click();
        Raise(kind->failed);
        for (Tovik::GUI::LineEdit* field : form->fields)
            EXPECT_TRUE(field->text().isEmpty()) << kind->path;
        EXPECT_FALSE(form->okButton->isEnabled());
        Tovik::GUI::Button* tooltip = form->tooltips[0];
        EXPECT_TRUE(tooltip->isVisible()) << kind->path;
        // QRect::right() is left + width - 1, so a bubble 100 wide would start at 336. With the
        // right edge fixed, a longer text can only move the left one.
        EXPECT_EQ(tooltip->geometry().right(), 435) << kind->path;
        EXPECT_GE(tooltip->width(), tooltip->minimumSizeHint().width());
        // The protection form hands the focus to the label so a held Return sends nothing more.
        EXPECT_EQ(form->focusWidget() == form->fields[0], kind != &PROTECTION) << kind->path;
        // The bubble is itself a button, and a click on it dismisses it.
        tooltip->click();
        EXPECT_FALSE(tooltip->isVisible());
        Fresh();
    }
}

// Each error tooltip, in both languages, shows the whole of its text and lies over no other text
// of its form: labels, title, captions and typed digits.
TEST_F(LntPinFormsTest, TooltipsHideNoTextInEitherLanguage)
{
    for (LANGUAGE language : {LANGUAGE_English, LANGUAGE_Russian}) {
        for (const FormKind* kind : {&CHANGE, &RESET, &PROTECTION}) {
            for (bool mismatch : {false, true}) {
                // This form has no repeated code, so it has no mismatch to show. That leaves five
                // cases per language, ten in all.
                if (mismatch && kind == &PROTECTION)
                    continue;
                SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                                 .arg(QLatin1String(kind->path), mismatch ? "mismatch" : "wrong code")
                                 .arg(language)
                                 .toStdString());
                // Fresh() ends each pass with new catalogues, so the language is chosen again in
                // every pass, and before Open(), so that the form takes its texts from it.
                LntLocalizationManager::ResetInstance(language);
                LntResourceManager::DeleteInstance();
                LntResourceManager::CreateInstance(language);
                LntPinForm* form = Open(*kind);
                Type(form, {kind == &RESET ? "12345678" : "1234", "5678", mismatch ? "5679" : "5678"});
                form->okButton->click();
                // The form finds a mismatch by itself on the click; a wrong code is known only
                // from the service's event.
                if (!mismatch)
                    Raise(kind->failed);
                Tovik::GUI::Button* tooltip = form->tooltips[mismatch ? 1 : 0];
                ASSERT_TRUE(tooltip->isVisible());
                // Delivers the pending layout requests, so that the rectangles measured below are
                // the final ones.
                QCoreApplication::sendPostedEvents();

                // All rectangles from here on are in the form's coordinates; only then can those
                // of different child widgets be compared.
                const QRect area = AreaIn(tooltip, form);
                EXPECT_TRUE(form->rect().contains(area));
                const QRect own =
                    TextArea(tooltip->findChild<QLabel*>(QStringLiteral("TextLabel")), tooltip->getText(), form);
                EXPECT_TRUE(area.contains(own));
                // The search goes through all levels, so it also finds the label inside the
                // bubble, which is left out below.
                for (const QLabel* label : form->findChildren<QLabel*>()) {
                    // Markup is taken out before measuring, because it isn't painted: "<b>PIN</b>"
                    // counts as "PIN".
                    const QString plain = Qt::mightBeRichText(label->text())
                        ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                        : label->text();
                    if (!label->isVisible() || tooltip->isAncestorOf(label) || plain.trimmed().isEmpty())
                        continue;
                    EXPECT_FALSE(area.intersects(TextArea(label, plain, form))) << qPrintable(plain);
                }
                for (Tovik::GUI::LineEdit* field : form->fields) {
                    // Puts the cursor behind the last character without selecting, so that the
                    // cursor's rectangle marks where the typed text ends.
                    field->end(false);
                    const QRect cursor = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
                    // Covers the field from its left edge to the cursor, not its whole width, so a
                    // bubble may lie over the empty part. The 1 is added because right() is the
                    // last pixel inside: with 39 the width is 40. After a failure the fields are
                    // empty and only the strip up to the cursor remains.
                    const QRect typed(field->mapTo(form, QPoint(0, 0)), QSize(cursor.right() + 1, field->height()));
                    EXPECT_FALSE(area.intersects(typed)) << qPrintable(field->objectName());
                }
                Fresh();
            }
        }
    }
}

// No code is typed in any case, so the result comes from the way the form ends: 1 for a success
// event, 0 for Cancel, the close button or Escape.
TEST_F(LntPinFormsTest, ModalResultIsOneOnlyAfterSuccess)
{
    const struct
    {
        const FormKind* kind;
        std::function<void(LntPinForm*)> end;
        int result;
    } cases[] = {
        {&CHANGE, [](LntPinForm*) { Raise(CHANGE.succeeded); }, 1},
        {&RESET, [](LntPinForm*) { Raise(RESET.succeeded); }, 1},
        {&PROTECTION, [](LntPinForm*) { Raise("EnableDevicePasswordSucceeded"); }, 1},
        {&CHANGE, [](LntPinForm* form) { form->cancelButton->click(); }, 0},
        {&RESET, [](LntPinForm* form) { form->closeButton->click(); }, 0},
        {&PROTECTION, [](LntPinForm* form) { QTest::keyClick(form, Qt::Key_Escape); }, 0},
    };
    for (const auto& c : cases) {
        // Opened once just to get the pointer the callback needs, then hidden so that ShowModal
        // starts from a form that is not on screen.
        LntPinForm* form = Open(*c.kind);
        form->hide();
        bool modal = false;
        EXPECT_EQ(RunModal(*c.kind,
                      [&] {
                          // Read before c.end(), while the modal loop is still running.
                          modal = form->isModal();
                          c.end(form);
                      }),
            c.result)
            << c.kind->path;
        EXPECT_TRUE(modal);
        EXPECT_FALSE(form->isVisible());
        Fresh();
    }
}

TEST_F(LntPinFormsTest, TriesLabelAndClosingByState)
{
    // The steps of a case act on the same open form and add up. In the first case the count goes
    // 2, then 1, then MainState 12 leaves both form and label alone, and the count 0 closes it.
    struct Step
    {
        const char* property;
        int value;
        const char* tries; // expected label text; null: the form closes
    };
    // The forms want opposite states: MainState 16 closes the change form, while the reset form
    // stays open at 16 and closes at 2.
    const struct
    {
        const FormKind* kind;
        std::vector<Step> steps;
    } cases[] = {
        {&CHANGE,
            {{"PinTriesRemained", 2, "2 attempts left"}, {"PinTriesRemained", 1, "1 attempt left"},
                {"MainState", 12, "1 attempt left"}, {"PinTriesRemained", 0, nullptr}}},
        {&CHANGE, {{"MainState", 16, nullptr}}},
        {&CHANGE, {{"MainState", 13, nullptr}}},
        {&CHANGE, {{"PasswordProtectionMode", 2, nullptr}}},
        {&CHANGE, {{"AppState", 1, nullptr}}},
        {&RESET,
            {{"MainState", 16, "10 attempts left"}, {"PukTriesRemained", 4, "4 attempts left"},
                {"PukTriesRemained", 1, "1 attempt left"}, {"PukTriesRemained", 0, nullptr}}},
        {&RESET, {{"MainState", 16, "10 attempts left"}, {"MainState", 2, nullptr}}},
        {&PROTECTION, {{"PinTriesRemained", 2, "2 attempts left"}, {"MainState", 17, nullptr}}},
        {&PROTECTION, {{"PasswordProtectionMode", 0, nullptr}}},
    };
    for (const auto& c : cases) {
        // Must come before Open(), so that the form starts in a state it accepts. The other values
        // repeat those of SetUp().
        Set("MainState", c.kind == &RESET ? 16 : 2);
        Set("PasswordProtectionMode", 1);
        Set("AppState", 3);
        Set("PinTriesRemained", 3);
        Set("PukTriesRemained", 10);
        LntPinForm* form = Open(*c.kind);
        for (const Step& step : c.steps) {
            Set(step.property, step.value);
            // A null text doubles as the expectation that the form is closed.
            EXPECT_EQ(form->isVisible(), step.tries != nullptr)
                << c.kind->path << " " << step.property << "=" << step.value;
            if (step.tries != nullptr) {
                EXPECT_EQ(form->triesLabel->text(), QLatin1String(step.tries)) << c.kind->path;
            }
        }
        Fresh();
    }
}

// The mode changes while the form is open and waiting for an answer: it must stay open, change its
// title and send the next code to the other action.
TEST_F(LntPinFormsTest, ProtectionFollowsTheModeForTitleAndAction)
{
    LntPinForm* form = Open(PROTECTION);
    EXPECT_EQ(form->title->text(), "PIN-input disabling");
    Type(form, {"1234"});
    form->okButton->click();
    // Arrives between the request and its answer. Mode 2 turns the form to enabling, whereas 0
    // would close it.
    Set("PasswordProtectionMode", 2);
    EXPECT_EQ(form->title->text(), "PIN-input enabling");
    // The title is held by two labels and the window, and all three have to change together.
    EXPECT_EQ(form->titleBg->text(), form->title->text());
    EXPECT_EQ(form->windowTitle(), form->title->text());
    // The answer to the request sent before the mode changed. It empties the field and lets the
    // form send again.
    Raise("DisableDevicePasswordFailed");
    Type(form, {"4321"});
    form->okButton->click();
    EXPECT_EQ(log_.Calls(),
        QList<CallLog::Call>(
            {{"DisableDevicePassword", {QStringLiteral("1234")}}, {"EnableDevicePassword", {QStringLiteral("4321")}}}));
}

// The service's refusal of a form's own operation empties its fields and says, where the tries
// are, that this login may not change the PIN; a refusal of another operation leaves the form as
// it is.
TEST_F(LntPinFormsTest, ARefusalOfTheFormsOperationSaysWhy)
{
    const struct
    {
        LANGUAGE language;
        const char* text;
        const char* suffix;
    } cases[] = {
        {LANGUAGE_English, "This login may not change the PIN", "_refused_en"},
        {LANGUAGE_Russian, "Этому входу нельзя менять PIN", "_refused_ru"},
    };
    // The event carries the refused operation's name as its argument, by which a form can tell its
    // own refusal from that of another.
    const auto refuse = [](const char* operation) {
        Executable::ExecuteChildrenVariant(
            QStringLiteral("App.Events.OperationRefused"), {QVariant(QLatin1String(operation))});
    };
    for (const auto& c : cases) {
        for (const FormKind* kind : {&CHANGE, &RESET, &PROTECTION}) {
            LntLocalizationManager::ResetInstance(c.language);
            LntResourceManager::DeleteInstance();
            LntResourceManager::CreateInstance(c.language);
            Set("MainState", kind == &RESET ? 16 : 2);
            LntPinForm* form = Open(*kind);
            // Kept to compare with later, because the text depends on the language and on the
            // form's counter.
            const QString tries = form->triesLabel->text();
            Type(form, {kind == &RESET ? "12345678" : "1234", "5678", "5678"});
            form->okButton->click();
            // The foreign refusal has to come first: the form's own one empties the fields, and
            // then there would be nothing left to show that they were kept.
            refuse("EnterDevicePassword");
            EXPECT_FALSE(form->fields[0]->text().isEmpty()) << kind->path;
            EXPECT_EQ(form->triesLabel->text(), tries) << kind->path;

            refuse(kind->action);
            for (Tovik::GUI::LineEdit* field : form->fields)
                EXPECT_TRUE(field->text().isEmpty()) << kind->path;
            EXPECT_FALSE(form->okButton->isEnabled()) << kind->path;
            EXPECT_EQ(form->triesLabel->text(), QString::fromUtf8(c.text)) << kind->path;
            // mid(4) cuts "App.", so the reset form's English picture is named
            // "PasswordResetForm_refused_en".
            const QString name = QString::fromLatin1(kind->path).mid(4) + QLatin1String(c.suffix);
            EXPECT_FALSE(SaveScreenshot(form, name).isEmpty()) << qPrintable(name);
            Fresh();
        }
    }
}

// With the keyboard alone a person fills each form's fields and reaches OK and Cancel, in the
// order the form shows them.
TEST_F(LntPinFormsTest, TabWalksTheFieldsThenOkAndCancel)
{
    for (const FormKind* kind : {&CHANGE, &RESET, &PROTECTION}) {
        SCOPED_TRACE(kind->path);
        Set("MainState", kind == &RESET ? 16 : 2);
        LntPinForm* form = Open(*kind);
        ASSERT_NE(form, nullptr);
        // Tab passes over disabled widgets, so the fields are filled first to enable OK.
        Type(form, {kind == &RESET ? "12345678" : "1234", "5678", "5678"});
        ASSERT_TRUE(form->okButton->isEnabled());
        // Built from the form's own list of fields, so the expected order follows that list and
        // then the two buttons.
        QStringList needed;
        for (QWidget* field : form->fields)
            needed << field->objectName();
        needed << QStringLiteral("OkButton") << QStringLiteral("CancelButton");
        EXPECT_EQ(FocusOrderFaults(form, needed), QStringList());
        Fresh();
    }
}

TEST_F(LntPinFormsTest, ScreenshotsInEnglishAndRussian)
{
    for (LANGUAGE language : {LANGUAGE_English, LANGUAGE_Russian}) {
        const QString suffix = language == LANGUAGE_English ? QStringLiteral("_en") : QStringLiteral("_ru");
        for (const FormKind* kind : {&CHANGE, &RESET, &PROTECTION}) {
            LntLocalizationManager::ResetInstance(language);
            LntResourceManager::DeleteInstance();
            LntResourceManager::CreateInstance(language);
            Set("MainState", kind == &RESET ? 16 : 2);
            LntPinForm* form = Open(*kind);
            // The third code differs on purpose: the change and reset forms then show the mismatch
            // bubble in their pictures.
            Type(form, {kind == &RESET ? "12345678" : "1234", "5678", "5679"});
            form->okButton->click();
            // With a single field there is no mismatch, so the failure event brings up this form's
            // bubble.
            if (kind == &PROTECTION)
                Raise(kind->failed);
            const QString name = QString::fromLatin1(kind->path).mid(4) + suffix;
            EXPECT_FALSE(SaveScreenshot(form, name).isEmpty()) << qPrintable(name);
            // The title as a person reads it: no blank the catalogue's text carries before or after it.
            for (const QString& title : {form->title->text(), form->titleBg->text(), form->windowTitle()})
                EXPECT_EQ(title, title.trimmed()) << qPrintable(name);
            // The script of the first letter shows that the catalogue really changed: "PIN-input
            // disabling" starts with a Latin letter.
            EXPECT_EQ(form->title->text().at(0).script() == QChar::Script_Cyrillic, language == LANGUAGE_Russian);
            Fresh();
        }
    }
}

}
