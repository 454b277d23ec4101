/*
 * Lets scripts split a DOM text node: QDomText does the split and wrap() makes the result a script
 * value.
 */
#include "Scripting/Private/JsText.h"

#include <QDomText>

namespace Tovik {
namespace Scripting {
namespace Private {

JsText::JsText(const QDomNode& node)
    : JsCharacterData(node)
{
}

JsText::~JsText() = default;

QScriptValue JsText::splitText(int offset) { return wrap(node_.toText().splitText(offset)); }

}
}
}
