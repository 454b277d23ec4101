// The plug-in cores' frame: loaded, initialised, switched between languages, deinitialised and
// unloaded by the client's own loader; the sanitizer watches every step.
#include "CoreFixture.h"

#include "VozidSettings.h"

#include "GuiUnits/GuiPropertiesUnit.h"
#include "Localization/MessagesLocalizationManager.h"
#include "Localization/UpdateLocalizationManager.h"
#include "Localization/UpdateResourceManager.h"
#include "MessagesExtensionsManager.h"
#include "Update/GuiUnits/UpdateFormUnit.h"
#include "UpdateExtensionsManager.h"

using namespace Tovik;
using Localization::LANGUAGE;
using Localization::LANGUAGE_English;
using Localization::LANGUAGE_Russian;
using Localization::MessagesLocalizationManager;
using Localization::UpdateLocalizationManager;
using Localization::UpdateResourceManager;

namespace {

class PluginModuleTest : public CoreTest
{
protected:
    // The tab notification the messages controller sets, recorded.
    void WatchNotification()
    {
        GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.Actions")].AddChildUnit(
            new GuiUnits::GuiActionUnit(QStringLiteral("SetTabNotificationText"), log_.Unit("Notification")));
    }
    QString LastNotification() const
    {
        QString text;
        for (const CallLog::Call& call : log_.Calls())
            if (call.name == QLatin1String("Notification"))
                text = call.args.value(1).toString();
        return text;
    }
    // Both cores' catalogues and the update resources in the language.
    static void ExpectLanguage(LANGUAGE language)
    {
        ASSERT_NE(MessagesLocalizationManager::GetInstance(), nullptr);
        ASSERT_NE(UpdateLocalizationManager::GetInstance(), nullptr);
        const bool english = language == LANGUAGE_English;
        EXPECT_EQ(MessagesLocalizationManager::GetInstance()->UnreadMessagesFormatTooltipText(),
            english ? QStringLiteral("Unread messages: %1") : QStringLiteral("Непрочитанных сообщений: %1"));
        EXPECT_EQ(UpdateLocalizationManager::GetInstance()->UpdateWindow_CancelButtonText(),
            english ? QStringLiteral("Cancel") : QStringLiteral("Отмена"));
        EXPECT_EQ(UpdateResourceManager::GetInstance()->GetLanguage(), language);
    }
};

}

// Each core registers its plug-in's units through its operator extension before its controller
// adds the handlers; the client keeps both cores.
TEST_F(PluginModuleTest, CoresAreLoadedWithExtensionUnitsAndControllerHandlers)
{
    EXPECT_GE(VozidApplicationTestAccess::PluginCount(), 2);
    ASSERT_NE(MessagesExtensionsManager::GetInstance(), nullptr);
    EXPECT_TRUE(MessagesExtensionsManager::GetInstance()->IsBound());
    EXPECT_TRUE(UpdateExtensionsManager::GetInstance()->IsBound());
    auto& root = GuiUnits::GuiUnitsTree::Root();
    EXPECT_NE(
        dynamic_cast<Update::GuiUnits::UpdateFormUnit*>(root[QStringLiteral("App.UpdateForm")].GetUnit()), nullptr);
    for (const char* handler :
        {"App.UssdForm.Actions.Show", "App.UssdForm.Actions.Hide", "App.Events.NetworkMessageAdded.MessagesController",
            "App.UpdateForm.Actions.SetUpdateResult", "App.Update.Events.UpdateResultChanged.UpdateControllerHandler",
            "App.Events.HideAllFormsRaised.UpdateControllerHandler"})
        EXPECT_NE(root[QLatin1String(handler)].GetUnit(), nullptr) << handler;
}

// A language switch through the client replaces both catalogues and the update resources' language
// and reaches the messages controller, which shows the last unread count in the new language.
TEST_F(PluginModuleTest, LanguageSwitchReachesCataloguesAndTheMessagesController)
{
    WatchNotification();
    Raise(QStringLiteral("App.DetailedForm.Tabs.MessagesTab.Events.UnreadMessagesCountChanged"), {12});
    struct Step
    {
        LANGUAGE language;
        const char* notification;
    } steps[] = {
        {LANGUAGE_English, "Unread messages: 12"},
        {LANGUAGE_Russian, "Непрочитанных сообщений: 12"},
        {LANGUAGE_English, "Unread messages: 12"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.language);
        VozidApplication::getInstance()->changeLanguage(step.language);
        ExpectLanguage(step.language);
        EXPECT_EQ(LastNotification(), QString::fromUtf8(step.notification));
    }
}

// Unloading and loading again makes fresh plug-in objects, which start in the stored language,
// whatever the language was before.
TEST_F(PluginModuleTest, ReloadStartsInTheStoredLanguage)
{
    for (LANGUAGE language : {LANGUAGE_English, LANGUAGE_Russian}) {
        SCOPED_TRACE(language);
        VozidApplication::getInstance()->changeLanguage(
            language == LANGUAGE_English ? LANGUAGE_Russian : LANGUAGE_English);
        GuiUnits::GuiUnitsTree::DeleteInstance();
        VozidApplicationTestAccess::UnloadPlugins();
        EXPECT_EQ(VozidApplicationTestAccess::PluginCount(), 0);
        VozidSettings::SetLanguage(language);
        GuiUnits::GuiUnitsTree::CreateInstance();
        VozidApplicationTestAccess::LoadPlugins();
        EXPECT_GE(VozidApplicationTestAccess::PluginCount(), 2);
        ExpectLanguage(language);
    }
}
