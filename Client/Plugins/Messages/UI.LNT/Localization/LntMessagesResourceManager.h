#pragma once

#include "Localization/MessagesResourceManager.h"

// clang-format off
// Operation, its own cache and its picture.
#define TOVIK_LNT_MESSAGES_PIXMAPS(X) \
    X(NewSmsForm_SendButtonPixmap_Normal, "Form_GrayButtonBig_Normal.png") \
    X(NewSmsForm_SendButtonPixmap_Hover, "Form_GrayButtonBig_Hover.png") \
    X(NewSmsForm_SendButtonPixmap_Pressed, "Form_GrayButtonBig_Pressed.png") \
    X(NewSmsForm_SendButtonPixmap_Disabled, "Form_GrayButtonBig_Disabled.png") \
    X(UssdForm_SendButtonPixmap_Normal, "Form_GrayButtonBig_Normal.png") \
    X(UssdForm_SendButtonPixmap_Hover, "Form_GrayButtonBig_Hover.png") \
    X(UssdForm_SendButtonPixmap_Pressed, "Form_GrayButtonBig_Pressed.png") \
    X(UssdForm_SendButtonPixmap_Disabled, "Form_GrayButtonBig_Disabled.png") \
    X(MessageTab_IncomingMessagePixmap, "MessageTab_IncomingMessagePixmap.png") \
    X(MessageTab_SendingMessagePixmap, "MessageTab_SendingMessagePixmap.png") \
    X(MessageTab_SendingSucceededMessagePixmap, "MessageTab_SendingSucceededMessage.png") \
    X(MessageTab_SendingFailedMessagePixmap, "MessageTab_SendingFailedMessagePixmap.png") \
    X(MessageTab_DeliveredMessagePixmap, "MessageTab_DeliveredMessagePixmap.png") \
    X(NewMessagesPixmap, "NewMessagesIcon.png")
#define TOVIK_LNT_MESSAGES_COLOURS(X) \
    X(NewSmsForm_SendButtonTextColorNormal, 0xFF585858) \
    X(NewSmsForm_SendButtonTextColorHover, 0xFF000000) \
    X(NewSmsForm_SendButtonTextColorPressed, 0xFF585858) \
    X(NewSmsForm_SendButtonTextColorDisabled, 0xFF858585) \
    X(UssdForm_SendButtonTextColorNormal, 0xFF585858) \
    X(UssdForm_SendButtonTextColorHover, 0xFF000000) \
    X(UssdForm_SendButtonTextColorPressed, 0xFF585858) \
    X(UssdForm_SendButtonTextColorDisabled, 0xFF858585)
// clang-format on

namespace Tovik {
namespace Localization {

// The operator's messages pictures (under ":/Resources/", each loaded once into its own cache) and
// the Send buttons' text colours. GUI thread for the pictures.
class LntMessagesResourceManager : public MessagesResourceManager
{
public:
    explicit LntMessagesResourceManager(LANGUAGE language);
    ~LntMessagesResourceManager() override;

    // A live manager is reported and replaced.
    static void CreateInstance(LANGUAGE language);
    // Null (reported) before CreateInstance.
    static LntMessagesResourceManager* GetInstance();
    static void DeleteInstance();

#define TOVIK_LNT_PIXMAP_OPERATION(Name, File) const QPixmap& Name() override;
#define TOVIK_LNT_COLOUR_OPERATION(Name, Value)                                                                        \
    QRgb Name() override { return Value; }
    TOVIK_LNT_MESSAGES_PIXMAPS(TOVIK_LNT_PIXMAP_OPERATION)
    TOVIK_LNT_MESSAGES_COLOURS(TOVIK_LNT_COLOUR_OPERATION)
#undef TOVIK_LNT_PIXMAP_OPERATION
#undef TOVIK_LNT_COLOUR_OPERATION

private:
#define TOVIK_LNT_PIXMAP_CACHE(Name, File) QPixmap Name##_;
    TOVIK_LNT_MESSAGES_PIXMAPS(TOVIK_LNT_PIXMAP_CACHE)
#undef TOVIK_LNT_PIXMAP_CACHE
};

}
}
