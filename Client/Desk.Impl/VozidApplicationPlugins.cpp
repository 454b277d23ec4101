#include "VozidApplication.h"

#include "PluginInfo.h"
#include "UiBaseLink.h"
#include "VozidSettings.h"

#include "GuiUnits/GuiPlugin.h"
#include "GuiUnits/GuiScriptableUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "Localization/Language.h"
#include "Localization/Localizable.h"
#include "Localization/LocalizationManagerBase.h"
#include "System/Environment.h"

#include <QWidget>

namespace Tovik {

void VozidApplication::loadPlugins()
{
    for (const char* name : {"Messages", "Update", "Summary"}) {
        const QString path = System::Environment::GetBaseLibraryDirectory() + QStringLiteral("/Desk.")
            + QLatin1String(name) + QStringLiteral(".Impl.dll");
        auto info = std::make_shared<PluginInfo>(path);
        if (!info->IsBound())
            continue;
        info->plugin = info->create();
        if (info->plugin == nullptr)
            continue;
        info->plugin->Initialize();
        plugins.push_back(info);
    }
}

void VozidApplication::unloadPlugins()
{
    for (const std::shared_ptr<PluginInfo>& info : plugins) {
        info->plugin->Deinitialize();
        info->dispose();
    }
}

void VozidApplication::changeLanguage(Localization::LANGUAGE language)
{
    Localization::LocalizationManagerBase::Reset();
    UiBaseLink::ResetTexts(language);
    UiBaseLink::SetResourceLanguage(language);
    Localization::LanguageHelper::UseQtTranslation(language);
    VozidSettings::SetLanguage(language);
    const QStringList pages = UiBaseLink::FlashHtmlPages();
    if (pages.size() == 4)
        GuiUnits::GuiScriptableUnit::SetFlashHtmlPages(pages[0], pages[1], pages[2], pages[3]);
    setAppProperty(QStringLiteral("Language"), static_cast<int>(language));
    setAppProperty(QStringLiteral("LanguageName"), Localization::LanguageHelper::GetLanguageName(language).toLower());
    for (const std::shared_ptr<PluginInfo>& info : plugins)
        info->plugin->ChangeLanguage(language);
    if (GuiUnits::GuiUnitsTree* tree = GuiUnits::GuiUnitsTree::GetInstance())
        tree->updateLocalization();
    for (QWidget* widget : allWidgets())
        if (auto* localizable = dynamic_cast<Localization::Localizable*>(widget))
            localizable->updateLocalization();
}

}
