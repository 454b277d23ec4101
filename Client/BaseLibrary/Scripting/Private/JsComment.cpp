/*
 * Hands the node to the character data base, adding no behaviour.
 */
#include "Scripting/Private/JsComment.h"

namespace Tovik {
namespace Scripting {
namespace Private {

JsComment::JsComment(const QDomNode& node)
    : JsCharacterData(node)
{
}

JsComment::~JsComment() = default;

}
}
}
