/*
 * Gives scripts the text of a node as two read-only properties and a set of editing methods.
 * Q_INVOKABLE makes those methods callable from scripts; data has no WRITE accessor, so the text
 * changes through the methods.
 */
#pragma once

#include "Scripting/Private/JsNode.h"

namespace Tovik {
namespace Scripting {
namespace Private {

// The members shared by text, comment and CDATA nodes.
class JsCharacterData : public JsNode
{
    Q_OBJECT
    Q_PROPERTY(QString data READ data)
    Q_PROPERTY(ulong length READ length)
public:
    explicit JsCharacterData(const QDomNode& node);
    ~JsCharacterData() override;

    Q_INVOKABLE QString substringData(ulong offset, ulong count) const;
    Q_INVOKABLE void appendData(const QString& arg);
    Q_INVOKABLE void insertData(ulong offset, const QString& arg);
    Q_INVOKABLE void deleteData(ulong offset, int count);
    Q_INVOKABLE void replaceData(ulong offset, ulong count, const QString& arg);

    QString data() const;
    ulong length() const;
};

}
}
}
