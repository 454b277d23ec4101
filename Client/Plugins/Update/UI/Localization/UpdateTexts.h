#pragma once

// Every key of the update catalogue with its English default, in registration order, then the
// Russian texts (the keys whose English default is empty have none). The operator extension and
// the language files find the keys by name: never rename or reorder a row.
// clang-format off
#define TOVIK_UPDATE_TEXTS(X) \
    X(UpdateWindow_CloseButtonText, "Close") \
    X(UpdateWindow_OkButtonText, "Close window") \
    X(UpdateWindow_YesButtonText, "Yes") \
    X(UpdateWindow_NoButtonText, "No") \
    X(UpdateWindow_CancelButtonText, "Cancel") \
    X(UpdateWindow_UpdateTitleText, "%1 update") \
    X(UpdateWindow_FirmwareUpdateTitleText, "Firmware update") \
    X(UpdateWindow_CheckingForUpdatesText, "Checking for update...") \
    X(UpdateWindow_CheckingForUpdatesAdditionalText, "") \
    X(UpdateWindow_ServerNotAvailableText, "Cannot receive info on new version.") \
    X(UpdateWindow_ServerNotAvailableAdditionalText, "Please check the connection to the Internet.") \
    X(UpdateWindow_UpdateAvailableText, "New version of %1 is available.") \
    X(UpdateWindow_UpdateReadyToInstallText, "New version of %1 is available.") \
    X(UpdateWindow_UpdateAvailableAdditionalText, "Update now?") \
    X(UpdateWindow_UpdateReadyToInstallAdditionalText, "Update now?") \
    X(UpdateWindow_NoUpdateText, "You have the latest version of %1.") \
    X(UpdateWindow_NoUpdateAdditionalText, "") \
    X(UpdateWindow_NoSilentUpdateText, "You have the latest version of %1.") \
    X(UpdateWindow_NoSilentUpdateAdditionalText, "") \
    X(UpdateWindow_DownloadingFormat, "Downloaded: %1%") \
    X(UpdateWindow_DownloadErrorText, "Download failed due to a network connection error.") \
    X(UpdateWindow_DownloadErrorAdditionalText, "Please try to update later.") \
    X(UpdateWindow_FirmwareUpdateAvailable, "New version of the firmware update is available. Update now?") \
    X(UpdateWindow_FirmwareUpdateAvailableAdditionalText, "<b>During the update process:</b><br>• Make sure your computer is connected to power source<br>• Do not switch to standby or hibernation mode<br>• Do not close notebook lid<br>• Do not launch any program") \
    X(UpdateWindow_FirmwareUpdateProgessText, "The device upgrade is in progress and will take a couple of minutes.") \
    X(UpdateWindow_FirmwareUpdateProgessAdditionalText, "<b>Warning:</b> Do not turn off your computer or unplug modem during upgrade.") \
    X(UpdateWindow_FirmwareDownloadErrorText, "Download failed.") \
    X(UpdateWindow_FirmwareDownloadErrorAdditionalText, "Please check connection to the Internet and try to update again.") \
    X(UpdateWindow_FirmwareInstallErrorText, "The firmware update failed.") \
    X(UpdateWindow_FirmwareInstallErrorAdditionalText, "") \
    X(UpdateWindow_FirmwareExternalInstallErrorText, "The firmware update failed.") \
    X(UpdateWindow_FirmwareExternalInstallErrorAdditionalText, "Pull your modem out and then plug it back.") \
    X(UpdateWindow_FirmwareDeviceLostText, "Device does not respond.") \
    X(UpdateWindow_FirmwareDeviceLostAdditionalText, "Please check the device status and update progress on <a href=\"OperatorCmd\"><span style=\"text-decoration: underline; color:#666666\">Web interface</span></a>.") \
    X(UpdateWindow_FirmwareUpdateSucceededText, "The update installed successfully.") \
    X(UpdateWindow_FirmwareUpdateSucceededAdditionalText, "You are ready to go!") \
    X(UpdateWindow_FirmwareUpdateAvailableOffText, "Firmware update is available.") \
    X(UpdateWindow_FirmwareUpdateAvailableOffAdditionalText, "Please connect to the Internet and check for update again.") \
    X(UpdateWindow_FirmwareUpdateAccessDeniedText, "You need the administrator rights to proceed with the update.") \
    X(UpdateWindow_FirmwareUpdateAccessDeniedAdditionalText, "") \
    X(UpdateWindow_InstallInProgressText, "Update process has been already launched in another user session.") \
    X(UpdateWindow_InstallInProgressAdditionalText, "Please switch to this session and complete the update.") \
    X(UpdateWindow_SetupCorruptedText, "Update failed due to the invalid downloaded setup package.") \
    X(UpdateWindow_SetupCorruptedAdditionalText, "Please try to update again.") \
    X(UpdateWindow_AccessDeniedText, "You need the administrator rights to proceed with the update.") \
    X(UpdateWindow_AccessDeniedAdditionalText, "") \

#define TOVIK_UPDATE_RUSSIAN_TEXTS(X) \
    X(UpdateWindow_CloseButtonText, "Закрыть") \
    X(UpdateWindow_OkButtonText, "Закрыть") \
    X(UpdateWindow_YesButtonText, "Да") \
    X(UpdateWindow_NoButtonText, "Нет") \
    X(UpdateWindow_CancelButtonText, "Отмена") \
    X(UpdateWindow_UpdateTitleText, "Обновление %1") \
    X(UpdateWindow_FirmwareUpdateTitleText, "Обновление ПО модема") \
    X(UpdateWindow_CheckingForUpdatesText, "Проверка наличия обновлений...") \
    X(UpdateWindow_ServerNotAvailableText, "Невозможно получить информацию о новой версии.") \
    X(UpdateWindow_ServerNotAvailableAdditionalText, "Проверьте подключение к сети Интернет.") \
    X(UpdateWindow_UpdateAvailableText, "Доступна новая версия %1.") \
    X(UpdateWindow_UpdateReadyToInstallText, "Доступна новая версия %1.") \
    X(UpdateWindow_UpdateAvailableAdditionalText, "Вы хотите начать обновление?") \
    X(UpdateWindow_UpdateReadyToInstallAdditionalText, "Вы хотите начать обновление?") \
    X(UpdateWindow_NoUpdateText, "У Вас установлена последняя версия %1.") \
    X(UpdateWindow_NoSilentUpdateText, "У Вас установлена последняя версия %1.") \
    X(UpdateWindow_DownloadingFormat, "Загружено: %1%") \
    X(UpdateWindow_DownloadErrorText, "Загрузка обновления прервана из-за ошибки сети.") \
    X(UpdateWindow_DownloadErrorAdditionalText, "Попробуйте позже.") \
    X(UpdateWindow_FirmwareUpdateAvailable, "Доступна новая версия ПО для модема. Вы хотите начать обновление?") \
    X(UpdateWindow_FirmwareUpdateAvailableAdditionalText, "<b>Во время процесса обновления:</b><br>• Подключите компьютер к электросети<br>• Не используйте энергосберегающий режим<br>• Не закрывайте крышку ноутбука<br>• Не запускайте другие приложения") \
    X(UpdateWindow_FirmwareUpdateProgessText, "Пожалуйста, подождите несколько минут для завершения обновления.") \
    X(UpdateWindow_FirmwareUpdateProgessAdditionalText, "<b>Внимание:</b> Не выключайте компьютер и не отсоединяйте модем во время обновления.") \
    X(UpdateWindow_FirmwareDownloadErrorText, "Ошибка загрузки обновления.") \
    X(UpdateWindow_FirmwareDownloadErrorAdditionalText, "Проверьте подключение к сети Интернет и запустите обновление еще раз.") \
    X(UpdateWindow_FirmwareInstallErrorText, "Ошибка обновления.") \
    X(UpdateWindow_FirmwareExternalInstallErrorText, "Ошибка обновления.") \
    X(UpdateWindow_FirmwareExternalInstallErrorAdditionalText, "Попробуйте переподключить модем.") \
    X(UpdateWindow_FirmwareDeviceLostText, "Устройство не отвечает.") \
    X(UpdateWindow_FirmwareDeviceLostAdditionalText, "Проверьте статус устройства и процесса обновления в <a href=\"OperatorCmd\"><span style=\"text-decoration: underline; color:#666666\">web-интерфейсе</span></a>.") \
    X(UpdateWindow_FirmwareUpdateSucceededText, "Обновление успешно завершено.") \
    X(UpdateWindow_FirmwareUpdateSucceededAdditionalText, "Для продолжения работы закройте окно.") \
    X(UpdateWindow_FirmwareUpdateAvailableOffText, "Доступна новая версия ПО для модема.") \
    X(UpdateWindow_FirmwareUpdateAvailableOffAdditionalText, "Пожалуйста, подключитесь к сети Интернет и нажмите «Проверить наличие обновлений» еще раз.") \
    X(UpdateWindow_FirmwareUpdateAccessDeniedText, "Вам нужны права администратора, чтобы запустить обновление.") \
    X(UpdateWindow_InstallInProgressText, "Ошибка. Процесс обновления уже запущен другим пользователем.") \
    X(UpdateWindow_InstallInProgressAdditionalText, "Переключитесь в его учетную запись и завершите обновление.") \
    X(UpdateWindow_SetupCorruptedText, "Обновление прервано, установочный пакет содержит ошибки.") \
    X(UpdateWindow_SetupCorruptedAdditionalText, "Попробуйте запустить обновление еще раз.") \
    X(UpdateWindow_AccessDeniedText, "Вам нужны права администратора, чтобы запустить обновление.") \
// clang-format on
