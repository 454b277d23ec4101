/*
 * Builds the program's text catalogue in English, with Russian laid over it. The protected
 * constructor registers each text under a property and a key; the Russian class runs it first and
 * then replaces texts by key. GetInstance chooses between the two by the application's language on
 * its first call and keeps the result until DeleteInstance. A new text needs a property in the
 * header and a registration here, plus a replacement where it is translated.
 */
#include "Localization/LocalizationManager.h"

#include "System/CriticalSection.h"
#include "System/Lock.h"
#include "TroubleshooterApplication.h"

#include <memory>

namespace Tovik {
namespace Localization {

namespace {

System::CriticalSection instanceLock;
// Owns either class through the base pointer, which the virtual destructor allows.
std::unique_ptr<LocalizationManager> instance;

}

// Does not ask for the application's language; only GetInstance does.
LocalizationManager::LocalizationManager()
    : LocalizationManager(LANGUAGE_English)
{
}

LocalizationManager::LocalizationManager(LANGUAGE language)
    : LocalizationManagerBase(language)
{
    // The string key repeats the property's name and is all that the Russian constructor has to
    // find the text by, so a key changed here must be changed there too, letter for letter.
    RegisterText(TroubleshootForm_TitleText, QStringLiteral("TroubleshootForm_TitleText"), "Troubleshooting Assistant");
    RegisterText(LaunchButtonText, QStringLiteral("LaunchButtonText"), "Launch");
    RegisterText(MainWindow_CloseButtonToolTip, QStringLiteral("MainWindow_CloseButtonToolTip"), "Close");
    RegisterText(MainWindow_TitileText, QStringLiteral("MainWindow_TitileText"), "Troubleshooting Assistant");
    // The compiler joins the pieces as they stand, so the space at the end of each is needed:
    // without it "the" and "commands" would run together.
    RegisterText(MainWindow_MessageText, QStringLiteral("MainWindow_MessageText"),
        "Please select the required action from the list only per Customer Care Expert advice. Don't launch the "
        "commands by yourself as it may defect settings of your computer.");
    RegisterText(MainWindow_NotTrustedText, QStringLiteral("MainWindow_NotTrustedText"),
        "The list of actions is not signed and was not loaded");
    RegisterText(MainWindow_NoActionsText, QStringLiteral("MainWindow_NoActionsText"),
        "This installation has no list of actions");
    RegisterText(Elevation_DoneText, QStringLiteral("Elevation_DoneText"), "The action has been run.");
    RegisterText(Elevation_RefusedText, QStringLiteral("Elevation_RefusedText"),
        "The action was not run: the administrator's password was not given, or the run was refused.");
    RegisterText(Elevation_UnavailableText, QStringLiteral("Elevation_UnavailableText"),
        "The action was not run: the system service that asks for the administrator's password (polkit) is not "
        "available.");
    RegisterText(Elevation_MissingText, QStringLiteral("Elevation_MissingText"),
        "The action needs administrator rights, but the program that asks for them (%1) is not installed.");
    // With 2 in place of %1 this reads "The action ended with code 2."; a translation has to keep
    // the %1.
    RegisterText(Elevation_FailedText, QStringLiteral("Elevation_FailedText"), "The action ended with code %1.");
}

LocalizationManager::~LocalizationManager() = default;

// The base constructor has registered all the English texts by the time this body runs, so the
// keys to replace exist. A key without a line here keeps its English wording.
RussianLocalizationManager::RussianLocalizationManager()
    : LocalizationManager(LANGUAGE_Russian)
{
    ReplaceText(QStringLiteral("LaunchButtonText"), "Запустить");
    ReplaceText(QStringLiteral("MainWindow_CloseButtonToolTip"), "Закрыть");
    ReplaceText(QStringLiteral("MainWindow_TitileText"), "Устранение неполадок");
    ReplaceText(QStringLiteral("MainWindow_MessageText"),
        "Пожалуйста, выберите нужное действие из списка только по совету специалиста Контактного центра. Не "
        "запускайте команды самостоятельно, это может сбить настройки Вашего компьютера.");
    ReplaceText(QStringLiteral("MainWindow_NotTrustedText"), "Список действий не подписан и не загружен");
    ReplaceText(QStringLiteral("MainWindow_NoActionsText"), "В этой установке нет списка действий");
    ReplaceText(QStringLiteral("Elevation_DoneText"), "Действие выполнено.");
    ReplaceText(QStringLiteral("Elevation_RefusedText"),
        "Действие не выполнено: пароль администратора не введён или запуск запрещён.");
    ReplaceText(QStringLiteral("Elevation_UnavailableText"),
        "Действие не выполнено: системная служба, которая запрашивает пароль администратора (polkit), недоступна.");
    ReplaceText(QStringLiteral("Elevation_MissingText"),
        "Для этого действия нужны права администратора, но программа, которая их запрашивает (%1), не установлена.");
    ReplaceText(QStringLiteral("Elevation_FailedText"), "Действие завершилось с кодом %1.");
}

LocalizationManager* LocalizationManager::GetInstance()
{
    System::Lock lock(instanceLock);
    // Tested under the lock, so two threads making the first call get the same catalogue.
    if (!instance) {
        // Every language other than Russian gets the English texts. The choice is made once: a
        // later change of language has no effect on a catalogue already made.
        if (TroubleshooterApplication::GetLanguage() == LANGUAGE_Russian)
            instance.reset(new RussianLocalizationManager());
        else
            instance.reset(new LocalizationManager());
    }
    return instance.get();
}

void LocalizationManager::DeleteInstance()
{
    System::Lock lock(instanceLock);
    // Pointers handed out by GetInstance are owned here and dangle after this, so callers must not
    // keep them across it.
    instance.reset();
}

}
}
