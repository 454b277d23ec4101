#include "Scripting/Private/JsNode.h"

#include "Scripting/Private/JsAttr.h"
#include "Scripting/Private/JsCDATASection.h"
#include "Scripting/Private/JsComment.h"
#include "Scripting/Private/JsDocument.h"
#include "Scripting/Private/JsDocumentFragment.h"
#include "Scripting/Private/JsDocumentType.h"
#include "Scripting/Private/JsElement.h"
#include "Scripting/Private/JsEntityReference.h"
#include "Scripting/Private/JsText.h"

#include <QDomNamedNodeMap>
#include <QScriptEngine>

namespace Tovik {
namespace Scripting {
namespace Private {

JsNode::JsNode(const QDomNode& node)
    : node_(node)
{
}

JsNode::~JsNode() = default;

// An invalid result means there was no engine; null means no node, or a node type without a
// wrapper class.
QScriptValue JsNode::createWrapper(QScriptEngine* engine, const QDomNode& node)
{
    if (engine == nullptr)
        return QScriptValue();
    if (node.isNull())
        return engine->nullValue();
    QObject* wrapper = nullptr;
    switch (node.nodeType()) {
    case QDomNode::ElementNode:
        wrapper = new JsElement(node.toElement());
        break;
    case QDomNode::AttributeNode:
        wrapper = new JsAttr(node.toAttr());
        break;
    case QDomNode::TextNode:
        wrapper = new JsText(node);
        break;
    case QDomNode::CDATASectionNode:
        wrapper = new JsCDATASection(node);
        break;
    case QDomNode::EntityReferenceNode:
        wrapper = new JsEntityReference(node);
        break;
    case QDomNode::CommentNode:
        wrapper = new JsComment(node);
        break;
    case QDomNode::DocumentNode:
        wrapper = new JsDocument(node);
        break;
    case QDomNode::DocumentTypeNode:
        wrapper = new JsDocumentType(node.toDocumentType());
        break;
    case QDomNode::DocumentFragmentNode:
        wrapper = new JsDocumentFragment(node);
        break;
    // Processing instructions, entities and notations end here, so a script gets null for such a
    // child although the node exists in the tree.
    default:
        return engine->nullValue();
    }
    // Script ownership leaves deletion of the wrapper to the engine's garbage collector.
    return engine->newQObject(wrapper, QScriptEngine::ScriptOwnership);
}

QDomNode JsNode::toDomNode(const QScriptValue& value)
{
    // Gives null for a value that holds no QObject, and qobject_cast passes null through, so any
    // script value may come in.
    QObject* object = value.toQObject();
    if (const JsNode* wrapper = qobject_cast<const JsNode*>(object))
        return wrapper->node_;
    // JsDocumentType is not a JsNode, so without this second cast a doctype could not be passed to
    // calls such as removeChild.
    if (const JsDocumentType* type = qobject_cast<const JsDocumentType*>(object))
        return type->documentType();
    return QDomNode();
}

QScriptValue JsNode::wrap(const QDomNode& node) { return createWrapper(engine(), node); }

QScriptValue JsNode::toScriptArray(const QDomNodeList& list)
{
    if (engine() == nullptr)
        return QScriptValue();
    // Three children give indices 0 to 2, and one without a wrapper class keeps its place as null.
    const int count = list.length();
    QScriptValue array = engine()->newArray(static_cast<uint>(count));
    for (int i = 0; i < count; ++i)
        array.setProperty(static_cast<quint32>(i), wrap(list.item(i)), QScriptValue::KeepExistingFlags);
    return array;
}

QScriptValue JsNode::insertBefore(const QScriptValue& newChild, const QScriptValue& refChild)
{
    // A refChild that is null or no node becomes a null node, and QtXml then inserts newChild as
    // the first child.
    return wrap(node_.insertBefore(toDomNode(newChild), toDomNode(refChild)));
}

QScriptValue JsNode::replaceChild(const QScriptValue& newChild, const QScriptValue& oldChild)
{
    // QtXml reports a failed operation with a null node, which the script sees as null.
    return wrap(node_.replaceChild(toDomNode(newChild), toDomNode(oldChild)));
}

QScriptValue JsNode::removeChild(const QScriptValue& oldChild) { return wrap(node_.removeChild(toDomNode(oldChild))); }

QScriptValue JsNode::appendChild(const QScriptValue& newChild) { return wrap(node_.appendChild(toDomNode(newChild))); }

bool JsNode::hasChildNodes() const { return node_.hasChildNodes(); }

QScriptValue JsNode::cloneNode(bool deep) { return wrap(node_.cloneNode(deep)); }

void JsNode::normalize() { node_.normalize(); }

bool JsNode::isSupported(const QString& feature, const QString& version) const
{
    return node_.isSupported(feature, version);
}

bool JsNode::hasAttributes() const { return node_.hasAttributes(); }

QString JsNode::nodeName() const { return node_.nodeName(); }

QString JsNode::nodeValue() const { return node_.nodeValue(); }

void JsNode::setNodeValue(const QString& value) { node_.setNodeValue(value); }

// The NODE_TYPE numbers match QDomNode::NodeType, so the cast suffices: an element gives 1, a
// comment 8.
int JsNode::nodeType() const { return static_cast<int>(node_.nodeType()); }

QScriptValue JsNode::parentNode() { return wrap(node_.parentNode()); }

QScriptValue JsNode::childNodes() { return toScriptArray(node_.childNodes()); }

QScriptValue JsNode::firstChild() { return wrap(node_.firstChild()); }

QScriptValue JsNode::lastChild() { return wrap(node_.lastChild()); }

QScriptValue JsNode::previousSibling() { return wrap(node_.previousSibling()); }

QScriptValue JsNode::nextSibling() { return wrap(node_.nextSibling()); }

// Repeats the copy of toScriptArray because a QDomNamedNodeMap is not a QDomNodeList. A text node
// has an empty map and so gives an empty array, not null.
QScriptValue JsNode::attributes()
{
    if (engine() == nullptr)
        return QScriptValue();
    const QDomNamedNodeMap map = node_.attributes();
    const int count = map.count();
    QScriptValue array = engine()->newArray(static_cast<uint>(count));
    for (int i = 0; i < count; ++i)
        array.setProperty(static_cast<quint32>(i), wrap(map.item(i)), QScriptValue::KeepExistingFlags);
    return array;
}

QScriptValue JsNode::ownerDocument() { return wrap(node_.ownerDocument()); }

QString JsNode::namespaceURI() const { return node_.namespaceURI(); }

QString JsNode::prefix() const { return node_.prefix(); }

void JsNode::setPrefix(const QString& prefix) { node_.setPrefix(prefix); }

QString JsNode::localName() const { return node_.localName(); }

}
}
}
