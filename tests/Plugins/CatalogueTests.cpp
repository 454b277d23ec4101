#include "GuiTest.h"

#include "Localization/MessagesLocalizationManager.h"
#include "Localization/RussianMessagesLocalizationManager.h"
#include "Localization/RussianSummaryLocalizationManager.h"
#include "Localization/RussianUpdateLocalizationManager.h"
#include "Localization/SummaryLocalizationManager.h"
#include "Localization/UpdateLocalizationManager.h"

#include <QMap>

#include <memory>

using namespace Tovik::Localization;

namespace {

QMap<QString, QString> Snapshot()
{
    QMap<QString, QString> texts;
    for (const LocalizationProperty* property : qAsConst(LocalizationProperty::Properties))
        texts.insert(property->GetData()->key, property->GetData()->text);
    return texts;
}

const QString& Lookup(const char* key) { return LocalizationManagerBase::LookupValue(QLatin1String(key)); }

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

struct CatalogueCase
{
    const char* name;
    std::function<std::unique_ptr<LocalizationManagerBase>()> english;
    std::function<std::unique_ptr<LocalizationManagerBase>()> russian;
    int keys;
    int translated;
};

TEST_F(CatalogueTest, EachCatalogueRegistersItsKeysAndRussianReplacesItsShare)
{
    const CatalogueCase cases[] = {
        {"messages", [] { return std::make_unique<MessagesLocalizationManager>(LANGUAGE_English); },
            [] { return std::make_unique<RussianMessagesLocalizationManager>(); }, 2, 2},
        {"update", [] { return std::make_unique<UpdateLocalizationManager>(LANGUAGE_English); },
            [] { return std::make_unique<RussianUpdateLocalizationManager>(); }, 46, 40},
        {"summary", [] { return std::make_unique<SummaryLocalizationManager>(LANGUAGE_English); },
            [] { return std::make_unique<RussianSummaryLocalizationManager>(); }, 10, 8},
    };
    for (const CatalogueCase& c : cases) {
        SCOPED_TRACE(c.name);
        QMap<QString, QString> english;
        {
            auto catalogue = c.english();
            EXPECT_EQ(LANGUAGE_English, catalogue->GetLanguage());
            english = Snapshot();
            EXPECT_EQ(c.keys, english.size());
            EXPECT_EQ(c.keys, LocalizationProperty::PropertiesMap.size());
        }
        EXPECT_TRUE(LocalizationProperty::Properties.isEmpty());
        auto russian = c.russian();
        EXPECT_EQ(LANGUAGE_Russian, russian->GetLanguage());
        const QMap<QString, QString> translated = Snapshot();
        ASSERT_EQ(english.keys(), translated.keys());
        int changed = 0;
        for (const QString& key : english.keys())
            changed += english[key] != translated[key] ? 1 : 0;
        EXPECT_EQ(c.translated, changed);
        EXPECT_TRUE(asserts_.IsEmpty()) << "every Russian key is registered";
    }
}

TEST_F(CatalogueTest, TextsAndKeysReadAsTheWindowsUseThem)
{
    UpdateLocalizationManager update(LANGUAGE_English);
    EXPECT_EQ(QStringLiteral("Downloaded: 45%"), update.UpdateWindow_DownloadingFormat().arg(45));
    EXPECT_EQ(QStringLiteral("UpdateWindow_FirmwareUpdateProgessText"),
        update.GetId_UpdateWindow_FirmwareUpdateProgessText());
    EXPECT_EQ(QStringLiteral("Close window"), update.UpdateWindow_OkButtonText());

    RussianSummaryLocalizationManager summary;
    EXPECT_EQ(QStringLiteral("Summary"), summary.SummaryWindow_SummaryTitleText());
    EXPECT_EQ(QStringLiteral("Diagnostic Summary"), summary.SummaryWindow_DiagnosticSummaryTitleText());
    EXPECT_EQ(QStringLiteral("SummaryWindow_SummaryCodeFormat"), summary.GetId_SummaryWindow_SummaryCodeFormat());

    RussianMessagesLocalizationManager messages;
    EXPECT_EQ(QStringLiteral("Непрочитанных сообщений: 3"), messages.UnreadMessagesFormatTooltipText().arg(3));
}

TEST_F(CatalogueTest, CataloguesOfOneKeyShareOneTextAndEqualDefaultsStaySeparate)
{
    UpdateLocalizationManager english(LANGUAGE_English);
    {
        // A later catalogue joins the texts: the Russian one turns the live English one Russian.
        RussianUpdateLocalizationManager russian;
        EXPECT_EQ(QStringLiteral("Да"), english.UpdateWindow_YesButtonText());
        UpdateLocalizationManager another(LANGUAGE_English);
        EXPECT_EQ(QStringLiteral("Да"), another.UpdateWindow_YesButtonText());
    }
    LocalizationProperty* available =
        LocalizationProperty::PropertiesMap.value(QStringLiteral("UpdateWindow_UpdateAvailableText"));
    ASSERT_NE(nullptr, available);
    available->GetData()->text = QStringLiteral("changed");
    EXPECT_EQ(QStringLiteral("Доступна новая версия %1."), Lookup("UpdateWindow_UpdateReadyToInstallText"));
}

}
