#include "Scripting/Private/JsElement.h"

#include <QDomElement>

namespace Tovik {
namespace Scripting {
namespace Private {

JsElement::JsElement(const QDomNode& node)
    : JsNode(node)
{
}

JsElement::~JsElement() = default;

QString JsElement::getAttribute(const QString& name) const { return node_.toElement().attribute(name, QString("")); }

void JsElement::setAttribute(const QString& name, const QString& value) { node_.toElement().setAttribute(name, value); }

void JsElement::removeAttribute(const QString& name) { node_.toElement().removeAttribute(name); }

QScriptValue JsElement::getAttributeNode(const QString& name) { return wrap(node_.toElement().attributeNode(name)); }

QScriptValue JsElement::setAttributeNode(const QScriptValue& newAttr)
{
    const QDomAttr attr = toDomNode(newAttr).toAttr();
    if (attr.isNull())
        return wrap(QDomNode());
    // The result is the attribute that was replaced, or null if there was none, not the one just
    // set.
    return wrap(node_.toElement().setAttributeNode(attr));
}

QScriptValue JsElement::removeAttributeNode(const QScriptValue& oldAttr)
{
    const QDomAttr attr = toDomNode(oldAttr).toAttr();
    if (attr.isNull())
        return wrap(QDomNode());
    return wrap(node_.toElement().removeAttributeNode(attr));
}

QScriptValue JsElement::getElementsByTagName(const QString& name)
{
    return toScriptArray(node_.toElement().elementsByTagName(name));
}

QString JsElement::getAttributeNS(const QString& namespaceURI, const QString& localName) const
{
    return node_.toElement().attributeNS(namespaceURI, localName, QString(""));
}

void JsElement::setAttributeNS(const QString& namespaceURI, const QString& qualifiedName, const QString& value)
{
    node_.toElement().setAttributeNS(namespaceURI, qualifiedName, value);
}

void JsElement::removeAttributeNS(const QString& namespaceURI, const QString& localName)
{
    node_.toElement().removeAttributeNS(namespaceURI, localName);
}

QScriptValue JsElement::getAttributeNodeNS(const QString& namespaceURI, const QString& localName)
{
    return wrap(node_.toElement().attributeNodeNS(namespaceURI, localName));
}

QScriptValue JsElement::setAttributeNodeNS(const QScriptValue& newAttr)
{
    const QDomAttr attr = toDomNode(newAttr).toAttr();
    if (attr.isNull())
        return wrap(QDomNode());
    // Replaces an existing attribute by namespace and local name, where setAttributeNode goes by
    // the node name.
    return wrap(node_.toElement().setAttributeNodeNS(attr));
}

QScriptValue JsElement::getElementsByTagNameNS(const QString& namespaceURI, const QString& localName)
{
    return toScriptArray(node_.toElement().elementsByTagNameNS(namespaceURI, localName));
}

bool JsElement::hasAttribute(const QString& name) const { return node_.toElement().hasAttribute(name); }

bool JsElement::hasAttributeNS(const QString& namespaceURI, const QString& localName) const
{
    return node_.toElement().hasAttributeNS(namespaceURI, localName);
}

QString JsElement::tagName() const { return node_.toElement().tagName(); }

}
}
}
