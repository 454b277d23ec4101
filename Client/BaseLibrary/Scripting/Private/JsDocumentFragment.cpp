/*
 * Passes the fragment node to JsNode, which supplies the whole script behaviour.
 */
#include "Scripting/Private/JsDocumentFragment.h"

namespace Tovik {
namespace Scripting {
namespace Private {

JsDocumentFragment::JsDocumentFragment(const QDomNode& node)
    : JsNode(node)
{
}

JsDocumentFragment::~JsDocumentFragment() = default;

}
}
}
