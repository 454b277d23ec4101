#pragma once

#include "Localization/ResourceManagerBase.h"

#include <QPixmap>
#include <QRgb>

namespace Tovik {
namespace Localization {

// The pictures and text colours of the messages windows, in the order the operator extension
// overrides them: Send button faces of the New SMS and USSD forms (normal, hover, pressed,
// disabled), the message table's state icons, the new-messages icon, then the Send buttons' text
// colours in the same state order. The live manager is the operator extension's.
class MessagesResourceManager : public ResourceManagerBase
{
public:
    ~MessagesResourceManager() override;

    // Through the operator extension: makes the live manager for the language.
    static void CreateInstance(LANGUAGE language);
    // The live manager; null without one or without a bound extension.
    static MessagesResourceManager* GetInstance();

    virtual const QPixmap& NewSmsForm_SendButtonPixmap_Normal() = 0;
    virtual const QPixmap& NewSmsForm_SendButtonPixmap_Hover() = 0;
    virtual const QPixmap& NewSmsForm_SendButtonPixmap_Pressed() = 0;
    virtual const QPixmap& NewSmsForm_SendButtonPixmap_Disabled() = 0;
    virtual const QPixmap& UssdForm_SendButtonPixmap_Normal() = 0;
    virtual const QPixmap& UssdForm_SendButtonPixmap_Hover() = 0;
    virtual const QPixmap& UssdForm_SendButtonPixmap_Pressed() = 0;
    virtual const QPixmap& UssdForm_SendButtonPixmap_Disabled() = 0;
    virtual const QPixmap& MessageTab_IncomingMessagePixmap() = 0;
    virtual const QPixmap& MessageTab_SendingMessagePixmap() = 0;
    virtual const QPixmap& MessageTab_SendingSucceededMessagePixmap() = 0;
    virtual const QPixmap& MessageTab_SendingFailedMessagePixmap() = 0;
    virtual const QPixmap& MessageTab_DeliveredMessagePixmap() = 0;
    virtual const QPixmap& NewMessagesPixmap() = 0;
    virtual QRgb NewSmsForm_SendButtonTextColorNormal() = 0;
    virtual QRgb NewSmsForm_SendButtonTextColorHover() = 0;
    virtual QRgb NewSmsForm_SendButtonTextColorPressed() = 0;
    virtual QRgb NewSmsForm_SendButtonTextColorDisabled() = 0;
    virtual QRgb UssdForm_SendButtonTextColorNormal() = 0;
    virtual QRgb UssdForm_SendButtonTextColorHover() = 0;
    virtual QRgb UssdForm_SendButtonTextColorPressed() = 0;
    virtual QRgb UssdForm_SendButtonTextColorDisabled() = 0;

protected:
    explicit MessagesResourceManager(LANGUAGE language);
};

}
}
