#pragma once

// The Russian texts of the client catalogue, in the order the keys are registered. Keys left out
// (status line formats, technology names, signal value formats, ICCID) keep their English texts.
// clang-format off
#define TOVIK_CLIENT_RUSSIAN_TEXTS(X) \
    X(MonthNames_January, "январь") \
    X(MonthNames_February, "февраль") \
    X(MonthNames_March, "март") \
    X(MonthNames_April, "апрель") \
    X(MonthNames_May, "май") \
    X(MonthNames_June, "июнь") \
    X(MonthNames_July, "июль") \
    X(MonthNames_August, "август") \
    X(MonthNames_September, "сентябрь") \
    X(MonthNames_October, "октябрь") \
    X(MonthNames_November, "ноябрь") \
    X(MonthNames_December, "декабрь") \
    X(CloseButtonText, "Закрыть") \
    X(StatusTooltip_DefaultStatusFormat, "Статус: %1") \
    X(StatusTooltip_SignalQualityText_1, "плохой сигнал") \
    X(StatusTooltip_SignalQualityText_2, "средний сигнал") \
    X(StatusTooltip_SignalQualityText_3, "хороший сигнал") \
    X(StatusTooltip_SignalQualityText_4, "отличный сигнал") \
    X(StatusTooltip_SignalQualityText_5, "супер-сигнал") \
    X(StatusTooltip_InitState_Text, "Запуск приложения...") \
    X(StatusTooltip_ServiceStoppedState_Text, "Служба остановлена") \
    X(StatusTooltip_DeviceAbsentState_Text, "Подключите модем") \
    X(StatusTooltip_ReadyToConnectState_Text, "Готов к подключению") \
    X(StatusTooltip_ReadyToConnectState_BalloonTextFormat, "Обнаружена сеть %1.") \
    X(StatusTooltip_ScanningState_Text, "Поиск сети...") \
    X(StatusTooltip_ConnectingState_Text, "Подключение...") \
    X(StatusTooltip_DisconnectingState_Text, "Отключение...") \
    X(StatusTooltip_ObtainingIpState_Text, "Получение IP-адреса...") \
    X(StatusTooltip_NoNetworkState_Text, "Нет сети") \
    X(StatusTooltip_ConnectionFailState_Text, "Ошибка подключения") \
    X(StatusTooltip_ConnectedState_TextFormat, "Подключен к %1") \
    X(StatusTooltip_ConnectedStateWithTechnology_TextFormat, "%2: Подключен к %1") \
    X(StatusTooltip_ConnectedState_WeakSignal_TextFormat, "Подключен к %1 (слабый сигнал)") \
    X(StatusTooltip_WifiTurningOffState_Text, "Выключение...") \
    X(StatusTooltip_WifiTurningOnState_Text, "Включение...") \
    X(StatusTooltip_TurningOffState_Text, "Выключение...") \
    X(StatusTooltip_TurningOnState_Text, "Включение...") \
    X(StatusTooltip_SoftwareOffState_Text, "Устройство выключено") \
    X(StatusTooltip_WifiSoftwareOffState_Text, "Беспроводная связь выключена") \
    X(StatusTooltip_WifiHardwareOffState_Text, "Включите беспроводные сети") \
    X(StatusTooltip_WifiConnectedState_TextFormat, "Подключен к %1") \
    X(StatusTooltip_WifiReadyToConnectState_Text, "Найдены сети") \
    X(StatusTooltip_WifiNoNetworkState_Text, "Нет сетей") \
    X(StatusTooltip_HardwareOffState_Text, "Включите беспроводные сети") \
    X(StatusTooltip_WaitAutoconnectState_Text, "Автоподключение...") \
    X(StatusTooltip_WaitAutoconnectState_TextFormat, "Автоподключение: %1") \
    X(StatusTooltip_PermissionDeniedState_Text, "Устройство используется другим приложением") \
    X(StatusTooltip_ApplicationCorruptedState_TextFormat, "Переустановите %1") \
    X(StatusTooltip_SimAbsent_Text, "Нет SIM-карты") \
    X(StatusTooltip_PasswordRequired_Text, "Введите PIN-код") \
    X(StatusTooltip_PasswordRequired_TextFormat, "Введите PIN-код (%1)") \
    X(StatusTooltip_PasswordResetRequired_Text, "SIM-карта заблокирована") \
    X(StatusTooltip_CardUnlockCodeRequired_Text, "Введите код разблокировки") \
    X(StatusTooltip_FixedConnected_Text, "Подключен к сети") \
    X(StatusTooltip_FixedDeviceAbsent_Text, "Недоступно") \
    X(StatusTooltip_FixedCableUnplugged_Text, "Кабель не подключен") \
    X(StatusTooltip_FixedObtainingIp_Text, "Получение IP-адреса...") \
    X(StatusTooltip_FixedTurningOff_Text, "Выключение...") \
    X(StatusTooltip_FixedTurningOn_Text, "Включение...") \
    X(StatusTooltip_FixedSoftwareOff_Text, "Устройство выключено") \
    X(StatusTooltip_ShowWifiNetworkFound_FormatText, "Обнаружена Wi-Fi сеть %1, рекомендованная по скорости передачи данных и стоимости соединения. Подключиться?") \
    X(StatusTooltip_ShowWifiNetworksFound_Text, "Обнаружены Wi-Fi сети, рекомендованные по скорости передачи данных и стоимости соединения. Подключиться?") \
    X(StatusTooltip_Automatic2g3gDisconnectionText, "Мобильный Интернет автоматически отключен, так как установлено более качественное соединение.") \
    X(BatteryNotification_TooltipFormatText, "Аккумулятор %1 разряжен") \
    X(BatteryNotification_BalloonFormatText, "Подключите %1 к компьютеру или зарядному устройству, чтобы не потерять доступ в Интернет.") \
    X(BatteryNotification_BalloonFormatTitleText, "Аккумулятор %1 разряжен") \
    X(MainMenu_OpenText, "Открыть %1") \
    X(MainMenu_SelfCareText, "Личный кабинет") \
    X(MainMenu_ConnectTextFormat, "%1: подключиться") \
    X(MainMenu_DisconnectTextFormat, "%1: отключиться") \
    X(MainMenu_TwoState_TurnOnMainDeviceTextFormat, "%1: вкл.") \
    X(MainMenu_TwoState_TurnOffMainDeviceTextFormat, "%1: выкл.") \
    X(MainMenu_TwoState_TurnOnWifiDeviceText, "Wi-Fi: вкл.") \
    X(MainMenu_TwoState_TurnOffWifiDeviceText, "Wi-Fi: выкл.") \
    X(MainMenu_TwoState_TurnOnFixedDeviceText, "Ethernet: вкл.") \
    X(MainMenu_TwoState_TurnOffFixedDeviceText, "Ethernet: выкл.") \
    X(MainMenu_ThreeState_TurnOnMainDeviceText, "%1") \
    X(MainMenu_ThreeState_TurnOffAllDevicesText, "Беспроводные сети выкл.") \
    X(MainMenu_ExitText, "Выход") \
    X(MainMenu_ContentStartServiceText, "Запустить службу") \
    X(MainMenu_ContentConnectText, "Подключиться") \
    X(MainMenu_ContentRefreshText, "Обновить") \
    X(MainMenu_ContentManageWifiText, "Управление Wi-Fi подключением") \
    X(MainMenu_ContentSelfCareText, "Баланс") \
    X(MainMenu_ContentSummaryText, "Сводка") \
    X(MainMenu_FooterRefreshServiceText, "Обновить") \
    X(MainMenu_FooterTurnOnLedText, "Включить индикатор") \
    X(MainMenu_FooterTurnOffLedText, "Выключить индикатор") \
    X(MainMenu_FooterTurnOffMainDeviceText, "Выключить устройство") \
    X(MainMenu_FooterTurnOffWifiDeviceText, "Выключить устройство") \
    X(MainMenu_FooterSwitchToMainDeviceText, "Включить Pelko 4G") \
    X(MainMenu_FooterTurnOnMainDeviceText, "Включить устройство") \
    X(MainMenu_FooterTurnOnWifiDeviceText, "Включить Wi-Fi") \
    X(MainWindow_ConnectButtonText, "Подключиться") \
    X(MainWindow_CancelButtonText, "Отмена") \
    X(MainWindow_SelfCareButtonText, "Личный\nкабинет") \
    X(MainWindow_ActivationButtonText, "Подробнее") \
    X(MainWindow_OffButtonText, "Выключить") \
    X(MainWindow_OnButtonText, "Включить") \
    X(MainWindow_RefreshNetworkButtonText, "Обновить") \
    X(MainWindow_WimaxOnButtonText, "Pelko 4G") \
    X(MainWindow_WifiOnButtonText, "Режим Wi-Fi") \
    X(MainWindow_StartButtonText, "Запустить") \
    X(MainWindow_RefreshDeviceButtonText, "Обновить") \
    X(MainWindow_SendFeedbackMailText, "Опишите, пожалуйста, проблему здесь.") \
    X(MainWindow_DetailsButtonText, "Подробнее") \
    X(MainWindow_CloseButtonToolTip, "Закрыть") \
    X(MainWindow_InitView_TitleText, "Запуск приложения") \
    X(MainWindow_ServiceStoppedView_TitleText, "Служба остановлена") \
    X(MainWindow_DeviceAbsentView_TitleText, "Подключите модем") \
    X(MainWindow_ReadyToConnectView_TitleFormat, "Сеть %1") \
    X(MainWindow_ReadyToConnectView_AdditionalText, "Готов к подключению") \
    X(MainWindow_ScanningView_TitleText, "Поиск сети") \
    X(MainWindow_ConnectingView_TitleText, "Подключение") \
    X(MainWindow_DisconnectingView_TitleText, "Отключение") \
    X(MainWindow_ObtainingIpView_TitleText, "Подключение") \
    X(MainWindow_ObtainingIpView_AdditionalText, "Получение IP-адреса") \
    X(MainWindow_NoNetworkView_TitleText, "Нет сети") \
    X(MainWindow_NoNetworkView_AdditionalText, "") \
    X(MainWindow_ConnectionFailView_TitleText, "Ошибка подключения") \
    X(MainWindow_ConnectedView_TitleFormat, "Подключен к %1") \
    X(MainWindow_WifiTurningOffView_TitleText, "Выключение") \
    X(MainWindow_WifiTurningOnView_TitleText, "Включение") \
    X(MainWindow_TurningOffView_TitleText, "Выключение") \
    X(MainWindow_TurningOnView_TitleText, "Включение") \
    X(MainWindow_SoftwareOffView_TitleText, "Устройство выключено") \
    X(MainWindow_WifiSoftwareOffView_TitleText, "Устройство выключено") \
    X(MainWindow_WifiHardwareOffView_TitleText, "Включите\nбеспроводные сети") \
    X(MainWindow_WifiConnectedView_TitleText, "Подключено") \
    X(MainWindow_WifiConnectedView_AdditionalTextFormat, "") \
    X(MainWindow_WifiNoNetworkView_TitleText, "Нет сетей") \
    X(MainWindow_WifiNoNetworkView_AdditionalText, "") \
    X(MainWindow_WifiReadyToConnectView_TitleText, "Найдены сети") \
    X(MainWindow_WifiReadyToConnectView_AdditionalText, "") \
    X(MainWindow_HardwareOffView_TitleText, "Включите\nбеспроводные сети") \
    X(MainWindow_WaitAutoconnectView_TitleFormat, "Сеть %1") \
    X(MainWindow_WaitAutoconnectView_AdditionalText, "Автоподключение: ") \
    X(MainWindow_PermissionDeniedView_TitleText, "Устройство занято") \
    X(MainWindow_PermissionDeniedView_AdditionalText, "Используется другим приложением") \
    X(MainWindow_ApplicationCorruptedView_TitleTextFormat, "Переустановите %1") \
    X(MainWindow_FixedConnectedView_TitleLabelText, "Подключено") \
    X(MainWindow_FixedDeviceAbsentView_TitleText, "Ethernet недоступен") \
    X(MainWindow_FixedCableUnpluggedView_TitleText, "Кабель не подключен") \
    X(MainWindow_FixedCableUnpluggedView_AdditionalText, "") \
    X(MainWindow_FixedObtainingIpView_TitleText, "Подключение") \
    X(MainWindow_FixedObtainingIpView_AdditionalText, "Получение IP-адреса") \
    X(MainWindow_FixedTurningOffView_TitleText, "Выключение Ethernet") \
    X(MainWindow_FixedTurningOnView_TitleText, "Включение Ethernet") \
    X(MainWindow_FixedSoftwareOffView_TitleText, "Ethernet выключен") \
    X(InformationalWindow_InitState_Text, "Запуск приложения") \
    X(InformationalWindow_ServiceStoppedState_Text, "Служба остановлена") \
    X(InformationalWindow_DeviceAbsentState_Text, "Подключите модем") \
    X(InformationalWindow_ReadyToConnectState_Text, "Готов к подключению") \
    X(InformationalWindow_ScanningState_Text, "Поиск сети") \
    X(InformationalWindow_ConnectingState_Text, "Подключение") \
    X(InformationalWindow_DisconnectingState_Text, "Отключение") \
    X(InformationalWindow_ObtainingIpState_Text, "Получение IP-адреса") \
    X(InformationalWindow_NoNetworkState_Text, "Сеть Pelko не найдена") \
    X(InformationalWindow_ConnectionFailState_Text, "Ошибка подключения") \
    X(InformationalWindow_ConnectedState_Format, "Подключен к %1") \
    X(InformationalWindow_WifiTurningOffState_Text, "Выключение") \
    X(InformationalWindow_WifiTurningOnState_Text, "Включение") \
    X(InformationalWindow_TurningOffState_Text, "Выключение") \
    X(InformationalWindow_TurningOnState_Text, "Включение") \
    X(InformationalWindow_SoftwareOffState_Text, "Устройство выключено") \
    X(InformationalWindow_WifiSoftwareOffState_Text, "Устройство выключено") \
    X(InformationalWindow_WifiHardwareOffState_Text, "Включите беспроводные сети") \
    X(InformationalWindow_WifiConnectedState_Text, "Подключено") \
    X(InformationalWindow_WifiNoNetworkState_Text, "Нет сетей") \
    X(InformationalWindow_WifiReadyToConnectState_Text, "Найдены сети") \
    X(InformationalWindow_HardwareOffState_Text, "Включите беспроводные сети") \
    X(InformationalWindow_WaitAutoconnectState_Text, "Автоподключение") \
    X(InformationalWindow_PermissionDeniedState_Text, "Устройство занято") \
    X(InformationalWindow_ApplicationCorruptedState_TextFormat, "Переустановите %1") \
    X(InformationalWindow_NetworkTab_CaptionText, "Сеть") \
    X(InformationalWindow_NetworkTab_MaxSessionSpeedText, "Макс. скорость за сессию:") \
    X(InformationalWindow_NetworkTab_MaxSessionSpeedFormatText, "%1 Мбит/с") \
    X(InformationalWindow_NetworkTab_CurrentSpeedText, "Текущая скорость:") \
    X(InformationalWindow_NetworkTab_CurrentSpeedFormatText, "%1/%2 Мбит/с") \
    X(InformationalWindow_NetworkTab_CurrentSpeedFormatText2, "%1 Мбит/с") \
    X(InformationalWindow_NetworkTab_DataReceivedSentText, "Принято/передано:") \
    X(InformationalWindow_NetworkTab_DataKilobytesFormatText, "%1 КБ") \
    X(InformationalWindow_NetworkTab_DataMegabytesFormatText, "%1 МБ") \
    X(InformationalWindow_NetworkTab_DataGigabytesFormatText, "%1 ГБ") \
    X(InformationalWindow_NetworkTab_DataTerabyteFormatText, "%1 ТБ") \
    X(InformationalWindow_NetworkTab_DataPetabyteFormatText, "%1 ПБ") \
    X(InformationalWindow_NetworkTab_DataExabyteFormatText, "%1 ЭБ") \
    X(InformationalWindow_NetworkTab_SignalEmptyText, "Сигнал:") \
    X(InformationalWindow_NetworkTab_SignalWimaxText, "Сигнал (CINR/RSSI):") \
    X(InformationalWindow_NetworkTab_SignalLteText, "Сигнал (SINR/RSRP):") \
    X(InformationalWindow_NetworkTab_Signal2gText, "Сигнал (RSSI):") \
    X(InformationalWindow_NetworkTab_Signal3gText, "Сигнал (RSSI):") \
    X(InformationalWindow_NetworkTab_SignalWifiText, "Сигнал (RSSI):") \
    X(InformationalWindow_NetworkTab_IpAddressText, "IP-адрес:") \
    X(InformationalWindow_NetworkTab_AutoSelectedAdapterText, "Авто") \
    X(InformationalWindow_NetworkTab_AutoSelectedAdapterFormatText, "Авто (%1)") \
    X(InformationalWindow_SettingsTab_CaptionText, "Настройки") \
    X(InformationalWindow_SettingsTab_ShowTrayIconText, "Показывать значок в области уведомлений") \
    X(InformationalWindow_SettingsTab_AutoConnectText, "Автоподключение") \
    X(InformationalWindow_SettingsTab_SilentUpdateText, "Автоматически загружать обновления") \
    X(InformationalWindow_SettingsTab_LedTurnedOnText, "Индикатор модема включен") \
    X(InformationalWindow_SettingsTab_PelkoAccessVersionText, "Версия %1:") \
    X(InformationalWindow_SettingsTab_DriverVersionText, "Версия драйвера:") \
    X(InformationalWindow_SettingsTab_FirmwareVersionText, "Версия прошивки:") \
    X(InformationalWindow_SettingsTab_CheckForUpdatesButtonTooltipText, "Проверить обновления") \
    X(InformationalWindow_AboutTab_CaptionText, "О программе") \
    X(InformationalWindow_AboutTab_PelkoAccessVersionText, "Версия %1:") \
    X(InformationalWindow_AboutTab_DriverVersionText, "Версия драйвера:") \
    X(InformationalWindow_AboutTab_ModelNameText, "Модель устройства:") \
    X(InformationalWindow_AboutTab_FirmwareVersionText, "Версия прошивки:") \
    X(InformationalWindow_AboutTab_DeviceIdEmptyText, "Идентификатор:") \
    X(InformationalWindow_AboutTab_DeviceIdWimaxText, "MAC-адрес:") \
    X(InformationalWindow_AboutTab_CallCenterText, "Контактный центр: ") \
    X(InformationalWindow_AboutTab_SummaryButtonText, "Сводка") \
    X(InformationalWindow_AboutTab_CheckForUpdatesButtonText, "Проверить обновления") \
    X(BaseStationOverloadedMessageText, "Базовая станция перегружена. Возможно снижение скорости.") \
    X(FlashPlayerInstalledMessageText, "Adobe Flash plugin установлен. Для того, чтобы изменения вступили в силу, нужно перезапустить приложение (подключение к Интернету не пропадет).\nПерезапустить сейчас?") \
    X(MessageBox_YesButtonText, "Да") \
    X(MessageBox_NoButtonText, "Нет") \
    X(MessageBox_OkButtonText, "Ок") \
    X(OpenUrl_NoBrowserText, "Не установлена программа для открытия веб-страниц. Откройте %1 в браузере.") \
    X(StartService_NotInstalledText, "Не удалось запустить службу: она не установлена на этом компьютере. Установите Lunetra Internet заново.") \
    X(StartService_NotAllowedText, "Не удалось запустить службу: этому пользователю нельзя запускать системные службы. Попросите администратора компьютера запустить её.") \
    X(StartService_NoElevationProgramText, "Не удалось запустить службу: не установлена программа, которая запрашивает пароль администратора (pkexec). Установите пакет \"pkexec\" или запустите службу от имени администратора.") \
    X(StartService_ElevationFailedText, "Не удалось запустить службу: программа, которая запрашивает пароль администратора (pkexec), не запустилась.") \
    X(StartService_StartedText, "Служба запущена.") \
    X(StartService_RefusedText, "Служба не запущена: пароль администратора не введён или запуск запрещён.") \
    X(StartService_ServiceFailedText, "Служба не запущена: программа службы завершилась с кодом %1.") \
    X(StartService_AlreadyRunningText, "Служба уже запущена.") \
    X(StartService_ElevationUnavailableText, "Не удалось запустить службу: системная служба, которая запрашивает пароль администратора (polkit), недоступна. Запустите службу от имени администратора.") \
    X(Troubleshooting_NotStartedText, "Не удалось запустить программу устранения неполадок: файл %1 отсутствует или не запускается. Установите Lunetra Internet заново.") \
    X(NetworkSettings_MissingText, "Программа сетевых настроек рабочего стола (%1) не установлена.")
// clang-format on
