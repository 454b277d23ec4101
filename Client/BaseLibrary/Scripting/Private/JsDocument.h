#pragma once

#include "Scripting/Private/JsNode.h"

#include <QByteArray>

namespace Tovik {
namespace Scripting {
namespace Private {

// The script face of a document node.
class JsDocument : public JsNode
{
    Q_OBJECT
    Q_PROPERTY(QScriptValue doctype READ doctype)
    Q_PROPERTY(QScriptValue implementation READ implementation)
    Q_PROPERTY(QScriptValue documentElement READ documentElement)
    Q_PROPERTY(QScriptValue body READ body)
    Q_PROPERTY(QScriptValue head READ head)
public:
    explicit JsDocument(const QDomNode& node);
    ~JsDocument() override;

    // A new document parsed from the bytes. Text that does not parse still gives a document,
    // holding what was built before the error.
    static QScriptValue fromXml(QScriptEngine* engine, const QByteArray& bytes);

    Q_INVOKABLE QScriptValue createElement(const QString& tagName);
    Q_INVOKABLE QScriptValue createDocumentFragment();
    Q_INVOKABLE QScriptValue createTextNode(const QString& data);
    Q_INVOKABLE QScriptValue createComment(const QString& data);
    Q_INVOKABLE QScriptValue createCDATASection(const QString& data);
    Q_INVOKABLE QScriptValue createAttribute(const QString& name);
    Q_INVOKABLE QScriptValue createEntityReference(const QString& name);
    Q_INVOKABLE QScriptValue createEvent(const QString& eventType);
    Q_INVOKABLE QScriptValue getElementsByTagName(const QString& name);
    Q_INVOKABLE QScriptValue createElementNS(const QString& namespaceURI, const QString& localName);
    Q_INVOKABLE QScriptValue createAttributeNS(const QString& namespaceURI, const QString& localName);
    Q_INVOKABLE QScriptValue getElementsByTagNameNS(const QString& namespaceURI, const QString& localName);
    // QtXml knows no ID attributes, so this is always null.
    Q_INVOKABLE QScriptValue getElementById(const QString& id);

    QScriptValue doctype();
    QScriptValue implementation();
    QScriptValue documentElement();
    QScriptValue body();
    QScriptValue head();

private:
    QScriptValue firstElementByTagName(const QString& name);
};

}
}
}
