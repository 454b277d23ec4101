/*
 * Gives scripts a document: it parses XML, creates nodes and finds elements. Most members convert
 * the wrapped node to a document handle, call it and wrap the result for the script. Events and
 * the implementation object are new QObjects handed to the engine instead. Members that use
 * engine() depend on being called from a script.
 */
#include "Scripting/Private/JsDocument.h"

#include "Scripting/Private/JsDOMException.h"
#include "Scripting/Private/JsDocumentImplementation.h"
#include "Scripting/Private/JsEvent.h"

#include <QDomDocument>
#include <QScriptEngine>

namespace Tovik {
namespace Scripting {
namespace Private {

JsDocument::JsDocument(const QDomNode& node)
    : JsNode(node)
{
}

JsDocument::~JsDocument() = default;

QScriptValue JsDocument::fromXml(QScriptEngine* engine, const QByteArray& bytes)
{
    QDomDocument document;
    // The false turns namespace processing off, so a prefix stays part of the tag name: <a:b> is
    // named "a:b".
    document.setContent(bytes, false);
    return createWrapper(engine, document);
}

// The new node belongs to this document but has no parent until a script inserts it; the same goes
// for the other node-creating members.
QScriptValue JsDocument::createElement(const QString& tagName)
{
    return wrap(node_.toDocument().createElement(tagName));
}

QScriptValue JsDocument::createDocumentFragment() { return wrap(node_.toDocument().createDocumentFragment()); }

QScriptValue JsDocument::createTextNode(const QString& data) { return wrap(node_.toDocument().createTextNode(data)); }

QScriptValue JsDocument::createComment(const QString& data) { return wrap(node_.toDocument().createComment(data)); }

QScriptValue JsDocument::createCDATASection(const QString& data)
{
    return wrap(node_.toDocument().createCDATASection(data));
}

QScriptValue JsDocument::createAttribute(const QString& name) { return wrap(node_.toDocument().createAttribute(name)); }

QScriptValue JsDocument::createEntityReference(const QString& name)
{
    return wrap(node_.toDocument().createEntityReference(name));
}

// Accepts three event type names, compared case-sensitively, and makes the same kind of object for
// each. Other names throw an error with code 9.
QScriptValue JsDocument::createEvent(const QString& eventType)
{
    if (eventType == QLatin1String("Event") || eventType == QLatin1String("Events")
        || eventType == QLatin1String("HTMLEvents")) {
        if (engine() == nullptr)
            return QScriptValue();
        // Script ownership lets the engine's garbage collector delete the event, so C++ must not
        // keep the pointer.
        return engine()->newQObject(new JsEvent(), QScriptEngine::ScriptOwnership);
    }
    return JsDOMException::throwException(
        context(), JsDOMException::NOT_SUPPORTED_ERR, QStringLiteral("Unsupported event type"));
}

QScriptValue JsDocument::getElementsByTagName(const QString& name)
{
    return toScriptArray(node_.toDocument().elementsByTagName(name));
}

QScriptValue JsDocument::createElementNS(const QString& namespaceURI, const QString& localName)
{
    return wrap(node_.toDocument().createElementNS(namespaceURI, localName));
}

QScriptValue JsDocument::createAttributeNS(const QString& namespaceURI, const QString& localName)
{
    return wrap(node_.toDocument().createAttributeNS(namespaceURI, localName));
}

QScriptValue JsDocument::getElementsByTagNameNS(const QString& namespaceURI, const QString& localName)
{
    return toScriptArray(node_.toDocument().elementsByTagNameNS(namespaceURI, localName));
}

QScriptValue JsDocument::getElementById(const QString& id) { return wrap(node_.toDocument().elementById(id)); }

QScriptValue JsDocument::doctype() { return wrap(node_.toDocument().doctype()); }

QScriptValue JsDocument::implementation()
{
    if (engine() == nullptr)
        return QScriptValue();
    const QDomDocument document = node_.toDocument();
    // A wrapped node that is no document converts to a null one, and the script then gets null.
    if (document.isNull())
        return engine()->nullValue();
    return engine()->newQObject(
        new JsDocumentImplementation(document.implementation()), QScriptEngine::ScriptOwnership);
}

QScriptValue JsDocument::documentElement() { return wrap(node_.toDocument().documentElement()); }

QScriptValue JsDocument::body()
{
    const QScriptValue body = firstElementByTagName(QStringLiteral("body"));
    // Both values mean "not found": undefined when no element matches, null when there is no node.
    // Only then is a frameset tried.
    if (body.isUndefined() || body.isNull())
        return firstElementByTagName(QStringLiteral("frameset"));
    return body;
}

QScriptValue JsDocument::head() { return firstElementByTagName(QStringLiteral("head")); }

// Returns the first match in document order, undefined without a match, or null when no node is
// wrapped. Names are compared case-sensitively, so "head" does not find <HEAD>.
QScriptValue JsDocument::firstElementByTagName(const QString& name)
{
    if (node_.isNull())
        return QScriptValue(QScriptValue::NullValue);
    const QDomNodeList list = node_.toDocument().elementsByTagName(name);
    if (list.isEmpty())
        return QScriptValue(QScriptValue::UndefinedValue);
    return wrap(list.item(0));
}

}
}
}
