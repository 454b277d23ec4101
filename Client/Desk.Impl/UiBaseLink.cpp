#include "UiBaseLink.h"

#include <QIcon>
#include <QWidget>

#if __has_include("GuiExtensionsManager.h")
#define LUNETRA_HAS_EXTENSIONS 1
#include "GuiExtensionsManager.h"
#include "Localization/LocalizationManager.h"
#include "Localization/ResourceManager.h"
#endif
#if __has_include("Statistics/VozidStatisticsManager.h")
#define LUNETRA_HAS_STATISTICS 1
#include "Statistics/VozidStatisticsManager.h"
#endif
#if __has_include("GUI/VozidForm.h")
#define LUNETRA_HAS_VOZID_FORM 1
#include "GUI/VozidForm.h"
#endif

namespace Tovik {

#ifdef LUNETRA_HAS_EXTENSIONS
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
#else
bool UiBaseLink::LoadExtension() { return false; }
bool UiBaseLink::IsExtensionLoaded() { return false; }
void UiBaseLink::CreateCatalogues(Localization::LANGUAGE) { }
void UiBaseLink::InitializeExtension(const QString&, bool) { }
void UiBaseLink::DeinitializeExtension() { }
void UiBaseLink::ResetTexts(Localization::LANGUAGE) { }
Localization::LANGUAGE UiBaseLink::TextsLanguage() { return Localization::LANGUAGE_Russian; }
void UiBaseLink::SetResourceLanguage(Localization::LANGUAGE) { }
QIcon UiBaseLink::MainIcon() { return QIcon(); }
QString UiBaseLink::ApplicationFontFamilyName() { return QString(); }
QString UiBaseLink::StyleSheet() { return QString(); }
QStringList UiBaseLink::FlashHtmlPages() { return QStringList(); }
#endif

#ifdef LUNETRA_HAS_STATISTICS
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
#else
void UiBaseLink::CreateStatistics(bool) { }
bool UiBaseLink::IsStatisticsEnabled() { return false; }
void UiBaseLink::StartStatistics(const QString&) { }
void UiBaseLink::StopStatistics() { }
void UiBaseLink::CountOpenFromShortcut() { }
#endif

#ifdef LUNETRA_HAS_VOZID_FORM
void UiBaseLink::SetActiveFormHighlighted(bool value) { GUI::VozidForm::setActiveFormHighlighted(value); }
GUI::VozidForm* UiBaseLink::AsVozidForm(QWidget* widget) { return qobject_cast<GUI::VozidForm*>(widget); }
#else
void UiBaseLink::SetActiveFormHighlighted(bool) { }
GUI::VozidForm* UiBaseLink::AsVozidForm(QWidget*) { return nullptr; }
#endif

}
