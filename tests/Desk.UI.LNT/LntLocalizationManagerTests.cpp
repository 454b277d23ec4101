/*
 * Checks the operator's text catalogue in English, in Russian and after an unknown language value.
 * Each test installs a catalogue with ResetInstance and then reads texts by key through the static
 * lookup, or through the accessors of the installed instance. Both ways depend on the registries
 * in LocalizationProperty, which are shared by the whole process, so a catalogue has to be
 * installed before a lookup. The tests also count what is in those registries, to show that
 * replacing or deleting a catalogue takes its entries away.
 */
#include "GuiTest.h"

#include "Localization/LntLocalizationManager.h"
#include "Localization/LntRussianLocalizationManager.h"

#include <QSet>

using namespace Tovik::Localization;

namespace {

const QString& Lookup(const char* key) { return LocalizationManagerBase::LookupValue(QString::fromLatin1(key)); }

class LntLocalizationManagerTest : public GuiTest
{
protected:
    // Deletes the catalogue whichever language the test left installed, then checks that both
    // registries are empty. An entry left behind would upset the exact counts another test makes.
    void TearDown() override
    {
        LntLocalizationManager::DeleteInstance();
        GuiTest::TearDown();
        EXPECT_TRUE(LocalizationProperty::Properties.isEmpty());
        EXPECT_TRUE(LocalizationProperty::PropertiesMap.isEmpty());
    }
};

// The texts are UTF-8. Some letters are written as byte escapes because they look alike in two
// alphabets: \x61 is a Latin a inside a Cyrillic word, and \xD0\x95 is a Cyrillic letter standing
// before a Latin B.
struct Anchor
{
    const char* key;
    // Null means that the text is not checked in this language; an empty string means that the
    // text must be empty.
    const char* english;
    const char* russian;
};

// Texts whose exact code points matter, and base keys in each of their fates: replaced by the
// operator in both languages, in English only, in Russian only, or not at all.
const Anchor kAnchors[] = {
    {"MainWindow_ConnectingView_TitleText", "Connecting<br>to network", "Подключение<br>к сети"},
    {"MainWindow_WaitAutoconnectView_AutoconnectFormatText", "Autoconnecting: %1", "Автоподключение: %1"},
    {"DeviceTechnology4gText", "4G+", "4G+"},
    {"MainWindow_WifiNoNetworkView_TitleText", nullptr, "Нет сетей"},
    {"NetworkTab_BsidText", "BSID:", "BSID:"},
    {"SettingsTab_AutoconnectionText", "Language:", "Language:"},
    {"PasswordChangeForm_OkButtonText", "OK", "\xD0\x9E\xD0\x9A"},
    {"PasswordResetForm_TitleLabelText", "PUK-unlock", " Ввод PUK-кода для разблокировки "},
    {"PasswordChangeForm_TriesCountLabelText_1", "1 attempt left", "У вас остал\x61сь 1 попытк\x61"},
    {"PasswordResetForm_TriesCountLabelFormat", "%1 attempts left", "У вас осталось %1 попыток"},
    {"StatisticsTab_SentText", "\xE2\x80\x93 Upload speed", "\xE2\x80\x93 Отправка"},
    {"StatisticsTab_ExabyteFormatText",
        "%1 \xD0\x95"
        "B",
        "%1 ЭБ"},
    {"SimAbsentView_InformationalLabelText", "", ""},
    {"PasswordResetRequiredView_AdditionalTextLabelText", "", ""},
    {"PasswordResetRequiredView_AdditionalTextLabelText_0", "Please contact Call Center.",
        "Обратитесь, пожалуйста,<br>в офис оператора."},
    {"BalanceCurrencyName", "rub.", "руб."},
    {"DisconnectConfirmation_Text", "Do you want to disconnect from the network?", "Вы хотите отключиться от сети?"},
    // The tabs', forms' and views' own texts, as the operator edition names them.
    {"AboutTab_PhoneNumberText", "Phone number:", "Номер телефона:"},
    {"SettingsTab_NetworkModeText", "Network Mode:", "Режим сети:"},
    {"SettingsTab_AutoConnectText", "Autoconnect", "Автоподключение"},
    {"SettingsTab_Language_RussianText", "Russian", "Русский"},
    {"SettingsTab_EditButton_TooltipText", "Edit", "Изменить"},
    {"SettingsTab_DeleteButton_TooltipText", "Delete", "Удалить"},
    {"SettingsTab_NetworkSelectionModeEditButton_TooltipText", "Edit", "Изменить"},
    {"NetworkSelectionForm_ScanningButtonText", "Scan", "Поиск"},
    {"NetworkSelectionForm_ProgressLabel_ScanningText", "Scanning...", "Подождите,<br>идет сканирование..."},
    {"NetworkTab_NetworkNameText", "Network name:", "Имя сети:"},
    {"StatisticsTab_MbpsText", "Mbps", "Мбит/с"},
    {"StatisticsTab_SecText", "Sec", "Сек"},
    {"DetailedForm_SummaryButtonText", "Summary", "Сводка"},
    {"CardUnlockCodeRequiredView_WrongCodeText", "Wrong unlock code", "Неверный код"},
};

// Reads whichever catalogue is installed, so the caller has to reset to the matching language
// first.
void ExpectAnchors(bool russian)
{
    for (const Anchor& anchor : kAnchors) {
        const char* expected = russian ? anchor.russian : anchor.english;
        if (expected == nullptr)
            continue;
        EXPECT_EQ(Lookup(anchor.key), QString::fromUtf8(expected)) << anchor.key << (russian ? " ru" : " en");
    }
}

// Going back to English shows that no Russian replacement outlives the switch.
TEST_F(LntLocalizationManagerTest, AnchorsInEnglishAndAfterASwitchToRussianAndBack)
{
    EXPECT_EQ(LntLocalizationManager::GetInstance(), nullptr);
    EXPECT_EQ(asserts_.Take().size(), 1); // no catalogue yet

    LntLocalizationManager::ResetInstance(LANGUAGE_English);
    LntLocalizationManager* english = LntLocalizationManager::GetInstance();
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->GetLanguage(), LANGUAGE_English);
    ExpectAnchors(false);
    // The accessor and the lookup read one text entry.
    EXPECT_EQ(&english->MainWindow_ConnectingView_TitleText(), &Lookup("MainWindow_ConnectingView_TitleText"));
    // The bytes are "%1 ", a two-byte Cyrillic letter (D0 95) and a Latin B (42); a Latin E would
    // look the same on screen and fail here.
    EXPECT_EQ(english->StatisticsTab_ExabyteFormatText().toUtf8(), QByteArray("\x25\x31\x20\xD0\x95\x42"));

    LntLocalizationManager::ResetInstance(LANGUAGE_Russian);
    LntLocalizationManager* russian = LntLocalizationManager::GetInstance();
    ASSERT_NE(russian, nullptr);
    EXPECT_NE(dynamic_cast<LntRussianLocalizationManager*>(russian), nullptr);
    EXPECT_EQ(russian->GetLanguage(), LANGUAGE_Russian);
    ExpectAnchors(true);
    // The Russian text is two Cyrillic letters that look like "OK", so only a comparison of code
    // points tells them apart.
    EXPECT_NE(russian->PasswordChangeForm_OkButtonText(), QStringLiteral("OK"));
    // A base key neither catalogue of the operator touches keeps the base Russian text.
    EXPECT_EQ(Lookup("MonthNames_January"), QStringLiteral("январь"));

    LntLocalizationManager::ResetInstance(LANGUAGE_English);
    ExpectAnchors(false);
    EXPECT_EQ(Lookup("MonthNames_January"), QStringLiteral("January"));
    // The table has no English text for this key. The operator replaces it in Russian only, so the
    // English lookup has to give what a plain base catalogue gives.
    EXPECT_EQ(Lookup("MainWindow_WifiNoNetworkView_TitleText"),
        LocalizationManager(LANGUAGE_English).MainWindow_WifiNoNetworkView_TitleText());
}

TEST_F(LntLocalizationManagerTest, EveryOperatorKeyIsRegisteredOnceAndAResetLeavesNoOldProperty)
{
    int baseKeys = 0;
    {
        // Counted while the probe lives, in a scope of its own: its entries must be gone before
        // the operator's catalogue is counted below.
        LocalizationManager probe(LANGUAGE_English);
        baseKeys = LocalizationProperty::Properties.size();
    }
    LntLocalizationManager::ResetInstance(LANGUAGE_Russian);
    // The base catalogue object, the operator catalogue's base part and the operator's own keys.
    const int perCatalogue = LocalizationProperty::Properties.size();
    // With 100 base keys this would be 2 * 100 + 163 = 363 entries, but only 263 different keys,
    // as each base key is registered twice.
    EXPECT_EQ(perCatalogue, 2 * baseKeys + 163);
    // The set folds the two entries of a base key into one, which gives the size the map must
    // have.
    QSet<QString> keys;
    for (const LocalizationProperty* property : qAsConst(LocalizationProperty::Properties))
        keys.insert(property->GetData()->key);
    EXPECT_EQ(keys.size(), baseKeys + 163);
    EXPECT_EQ(LocalizationProperty::PropertiesMap.size(), keys.size());

    LntLocalizationManager::ResetInstance(LANGUAGE_English);
    // The same count after a switch shows that the Russian entries went away with their catalogue;
    // had they stayed, it would be larger.
    EXPECT_EQ(LocalizationProperty::Properties.size(), perCatalogue);
    LntLocalizationManager::DeleteInstance();
    EXPECT_TRUE(LocalizationProperty::Properties.isEmpty());
    EXPECT_TRUE(LocalizationProperty::PropertiesMap.isEmpty());
    LntLocalizationManager::DeleteInstance(); // nothing left: nothing happens
}

TEST_F(LntLocalizationManagerTest, UnknownLanguageIsReportedTwiceAndGetsRussian)
{
    // A value outside the two languages used here, which can only come from a cast.
    LntLocalizationManager::ResetInstance(static_cast<LANGUAGE>(3));
    const QStringList reports = asserts_.Take();
    // Asserted rather than expected, because the first report is read by index below.
    ASSERT_EQ(reports.size(), 2) << qPrintable(reports.join(QLatin1Char('|')));
    for (const QString& report : reports)
        EXPECT_TRUE(report.contains(QStringLiteral("Unexpected switch value: 3"))) << qPrintable(report);
    EXPECT_TRUE(reports.at(0).contains(QStringLiteral("LntLocalizationManager"))) << qPrintable(reports.at(0));
    // The bad value still leaves a working catalogue installed, with the complete Russian texts.
    ASSERT_NE(LntLocalizationManager::GetInstance(), nullptr);
    EXPECT_EQ(LntLocalizationManager::GetInstance()->GetLanguage(), LANGUAGE_Russian);
    ExpectAnchors(true);
}

}
