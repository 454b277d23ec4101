#include "UiBaseLink.h"

#include <QIcon>
#include <QWidget>

#include "GUI/VozidForm.h"
#include "GuiExtensionsManager.h"
#include "Localization/LocalizationManager.h"
#include "Localization/ResourceManager.h"
#include "Statistics/VozidStatisticsManager.h"

namespace Tovik {

using Localization::LocalizationManager;
using Localization::ResourceManager;

bool UiBaseLink::LoadExtension()
{
    GuiExtensionsManager::CreateInstance();
    return IsExtensionLoaded();
}

bool UiBaseLink::IsExtensionLoaded()
{
    GuiExtensionsManager* manager = GuiExtensionsManager::GetInstance();
    return manager != nullptr && manager->IsLoaded();
}

void UiBaseLink::CreateCatalogues(Localization::LANGUAGE language)
{
    if (!IsExtensionLoaded())
        return;
    ResourceManager::CreateInstance(language);
    LocalizationManager::ResetInstance(language);
}

void UiBaseLink::InitializeExtension(const QString& storageDirectory, bool developerExtras)
{
    if (!IsExtensionLoaded())
        return;
    if (auto* entry = GuiExtensionsManager::Entry(&GuiExtensionsManager::InitializeVozidExtension))
        entry(storageDirectory, developerExtras);
}

void UiBaseLink::DeinitializeExtension()
{
    if (!IsExtensionLoaded())
        return;
    if (auto* entry = GuiExtensionsManager::Entry(&GuiExtensionsManager::DeinitializeVozidExtension))
        entry();
}

void UiBaseLink::ResetTexts(Localization::LANGUAGE language)
{
    if (IsExtensionLoaded())
        LocalizationManager::ResetInstance(language);
}

LocalizationManager* UiBaseLink::Texts() { return IsExtensionLoaded() ? LocalizationManager::GetInstance() : nullptr; }

Localization::LANGUAGE UiBaseLink::TextsLanguage()
{
    LocalizationManager* texts = IsExtensionLoaded() ? LocalizationManager::GetInstance() : nullptr;
    return texts != nullptr ? texts->GetLanguage() : Localization::LANGUAGE_Russian;
}

void UiBaseLink::SetResourceLanguage(Localization::LANGUAGE language)
{
    if (ResourceManager* resources = IsExtensionLoaded() ? ResourceManager::GetInstance() : nullptr)
        resources->SetLanguage(language);
}

QIcon UiBaseLink::MainIcon()
{
    ResourceManager* resources = IsExtensionLoaded() ? ResourceManager::GetInstance() : nullptr;
    return resources != nullptr ? resources->MainIcon() : QIcon();
}

QString UiBaseLink::ApplicationFontFamilyName()
{
    ResourceManager* resources = IsExtensionLoaded() ? ResourceManager::GetInstance() : nullptr;
    return resources != nullptr ? resources->ApplicationFontFamilyName() : QString();
}

QString UiBaseLink::StyleSheet()
{
    ResourceManager* resources = IsExtensionLoaded() ? ResourceManager::GetInstance() : nullptr;
    return resources != nullptr ? resources->VozidStyleSheet() : QString();
}

QStringList UiBaseLink::FlashHtmlPages()
{
    ResourceManager* resources = IsExtensionLoaded() ? ResourceManager::GetInstance() : nullptr;
    if (resources == nullptr)
        return QStringList();
    return {resources->GetFlashRequiredHtml(), resources->GetFlashDownloadProgressHtml(),
        resources->GetFlashDownloadCompleteHtml(), resources->GetFlashDownloadErrorHtml()};
}

using Statistics::VozidStatisticsManager;

void UiBaseLink::CreateStatistics(bool enabled) { VozidStatisticsManager::CreateInstance(enabled); }

bool UiBaseLink::IsStatisticsEnabled()
{
    VozidStatisticsManager* statistics = VozidStatisticsManager::GetInstance();
    return statistics != nullptr && statistics->IsEnabled();
}

void UiBaseLink::StartStatistics(const QString& userInstallationId)
{
    VozidStatisticsManager::GetInstance()->Start(userInstallationId);
}

void UiBaseLink::StopStatistics() { VozidStatisticsManager::GetInstance()->Stop(); }

void UiBaseLink::CountOpenFromShortcut()
{
    VozidStatisticsManager::GetInstance()->ProcessOpen_MainWindowFromShortcut();
}

void UiBaseLink::SetActiveFormHighlighted(bool value) { GUI::VozidForm::setActiveFormHighlighted(value); }
GUI::VozidForm* UiBaseLink::AsVozidForm(QWidget* widget) { return qobject_cast<GUI::VozidForm*>(widget); }

}
