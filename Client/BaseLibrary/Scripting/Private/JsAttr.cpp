/*
 * Forwards each member to the wrapped node. toAttr() returns a handle to the same node, not a
 * copy, so setValue changes the document itself.
 */
#include "Scripting/Private/JsAttr.h"

#include <QDomAttr>
#include <QDomElement>

namespace Tovik {
namespace Scripting {
namespace Private {

JsAttr::JsAttr(const QDomNode& node)
    : JsNode(node)
{
}

JsAttr::~JsAttr() = default;

QString JsAttr::name() const { return node_.toAttr().name(); }

bool JsAttr::specified() const { return node_.toAttr().specified(); }

QString JsAttr::value() const { return node_.toAttr().value(); }

void JsAttr::setValue(const QString& value) { node_.toAttr().setValue(value); }

QScriptValue JsAttr::ownerElement() { return wrap(node_.toAttr().ownerElement()); }

}
}
}
