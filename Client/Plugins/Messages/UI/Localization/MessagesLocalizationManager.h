#pragma once

#include "Localization/TextMembers.h"

// clang-format off
#define TOVIK_MESSAGES_TEXTS(X) \
    X(Messages_UnsupportedMessagesText, "USSD requests are not available in WiMAX and LTE networks.") \
    X(Messages_UnreadMessagesFormatTooltipText, "Unread messages: %1")
#define TOVIK_MESSAGES_RUSSIAN_TEXTS(X) \
    X(Messages_UnsupportedMessagesText, "USSD-запросы недоступны в сетях WiMAX и LTE.") \
    X(Messages_UnreadMessagesFormatTooltipText, "Непрочитанных сообщений: %1")
// clang-format on

namespace Tovik {
namespace Localization {

// The messages plug-in's base texts: the USSD warning of networks without USSD and the
// unread-messages notification (%1: the count). The live catalogue is the operator extension's.
class MessagesLocalizationManager : public LocalizationManagerBase
{
public:
    explicit MessagesLocalizationManager(LANGUAGE language);
    ~MessagesLocalizationManager() override;

    // Through the operator extension: the catalogue for the language replaces the live one.
    static void ResetInstance(LANGUAGE language);
    // The live catalogue; null without one or without a bound extension.
    static MessagesLocalizationManager* GetInstance();

    const QString& UnsupportedMessagesText() const { return Messages_UnsupportedMessagesText(); }
    const QString& UnreadMessagesFormatTooltipText() const { return Messages_UnreadMessagesFormatTooltipText(); }

    TOVIK_TEXT_HELPERS
    TOVIK_MESSAGES_TEXTS(TOVIK_TEXT)
};

}
}
