#pragma once

#include "Localization/MessagesLocalizationManager.h"

#include <memory>

// clang-format off
#define TOVIK_LNT_MESSAGES_TEXTS(X) \
    X(NewSmsForm_TitleText, "New SMS message") \
    X(NewSmsForm_MinimizeButtonTooltip, "Minimize") \
    X(NewSmsForm_SendButtonText, "Send") \
    X(NewSmsForm_DeliveryReportStatusCheckBoxText, "Require delivery report") \
    X(NewSmsForm_PhoneNumberLabelText, "To (phone number):") \
    X(NewSmsForm_MessageTextLabelText, "Message text:") \
    X(NewSmsForm_PhoneNumberRefusedText, "An SMS number has up to 20 digits and \"+\" only in front") \
    X(NewSmsForm_DiscardQuestionText, "Close the window? The message you have typed will not be kept.") \
    X(OpenSmsForm_TitleText, "SMS message") \
    X(OpenSmsForm_MinimizeButtonTooltip, "Minimize") \
    X(OpenSmsForm_OutgoingMessagePhoneNumberLabelText, "To:") \
    X(OpenSmsForm_IncomingMessagePhoneNumberLabelText, "From:") \
    X(OpenSmsForm_MessageTextLabel, "Message text:") \
    X(UssdForm_TitleText, "USSD command") \
    X(UssdForm_MinimizeButtonTooltip, "Minimize") \
    X(UssdForm_SendButtonText, "Send") \
    X(UssdForm_RequestLabelText, "Number:") \
    X(UssdForm_ChatLabelText, "Answer:") \
    X(DetailedMessageTab_MessageDirectionText, "In/Out") \
    X(DetailedMessageTab_MessageAddressText, "Address") \
    X(DetailedMessageTab_MessageContentText, "Content") \
    X(DetailedMessageTab_MessageTimestampText, "Time") \
    X(DetailedMessageTab_MessageReceivedText, "Received") \
    X(DetailedMessageTab_MessageIncompleteText, "Incomplete") \
    X(DetailedMessageTab_MessageSendingText, "Sending") \
    X(DetailedMessageTab_MessageSendingFailedText, "Sending Failed") \
    X(DetailedMessageTab_MessageSendingSucceededText, "Sent") \
    X(DetailedMessageTab_MessageDeliveredText, "Delivered") \
    X(DetailedMessageTab_OpenMessageText, "Open Message") \
    X(DetailedMessageTab_RemoveMessageText, "Remove Message") \
    X(DetailedMessageTab_RemoveMessagesText, "Remove Messages") \
    X(DetailedMessageTab_NewSmsButtonText, "New SMS") \
    X(DetailedMessageTab_NewUssdButtonText, "New USSD") \
    X(DetailedMessageTab_TitleText, "My messages") \
    X(Form_MessageTabText, "Messages")
#define TOVIK_LNT_MESSAGES_RUSSIAN_TEXTS(X) \
    X(NewSmsForm_TitleText, "Новое SMS сообщение") \
    X(NewSmsForm_MinimizeButtonTooltip, "Свернуть") \
    X(NewSmsForm_SendButtonText, "Отправить") \
    X(NewSmsForm_DeliveryReportStatusCheckBoxText, "Получить уведомление о доставке") \
    X(NewSmsForm_PhoneNumberLabelText, "Кому (номер телефона):") \
    X(NewSmsForm_MessageTextLabelText, "Текст сообщения:") \
    X(NewSmsForm_PhoneNumberRefusedText, "В номере для SMS до 20 цифр, «+» только в начале") \
    X(NewSmsForm_DiscardQuestionText, "Закрыть окно? Набранное сообщение не сохранится.") \
    X(OpenSmsForm_TitleText, "SMS сообщение") \
    X(OpenSmsForm_MinimizeButtonTooltip, "Свернуть") \
    X(OpenSmsForm_OutgoingMessagePhoneNumberLabelText, "Кому:") \
    X(OpenSmsForm_IncomingMessagePhoneNumberLabelText, "От:") \
    X(OpenSmsForm_MessageTextLabel, "Текст сообщения:") \
    X(UssdForm_TitleText, "USSD запрос") \
    X(UssdForm_MinimizeButtonTooltip, "Свернуть") \
    X(UssdForm_SendButtonText, "Отправить") \
    X(UssdForm_RequestLabelText, "Запрос:") \
    X(UssdForm_ChatLabelText, "Ответ:") \
    X(DetailedMessageTab_MessageDirectionText, "Вх./Исх.") \
    X(DetailedMessageTab_MessageAddressText, "Отправитель/Адресат") \
    X(DetailedMessageTab_MessageContentText, "Текст сообщения") \
    X(DetailedMessageTab_MessageTimestampText, "Время/Дата") \
    X(DetailedMessageTab_MessageReceivedText, "Входящее") \
    X(DetailedMessageTab_MessageIncompleteText, "Незавершенное") \
    X(DetailedMessageTab_MessageSendingText, "Отправка") \
    X(DetailedMessageTab_MessageSendingFailedText, "Ошибка отправки") \
    X(DetailedMessageTab_MessageSendingSucceededText, "Исходящее") \
    X(DetailedMessageTab_MessageDeliveredText, "Доставленное") \
    X(DetailedMessageTab_OpenMessageText, "Открыть сообщение") \
    X(DetailedMessageTab_RemoveMessageText, "Удалить сообщение") \
    X(DetailedMessageTab_RemoveMessagesText, "Удалить сообщения") \
    X(DetailedMessageTab_NewSmsButtonText, "Создать SMS") \
    X(DetailedMessageTab_NewUssdButtonText, "Создать USSD") \
    X(DetailedMessageTab_TitleText, "Мои сообщения") \
    X(Form_MessageTabText, "Сообщения")
// clang-format on

namespace Tovik {
namespace Localization {

// The operator's messages texts: the tab, its table and the three messages windows. The live
// catalogue (one language at a time) also owns the plain base catalogue of that language, made
// first so that the base keys carry the language's texts. GUI thread only.
class LntMessagesLocalizationManager : public MessagesLocalizationManager
{
public:
    explicit LntMessagesLocalizationManager(LANGUAGE language);
    ~LntMessagesLocalizationManager() override;

    // Replaces the live catalogue with a new pair for the language (an unknown one is reported and
    // gives Russian), then applies the language's override file from the current folder.
    static void ResetInstance(LANGUAGE language);
    // Null (reported) before the first reset.
    static LntMessagesLocalizationManager* GetInstance();
    static void DeleteInstance();

    TOVIK_LNT_MESSAGES_TEXTS(TOVIK_TEXT)

private:
    std::unique_ptr<MessagesLocalizationManager> plain_;
};

// The same keys with their Russian texts.
class LntRussianMessagesLocalizationManager : public LntMessagesLocalizationManager
{
public:
    LntRussianMessagesLocalizationManager();
    ~LntRussianMessagesLocalizationManager() override;

    TOVIK_LNT_MESSAGES_RUSSIAN_TEXTS(TOVIK_REPLACED_TEXT)
};

}
}
