/*
 * Hands the node to the text base class and adds no behaviour.
 */
#include "Scripting/Private/JsCDATASection.h"

namespace Tovik {
namespace Scripting {
namespace Private {

JsCDATASection::JsCDATASection(const QDomNode& node)
    : JsText(node)
{
}

JsCDATASection::~JsCDATASection() = default;

}
}
}
