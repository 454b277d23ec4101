/*
 * Checks the text catalogues against the process-wide registry that building one fills: Properties
 * holds the entries in order and PropertiesMap finds them by key. The cases build a catalogue as a
 * local, then read its texts through the getters, by key with Lookup, or as a whole with Snapshot.
 * Some also write into a live entry to see whether the getters follow it. A change of language
 * runs in a fixed order: reset the texts, destroy the old catalogue, build the next. The fixture
 * expects an empty registry at the end, so no catalogue may outlive its case.
 */
#include "GuiTest.h"

#include "Localization/LocalizationManager.h"
#include "Localization/RussianLocalizationManager.h"

#include "ClientTexts.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <memory>

using namespace Tovik::Localization;
using Tovik::Network::SIGNAL_LEVEL;

namespace {

// Passes on the registry's own string by reference, not a copy, which lets the cases compare
// addresses as well as contents.
const QString& Lookup(const char* key) { return LocalizationManagerBase::LookupValue(QString::fromLatin1(key)); }

// Every key's text as the registry holds it now.
QMap<QString, QString> Snapshot()
{
    // The map sorts by key, so two snapshots compare equal whatever the order of registration. It
    // holds its own string values, so it stays valid after the texts are reset and the catalogue
    // is gone.
    QMap<QString, QString> texts;
    for (const LocalizationProperty* property : qAsConst(LocalizationProperty::Properties))
        texts.insert(property->GetData()->key, property->GetData()->text);
    // A key registered twice would collapse into one entry here, so the size of a snapshot can be
    // held against the size of Properties.
    return texts;
}

// Keys that are registered although their text is empty. The Russian catalogue leaves them blank
// too, so the language switch case adds them to the texts it expects to find unchanged.
const char* const kBlankKeys[] = {
    "MainWindow_NoNetworkView_AdditionalText",
    "MainWindow_WifiConnectedView_AdditionalTextFormat",
    "MainWindow_WifiNoNetworkView_AdditionalText",
    "MainWindow_WifiReadyToConnectView_AdditionalText",
    "MainWindow_FixedCableUnpluggedView_AdditionalText",
};

class LocalizationManagerTest : public GuiTest
{
protected:
    // Runs after the test body has returned, when the catalogues held as locals there are already
    // destroyed.
    void TearDown() override
    {
        GuiTest::TearDown();
        // The registry is process-wide: every case leaves it empty.
        EXPECT_TRUE(LocalizationProperty::Properties.isEmpty());
        EXPECT_TRUE(LocalizationProperty::PropertiesMap.isEmpty());
    }
};

// Compares the registry with kClientTexts, the table of expected keys and texts.
TEST_F(LocalizationManagerTest, RegistersEveryKeyOnceInTableOrder)
{
    LocalizationManager texts(LANGUAGE_English);
    EXPECT_EQ(LANGUAGE_English, texts.GetLanguage());

    QSet<QString> described;
    QStringList expectedOrder;
    // Collects the table's keys twice: as a set for quick lookup and as a list that keeps the
    // order.
    for (const ClientText& row : kClientTexts) {
        described.insert(QString::fromLatin1(row.key));
        expectedOrder << QString::fromLatin1(row.key);
    }
    QSet<QString> keys;
    QStringList order;
    for (const LocalizationProperty* property : qAsConst(LocalizationProperty::Properties)) {
        const QString& key = property->GetData()->key;
        EXPECT_FALSE(keys.contains(key)) << "registered twice: " << qPrintable(key);
        keys.insert(key);
        // Pointers are compared, so the list and the map must refer to the same property object,
        // not to two objects with equal contents.
        EXPECT_EQ(property, LocalizationProperty::PropertiesMap.value(key)) << qPrintable(key);
        // Keys that the table does not describe are left out of the order check, so an extra key
        // does not fail it, while a missing or misplaced one does.
        if (described.contains(key))
            order << key;
    }
    // No key repeats in the list and each is found in the map, so equal sizes also rule out a key
    // that is in the map alone.
    EXPECT_EQ(LocalizationProperty::Properties.size(), LocalizationProperty::PropertiesMap.size());
    EXPECT_EQ(expectedOrder, order);
    // Blanks and line feeds included.
    for (const ClientText& row : kClientTexts)
        EXPECT_EQ(QString::fromUtf8(row.text), Lookup(row.key)) << row.key;
}

TEST_F(LocalizationManagerTest, MembersReadTheLiveEntryAndIdsSurviveAReset)
{
    LocalizationManager texts(LANGUAGE_English);
    // Pairs of member pointers, so one loop can run the same checks on several getters. The id
    // getters are not const, which is why the catalogue is not either.
    const struct
    {
        const QString& (LocalizationManager::*text)() const;
        const QString& (LocalizationManager::*id)();
        const char* key;
    } members[] = {
        {&LocalizationManager::MonthNames_January, &LocalizationManager::GetId_MonthNames_January,
            "MonthNames_January"},
        {&LocalizationManager::CloseButtonText, &LocalizationManager::GetId_CloseButtonText, "CloseButtonText"},
        {&LocalizationManager::MainWindow_CloseButtonToolTip, &LocalizationManager::GetId_MainWindow_CloseButtonToolTip,
            "MainWindow_CloseButtonToolTip"},
        {&LocalizationManager::MessageBox_OkButtonText, &LocalizationManager::GetId_MessageBox_OkButtonText,
            "MessageBox_OkButtonText"},
    };
    for (const auto& member : members) {
        EXPECT_EQ(QString::fromLatin1(member.key), (texts.*member.id)());
        // Equal addresses show that the getter returns the string inside the registry entry. A
        // getter with a cached copy would pass a comparison of texts but fail here.
        EXPECT_EQ(&Lookup(member.key), &(texts.*member.text)()) << member.key;
    }

    // Keys 13 and 117 read the same but are separate entries.
    LocalizationProperty::PropertiesMap.value(QStringLiteral("CloseButtonText"))->GetData()->text =
        QStringLiteral("Shut");
    // The new text shows at once, without rebuilding the catalogue, and the other entry with the
    // same wording keeps its own.
    EXPECT_EQ(QStringLiteral("Shut"), texts.CloseButtonText());
    EXPECT_EQ(QStringLiteral("Close"), texts.MainWindow_CloseButtonToolTip());

    // Clears the texts while the catalogue is still alive. The ids must still be readable
    // afterwards, as they do not depend on the text.
    LocalizationManagerBase::Reset();
    EXPECT_TRUE(texts.CloseButtonText().isEmpty());
    EXPECT_EQ(QStringLiteral("CloseButtonText"), texts.GetId_CloseButtonText());
}

TEST_F(LocalizationManagerTest, ExabyteUsesTheCyrillicLetterAndBlankKeysExist)
{
    LocalizationManager texts(LANGUAGE_English);
    // Compared as UTF-8 bytes because the Cyrillic letter looks just like the Latin one on screen,
    // so a swapped letter would be hard to see in a plain string.
    EXPECT_EQ(
        QByteArray("\x25\x31\x20\xD0\x95\x42"), texts.InformationalWindow_NetworkTab_DataExabyteFormatText().toUtf8());
    for (const char* key : {"InformationalWindow_NetworkTab_DataKilobytesFormatText",
             "InformationalWindow_NetworkTab_DataMegabytesFormatText",
             "InformationalWindow_NetworkTab_DataGigabytesFormatText",
             "InformationalWindow_NetworkTab_DataTerabyteFormatText",
             "InformationalWindow_NetworkTab_DataPetabyteFormatText"}) {
        const QByteArray text = Lookup(key).toUtf8();
        // A character outside ASCII takes at least two bytes in UTF-8, so the UTF-8 and Latin-1
        // forms are equal only for pure ASCII text. A Cyrillic letter in one of these units would
        // fail the next check.
        EXPECT_EQ(5, text.size()) << key;
        EXPECT_EQ(text, Lookup(key).toLatin1()) << key;
    }

    for (const char* key : kBlankKeys) {
        // An absent key must not pass for a blank one, so presence is checked first, and a failure
        // ends the case before the lookup.
        ASSERT_TRUE(LocalizationProperty::PropertiesMap.contains(QString::fromLatin1(key))) << key;
        EXPECT_TRUE(Lookup(key).isEmpty()) << key;
    }
    EXPECT_TRUE(texts.MainWindow_NoNetworkView_AdditionalText().isEmpty());
}

TEST_F(LocalizationManagerTest, MonthNamesAndSignalWords)
{
    LocalizationManager texts(LANGUAGE_English);
    // Months count from 1. The values next to the range, 0 and 13, and a negative one give an
    // empty name.
    const struct
    {
        int month;
        const char* name;
    } months[] = {{0, ""}, {1, "January"}, {12, "December"}, {13, ""}, {-1, ""}};
    for (const auto& m : months)
        EXPECT_EQ(QString::fromLatin1(m.name), texts.GetMonthName(m.month)) << m.month;
    // The month name is read from the live entry as well, so a changed text must come back for
    // month 5.
    LocalizationProperty::PropertiesMap.value(QStringLiteral("MonthNames_May"))->GetData()->text =
        QStringLiteral("Mai");
    EXPECT_EQ(QStringLiteral("Mai"), texts.GetMonthName(5));

    // Levels 0 and 1 share one wording.
    EXPECT_EQ(QStringLiteral("poor signal"), texts.StatusTooltip_SignalQualityText(Tovik::Network::SIGNAL_LEVEL_0));
    EXPECT_EQ(QStringLiteral("poor signal"), texts.StatusTooltip_SignalQualityText(Tovik::Network::SIGNAL_LEVEL_1));
    EXPECT_EQ(QStringLiteral("super signal"), texts.StatusTooltip_SignalQualityText(Tovik::Network::SIGNAL_LEVEL_5));
    // 6 lies just past the highest level. The text is empty and the value is reported once through
    // the assert recorder.
    EXPECT_TRUE(texts.StatusTooltip_SignalQualityText(static_cast<SIGNAL_LEVEL>(6)).isEmpty());
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("Unexpected switch value: 6")));
    asserts_.Take();

    // Written as a code point because a long dash is easily mistaken for a hyphen in source.
    EXPECT_EQ(QString(QChar(0x2014)), texts.GetInvalidSignText());
}

// What the client does on a change of language: clear the texts, drop the catalogue, build the
// new one (and the operator's on top of it), and back again.
TEST_F(LocalizationManagerTest, SwitchingToRussianAndBack)
{
    // Held through the base type so that the same pointer can later own the Russian catalogue.
    auto catalogue = std::make_unique<LocalizationManager>(LANGUAGE_English);
    const QMap<QString, QString> english = Snapshot();

    LocalizationManagerBase::Reset();
    // Dropped explicitly because the assignment below builds its right-hand side first. Without
    // this line the old and new catalogues would be registered at the same time for a moment.
    catalogue.reset();
    catalogue = std::make_unique<RussianLocalizationManager>();
    EXPECT_EQ(LANGUAGE_Russian, catalogue->GetLanguage());
    // The Russian catalogue registers the same keys as the English one.
    EXPECT_EQ(english.size(), LocalizationProperty::Properties.size());
    EXPECT_EQ(english.size(), LocalizationProperty::PropertiesMap.size());

    // A sample of texts with something to lose: a line feed, trailing spaces, and placeholders in
    // reverse order, where the second argument is printed before the first.
    const struct
    {
        const char* key;
        const char* text;
    } rows[] = {
        {"MonthNames_January", "январь"},
        {"StatusTooltip_ConnectedStateWithTechnology_TextFormat", "%2: Подключен к %1"},
        {"MainWindow_SelfCareButtonText", "Личный\nкабинет"},
        {"MainWindow_WaitAutoconnectView_AdditionalText", "Автоподключение: "},
        {"InformationalWindow_AboutTab_CallCenterText", "Контактный центр: "},
        {"InformationalWindow_NetworkTab_DataExabyteFormatText", "%1 ЭБ"},
        {"MessageBox_OkButtonText", "\xD0\x9E\xD0\xBA"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(QString::fromUtf8(row.text), Lookup(row.key)) << row.key;
    EXPECT_EQ(QStringLiteral("декабрь"), catalogue->GetMonthName(12));
    EXPECT_EQ(
        QStringLiteral("плохой сигнал"), catalogue->StatusTooltip_SignalQualityText(Tovik::Network::SIGNAL_LEVEL_0));
    const QString flash = catalogue->FlashPlayerInstalledMessageText();
    // One line feed and no carriage return: the line break must not arrive in the two-character
    // form.
    EXPECT_EQ(1, flash.count(QLatin1Char('\n')));
    EXPECT_FALSE(flash.contains(QLatin1Char('\r')));

    // Every key but these has a Russian text: the nineteen left in English, and those whose
    // Russian text reads as the English one.
    const QStringList sameAsEnglish = {
        QStringLiteral("StatusTooltip_StatusFormat"),
        QStringLiteral("StatusTooltip_SignalStatusFormat"),
        QStringLiteral("StatusTooltip_WifiStatusFormat"),
        QStringLiteral("StatusTooltip_WifiSignalStatusFormat"),
        QStringLiteral("StatusTooltip_EthernetStatusFormat"),
        QStringLiteral("DeviceTechnology4gText"),
        QStringLiteral("DeviceTechnologyWimaxText"),
        QStringLiteral("DeviceTechnology3gText"),
        QStringLiteral("DeviceTechnology2gText"),
        QStringLiteral("MainMenu_ThreeState_TurnOnWifiDeviceText"),
        QStringLiteral("InformationalWindow_NetworkTab_SignalQualityFormatText"),
        QStringLiteral("InformationalWindow_NetworkTab_SignalStrengthFormatText"),
        QStringLiteral("InformationalWindow_NetworkTab_InvalidSignalQualityFormatText"),
        QStringLiteral("InformationalWindow_NetworkTab_InvalidSignalStrengthFormatText"),
        QStringLiteral("InformationalWindow_NetworkTab_SignalFormatText"),
        QStringLiteral("InformationalWindow_NetworkTab_Signal3gFormatText"),
        QStringLiteral("InformationalWindow_NetworkTab_InvalidSignal3gFormatText"),
        QStringLiteral("InformationalWindow_NetworkTab_SignalWifiFormatText"),
        QStringLiteral("InformationalWindow_AboutTab_DeviceId3gppText"),
        QStringLiteral("MainMenu_ThreeState_TurnOnMainDeviceText"),
        QStringLiteral("MainWindow_WimaxOnButtonText"),
    };
    QStringList expectedSame = sameAsEnglish;
    for (const char* key : kBlankKeys)
        expectedSame.append(QString::fromLatin1(key));
    QStringList same;
    const QMap<QString, QString> russian = Snapshot();
    // Collects the keys whose text did not change with the language. A key unknown to the English
    // snapshot would read as an empty string here, so it would count as unchanged if its Russian
    // text were blank.
    for (auto it = russian.cbegin(); it != russian.cend(); ++it) {
        if (it.value() == english.value(it.key()))
            same.append(it.key());
    }
    // Both lists are sorted because the expected one is written in no key order. The 21 names
    // above and the 5 blank keys make 26, and the comparison fails on a missing key as well as on
    // an extra one.
    same.sort();
    expectedSame.sort();
    EXPECT_EQ(expectedSame, same);

    // The operator's catalogue, built next, shares the Russian texts.
    {
        // Built while the Russian catalogue is still alive, and destroyed at the end of this
        // block, before the texts are reset.
        LocalizationManager operatorTexts(LANGUAGE_Russian);
        EXPECT_EQ(QStringLiteral("январь"), operatorTexts.MonthNames_January());
        // Equal data pointers mean that both getters give the same character buffer, not merely
        // equal text.
        EXPECT_EQ(catalogue->MonthNames_January().constData(), operatorTexts.MonthNames_January().constData());
    }

    // The same order as on the way to Russian.
    LocalizationManagerBase::Reset();
    catalogue.reset();
    catalogue = std::make_unique<LocalizationManager>(LANGUAGE_English);
    EXPECT_EQ(LANGUAGE_English, catalogue->GetLanguage());
    // Compares the whole registry, so a single Russian text left behind would fail.
    EXPECT_EQ(english, Snapshot());
}

TEST_F(LocalizationManagerTest, CopyingARussianCatalogueReplacesNothing)
{
    RussianLocalizationManager russian;
    // Taken before any copy exists, as the count to return to once the copies are gone.
    const int registered = LocalizationProperty::Properties.size();
    // A reference into the live entry, so the assignments below change the registry itself. The
    // capital letter tells this marker from the catalogue's own text, which starts with a small
    // one.
    QString& january = LocalizationProperty::PropertiesMap.value(QStringLiteral("MonthNames_January"))->GetData()->text;
    january = QStringLiteral("Январь");
    {
        RussianLocalizationManager copy(russian);
        RussianLocalizationManager assigned;
        // Written again after a third catalogue has been built, so that the checks below judge the
        // assignment and not that construction.
        january = QStringLiteral("Январь");
        assigned = russian;
        // Both getters must still find the marker, one by its own name and one by month number.
        EXPECT_EQ(QStringLiteral("Январь"), copy.MonthNames_January());
        EXPECT_EQ(QStringLiteral("Январь"), assigned.GetMonthName(1));
    }
    // The copy and the assigned catalogue are destroyed by now, and must have neither left entries
    // behind nor taken the first catalogue's away.
    EXPECT_EQ(registered, LocalizationProperty::Properties.size());
    EXPECT_EQ(QStringLiteral("Январь"), russian.MonthNames_January());
}

}
