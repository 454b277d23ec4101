#pragma once

// The operator catalogue's Russian texts, in replacement order: twenty base keys first, then the
// operator keys. Keys left out (the network tab's technology and cell labels, the autoconnection
// label) keep their English texts. Code points matter: "ОК" is Cyrillic, and in the one-attempt
// texts the last letter of "осталaсь" and of "попыткa" is the Latin "a".
// clang-format off
#define TOVIK_LNT_RUSSIAN_TEXTS(X) \
    X(MainWindow_ApplicationCorruptedView_TitleTextFormat, "Переустановите %1") \
    X(MainWindow_ConnectingView_TitleText, "Подключение<br>к сети") \
    X(MainWindow_ScanningView_TitleText, "Поиск сети") \
    X(MainWindow_ObtainingIpView_AdditionalText, "Получение<br>IP-адреса") \
    X(MainWindow_DisconnectingView_TitleText, "Отключение<br>от сети") \
    X(MainWindow_ConnectionFailView_TitleText, "Ошибка<br>подключения<br>к сети") \
    X(MainWindow_NoNetworkView_TitleText, "Сеть не<br>найдена") \
    X(MainWindow_ReadyToConnectView_AdditionalText, "Найдена сеть:") \
    X(MainWindow_DeviceAbsentView_TitleText, "Нет устройства") \
    X(MainWindow_HardwareOffView_TitleText, "Включите беспроводные сети") \
    X(MainWindow_SoftwareOffView_TitleText, "Устройство<br>выключено") \
    X(MainWindow_TurningOffView_TitleText, "Выключение<br>устройства") \
    X(MainWindow_TurningOnView_TitleText, "Включение<br>устройства") \
    X(MainWindow_WaitAutoconnectView_AdditionalText, "Найдена сеть:") \
    X(MainWindow_WifiHardwareOffView_TitleText, "Включите беспроводные сети") \
    X(MainWindow_WifiSoftwareOffView_TitleText, "Устройство<br>выключено") \
    X(MainWindow_WifiNoNetworkView_TitleText, "Нет сетей") \
    X(MainWindow_WifiTurningOffView_TitleText, "Выключение<br>Wi-Fi") \
    X(MainWindow_WifiTurningOnView_TitleText, "Включение<br>Wi-Fi") \
    X(InformationalWindow_NetworkTab_DataReceivedSentText, "Получ./Отправ.:") \
    X(MainWindow_WaitAutoconnectView_AutoconnectFormatText, "Автоподключение: %1") \
    X(CompactForm_MinimizeButtonTooltip, "Свернуть") \
    X(CompactForm_DetailedModeButtonTooltip, "Обычный вид") \
    X(DetailedForm_MinimizeButtonTooltip, "Свернуть") \
    X(DetailedForm_CompactModeButtonTooltip, "Компактный вид") \
    X(CompactForm_SettingsButtonText, "Настройки") \
    X(CompactForm_ServiceGuideButtonText, "Личный кабинет") \
    X(CompactForm_RateButtonText, "Оплата") \
    X(CompactForm_CallsButtonText, "Звонки") \
    X(CompactForm_SmsButtonText, "Сообщения") \
    X(DetailedForm_SummaryButtonText, "Сводка") \
    X(DetailedForm_UpdateButtonText, "Обновить приложение") \
    X(Form_DisconnectButtonText, "Отключить") \
    X(Form_ConnectButtonText, "Подключить") \
    X(Form_MessageTabButtonText, "Сообщения") \
    X(Form_NetworkTabButtonText, "Информация") \
    X(Form_NetworkTabText, "Сеть") \
    X(Form_StatisticsTabText, "Статистика") \
    X(Form_SettingsTabText, "Настройки") \
    X(Form_AboutTabText, "Помощь") \
    X(Form_OptionsTabText, "Статистика") \
    X(OptionsTab_NetworkTabButtonText, "Сеть") \
    X(OptionsTab_StatisticsTabButtonText, "Статистика за период") \
    X(AboutTab_TitleText, "Информация") \
    X(AboutTab_PhoneNumberText, "Номер телефона:") \
    X(SettingsTab_TitleText, "Настройки") \
    X(SettingsTab_DescriptionText, "Данная вкладка позволяет управлять настройками подключения к Интернет.<br>Пожалуйста, подключите модем для внесения изменений.") \
    X(SettingsTab_AutoConnectText, "Автоподключение") \
    X(SettingsTab_PreferWifiText, "Отключать модем при подключении к Wi-Fi") \
    X(SettingsTab_LanguageText, "Язык:") \
    X(SettingsTab_Language_RussianText, "Русский") \
    X(SettingsTab_Language_EnglishText, "English") \
    X(SettingsTab_NetworkModeText, "Режим сети:") \
    X(SettingsTab_NetworkMode_AutoActionText, "Авто") \
    X(SettingsTab_NetworkMode_2gOnlyActionText, "Только 2G") \
    X(SettingsTab_NetworkMode_3gOnlyActionText, "Только 3G") \
    X(SettingsTab_NetworkMode_LteOnlyActionText, "Только 4G+") \
    X(SettingsTab_ProfileText, "Профиль сети:") \
    X(SettingsTab_NetworkSelectionModeLabel, "Выбор сети:") \
    X(SettingsTab_NetworkSelectionModeEditButton_TooltipText, "Изменить") \
    X(SettingsTab_AutoMode_AutoText, "Авто") \
    X(SettingsTab_AutoMode_ManualText, "Вручную...") \
    X(SettingsTab_ManualMode_AutoText, "Авто") \
    X(SettingsTab_ManualMode_ManualText, "Вручную") \
    X(SettingsTab_EditButton_TooltipText, "Изменить") \
    X(SettingsTab_DeleteButton_TooltipText, "Удалить") \
    X(SettingsTab_NewProfileText, "Создать профиль...") \
    X(SettingsTab_AutoNetworkProfileText, "Авто") \
    X(SettingsTab_AutoNetworkProfileFormatText, "Авто (%1)") \
    X(SettingsTab_EnablePasswordButtonText, "Включить PIN-код") \
    X(SettingsTab_EnablePasswordButtonTooltipText, "Включить проверку PIN-кода") \
    X(SettingsTab_ChangePasswordButtonText, "Изменить PIN-код") \
    X(SettingsTab_DisablePasswordButtonText, "Отключить PIN-код") \
    X(SettingsTab_DisablePasswordButtonTooltipText, "Отключить проверку PIN-кода") \
    X(NetworkProfileForm_CancelButtonText, "Отмена") \
    X(NetworkProfileForm_SaveButtonText, "Сохранить") \
    X(NetworkProfileForm_TitleLabelText, "Профиль сети") \
    X(NetworkProfileForm_ProfileNameLabelText, "Имя профиля:") \
    X(NetworkProfileForm_ApnLabelText, "Точка доступа (APN):") \
    X(NetworkProfileForm_NumberLabelText, "Номер дозвона:") \
    X(NetworkProfileForm_LoginNameLabelText, "Имя пользователя:") \
    X(NetworkProfileForm_PasswordLabelText, "Пароль:") \
    X(NetworkProfileForm_SaveFailedText, "Не удалось сохранить профиль. Возможно, диск переполнен: освободите место и сохраните профиль снова.") \
    X(NetworkSelectionForm_TitleLabelText, "Ручной выбор сети") \
    X(NetworkSelectionForm_NetworksLabelText, "Выберите сеть для подключения из списка:") \
    X(NetworkSelectionForm_ScanningButtonText, "Поиск") \
    X(NetworkSelectionForm_SelectButtonText, "Выбрать") \
    X(NetworkSelectionForm_CancelButtonText, "Отмена") \
    X(NetworkSelectionForm_CaptionErrorText, "Ошибка") \
    X(NetworkSelectionForm_ErrorLabel_NetworkListRetrievalFailedText, "Невозможно получить<br>список сетей.") \
    X(NetworkSelectionForm_ErrorLabel_NetworkSelectionFailedText, "Невозможно подключиться<br>к выбранной сети.") \
    X(NetworkSelectionForm_ProgressLabel_ScanningText, "Подождите,<br>идет сканирование...") \
    X(NetworkSelectionForm_ProgressLabel_SelectingText, "Подождите,<br>идет подключение...") \
    X(PasswordChangeForm_OkButtonText, "ОК") \
    X(PasswordChangeForm_CancelButtonText, "Отмена") \
    X(PasswordChangeForm_TitleLabelText, " Изменение PIN-кода") \
    X(PasswordChangeForm_CurrentPasswordLabelText, "Текущий PIN-код:") \
    X(PasswordChangeForm_NewPasswordLabelText, "Новый PIN-код:") \
    X(PasswordChangeForm_ConfirmNewPasswordLabelText, "Подтвердите новый PIN-код:") \
    X(PasswordChangeForm_WrongCurrentPinText, "Неверный PIN:") \
    X(PasswordChangeForm_DifferentPinsText, "PIN-коды не совпадают") \
    X(PasswordChangeForm_TriesCountLabelText_1, "У вас остал" "a" "сь 1 попытк" "a") \
    X(PasswordChangeForm_TriesCountLabelFormat, "У вас осталось %1 попытки") \
    X(PasswordProtectionModeForm_OkButtonText, "ОК") \
    X(PasswordProtectionModeForm_CancelButtonText, "Отмена") \
    X(PasswordProtectionModeForm_TitleLabelEnabledText, "Отключение ввода PIN-кода") \
    X(PasswordProtectionModeForm_TitleLabelDisabledText, "Включение ввода PIN-кода") \
    X(PasswordProtectionModeForm_PasswordLabelText, "Текущий PIN-код:") \
    X(PasswordProtectionModeForm_WrongPasswordText, "Неверный PIN") \
    X(PasswordProtectionModeForm_TriesCountLabelText_1, "У вас остал" "a" "сь 1 попытк" "a") \
    X(PasswordProtectionModeForm_TriesCountLabelFormat, "У вас осталось %1 попытки") \
    X(PasswordResetForm_OkButtonText, "ОК") \
    X(PasswordResetForm_CancelButtonText, "Отмена") \
    X(PasswordResetForm_TitleLabelText, " Ввод PUK-кода для разблокировки ") \
    X(PasswordResetForm_PukPasswordLabelText, "PUK-код:") \
    X(PasswordResetForm_PinPasswordLabelText, "Новый PIN-код:") \
    X(PasswordResetForm_ConfirmPinPasswordLabelText, "Подтвердите новый PIN-код:") \
    X(PasswordResetForm_WrongPukText, "Неверный PUK") \
    X(PasswordResetForm_DifferentPinsText, "PIN-коды не совпадают") \
    X(PasswordResetForm_TriesCountLabelText_1, "У вас остал" "a" "сь 1 попытк" "a") \
    X(PasswordResetForm_TriesCountLabelFormat_4, "У вас осталось %1 попытки") \
    X(PasswordResetForm_TriesCountLabelFormat, "У вас осталось %1 попыток") \
    X(NetworkTab_DefaultTitleText, "Сессия") \
    X(NetworkTab_NetworkNameText, "Имя сети:") \
    X(NetworkTab_ConnectionDurationLabelText, "Время подключения:") \
    X(StatisticsTab_DefaultTitleText, "Скорость") \
    X(StatisticsTab_WimaxTitleText, "Скорость WiMAX") \
    X(StatisticsTab_2gTitleText, "Скорость 2G") \
    X(StatisticsTab_3gTitleText, "Скорость 3G") \
    X(StatisticsTab_LteTitleText, "Скорость 4G+") \
    X(StatisticsTab_WifiTitleText, "Скорость Wi-Fi") \
    X(StatisticsTab_SentText, "– Отправка") \
    X(StatisticsTab_ReceivedText, "– Получение") \
    X(StatisticsTab_MbpsText, "Мбит/с") \
    X(StatisticsTab_SecText, "Сек") \
    X(StatisticsTab_TransferredDataText, "Получено/Отправлено") \
    X(StatisticsTab_PerSessionText, "За сессию:") \
    X(StatisticsTab_PerDayFormat, "За день (%1):") \
    X(StatisticsTab_PerMonthFormat, "За %1:") \
    X(StatisticsTab_PerYearFormat, "За %1 год:") \
    X(StatisticsTab_KilobytesFormatText, "%1 КБ") \
    X(StatisticsTab_MegabytesFormatText, "%1 МБ") \
    X(StatisticsTab_GigabytesFormatText, "%1 ГБ") \
    X(StatisticsTab_TerabyteFormatText, "%1 ТБ") \
    X(StatisticsTab_PetabyteFormatText, "%1 ПБ") \
    X(StatisticsTab_ExabyteFormatText, "%1 ЭБ") \
    X(PasswordRequiredView_EnterButtonText, "Ввод") \
    X(PasswordRequiredView_InformationalLabelText, "Введите PIN-код:") \
    X(PasswordRequiredView_AdditionalTextLabelText_1, "У вас остал" "a" "сь 1 попытк" "a") \
    X(PasswordRequiredView_AdditionalTextLabelFormat, "У вас осталось %1 попытки") \
    X(PasswordRequiredView_WrongPasswordText, "Неверный PIN") \
    X(CardUnlockCodeRequiredView_EnterButtonText, "Ввод") \
    X(CardUnlockCodeRequiredView_InformationalLabelText, "Код разблокировки:") \
    X(CardUnlockCodeRequiredView_AdditionalTextLabelText_1, "У вас остал" "a" "сь 1 попытк" "a") \
    X(CardUnlockCodeRequiredView_AdditionalTextLabelFormat_4, "У вас осталось %1 попытки") \
    X(CardUnlockCodeRequiredView_AdditionalTextLabelFormat, "У вас осталось %1 попыток") \
    X(CardUnlockCodeRequiredView_WrongCodeText, "Неверный код") \
    X(PasswordResetRequiredView_TitleLabelText, "Вы исчерпали лимит<br>попыток ввода PIN-кода") \
    X(PasswordResetRequiredView_AdditionalTextLabelText, "") \
    X(PasswordResetRequiredView_TitleLabelText_0, "Вы исчерпали лимит<br>попыток ввода PUK-кода.") \
    X(PasswordResetRequiredView_AdditionalTextLabelText_0, "Обратитесь, пожалуйста,<br>в офис оператора.") \
    X(PasswordResetRequiredView_EnterButtonText, "Ввести PUK") \
    X(SimNotSupportedView_TitleLabelText, "Замените<br>SIM-карту") \
    X(SimAbsentView_TitleLabelText, "Вставьте<br>SIM-карту") \
    X(SimAbsentView_InformationalLabelText, "") \
    X(WifiConnectedView_TitleLabelText, "Подключено<br>к Wi-Fi") \
    X(Form_MessagesButtonText, "Сообщения") \
    X(Form_FeedbackButtonText, "Обратная связь") \
    X(BalanceCurrencyName, "руб.") \
    X(FeedbackForm_TitleText, "Обратная связь") \
    X(DisconnectConfirmation_Text, "Вы хотите отключиться от сети?") \
    X(MainWindow_ChangeRefusedText, "Этому входу нельзя менять подключение") \
    X(PinForm_ChangeRefusedText, "Этому входу нельзя менять PIN")
// clang-format on
