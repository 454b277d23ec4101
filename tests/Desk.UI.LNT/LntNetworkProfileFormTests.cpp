/*
 * Drives the network profile form as the client does, through the unit tree: the SetProfile action
 * fills it, Show opens it, and the widget is then typed into and clicked. What Save sends is
 * caught by a logging action put in the place of AddChangeNetworkProfile, so a test reads the
 * saved profile from the log. Application properties and the NetworkProfileSaveFailed event play
 * the service's part, closing the form or bringing it back with a message box. The language
 * switches, the look and the keyboard use are checked on the same widget.
 */
#include "FocusWalk.h"
#include "GuiTest.h"
#include "LntFormTestSupport.h"
#include "LntTextArea.h"
#include "Screenshot.h"

#include "Forms/LntNetworkProfileForm.h"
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
#include "Network/NetworkTechnology.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <algorithm>

// QVariant::fromValue needs the flags type declared as a metatype, at global scope and ahead of
// its first use below.
Q_DECLARE_METATYPE(QFlags<Tovik::Network::NETWORK_TECHNOLOGY>)

using namespace Tovik::GuiUnits;
using namespace Tovik::Localization;
using Tovik::Network::NetworkProfile;
using Tovik::Network::NetworkTechnologies;
using Tovik::Network::GUI::LntNetworkProfileForm;
using Tovik::Network::GuiUnits::LntNetworkProfileFormUnit;

namespace {

class LntNetworkProfileFormTest : public LntFormTest
{
protected:
    // Leaves the application in a state where the form may stay open.
    // ClosesWhenProfilesCannotBeEdited shows that AppState 1, MainState 0 or a WiMAX-only
    // technology set would close it.
    void SetUp() override
    {
        LntFormTest::SetUp();
        GuiUnitsTreeNode& app = GuiUnitsTree::Root()[QStringLiteral("App")];
        app.AddChildUnit(new LntNetworkProfileFormUnit(QStringLiteral("NetworkProfileForm")));
        // Takes the place of the action that Save runs; log_ keeps the arguments of each call.
        GuiUnitsTree::Root()[QStringLiteral("App.Actions")].AddChildUnit(
            new GuiActionUnit(QStringLiteral("AddChangeNetworkProfile"), log_.Unit("AddChangeNetworkProfile")));
        Set("AppState", 3);
        Set("MainState", 2);
        Set("SupportedNetworkTechnologies",
            QVariant::fromValue(NetworkTechnologies(Tovik::Network::NETWORK_TECHNOLOGY_3g)));
    }
    // Gives the form its profile before showing it, both through the unit's actions. The result is
    // null when the unit's widget is not an LntNetworkProfileForm.
    LntNetworkProfileForm* Open(const NetworkProfile& profile)
    {
        Executable::ExecuteVariant(
            QStringLiteral("App.NetworkProfileForm.Actions.SetProfile"), {QVariant(profile.ToVariantMap())});
        Executable::Execute(QStringLiteral("App.NetworkProfileForm.Actions.Show"));
        return qobject_cast<LntNetworkProfileForm*>(
            GuiUnitsTree::Root()[QStringLiteral("App.NetworkProfileForm")].GetUnitAs<Widgetable>()->GetWidget());
    }
    // Fills all five fields. Each call gives an equal profile, so tests also use Custom() as the
    // expected value after a save.
    static NetworkProfile Custom()
    {
        NetworkProfile profile(QStringLiteral("{7d1f}"));
        profile.SetName(QStringLiteral("Home"));
        profile.SetApn(QStringLiteral("internet.example"));
        profile.SetNumber(QStringLiteral("*99#"));
        profile.SetUserName(QStringLiteral("user"));
        profile.SetPassword(QStringLiteral("secret"));
        return profile;
    }
};

TEST_F(LntNetworkProfileFormTest, ValidatorsRefuseWhatCannotFit)
{
    LntNetworkProfileForm* form = Open(NetworkProfile(QStringLiteral("{new}")));
    ASSERT_NE(form, nullptr);
    const struct
    {
        // Index into edits: 0 is the name, 1 the APN, 2 the number, 3 the user name and 4 the
        // password.
        int field;
        const char* typed;
        // What remains after typing: the name loses only its leading space, the APN loses every
        // space, the number loses letters, and the user name keeps everything.
        const char* kept;
    } cases[] = {
        {0, " My net", "My net"},
        {1, "inter net", "internet"},
        {2, "*99#a1", "*99#1"},
        {3, " any thing", " any thing"},
    };
    for (const auto& c : cases) {
        form->edits[c.field]->clear();
        // Typed key by key, so that the validator judges each character: in "*99#a1" the a is
        // dropped and the 1 after it still goes in, giving "*99#1". Setting the text from code
        // would pass the validator by.
        QTest::keyClicks(form->edits[c.field], QLatin1String(c.typed));
        EXPECT_EQ(form->edits[c.field]->text(), QLatin1String(c.kept)) << c.typed;
    }
    // The password is masked on screen, and its field opens no context menu of its own.
    EXPECT_EQ(form->edits[4]->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->edits[4]->contextMenuPolicy(), Qt::NoContextMenu);
}

TEST_F(LntNetworkProfileFormTest, SaveNeedsNameApnAndNumberAndKeepsTheId)
{
    // Only the name is missing, so the first change of the Save button depends on that field
    // alone.
    NetworkProfile fresh(QStringLiteral("{new-id}"));
    fresh.SetApn(QStringLiteral("auto.apn"));
    fresh.SetNumber(QStringLiteral("*99#"));
    LntNetworkProfileForm* form = Open(fresh);
    EXPECT_FALSE(form->saveButton->isEnabled());
    QTest::keyClicks(form->edits[0], QStringLiteral("Work"));
    EXPECT_TRUE(form->saveButton->isEnabled());
    // Clearing the number turns Save off again though the name is there; typing "#777" turns it
    // back on, and that is the number the saved profile must carry.
    form->edits[2]->clear();
    EXPECT_FALSE(form->saveButton->isEnabled());
    QTest::keyClicks(form->edits[2], QStringLiteral("#777"));
    form->saveButton->click();
    EXPECT_FALSE(form->isVisible());
    // Asserted, since the lines below read the first call by index. The call's first argument is
    // the profile as a variant map.
    ASSERT_EQ(log_.Calls().size(), 1);
    const NetworkProfile sent = NetworkProfile::FromVariantMap(log_.Calls().at(0).args.value(0).toMap());
    EXPECT_EQ(sent.GetId(), QStringLiteral("{new-id}"));
    EXPECT_EQ(sent.GetName(), QStringLiteral("Work"));
    EXPECT_EQ(sent.GetApn(), QStringLiteral("auto.apn"));
    EXPECT_EQ(sent.GetNumber(), QStringLiteral("#777"));

    // An existing profile goes back under its own id, so the service replaces it.
    log_.Clear();
    form = Open(Custom());
    EXPECT_EQ(form->edits[4]->text(), QStringLiteral("secret"));
    // The user name is optional: with it empty Save still works, and the profile goes out with an
    // empty name rather than the old "user".
    form->edits[3]->clear();
    form->saveButton->click();
    ASSERT_EQ(log_.Calls().size(), 1);
    const NetworkProfile edited = NetworkProfile::FromVariantMap(log_.Calls().at(0).args.value(0).toMap());
    EXPECT_EQ(edited.GetId(), Custom().GetId());
    EXPECT_TRUE(edited.GetUserName().isEmpty());
}

TEST_F(LntNetworkProfileFormTest, AutomaticProfileIsReadOnly)
{
    // An automatic profile shows its values, but neither the fields nor Save can be used.
    NetworkProfile automatic;
    automatic.SetAuto();
    automatic.SetApn(QStringLiteral("auto.apn"));
    LntNetworkProfileForm* form = Open(automatic);
    EXPECT_FALSE(form->saveButton->isEnabled());
    for (Tovik::GUI::LineEdit* edit : form->edits)
        EXPECT_FALSE(edit->isEnabled());
    EXPECT_EQ(form->edits[1]->text(), QStringLiteral("auto.apn"));
    // Drawn as not editable: the same field with the same text looks otherwise while enabled.
    const QImage disabled = form->edits[1]->grab().toImage();
    form->edits[1]->setEnabled(true);
    const QImage enabled = form->edits[1]->grab().toImage();
    // Put back, so that the screenshots below show the form as a person would see it.
    form->edits[1]->setEnabled(false);
    EXPECT_NE(disabled, enabled);
    EXPECT_FALSE(SaveScreenshot(form, QStringLiteral("AutomaticProfile_en")).isEmpty());
    // The texts and the resources are switched first and the form is told afterwards, because
    // updateLocalization relabels it from what is installed at that moment.
    LntLocalizationManager::ResetInstance(LANGUAGE_Russian);
    LntResourceManager::DeleteInstance();
    LntResourceManager::CreateInstance(LANGUAGE_Russian);
    GuiUnitsTree::Root()[QStringLiteral("App.NetworkProfileForm")].GetUnitAs<Localizable>()->updateLocalization();
    QCoreApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(form, QStringLiteral("AutomaticProfile_ru")).isEmpty());
    // Cancel closes the form without sending anything to the service.
    form->cancelButton->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(log_.Calls().isEmpty());
}

TEST_F(LntNetworkProfileFormTest, ClosesWhenProfilesCannotBeEdited)
{
    const struct
    {
        const char* property;
        QVariant value;
        // Whether the form is still open after the property changes. 3G or LTE support keeps it
        // open, WiMAX alone does not.
        bool open;
    } cases[] = {
        {"MainState", 8, true}, {"MainState", 0, false}, {"MainState", 19, false}, {"AppState", 1, false},
        {"SupportedNetworkTechnologies",
            QVariant::fromValue(NetworkTechnologies(Tovik::Network::NETWORK_TECHNOLOGY_Lte)), true},
        {"SupportedNetworkTechnologies",
            QVariant::fromValue(NetworkTechnologies(Tovik::Network::NETWORK_TECHNOLOGY_Wimax)), false},
        {"SupportedNetworkTechnologies", 8, false}, // not the flags type: reads as none
    };
    // Each case starts from the good state again; otherwise AppState 1 from one case would still
    // hold in the cases after it.
    for (const auto& c : cases) {
        Set("AppState", 3);
        Set("MainState", 2);
        Set("SupportedNetworkTechnologies",
            QVariant::fromValue(NetworkTechnologies(Tovik::Network::NETWORK_TECHNOLOGY_3g)));
        LntNetworkProfileForm* form = Open(Custom());
        // Changed while the form is open: it has to close by itself, with no action asking it to.
        Set(c.property, c.value);
        EXPECT_EQ(form->isVisible(), c.open) << c.property << " " << c.value.toString().toStdString();
        form->hide();
    }
}

// The service took back a profile it could not save: a box says so, in the user's language, over
// the form, which opens again with what was typed, so that "save the profile again" can be done; a
// second report while the box is up brings no second box. A refusal that comes once another profile
// has been brought to the form only says so.
TEST_F(LntNetworkProfileFormTest, AProfileTheServiceCouldNotSaveIsReportedOverTheFormKeptForSavingAgain)
{
    const struct
    {
        LANGUAGE language;
        const char* start; // of the text, in the catalogue's language
        const char* screenshot;
        const char* formScreenshot;
    } cases[] = {
        {LANGUAGE_English, "The profile could not be saved.", "NetworkProfileSaveFailed_en", "SaveAgain_en"},
        {LANGUAGE_Russian, "Не удалось сохранить профиль.", "NetworkProfileSaveFailed_ru", "SaveAgain_ru"},
    };
    const QString typedName = QStringLiteral("Home, edited on the road");
    const QString typedPassword = QStringLiteral("typed secret");
    // Reports one refusal and waits for the box, up to 10 seconds, since it may appear only once
    // the event loop runs. Gives null when the modal widget is not a message box.
    const auto refuse = [] {
        Executable::ExecuteChildren(QStringLiteral("App.Events.NetworkProfileSaveFailed"));
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000));
        return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    };
    // Presses OK and waits until the box is deleted, which the QPointer shows by turning null.
    // Without the wait the next refuse() could find the old box and take it for a new one.
    const auto close = [](QMessageBox* box) {
        QPointer<QMessageBox> gone(box);
        box->button(QMessageBox::Ok)->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 10000));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenshot);
        LntLocalizationManager::ResetInstance(c.language);
        LntResourceManager::DeleteInstance();
        LntResourceManager::CreateInstance(c.language);
        LntNetworkProfileForm* form = Open(Custom());
        ASSERT_NE(form, nullptr);
        GuiUnitsTree::Root()[QStringLiteral("App.NetworkProfileForm")].GetUnitAs<Localizable>()->updateLocalization();
        // The name and the password are typed over while the APN is left alone, so the checks
        // below can tell typed texts that were kept from the stored profile's "Home" and "secret".
        form->edits[0]->clear();
        QTest::keyClicks(form->edits[0], typedName);
        form->edits[4]->clear();
        QTest::keyClicks(form->edits[4], typedPassword);
        log_.Clear();
        form->saveButton->click();
        EXPECT_FALSE(form->isVisible());
        // Nothing may be modal before the refusal, or refuse() would return at once with the wrong
        // widget.
        ASSERT_EQ(QApplication::activeModalWidget(), nullptr);

        // The first of two reports in a row; refuse() sends the second, and the count below must
        // still find a single visible box.
        Executable::ExecuteChildren(QStringLiteral("App.Events.NetworkProfileSaveFailed"));
        QMessageBox* box = refuse();
        ASSERT_NE(box, nullptr);
        const QWidgetList windows = QApplication::topLevelWidgets();
        EXPECT_EQ(1, std::count_if(windows.begin(), windows.end(),
                         [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr && w->isVisible(); }));
        EXPECT_EQ(QMessageBox::Warning, box->icon());
        // Only the start is compared, so the rest of the message can change without breaking the
        // test.
        EXPECT_TRUE(box->text().startsWith(QString::fromUtf8(c.start))) << box->text().toStdString();
        EXPECT_EQ(LntLocalizationManager::GetInstance()->NetworkProfileForm_TitleLabelText(), box->windowTitle());
        // The form is open again while the box is still up, with the typed name and password and
        // the untouched APN.
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(typedName, form->edits[0]->text());
        EXPECT_EQ(Custom().GetApn(), form->edits[1]->text());
        EXPECT_EQ(typedPassword, form->edits[4]->text());
        QCoreApplication::processEvents();
        EXPECT_FALSE(SaveScreenshot(box, QLatin1String(c.screenshot)).isEmpty());
        EXPECT_FALSE(SaveScreenshot(form, QLatin1String(c.formScreenshot)).isEmpty());
        close(box);

        // Saved again as it was typed, under its own id.
        EXPECT_TRUE(form->isVisible());
        // Drops the refused save, so that the single call counted below is the repeated one.
        log_.Clear();
        form->saveButton->click();
        ASSERT_EQ(log_.Calls().size(), 1);
        const NetworkProfile again = NetworkProfile::FromVariantMap(log_.Calls().at(0).args.value(0).toMap());
        EXPECT_EQ(Custom().GetId(), again.GetId());
        EXPECT_EQ(typedName, again.GetName());
        EXPECT_EQ(typedPassword, again.GetPassword());
        EXPECT_FALSE(form->isVisible());

        // Another profile brought meanwhile: the refusal is not the form's to answer.
        Executable::ExecuteVariant(
            QStringLiteral("App.NetworkProfileForm.Actions.SetProfile"), {QVariant(NetworkProfile().ToVariantMap())});
        // SetProfile was run without Show, so the form is hidden at this point, and the refusal
        // must bring the box alone.
        box = refuse();
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(form->isVisible());
        close(box);
    }
}

// A refusal names no profile: it may be another client's, or the active profile's mark. Once the
// list holds the profile as this form saved it, the refusal is not this form's and only says so;
// while the list holds something else (what the service took back to), it opens the form again.
TEST_F(LntNetworkProfileFormTest, ARefusalAfterTheListHoldsTheSavedProfileDoesNotOpenTheForm)
{
    // Exactly what the form sends in each case below: Custom() with only the name changed, under
    // the same id.
    NetworkProfile saved = Custom();
    saved.SetName(QStringLiteral("Home, edited"));
    NetworkProfile other(QStringLiteral("{other}"));
    other.SetName(QStringLiteral("Work"));
    // Builds the NetworkProfiles property in the form the service sends it, a list of variant
    // maps.
    const auto listOf = [](const QList<NetworkProfile>& profiles) {
        QVariantList list;
        for (const NetworkProfile& profile : profiles)
            list.append(QVariant(profile.ToVariantMap()));
        return QVariant(list);
    };
    const struct
    {
        const char* name;
        QVariant listBefore;
        QVariant listAfter; // as the service sends it after the save, before the refusal
        // True when the list after the save lacks the saved profile. In the second case it still
        // says "Home" where "Home, edited" was saved, so the form opens; in the first it holds the
        // saved profile, though at another place, and the form stays closed.
        bool reopens;
    } cases[] = {
        {"saved, then another's refusal", listOf({Custom(), other}), listOf({other, saved}), false},
        {"its own save taken back", listOf({Custom(), other}), listOf({Custom(), other}), true},
        {"the list lost it", listOf({Custom(), other}), listOf({other}), true},
        {"saved as the list held it", listOf({saved}), listOf({saved}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case lists the saved profile from the start and never changes, so the form has
        // to look at what the list holds, not at whether it was altered.
        Set("NetworkProfiles", c.listBefore);
        LntNetworkProfileForm* form = Open(Custom());
        ASSERT_NE(form, nullptr);
        form->edits[0]->clear();
        QTest::keyClicks(form->edits[0], saved.GetName());
        form->saveButton->click();
        ASSERT_FALSE(form->isVisible());
        // The list is sent before the refusal, because its contents are what tells whose refusal
        // it is.
        Set("NetworkProfiles", c.listAfter);
        Executable::ExecuteChildren(QStringLiteral("App.Events.NetworkProfileSaveFailed"));
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000));
        // A QPointer, so that the wait below can see the box being deleted after OK.
        QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Checked while the box is up, since closing it must not be what opens the form.
        EXPECT_EQ(form->isVisible(), c.reopens);
        if (c.reopens) {
            EXPECT_EQ(form->edits[0]->text(), saved.GetName());
        }
        box->button(QMessageBox::Ok)->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }, 10000));
        // A form that was opened again is closed here, so that it does not stay up into the next
        // case.
        form->hide();
    }
}

// In both languages; the title's white copy lies exactly one pixel below it, a light shadow
// rather than a halo round its letters.
TEST_F(LntNetworkProfileFormTest, ScreenshotsInEnglishAndRussian)
{
    // Gives the distance from the title's text to its copy, both measured within the form: a title
    // at (20, 10) with its copy at (20, 11) gives (0, 1). The two texts have to be equal first, or
    // the areas could not be compared.
    const auto shadowOfTheTitle = [](LntNetworkProfileForm* form) {
        EXPECT_EQ(form->titleBg->text(), form->title->text());
        return TextArea(form->titleBg, form->titleBg->text(), form)
            .translated(TextArea(form->title, form->title->text(), form).topLeft() * -1)
            .topLeft();
    };
    LntNetworkProfileForm* form = Open(Custom());
    EXPECT_FALSE(SaveScreenshot(form, QStringLiteral("NetworkProfileForm_en")).isEmpty());
    EXPECT_EQ(shadowOfTheTitle(form), QPoint(0, 1));
    LntLocalizationManager::ResetInstance(LANGUAGE_Russian);
    LntResourceManager::DeleteInstance();
    LntResourceManager::CreateInstance(LANGUAGE_Russian);
    GuiUnitsTree::Root()[QStringLiteral("App.NetworkProfileForm")].GetUnitAs<Localizable>()->updateLocalization();
    EXPECT_EQ(form->edits[0]->text(), QStringLiteral("Home")); // edited texts stay
    // Trimmed because a catalogue text may begin with a space; the first letter's script then
    // shows that the title really changed language.
    EXPECT_EQ(form->title->text().trimmed().at(0).script(), QChar::Script_Cyrillic);
    QCoreApplication::processEvents(); // the captions' layouts follow the new texts
    EXPECT_FALSE(SaveScreenshot(form, QStringLiteral("NetworkProfileForm_ru")).isEmpty());
    // Measured again because the Russian text may be laid out differently, and the copy has to
    // move along with the title.
    EXPECT_EQ(shadowOfTheTitle(form), QPoint(0, 1));
}

}

// Tab goes through the five fields, then Save and Cancel; Return in the last field saves.
TEST_F(LntNetworkProfileFormTest, TabWalksTheFieldsAndButtonsAndReturnSaves)
{
    LntNetworkProfileForm* form = Open(Custom());
    ASSERT_NE(form, nullptr);
    // The walk starts at the name field, which therefore comes last in the expected list, where
    // Tab has gone all the way round.
    form->edits[0]->setFocus();
    const QStringList walk = FocusWalk(form);
    EXPECT_EQ((QStringList{QStringLiteral("ApmLineEdit"), QStringLiteral("NumberLineEdit"),
                  QStringLiteral("LoginNameLineEdit"), QStringLiteral("PasswordLineEdit"), QStringLiteral("SaveButton"),
                  QStringLiteral("CancelButton"), QStringLiteral("ProfileNameLineEdit")}),
        walk);
    // Return in the password field has to do what a click on Save does: hide the form and send the
    // profile once.
    form->edits[4]->setFocus();
    QTest::keyClick(form->edits[4], Qt::Key_Return);
    EXPECT_FALSE(form->isVisible());
    ASSERT_EQ(log_.Calls().size(), 1);
    EXPECT_EQ(
        NetworkProfile::FromVariantMap(log_.Calls().at(0).args.value(0).toMap()).GetName(), QStringLiteral("Home"));
}

// Space on a focused button clicks it, as Return does; a button lets go of Space without a click
// when the focus moves away first.
TEST_F(LntNetworkProfileFormTest, SpaceAndReturnClickTheFocusedButton)
{
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        LntNetworkProfileForm* form = Open(Custom());
        ASSERT_NE(form, nullptr);
        log_.Clear();
        // Cancel is used because a real click on it hides the form and leaves the log empty, while
        // Save would have added a call.
        form->cancelButton->setFocus();
        QTest::keyClick(form->cancelButton, key);
        EXPECT_FALSE(form->isVisible()) << key;
        EXPECT_TRUE(log_.Calls().isEmpty()) << key;
    }
    LntNetworkProfileForm* form = Open(Custom());
    form->saveButton->setFocus();
    // The press goes to Save and the release to the name field, so Save never gets a complete key
    // stroke. The form staying open with an empty log shows that it was not clicked.
    QTest::keyPress(form->saveButton, Qt::Key_Space);
    form->edits[0]->setFocus();
    QTest::keyRelease(form->edits[0], Qt::Key_Space);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(log_.Calls().isEmpty());
}
