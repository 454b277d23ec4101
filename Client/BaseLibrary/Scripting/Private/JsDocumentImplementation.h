/*
 * Lets scripts query DOM features and create document types and documents through a
 * QDomImplementation held by the object.
 */
#pragma once

#include <QDomImplementation>
#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QString>

namespace Tovik {
namespace Scripting {
namespace Private {

// The script face of a document's DOM implementation.
class JsDocumentImplementation : public QObject, protected QScriptable
{
    Q_OBJECT
public:
    explicit JsDocumentImplementation(const QDomImplementation& implementation);
    ~JsDocumentImplementation() override;

    Q_INVOKABLE bool hasFeature(const QString& feature, const QString& version) const;
    Q_INVOKABLE QScriptValue createDocumentType(const QString& qName, const QString& publicId, const QString& systemId);
    // Takes doctype as a raw script value, so a script may pass null for a document without a
    // type.
    Q_INVOKABLE QScriptValue createDocument(const QString& nsURI, const QString& qName, const QScriptValue& doctype);

private:
    QDomImplementation implementation_;
};

}
}
}
