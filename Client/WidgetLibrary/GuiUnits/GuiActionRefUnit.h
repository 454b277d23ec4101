#pragma once

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiUnitBase.h"

namespace Tovik {
namespace GuiUnits {

// Stands for the unit at another path and forwards every run to it; the target is looked up at
// each run, so it may be placed after the reference.
class GuiActionRefUnit : public GuiUnitBase, public Executable
{
public:
    GuiActionRefUnit(const QString& id, const QString& actionUnitPath);
    GuiActionRefUnit(const GuiUnitBase* owner, const QString& actionUnitPath);

    const QString& GetActionUnitPath() const { return actionUnitPath_; }

    // A chain of references that loops is reported and runs nothing: the
    // result is that of a unit that cannot run.
    QVariant ExecuteVariant(const QList<QVariant>& args) override;
    QScriptValue ExecuteScriptable(const QScriptValue args) override;
    QScriptValue ExecuteScriptable(const QList<QScriptValue>& args) override;

private:
    // The unit at the path, or null when the chain of references loops.
    GuiUnitBase* Target() const;

    QString actionUnitPath_;
};

}
}
