/*
 * Declares the element wrapper that adds attribute access and descendant search to what JsNode
 * offers. Most calls come in pairs: the plain one goes by name, the NS one by namespace and local
 * name.
 */
#pragma once

#include "Scripting/Private/JsNode.h"

namespace Tovik {
namespace Scripting {
namespace Private {

// The script face of an element node.
class JsElement : public JsNode
{
    Q_OBJECT
    Q_PROPERTY(QString tagName READ tagName)
public:
    explicit JsElement(const QDomNode& node);
    ~JsElement() override;

    // An absent attribute reads as the empty string, never null.
    Q_INVOKABLE QString getAttribute(const QString& name) const;
    Q_INVOKABLE void setAttribute(const QString& name, const QString& value);
    Q_INVOKABLE void removeAttribute(const QString& name);
    // Null when the element has no such attribute, unlike getAttribute.
    Q_INVOKABLE QScriptValue getAttributeNode(const QString& name);
    Q_INVOKABLE QScriptValue setAttributeNode(const QScriptValue& newAttr);
    Q_INVOKABLE QScriptValue removeAttributeNode(const QScriptValue& oldAttr);
    // The array is filled at the time of the call; elements added later do not appear in it.
    Q_INVOKABLE QScriptValue getElementsByTagName(const QString& name);
    Q_INVOKABLE QString getAttributeNS(const QString& namespaceURI, const QString& localName) const;
    // Takes the qualified name, prefix included, while the matching get and remove calls take the
    // local name.
    Q_INVOKABLE void setAttributeNS(const QString& namespaceURI, const QString& qualifiedName, const QString& value);
    Q_INVOKABLE void removeAttributeNS(const QString& namespaceURI, const QString& localName);
    Q_INVOKABLE QScriptValue getAttributeNodeNS(const QString& namespaceURI, const QString& localName);
    Q_INVOKABLE QScriptValue setAttributeNodeNS(const QScriptValue& newAttr);
    Q_INVOKABLE QScriptValue getElementsByTagNameNS(const QString& namespaceURI, const QString& localName);
    Q_INVOKABLE bool hasAttribute(const QString& name) const;
    Q_INVOKABLE bool hasAttributeNS(const QString& namespaceURI, const QString& localName) const;

    QString tagName() const;
};

}
}
}
