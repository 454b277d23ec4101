/*
 * Hands the entity reference node to JsNode, which does all the work.
 */
#include "Scripting/Private/JsEntityReference.h"

namespace Tovik {
namespace Scripting {
namespace Private {

JsEntityReference::JsEntityReference(const QDomNode& node)
    : JsNode(node)
{
}

JsEntityReference::~JsEntityReference() = default;

}
}
}
