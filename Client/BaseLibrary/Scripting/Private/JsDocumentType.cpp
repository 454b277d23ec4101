/*
 * Exposes a QDomDocumentType as read-only script properties. The strings come straight from the
 * held node, while entities and notations go through toScriptArray, which builds a new array on
 * each read.
 */
#include "Scripting/Private/JsDocumentType.h"

#include "Scripting/Private/JsNode.h"

#include <QDomNamedNodeMap>
#include <QScriptEngine>

namespace Tovik {
namespace Scripting {
namespace Private {

JsDocumentType::JsDocumentType(const QDomDocumentType& documentType)
    : documentType_(documentType)
{
}

JsDocumentType::~JsDocumentType() = default;

QString JsDocumentType::name() const { return documentType_.name(); }

QScriptValue JsDocumentType::entities() { return toScriptArray(documentType_.entities()); }

QScriptValue JsDocumentType::notations() { return toScriptArray(documentType_.notations()); }

QString JsDocumentType::publicId() const { return documentType_.publicId(); }

QString JsDocumentType::systemId() const { return documentType_.systemId(); }

QString JsDocumentType::internalSubset() const { return documentType_.internalSubset(); }

QScriptValue JsDocumentType::toScriptArray(const QDomNamedNodeMap& map)
{
    // engine() is null unless a script made the call, and the array has to be made by an engine.
    if (engine() == nullptr)
        return QScriptValue();
    const int count = map.count();
    QScriptValue array = engine()->newArray(static_cast<uint>(count));
    // A slot is filled even when createWrapper gives null, so two entities read as [null, null]
    // and length still tells the count.
    for (int i = 0; i < count; ++i)
        array.setProperty(
            static_cast<quint32>(i), JsNode::createWrapper(engine(), map.item(i)), QScriptValue::KeepExistingFlags);
    return array;
}

}
}
}
