/*
 * Exposes an attribute to scripts through properties. Only value has a WRITE accessor, so scripts
 * cannot change the name, the specified flag or the owner element by assignment.
 */
#pragma once

#include "Scripting/Private/JsNode.h"

namespace Tovik {
namespace Scripting {
namespace Private {

// The script face of an attribute node.
class JsAttr : public JsNode
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(bool specified READ specified)
    Q_PROPERTY(QString value READ value WRITE setValue)
    Q_PROPERTY(QScriptValue ownerElement READ ownerElement)
public:
    explicit JsAttr(const QDomNode& node);
    ~JsAttr() override;

    QString name() const;
    bool specified() const;
    QString value() const;
    void setValue(const QString& value);
    QScriptValue ownerElement();
};

}
}
}
