#pragma once

#include <QDomDocumentType>
#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QString>

namespace Tovik {
namespace Scripting {
namespace Private {

// The script face of a document type node (not a JsNode).
class JsDocumentType : public QObject, protected QScriptable
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QScriptValue entities READ entities)
    Q_PROPERTY(QScriptValue notations READ notations)
    Q_PROPERTY(QString publicId READ publicId)
    Q_PROPERTY(QString systemId READ systemId)
    Q_PROPERTY(QString internalSubset READ internalSubset)
public:
    explicit JsDocumentType(const QDomDocumentType& documentType);
    ~JsDocumentType() override;

    const QDomDocumentType& documentType() const { return documentType_; }

    QString name() const;
    // Entity and notation nodes have no script face: one null per declaration.
    QScriptValue entities();
    QScriptValue notations();
    QString publicId() const;
    QString systemId() const;
    QString internalSubset() const;

private:
    QScriptValue toScriptArray(const QDomNamedNodeMap& map);

    QDomDocumentType documentType_;
};

}
}
}
