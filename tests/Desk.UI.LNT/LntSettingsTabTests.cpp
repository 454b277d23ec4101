/*
 * Drives a settings tab from both ends. Set changes client properties and the tests read the
 * outcome from the widgets; clicks and picks in the widgets end in stub action units, which write
 * name and arguments to log_. The rule behind many of the checks is that a change coming from the
 * client must update the tab without being sent back as a call. The widget is built on demand, so
 * state set earlier has to be picked up when Tab is first called.
 */
#include "GuiTest.h"
#include "LntFormTestSupport.h"
#include "Screenshot.h"

#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiLocalizationUnit.h"
#include "Network/NetworkProfile.h"
#include "Tabs/LntSettingsTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QVBoxLayout>

using namespace Tovik::GuiUnits;
using namespace Tovik::Localization;
using Tovik::GUI::DetailedMainWindow::Tabs::LntDetailedSettingsTab;
using Tovik::GuiUnits::DetailedMainWindow::Tabs::LntDetailedSettingsTabUnit;
using Tovik::Network::NetworkProfile;

namespace {

// Builds a profile in the map form that the NetworkProfiles property takes. An empty id stands for
// the automatic profile and is marked so with SetAuto. The access fields are fixed so that a later
// comparison can tell which of them were carried over.
QVariant Profile(const QString& id, const QString& name, const QString& apn = QString())
{
    NetworkProfile profile(id);
    if (id.isEmpty())
        profile.SetAuto();
    profile.SetName(name);
    profile.SetApn(apn);
    profile.SetNumber(QStringLiteral("*99#"));
    profile.SetUserName(QStringLiteral("user"));
    profile.SetPassword(QStringLiteral("secret"));
    return profile.ToVariantMap();
}

class LntSettingsTabTest : public LntFormTest
{
protected:
    void SetUp() override
    {
        LntFormTest::SetUp();
        unit_ = new LntDetailedSettingsTabUnit(QStringLiteral("SettingsTab"));
        GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.Tabs")].AddChildUnit(unit_);
        for (const char* action : {"App.Actions.ActivateNetworkProfile", "App.Actions.RemoveNetworkProfile",
                 "App.Actions.SetConnectionModePreference", "App.Actions.SetAutoConnect", "App.Actions.SetPreferWifi",
                 "App.Actions.SetAutoNetworkSelection", "App.Actions.ChangeLanguage",
                 "App.NetworkProfileForm.Actions.SetProfile", "App.NetworkProfileForm.Actions.Show",
                 "App.NetworkSelectionForm.Actions.ShowModal", "App.PasswordChangeForm.Actions.ShowModal",
                 "App.PasswordProtectionModeForm.Actions.ShowModal"}) {
            const QString path = QLatin1String(action);
            // The last dot splits parent path from unit name, the first one drops the App prefix
            // for the log. App.NetworkProfileForm.Actions.Show becomes unit Show under
            // App.NetworkProfileForm.Actions and is logged as NetworkProfileForm.Actions.Show.
            const int dot = path.lastIndexOf(QLatin1Char('.'));
            GuiUnitsTree::Root()[path.left(dot)].AddChildUnit(
                new GuiActionUnit(path.mid(dot + 1), log_.Unit(path.mid(path.indexOf(QLatin1Char('.')) + 1))));
        }
    }
    // A modem with every technology, PIN request on, two profiles of which the custom one is active.
    void Connected()
    {
        Set("AppState", 3);
        Set("MainState", 2);
        Set("WifiState", 1);
        // A bit mask, written as 14 in the table of RowsFollowTheClientState. Bit 2 alone brings
        // the 4G+ item; 4 and 8 together bring 3G and 2G.
        Set("SupportedNetworkTechnologies", 2 | 4 | 8);
        Set("IsReadyToConnectSupported", true);
        Set("PasswordProtectionMode", 1);
        Set("IsAutoNetworkSelection", true);
        // The position in this list matters: it becomes the item data in the profile box, 0 for
        // the automatic profile and 1 for Work.
        Set("NetworkProfiles",
            QVariantList{Profile(QString(), QStringLiteral("Lunetra"), QStringLiteral("internet.lnt")),
                Profile(QStringLiteral("p1"), QStringLiteral("Work"))});
        Set("CurrentNetworkProfileId", QStringLiteral("p1"));
    }
    LntDetailedSettingsTab* Tab() { return qobject_cast<LntDetailedSettingsTab*>(unit_->GetWidget()); }
    // Flattens each item to text=data so that one list comparison covers labels, order and stored
    // values. Booleans come out as true or false, as in Auto=true.
    static QStringList Texts(QComboBox* combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i) + QLatin1Char('=') + combo->itemData(i).toString();
        return texts;
    }

    LntDetailedSettingsTabUnit* unit_ = nullptr;
};

// AppState 2 or MainState 0 or 19 leaves only the description. Otherwise single inputs hide single
// rows: WifiState 0 the Wi-Fi preference; technologies 1 the profile, mode, selection and Wi-Fi
// rows; MainState 15 the network selection and, like 13, both PIN buttons. PIN mode 2 hides just
// the change button, mode 0 hides both.
TEST_F(LntSettingsTabTest, RowsFollowTheClientState)
{
    struct Case
    {
        int appState, mainState, wifiState, technologies, pinMode;
        bool description, profile, selection, preferWifi, autoConnect, pinButton, changeButton;
    } cases[] = {
        {3, 2, 1, 14, 1, false, true, true, true, true, true, true},
        {3, 2, 1, 14, 2, false, true, true, true, true, true, false},
        {3, 2, 1, 14, 0, false, true, true, true, true, false, false},
        {3, 2, 0, 14, 1, false, true, true, false, true, true, true},
        {3, 15, 1, 14, 1, false, true, false, true, true, false, false},
        {3, 13, 1, 14, 1, false, true, true, true, true, false, false},
        {3, 2, 1, 1, 1, false, false, false, false, true, true, true},
        {3, 0, 1, 14, 1, true, false, false, false, false, false, false},
        {3, 19, 1, 14, 1, true, false, false, false, false, false, false},
        {2, 2, 1, 14, 1, true, false, false, false, false, false, false},
    };
    Set("IsReadyToConnectSupported", true);
    LntDetailedSettingsTab* tab = Tab();
    ASSERT_NE(tab, nullptr);
    // isVisible is true only when the parents are shown too, so without this call every expected
    // true would fail.
    tab->show();
    for (const Case& c : cases) {
        Set("AppState", c.appState);
        Set("MainState", c.mainState);
        Set("WifiState", c.wifiState);
        Set("SupportedNetworkTechnologies", c.technologies);
        Set("PasswordProtectionMode", c.pinMode);
        const auto trace = QStringLiteral("app %1 main %2 wifi %3 tech %4 pin %5")
                               .arg(c.appState)
                               .arg(c.mainState)
                               .arg(c.wifiState)
                               .arg(c.technologies)
                               .arg(c.pinMode);
        SCOPED_TRACE(trace.toStdString());
        EXPECT_EQ(tab->DescriptionLabel->isVisible(), c.description);
        EXPECT_EQ(tab->ProfilePlaceholder->isVisible(), c.profile);
        EXPECT_EQ(tab->ConnectionModePlaceholder->isVisible(), c.profile);
        EXPECT_EQ(tab->NetworkSelectionModePlaceholder->isVisible(), c.selection);
        EXPECT_EQ(tab->PreferWifiPlaceholder->isVisible(), c.preferWifi);
        EXPECT_EQ(tab->AutoConnectPlaceholder->isVisible(), c.autoConnect);
        EXPECT_EQ(tab->EnableDisablePasswordButton->isVisible(), c.pinButton);
        EXPECT_EQ(tab->ChangePasswordButton->isVisible(), c.changeButton);
        EXPECT_FALSE(tab->LanguagePlaceholder->isVisible());
    }
    Set("AppState", 3);
    Set("PasswordProtectionMode", 2);
    EXPECT_EQ(tab->EnableDisablePasswordButton->toolTip(), QStringLiteral("Enable PIN-code checking"));
    EXPECT_TRUE(log_.Calls().isEmpty());
}

// Auto carries 6 when bit 2 is among the technologies and 5 otherwise; the other items carry their
// preference value. A preference without an item selects Auto: with 4 | 8 there is no item for 3,
// so index 0 is current, whereas 2 under 2 | 4 | 8 selects 3G only at index 2.
TEST_F(LntSettingsTabTest, NetworkModeItemsAndPreference)
{
    struct Case
    {
        int technologies, preference;
        QStringList items;
        int current;
    } cases[] = {
        {2 | 4 | 8, 2, {"Auto=6", "4G+ only=3", "3G only=2", "2G only=1"}, 2},
        {4 | 8, 0, {"Auto=5", "3G only=2", "2G only=1"}, 0},
        {4 | 8, 3, {"Auto=5", "3G only=2", "2G only=1"}, 0},
        {2, 4, {"Auto=6", "4G+ only=3"}, 0},
        {1, 6, {"Auto=5"}, 0},
    };
    Connected();
    LntDetailedSettingsTab* tab = Tab();
    ASSERT_NE(tab, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.technologies);
        Set("ConnectionModePreference", c.preference);
        Set("SupportedNetworkTechnologies", c.technologies);
        EXPECT_EQ(Texts(tab->ConnectionModeComboBox), c.items);
        EXPECT_EQ(tab->ConnectionModeComboBox->currentIndex(), c.current);
    }
    EXPECT_TRUE(log_.Calls().isEmpty());

    // The user's pick is sent; a refusal puts back the unchanged preference.
    Set("SupportedNetworkTechnologies", 2 | 4 | 8);
    // Value 6 puts the box on Auto, so picking index 3 is a real change and sends that item's
    // data, 1.
    Set("ConnectionModePreference", 6);
    tab->ConnectionModeComboBox->setCurrentIndex(3);
    EXPECT_EQ(log_.Calls(), QList<CallLog::Call>({{"Actions.SetConnectionModePreference", {1}}}));
    // The property still holds 6, so the failure event moves the box back to index 0. The call
    // count stays at 1: undoing a pick must not send another request.
    Executable::ExecuteChildren(QStringLiteral("App.Events.SetConnectionModePreferenceFailed"));
    EXPECT_EQ(tab->ConnectionModeComboBox->currentIndex(), 0);
    EXPECT_EQ(log_.Calls().size(), 1);
}

// The create item with data -1 comes first, so a profile sits one place further down the box than
// in the property: Work is profile 1 and item 2.
TEST_F(LntSettingsTabTest, ProfilesListEditCreateAndDelete)
{
    Connected();
    LntDetailedSettingsTab* tab = Tab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(Texts(tab->ProfileComboBox), QStringList({"Create profile...=-1", "Auto (Lunetra)=0", "Work=1"}));
    EXPECT_EQ(tab->ProfileComboBox->currentIndex(), 2);
    EXPECT_TRUE(tab->DeleteButton->isEnabled());

    // Picking the automatic profile activates it and forbids deleting it.
    tab->ProfileComboBox->setCurrentIndex(1);
    EXPECT_FALSE(tab->DeleteButton->isEnabled());
    // The click gets through to the handler even on the disabled button. The handler has its own
    // check, files a report and removes nothing, as the call list below shows.
    tab->DeleteButton->click();
    EXPECT_EQ(asserts_.Count(QStringLiteral("profile.IsAuto()")), 1);
    Set("CurrentNetworkProfileId", QString());
    EXPECT_EQ(tab->ProfileComboBox->currentIndex(), 1);

    // An unknown current id leaves the create item current and the delete button as it was.
    Set("CurrentNetworkProfileId", QStringLiteral("gone"));
    EXPECT_EQ(tab->ProfileComboBox->currentIndex(), 0);
    EXPECT_FALSE(tab->DeleteButton->isEnabled());
    tab->EditButton->click();
    EXPECT_EQ(asserts_.Count(QStringLiteral("profileIndex < 0")), 1);
    Set("CurrentNetworkProfileId", QStringLiteral("p1"));

    tab->EditButton->click();
    tab->DeleteButton->click();
    // The create item: the box returns to the active profile, the form opens on a new profile
    // with the automatic profile's access settings and no name.
    emit tab->ProfileComboBox->activated(0);
    // The activated signal is emitted by hand because setCurrentIndex does not raise it; Qt
    // reserves it for a user's pick. Returning to index 2 keeps the active profile displayed while
    // the form is open.
    EXPECT_EQ(tab->ProfileComboBox->currentIndex(), 2);

    EXPECT_EQ(asserts_.Take().size(), 2);
    const QList<CallLog::Call> calls = log_.Calls();
    ASSERT_EQ(calls.size(), 6) << "the create item activates nothing";
    EXPECT_EQ(calls[0], (CallLog::Call{"Actions.ActivateNetworkProfile", {QString()}}));
    EXPECT_EQ(calls[1], (CallLog::Call{"NetworkProfileForm.Actions.SetProfile", {Profile("p1", "Work")}}));
    EXPECT_EQ(calls[2].name, QStringLiteral("NetworkProfileForm.Actions.Show"));
    EXPECT_EQ(calls[3], (CallLog::Call{"Actions.RemoveNetworkProfile", {QStringLiteral("p1")}}));
    EXPECT_EQ(calls[4].name, QStringLiteral("NetworkProfileForm.Actions.SetProfile"));
    // The new id is not known in advance, so the map cannot be compared whole as for calls[1]; the
    // fields are checked one by one.
    const NetworkProfile created = NetworkProfile::FromVariantMap(calls[4].args.value(0).toMap());
    EXPECT_FALSE(created.IsAuto());
    EXPECT_NE(created.GetId(), QStringLiteral("p1"));
    EXPECT_TRUE(created.GetName().isEmpty());
    EXPECT_EQ(created.GetApn(), QStringLiteral("internet.lnt"));
    EXPECT_EQ(created.GetPassword(), QStringLiteral("secret"));
    EXPECT_EQ(calls[5].name, QStringLiteral("NetworkProfileForm.Actions.Show"));
}

TEST_F(LntSettingsTabTest, CheckBoxesAndNetworkSelectionSendOnlyUserChoices)
{
    Connected();
    LntDetailedSettingsTab* tab = Tab();
    ASSERT_NE(tab, nullptr);
    Set("IsAutoConnectEnabled", true);
    Set("IsPreferWifiEnabled", true);
    EXPECT_TRUE(tab->AutoConnectCheckBox->isChecked());
    EXPECT_TRUE(tab->PreferWifiCheckBox->isChecked());
    EXPECT_TRUE(log_.Calls().isEmpty());
    tab->AutoConnectCheckBox->click();
    tab->PreferWifiCheckBox->click();

    EXPECT_EQ(Texts(tab->NetworkSelectionModeComboBox), QStringList({"Auto=true", "Manual...=false"}));
    EXPECT_FALSE(tab->NetworkSelectionModeEditButton->isEnabled());
    // Picking Manual only opens the selection form. The box goes back to Auto and turns to Manual
    // when IsAutoNetworkSelection becomes false.
    tab->NetworkSelectionModeComboBox->setCurrentIndex(1);
    EXPECT_EQ(tab->NetworkSelectionModeComboBox->currentIndex(), 0) << "stays automatic until the service says so";
    Set("IsAutoNetworkSelection", false);
    EXPECT_EQ(Texts(tab->NetworkSelectionModeComboBox), QStringList({"Auto=true", "Manual=false"}));
    EXPECT_EQ(tab->NetworkSelectionModeComboBox->currentIndex(), 1);
    EXPECT_TRUE(tab->NetworkSelectionModeEditButton->isEnabled());
    tab->NetworkSelectionModeEditButton->click();
    tab->NetworkSelectionModeComboBox->setCurrentIndex(0);
    // The label changes right after the pick: IsAutoNetworkSelection is still false here.
    EXPECT_EQ(Texts(tab->NetworkSelectionModeComboBox).value(1), QStringLiteral("Manual...=false"));
    tab->EnableDisablePasswordButton->click();
    tab->ChangePasswordButton->click();

    EXPECT_EQ(log_.Names(),
        QStringList({"Actions.SetAutoConnect", "Actions.SetPreferWifi", "NetworkSelectionForm.Actions.ShowModal",
            "NetworkSelectionForm.Actions.ShowModal", "Actions.SetAutoNetworkSelection",
            "PasswordProtectionModeForm.Actions.ShowModal", "PasswordChangeForm.Actions.ShowModal"}));
    // The box was ticked by the property, so the click unticks it and sends false.
    EXPECT_EQ(log_.Calls()[0].args, QVariantList({false}));
}

// Properties set before the widget exists must not be lost. The icon and tab name are available
// without it, and the first Tab call has to bring the boxes in line: 3G only for preference 2 and
// Work for p1.
TEST_F(LntSettingsTabTest, ChangesBeforeTheWidgetWaitForItAndIconsComeOnInitialization)
{
    Connected();
    Set("ConnectionModePreference", 2);
    EXPECT_FALSE(unit_->IsWidgetCreated());
    Executable::ExecuteChildren(QStringLiteral("App.Events.Initialized"));
    auto* properties = GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.Tabs.SettingsTab.Properties")]
                           .GetUnitAs<GuiPropertiesUnit>();
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->GetPropertyVariant(QStringLiteral("IconUrlDisabled")).toString(),
        QStringLiteral(":/Resources/Settings_Icon_Pressed.png"));
    auto* name = GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.Tabs.SettingsTab.TabName")]
                     .GetUnitAs<GuiLocalizationUnit>();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetText(), QStringLiteral("Settings"));

    LntDetailedSettingsTab* tab = Tab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->ConnectionModeComboBox->currentText(), QStringLiteral("3G only"));
    EXPECT_EQ(tab->ProfileComboBox->currentText(), QStringLiteral("Work"));
    EXPECT_EQ(tab->LanguageComboBox->currentData().toInt(), int(LANGUAGE_English));
    EXPECT_EQ(tab->ProfileComboBox->size(), QSize(200, 37));
    EXPECT_EQ(tab->ConnectionModeComboBox->size(), QSize(292, 37));
    // Filling the boxes for the first time changes their current items too, and that must stay
    // silent.
    EXPECT_TRUE(log_.Calls().isEmpty());
}

TEST_F(LntSettingsTabTest, ScreenshotsInEnglishAndRussian)
{
    for (LANGUAGE language : {LANGUAGE_English, LANGUAGE_Russian}) {
        LntLocalizationManager::ResetInstance(language);
        // Deleted first because CreateInstance over an existing instance files a report.
        LntResourceManager::DeleteInstance();
        LntResourceManager::CreateInstance(language);
        Connected();
        LntDetailedSettingsTab* tab = Tab();
        ASSERT_NE(tab, nullptr);
        // By the second pass the widget already exists with English texts, so they have to be
        // refreshed for the new language.
        unit_->updateLocalization();
        tab->show();
        const QString suffix = language == LANGUAGE_English ? QStringLiteral("_en") : QStringLiteral("_ru");
        EXPECT_FALSE(SaveScreenshot(tab, QStringLiteral("SettingsTab") + suffix).isEmpty());
        Set("AppState", 2);
        EXPECT_FALSE(SaveScreenshot(tab, QStringLiteral("SettingsTabNoDevice") + suffix).isEmpty());
        // Looks at the first letter only, so the title must not be empty. Both directions are
        // checked: Cyrillic for Russian, not Cyrillic for English.
        EXPECT_EQ(tab->TitleLabel->text().at(0).script() == QChar::Script_Cyrillic, language == LANGUAGE_Russian);
        Set("AppState", 3);
    }
}

}
