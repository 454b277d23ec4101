#pragma once

#include <QDomNode>
#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QString>

class QScriptEngine;

namespace Tovik {
namespace Scripting {
namespace Private {

// The script face of one QtXml node. Wrappers are made anew for every read and owned by the
// engine; the tree lives in QtXml, so dropping a wrapper never drops a node.
class JsNode : public QObject, protected QScriptable
{
    Q_OBJECT
    Q_PROPERTY(QString nodeName READ nodeName)
    Q_PROPERTY(QString nodeValue READ nodeValue WRITE setNodeValue)
    Q_PROPERTY(int nodeType READ nodeType)
    Q_PROPERTY(QScriptValue parentNode READ parentNode)
    Q_PROPERTY(QScriptValue childNodes READ childNodes)
    Q_PROPERTY(QScriptValue firstChild READ firstChild)
    Q_PROPERTY(QScriptValue lastChild READ lastChild)
    Q_PROPERTY(QScriptValue previousSibling READ previousSibling)
    Q_PROPERTY(QScriptValue nextSibling READ nextSibling)
    Q_PROPERTY(QScriptValue attributes READ attributes)
    Q_PROPERTY(QScriptValue ownerDocument READ ownerDocument)
    Q_PROPERTY(QString namespaceURI READ namespaceURI)
    Q_PROPERTY(QString prefix READ prefix WRITE setPrefix)
    Q_PROPERTY(QString localName READ localName)
public:
    enum NODE_TYPE
    {
        ELEMENT_NODE = 1,
        ATTRIBUTE_NODE = 2,
        TEXT_NODE = 3,
        CDATA_SECTION_NODE = 4,
        ENTITY_REFERENCE_NODE = 5,
        ENTITY_NODE = 6,
        PROCESSING_INSTRUCTION_NODE = 7,
        COMMENT_NODE = 8,
        DOCUMENT_NODE = 9,
        DOCUMENT_TYPE_NODE = 10,
        DOCUMENT_FRAGMENT_NODE = 11,
        NOTATION_NODE = 12
    };
    Q_ENUM(NODE_TYPE)

    explicit JsNode(const QDomNode& node);
    ~JsNode() override;

    const QDomNode& node() const { return node_; }

    // The script value for a node: a new wrapper of the node's kind, or null.
    static QScriptValue createWrapper(QScriptEngine* engine, const QDomNode& node);
    // The node behind a node wrapper (or the document type behind a document-type wrapper); a null
    // node for anything else.
    static QDomNode toDomNode(const QScriptValue& value);

    Q_INVOKABLE QScriptValue insertBefore(const QScriptValue& newChild, const QScriptValue& refChild);
    Q_INVOKABLE QScriptValue replaceChild(const QScriptValue& newChild, const QScriptValue& oldChild);
    Q_INVOKABLE QScriptValue removeChild(const QScriptValue& oldChild);
    Q_INVOKABLE QScriptValue appendChild(const QScriptValue& newChild);
    Q_INVOKABLE bool hasChildNodes() const;
    Q_INVOKABLE QScriptValue cloneNode(bool deep);
    Q_INVOKABLE void normalize();
    Q_INVOKABLE bool isSupported(const QString& feature, const QString& version) const;
    Q_INVOKABLE bool hasAttributes() const;

    QString nodeName() const;
    QString nodeValue() const;
    void setNodeValue(const QString& value);
    int nodeType() const;
    QScriptValue parentNode();
    QScriptValue childNodes();
    QScriptValue firstChild();
    QScriptValue lastChild();
    QScriptValue previousSibling();
    QScriptValue nextSibling();
    QScriptValue attributes();
    QScriptValue ownerDocument();
    QString namespaceURI() const;
    QString prefix() const;
    void setPrefix(const QString& prefix);
    QString localName() const;

protected:
    // createWrapper with the engine of the running script call.
    QScriptValue wrap(const QDomNode& node);
    // A script array snapshot of the list's wrapped items.
    QScriptValue toScriptArray(const QDomNodeList& list);

    QDomNode node_;
};

}
}
}
