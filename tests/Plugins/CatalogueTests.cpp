/*
 * Checks the wording that the update, summary and messages windows take from their catalogues.
 * Building a catalogue registers its keys and texts in LocalizationProperty's static Properties
 * and PropertiesMap, which all live catalogues share. The tests build one, copy that shared state
 * with Snapshot and compare it with tables of the expected English and Russian. Once the last
 * catalogue is destroyed both containers must be empty again, so the scopes in these tests matter:
 * a catalogue still alive when another of the same keys is built shares its texts with it.
 */
#include "GuiTest.h"

#include "Localization/MessagesLocalizationManager.h"
#include "Localization/RussianMessagesLocalizationManager.h"
#include "Localization/RussianSummaryLocalizationManager.h"
#include "Localization/RussianUpdateLocalizationManager.h"
#include "Localization/SummaryLocalizationManager.h"
#include "Localization/UpdateLocalizationManager.h"

#include <QPair>
#include <QVector>

#include <functional>
#include <iterator>
#include <memory>
#include <vector>

using namespace Tovik::Localization;

namespace {

// The live catalogue's keys and texts, in the order its members registered them.
QVector<QPair<QString, QString>> Snapshot()
{
    // Holds copies of the strings, so a snapshot stays valid after its catalogue is gone and can
    // be compared with a later one.
    QVector<QPair<QString, QString>> texts;
    // qAsConst keeps the loop from detaching the static container, which a range-for over a
    // non-const Qt container may do.
    for (const LocalizationProperty* property : qAsConst(LocalizationProperty::Properties))
        texts.append({property->GetData()->key, property->GetData()->text});
    return texts;
}

// Reads a text by its key alone, without a catalogue object. It passes on the reference that
// LookupValue returns, so use the result at once and do not hold it while catalogues come and go.
const QString& Lookup(const char* key) { return LocalizationManagerBase::LookupValue(QLatin1String(key)); }

// Makes each test prove that its catalogues took their entries away with them. The catalogues are
// locals of the test body and are destroyed before TearDown runs, so an entry found there would
// leak into the next test.
class CatalogueTest : public GuiTest
{
protected:
    void TearDown() override
    {
        GuiTest::TearDown();
        EXPECT_TRUE(LocalizationProperty::Properties.isEmpty());
        EXPECT_TRUE(LocalizationProperty::PropertiesMap.isEmpty());
    }
};

// One expected entry: the key and its text in each language. The strings are UTF-8 and must be
// turned into QString with fromUtf8, or the Russian would be garbled.
struct KeyTexts
{
    const char* key;
    const char* english;
    const char* russian;
};

// In declaration order; where Russian keeps the English default, both columns hold it.
const KeyTexts updateTexts[] = {
        {"UpdateWindow_CloseButtonText", "Close",
            "Закрыть"},
        {"UpdateWindow_OkButtonText", "Close window",
            "Закрыть"},
        {"UpdateWindow_YesButtonText", "Yes",
            "Да"},
        {"UpdateWindow_NoButtonText", "No",
            "Нет"},
        {"UpdateWindow_CancelButtonText", "Cancel",
            "Отмена"},
        {"UpdateWindow_UpdateTitleText", "%1 update",
            "Обновление %1"},
        {"UpdateWindow_FirmwareUpdateTitleText", "Firmware update",
            "Обновление ПО модема"},
        {"UpdateWindow_CheckingForUpdatesText", "Checking for update...",
            "Проверка наличия обновлений..."},
        {"UpdateWindow_CheckingForUpdatesAdditionalText", "",
            ""},
        {"UpdateWindow_ServerNotAvailableText", "Cannot receive info on new version.",
            "Невозможно получить информацию о новой версии."},
        {"UpdateWindow_ServerNotAvailableAdditionalText", "Please check the connection to the Internet.",
            "Проверьте подключение к сети Интернет."},
        {"UpdateWindow_UpdateAvailableText", "New version of %1 is available.",
            "Доступна новая версия %1."},
        {"UpdateWindow_UpdateReadyToInstallText", "New version of %1 is available.",
            "Доступна новая версия %1."},
        {"UpdateWindow_UpdateAvailableAdditionalText", "Update now?",
            "Вы хотите начать обновление?"},
        {"UpdateWindow_UpdateReadyToInstallAdditionalText", "Update now?",
            "Вы хотите начать обновление?"},
        {"UpdateWindow_NoUpdateText", "You have the latest version of %1.",
            "У Вас установлена последняя версия %1."},
        {"UpdateWindow_NoUpdateAdditionalText", "",
            ""},
        {"UpdateWindow_NoSilentUpdateText", "You have the latest version of %1.",
            "У Вас установлена последняя версия %1."},
        {"UpdateWindow_NoSilentUpdateAdditionalText", "",
            ""},
        {"UpdateWindow_DownloadingFormat", "Downloaded: %1%",
            "Загружено: %1%"},
        {"UpdateWindow_DownloadErrorText", "Download failed due to a network connection error.",
            "Загрузка обновления прервана из-за ошибки сети."},
        {"UpdateWindow_DownloadErrorAdditionalText", "Please try to update later.",
            "Попробуйте позже."},
        {"UpdateWindow_FirmwareUpdateAvailable", "New version of the firmware update is available. Update now?",
            "Доступна новая версия ПО для модема. Вы хотите начать обновление?"},
        {"UpdateWindow_FirmwareUpdateAvailableAdditionalText", "<b>During the update process:</b><br>• Make sure your computer is connected to power source<br>• Do not switch to standby or hibernation mode<br>• Do not close notebook lid<br>• Do not launch any program",
            "<b>Во время процесса обновления:</b><br>• Подключите компьютер к электросети<br>• Не используйте энергосберегающий режим<br>• Не закрывайте крышку ноутбука<br>• Не запускайте другие приложения"},
        {"UpdateWindow_FirmwareUpdateProgessText", "The device upgrade is in progress and will take a couple of minutes.",
            "Пожалуйста, подождите несколько минут для завершения обновления."},
        {"UpdateWindow_FirmwareUpdateProgessAdditionalText", "<b>Warning:</b> Do not turn off your computer or unplug modem during upgrade.",
            "<b>Внимание:</b> Не выключайте компьютер и не отсоединяйте модем во время обновления."},
        {"UpdateWindow_FirmwareDownloadErrorText", "Download failed.",
            "Ошибка загрузки обновления."},
        {"UpdateWindow_FirmwareDownloadErrorAdditionalText", "Please check connection to the Internet and try to update again.",
            "Проверьте подключение к сети Интернет и запустите обновление еще раз."},
        {"UpdateWindow_FirmwareInstallErrorText", "The firmware update failed.",
            "Ошибка обновления."},
        {"UpdateWindow_FirmwareInstallErrorAdditionalText", "",
            ""},
        {"UpdateWindow_FirmwareExternalInstallErrorText", "The firmware update failed.",
            "Ошибка обновления."},
        {"UpdateWindow_FirmwareExternalInstallErrorAdditionalText", "Pull your modem out and then plug it back.",
            "Попробуйте переподключить модем."},
        {"UpdateWindow_FirmwareDeviceLostText", "Device does not respond.",
            "Устройство не отвечает."},
        {"UpdateWindow_FirmwareDeviceLostAdditionalText", "Please check the device status and update progress on <a href=\"OperatorCmd\"><span style=\"text-decoration: underline; color:#666666\">Web interface</span></a>.",
            "Проверьте статус устройства и процесса обновления в <a href=\"OperatorCmd\"><span style=\"text-decoration: underline; color:#666666\">web-интерфейсе</span></a>."},
        {"UpdateWindow_FirmwareUpdateSucceededText", "The update installed successfully.",
            "Обновление успешно завершено."},
        {"UpdateWindow_FirmwareUpdateSucceededAdditionalText", "You are ready to go!",
            "Для продолжения работы закройте окно."},
        {"UpdateWindow_FirmwareUpdateAvailableOffText", "Firmware update is available.",
            "Доступна новая версия ПО для модема."},
        {"UpdateWindow_FirmwareUpdateAvailableOffAdditionalText", "Please connect to the Internet and check for update again.",
            "Пожалуйста, подключитесь к сети Интернет и нажмите «Проверить наличие обновлений» еще раз."},
        {"UpdateWindow_FirmwareUpdateAccessDeniedText", "You need the administrator rights to proceed with the update.",
            "Вам нужны права администратора, чтобы запустить обновление."},
        {"UpdateWindow_FirmwareUpdateAccessDeniedAdditionalText", "",
            ""},
        {"UpdateWindow_InstallInProgressText", "Update process has been already launched in another user session.",
            "Ошибка. Процесс обновления уже запущен другим пользователем."},
        {"UpdateWindow_InstallInProgressAdditionalText", "Please switch to this session and complete the update.",
            "Переключитесь в его учетную запись и завершите обновление."},
        {"UpdateWindow_SetupCorruptedText", "Update failed due to the invalid downloaded setup package.",
            "Обновление прервано, установочный пакет содержит ошибки."},
        {"UpdateWindow_SetupCorruptedAdditionalText", "Please try to update again.",
            "Попробуйте запустить обновление еще раз."},
        {"UpdateWindow_AccessDeniedText", "You need the administrator rights to proceed with the update.",
            "Вам нужны права администратора, чтобы запустить обновление."},
        {"UpdateWindow_AccessDeniedAdditionalText", "",
            ""},
};

// Follows the same order rule as updateTexts. The two title rows are English in both columns,
// because the Russian catalogue leaves those titles alone.
const KeyTexts summaryTexts[] = {
        {"SummaryWindow_SummaryTitleText", "Summary",
            "Summary"},
        {"SummaryWindow_DiagnosticSummaryTitleText", "Diagnostic Summary",
            "Diagnostic Summary"},
        {"SummaryWindow_CollectingDataText", "Collecting data...",
            "Сбор данных..."},
        {"SummaryWindow_SendingDataText", "Sending data...",
            "Отправка данных..."},
        {"SummaryWindow_SendingFailedText", "Unable to send summary to Customer Care.",
            "Ошибка передачи отчета в Контактный центр."},
        {"SummaryWindow_SendingCanceledText", "Sending canceled. The collected data will be displayed for\nlocal view.",
            "Отправка прервана. Собранные данные будут открыты для локального просмотра."},
        {"SummaryWindow_SendingSucceededText", "Sending succeeded.",
            "Отчет отправлен."},
        {"SummaryWindow_SummaryCodeFormat", "Summary code: %1",
            "Код отчета: %1"},
        {"SummaryWindow_CancelButtonText", "Cancel",
            "Отмена"},
        {"SummaryWindow_ShowSummaryButtonText", "Summary",
            "Отчет"},
};

// Compares by position, so both the order and the wording count. One key missing in the middle
// shifts every row after it and gives a run of failures; the lowest declaration number reported is
// where to look.
void ExpectTexts(const std::vector<KeyTexts>& expected, bool russian)
{
    const QVector<QPair<QString, QString>> actual = Snapshot();
    // Not fatal, so that the rows are still compared and name the key at fault. The loop therefore
    // has to stop at the shorter of the two lists.
    EXPECT_EQ(expected.size(), static_cast<size_t>(actual.size()));
    for (size_t i = 0; i < expected.size() && i < static_cast<size_t>(actual.size()); ++i) {
        const KeyTexts& row = expected[i];
        EXPECT_EQ(QString::fromUtf8(row.key), actual[int(i)].first) << "declaration " << i;
        EXPECT_EQ(QString::fromUtf8(russian ? row.russian : row.english), actual[int(i)].second) << row.key;
    }
}

// Holds functions that build the catalogues, not the catalogues themselves. Building one registers
// its texts at once, so ready-made objects in the table would all share the static containers
// before the first case ran.
struct CatalogueCase
{
    const char* name;
    std::function<std::unique_ptr<LocalizationManagerBase>()> english;
    std::function<std::unique_ptr<LocalizationManagerBase>()> russian;
    std::vector<KeyTexts> texts;
};

TEST_F(CatalogueTest, EachCatalogueRegistersItsKeysInOrderWithTheirEnglishAndRussianTexts)
{
    const CatalogueCase cases[] = {
        {"update", [] { return std::make_unique<UpdateLocalizationManager>(LANGUAGE_English); },
            [] { return std::make_unique<RussianUpdateLocalizationManager>(); },
            {std::begin(updateTexts), std::end(updateTexts)}},
        {"summary", [] { return std::make_unique<SummaryLocalizationManager>(LANGUAGE_English); },
            [] { return std::make_unique<RussianSummaryLocalizationManager>(); },
            {std::begin(summaryTexts), std::end(summaryTexts)}},
    };
    for (const CatalogueCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Lives in a block of its own so that its entries are gone before the Russian one is
            // built. The Russian catalogue then has to register every key itself and cannot lean
            // on the English one's.
            auto catalogue = c.english();
            EXPECT_EQ(LANGUAGE_English, catalogue->GetLanguage());
            ExpectTexts(c.texts, false);
            // The list would hold a key registered twice as two entries, the map as one. Equal
            // sizes mean that each key is registered once.
            EXPECT_EQ(c.texts.size(), static_cast<size_t>(LocalizationProperty::PropertiesMap.size()));
        }
        EXPECT_TRUE(LocalizationProperty::Properties.isEmpty());
        // Destroyed at the end of each pass, so the next case starts with empty containers.
        auto russian = c.russian();
        EXPECT_EQ(LANGUAGE_Russian, russian->GetLanguage());
        ExpectTexts(c.texts, true);
        // A Russian text given for a key that was never registered would not show in the
        // comparison above; it shows here, as a collected assert.
        EXPECT_TRUE(asserts_.IsEmpty()) << "every Russian key is registered";
    }
}

// The messages texts are ours to word; the controller relies on the Russian catalogue holding the
// English keys and on the unread text's count marker.
TEST_F(CatalogueTest, RussianMessagesCatalogueReplacesEachEnglishTextAndKeepsTheCountMarker)
{
    // Declared outside the block because it is needed after the English catalogue is destroyed.
    QVector<QPair<QString, QString>> english;
    {
        MessagesLocalizationManager catalogue(LANGUAGE_English);
        english = Snapshot();
        // The count is put in place of %1 with arg(). Without the marker, arg() would return the
        // text unchanged and the number would be lost.
        EXPECT_TRUE(catalogue.UnreadMessagesFormatTooltipText().contains(QLatin1String("%1")));
        EXPECT_FALSE(catalogue.UnsupportedMessagesText().isEmpty());
    }
    RussianMessagesLocalizationManager russian;
    EXPECT_EQ(LANGUAGE_Russian, russian.GetLanguage());
    const QVector<QPair<QString, QString>> translated = Snapshot();
    // Fatal, because the loop uses one index for both lists and would run past the end of a
    // shorter translation.
    ASSERT_EQ(english.size(), translated.size());
    for (int i = 0; i < english.size(); ++i) {
        EXPECT_EQ(english[i].first, translated[i].first);
        // Every message text has to differ between the languages. A new text that is meant to read
        // the same in both, or to be empty in both as some update texts are, would fail here.
        EXPECT_NE(english[i].second, translated[i].second) << english[i].first.toStdString();
    }
    EXPECT_TRUE(russian.UnreadMessagesFormatTooltipText().contains(QLatin1String("%1")));
    EXPECT_TRUE(asserts_.IsEmpty()) << "every Russian key is registered";
}

TEST_F(CatalogueTest, TextsAndKeysReadAsTheWindowsUseThem)
{
    // The three catalogues in this test stay alive together until it ends. The key prefixes,
    // UpdateWindow_ and SummaryWindow_, keep the update and summary texts from overwriting each
    // other.
    UpdateLocalizationManager update(LANGUAGE_English);
    // Only %1 is replaced. The percent sign after it has no digit behind it, so it stays as text:
    // "Downloaded: %1%" with 45 gives "Downloaded: 45%".
    EXPECT_EQ(QStringLiteral("Downloaded: 45%"), update.UpdateWindow_DownloadingFormat().arg(45));
    // GetId_ returns the key itself, spelled exactly as it was registered. Changing the spelling,
    // "Progess" included, means changing the getter, the table row and the Russian text's key
    // together.
    EXPECT_EQ(QStringLiteral("UpdateWindow_FirmwareUpdateProgessText"),
        update.GetId_UpdateWindow_FirmwareUpdateProgessText());
    EXPECT_EQ(QStringLiteral("Close window"), update.UpdateWindow_OkButtonText());

    RussianSummaryLocalizationManager summary;
    // A Russian catalogue still answers with the English default for a key it has no text of its
    // own for.
    EXPECT_EQ(QStringLiteral("Summary"), summary.SummaryWindow_SummaryTitleText());
    EXPECT_EQ(QStringLiteral("Diagnostic Summary"), summary.SummaryWindow_DiagnosticSummaryTitleText());
    EXPECT_EQ(QStringLiteral("SummaryWindow_SummaryCodeFormat"), summary.GetId_SummaryWindow_SummaryCodeFormat());

    RussianMessagesLocalizationManager messages;
    // The number stands after a colon, so the Russian words need no plural form to match it.
    EXPECT_EQ(QStringLiteral("Непрочитанных сообщений: 3"), messages.UnreadMessagesFormatTooltipText().arg(3));
}

// Pins down two rules of the shared entries: catalogues with the same key see one text, whichever
// was built first, and two keys never share an entry just because their texts are equal.
TEST_F(CatalogueTest, CataloguesOfOneKeyShareOneTextAndEqualDefaultsStaySeparate)
{
    UpdateLocalizationManager english(LANGUAGE_English);
    {
        // A later catalogue joins the texts: the Russian one turns the live English one Russian.
        RussianUpdateLocalizationManager russian;
        // The English object answers in Russian because its getter reads the shared entry and
        // keeps no text of its own.
        EXPECT_EQ(QStringLiteral("Да"), english.UpdateWindow_YesButtonText());
        UpdateLocalizationManager another(LANGUAGE_English);
        // Building another English catalogue does not bring English back: a default is used only
        // when its key is not registered yet.
        EXPECT_EQ(QStringLiteral("Да"), another.UpdateWindow_YesButtonText());
    }
    // The block's two catalogues are gone, but english still keeps the entries alive, and they
    // keep the Russian wording. For an unknown key, value() would give a null pointer, hence the
    // check before it is used.
    LocalizationProperty* available =
        LocalizationProperty::PropertiesMap.value(QStringLiteral("UpdateWindow_UpdateAvailableText"));
    ASSERT_NE(nullptr, available);
    // Changes the entry behind one key directly. UpdateAvailable and UpdateReadyToInstall have the
    // same wording in both languages, so if entries were shared by text, the second key would now
    // read "changed" too.
    available->GetData()->text = QStringLiteral("changed");
    EXPECT_EQ(QStringLiteral("Доступна новая версия %1."), Lookup("UpdateWindow_UpdateReadyToInstallText"));
}

}
