/*
 * Creates an event stamped with its construction time and lets initEvent set its type and flags.
 */
#include "Scripting/Private/JsEvent.h"

namespace Tovik {
namespace Scripting {
namespace Private {

JsEvent::JsEvent()
    : bubbles_(false)
    , cancelable_(false)
    , eventPhase_(0)
    , timeStamp_(QDateTime::currentDateTime())
{
}

JsEvent::~JsEvent() = default;

void JsEvent::stopPropagation() { }

void JsEvent::preventDefault() { }

// Leaves target, phase and time stamp as they are.
void JsEvent::initEvent(const QString& eventType, bool canBubble, bool cancelable)
{
    type_ = eventType;
    bubbles_ = canBubble;
    cancelable_ = cancelable;
}

}
}
}
