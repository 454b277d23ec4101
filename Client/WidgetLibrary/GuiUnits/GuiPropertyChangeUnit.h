#pragma once

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiUnitBase.h"
#include "System/DynamicDelegate.h"

namespace Tovik {
namespace GuiUnits {

// The ordinary handler under a properties unit's "Events.PropertyChanged": calls its callback
// with (name, value) for changes of one property, or of every property when the name is empty.
class GuiPropertyChangeUnit : public GuiUnitBase, public Executable
{
public:
    // The id is the given one, followed by "_" and the property name when there is one.
    GuiPropertyChangeUnit(const QString& id, const QString& propertyName, const System::DynamicDelegate& callback);
    // The id is made from the placed owner's node path ("App.CompactForm" + "AppState" gives
    // App_CompactForm_AppState).
    GuiPropertyChangeUnit(
        const GuiUnitBase* owner, const QString& propertyName, const System::DynamicDelegate& callback);

    const QString& GetPropertyName() const { return propertyName_; }

    QVariant ExecuteVariant(const QList<QVariant>& args) override;
    QScriptValue ExecuteScriptable(const QScriptValue args) override;
    QScriptValue ExecuteScriptable(const QList<QScriptValue>& args) override;

private:
    static QString MakeId(const QString& id, const QString& propertyName);

    QString propertyName_;
    System::DynamicDelegate callback_;
};

}
}
