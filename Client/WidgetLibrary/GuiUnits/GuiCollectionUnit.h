#pragma once

#include "GuiUnits/GuiUnitBase.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace Tovik {
namespace GuiUnits {

// A keyed set of objects the unit does not own; an object destroyed elsewhere is forgotten at
// the next AddItem or GetKeys.
class GuiCollectionUnit : public GuiUnitBase
{
public:
    explicit GuiCollectionUnit(const QString& id);
    ~GuiCollectionUnit() override;

    // Null when the key is absent or its object was destroyed.
    QObject* FindItem(const QString& key);
    const QObject* FindItem(const QString& key) const;
    // The keys of the living objects, in key order.
    QStringList GetKeys();

protected:
    // Stores the object under the key (replacing an entry of that key) and returns the key; a
    // null object is reported and gives an empty key.
    QString AddItem(QObject* obj, const QString& key);
    // A new key: a GUID's text.
    static QString GenerateName();

private:
    QObject* Find(const QString& key) const;
    void RemoveFreeItems();

    QMap<QString, QPointer<QObject>> items_;
};

}
}
