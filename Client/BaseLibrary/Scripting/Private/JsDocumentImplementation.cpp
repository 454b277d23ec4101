/*
 * Forwards script calls to a QDomImplementation and hands the nodes it makes back as script
 * values. Both factory methods go through JsNode::createWrapper with the engine of the running
 * call, so outside a script call they return an invalid value. A type made by createDocumentType
 * can be passed on to createDocument.
 */
#include "Scripting/Private/JsDocumentImplementation.h"

#include "Scripting/Private/JsDocumentType.h"
#include "Scripting/Private/JsNode.h"

#include <QDomDocument>

namespace Tovik {
namespace Scripting {
namespace Private {

JsDocumentImplementation::JsDocumentImplementation(const QDomImplementation& implementation)
    : implementation_(implementation)
{
}

JsDocumentImplementation::~JsDocumentImplementation() = default;

bool JsDocumentImplementation::hasFeature(const QString& feature, const QString& version) const
{
    return implementation_.hasFeature(feature, version);
}

QScriptValue JsDocumentImplementation::createDocumentType(
    const QString& qName, const QString& publicId, const QString& systemId)
{
    return JsNode::createWrapper(engine(), implementation_.createDocumentType(qName, publicId, systemId));
}

QScriptValue JsDocumentImplementation::createDocument(
    const QString& nsURI, const QString& qName, const QScriptValue& doctype)
{
    // Only a document-type wrapper gives a document type; anything else is a null one.
    QDomDocumentType type;
    // JsDocumentType does not derive from JsNode, so the cast has to name it directly.
    if (const JsDocumentType* wrapper = qobject_cast<const JsDocumentType*>(doctype.toQObject()))
        type = wrapper->documentType();
    return JsNode::createWrapper(engine(), implementation_.createDocument(nsURI, qName, type));
}

}
}
}
