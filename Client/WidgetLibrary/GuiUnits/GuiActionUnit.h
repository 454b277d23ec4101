#pragma once

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiUnitBase.h"
#include "System/DynamicDelegate.h"

namespace Tovik {
namespace GuiUnits {

// A unit that runs a callback ("App.Actions.Connect", handlers under "Events" nodes).
class GuiActionUnit : public GuiUnitBase, public Executable
{
public:
    GuiActionUnit(const QString& id, const System::DynamicDelegate& callback);
    // The id is the owner's node path with "." made "_"; the owner must be placed.
    GuiActionUnit(const GuiUnitBase* owner, const System::DynamicDelegate& callback);

    QVariant ExecuteVariant(const QList<QVariant>& args) override;
    QScriptValue ExecuteScriptable(const QScriptValue args) override;
    QScriptValue ExecuteScriptable(const QList<QScriptValue>& args) override;

protected:
    Scripting::JsGuiUnitBase* CreateScriptableUnit() override;

private:
    System::DynamicDelegate callback_;
};

}
}
