#pragma once

// The flasher's catalogue in table order: key, English text, Russian text (null: the English
// text stays).
#define TOVIK_FLASHER_TEXTS(X)                                                                                                                                                                          \
    X(UpdateForm_TitleText, "Firmware update v1.0", "Обновление прошивки v1.0")                                                                                                                         \
    X(UpdateForm_StartupView_MessageLabelText,                                                                                                                                                          \
        "<b>During the update process:</b><br>• Make sure your computer is connected to power source<br>• Do not "                                                                                  \
        "switch to standby or hibernation mode<br>• Do not close notebook lid<br>• Do not launch any program",                                                                                          \
        "<b>Во время процесса обновления:</b><br>• Подключите компьютер к электросети<br>• Не используйте "                    \
        "энергосберегающий режим<br>• Не закрывайте крышку ноутбука<br>• Не запускайте другие приложения")                                                                                              \
    X(UpdateForm_StartupView_StartButtonText, "Start", "Старт")                                                                                                                                         \
    X(UpdateForm_ProgressView_DescriptionText,                                                                                                                                                          \
        "The device upgrade is in progress. Do not turn off your computer or unplug device",                                                                                                            \
        "Запущен процесс обновления прошивки. Не выключайте компьютер и не вынимайте устройство.")                                                                                                      \
    X(UpdateForm_ProgressView_MessageTextFormat, "Step %1 of %2: %3.", "Шаг %1/%2: %3.")                                                                                                                \
    X(UpdateForm_ActivityView_LoadindMessageText, "Loading...", "Загрузка...")                                                                                                                          \
    X(UpdateForm_ActivityView_Verifying_MessageText, "Verifying...", "Проверка...")                                                                                                                     \
    X(UpdateForm_ActivityView_StartingMessageText, "Starting...", "Запуск...")                                                                                                                          \
    X(UpdateForm_ActivityView_StartedMessageText, "Started. Initializing...", "Запущено. Инициализация...")                                                                                             \
    X(UpdateForm_ActivityView_InitializedMessageText, "Initialized.", "Инициализация завершена.")                                                                                                       \
    X(UpdateForm_ActivityView_DetectingDeviceMessageText, "Device searching...", "Поиск устройства...")                                                                                                 \
    X(UpdateForm_InformationalView_CloseButtonText, "Close", "Закрыть")                                                                                                                                 \
    X(UpdateForm_InformationalView_UpdateInstalledMesssageText, "The update was installed successfully.",                                                                                               \
        "Обновление было успешно установлено.")                                                                                                                                                         \
    X(UpdateForm_InformationalView_ErrorMesssageTextFormat,                                                                                                                                             \
        "%1<br>Pull your device out and then plug it back and try again.",                                                                                                                              \
        "%1<br>Переподключите устройство к компьютеру и перезапустите обновление.")                                                                                                                     \
    X(UpdateForm_InformationalView_DeviceNotFoundMessageText, "Device cannot be found.",                                                                                                                \
        "Невозможно найти устройство.")                                                                                                                                                                 \
    X(UpdateForm_InformationalView_UpadateFailedMessageText, "The firmware update failed.",                                                                                                             \
        "При установке обновления произошла ошибка.")                                                                                                                                                   \
    X(FlashingStep_FWImage, "Firmware upgrade", "Обновление прошивки устройства")                                                                                                                       \
    X(FlashingStep_CDImage, "CD image upgrade", "Обновление установочного образа устройства")                                                                                                           \
    X(FlashingStep_Default, "Upgrade", "Обновление")                                                                                                                                                    \
    X(UsageTextFormat,                                                                                                                                                                                  \
        "USAGE: %1 <console update utility> <args>\nor: %1 <directory with the update utility> <device_id>",                    \
        "Запуск: %1 <консольная программа обновления> <её аргументы>\nили: %1 <папка с программой обновления> <код устройства>")                                                                                   \
    X(DirectoryNotExistText,                                                                                                                                                                            \
        "Probably, we don’t have an upgrade for your device yet. You can check your mobile operator's site for "                                                                                      \
        "information regarding actual firmware version.",                                                                                                                                               \
        "Вероятно, для вашего устройства еще нет обновлений. Вы можете уточнить наличие новой прошивки на сайте " \
        "оператора.")                                                                                                                                                                                   \
    X(DirectoryInvalidContentText,                                                                                                                                                                      \
        "Incorrect firmware package. You can check your mobile operator's site for information regarding actual "                                                                                     \
        "firmware version.",                                                                                                                                                                            \
        "Некорректный пакет обновления прошивки. Вы можете уточнить наличие новой прошивки на сайте оператора.")                                                                                        \
    X(DirectoryEmptyText,                                                                                                                                                                               \
        "The appropriate device firmware is not found. You can check your mobile operator's site for information "                                                                                      \
        "regarding actual firmware version.",                                                                                                                                                           \
        "Прошивка для вашего устройства не найдена. Вы можете уточнить наличие новой прошивки на сайте оператора.")                                                                                     \
    X(UpdateForm_StopStalledToolQuestionText,                                                                                                                                                           \
        "The update utility has not answered for a long time. Stop it and close the window? The update "                                                                                                \
        "will count as failed.",                                                                                                                                                                        \
        "Программа обновления долго не отвечает. Остановить её и закрыть окно? Обновление не будет "                                                                                                    \
        "установлено.")                                                                                                                                                                                 \
    X(UpdateForm_StopToolButtonText, "Stop", "Остановить")                                                                                                                                             \
    X(UpdateForm_KeepWaitingButtonText, "Wait", "Ждать")                                                                                                                                               \
    X(MsgTitle, "Warning", "Внимание")
