#include "GuiUnits/GuiActionRefUnit.h"

#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "System/Assert.h"

#include <QSet>

namespace Tovik {
namespace GuiUnits {

namespace {

bool ChainLoops(const GuiActionRefUnit* start)
{
    QSet<const GuiActionRefUnit*> seen;
    for (const GuiActionRefUnit* ref = start; ref != nullptr;
         ref = dynamic_cast<const GuiActionRefUnit*>(GuiUnitsTree::Root()[ref->GetActionUnitPath()].GetUnit())) {
        if (seen.contains(ref))
            return true;
        seen.insert(ref);
    }
    return false;
}

}

GuiActionRefUnit::GuiActionRefUnit(const QString& id, const QString& actionUnitPath)
    : GuiUnitBase(id)
    , actionUnitPath_(actionUnitPath)
{
}

GuiActionRefUnit::GuiActionRefUnit(const GuiUnitBase* owner, const QString& actionUnitPath)
    : GuiActionRefUnit(IdFromOwner(owner), actionUnitPath)
{
}

GuiUnitBase* GuiActionRefUnit::Target() const
{
    if (TOVIK_ALARM_IF(ChainLoops(this)))
        return nullptr;
    return GuiUnitsTree::Root()[actionUnitPath_].GetUnit();
}

QVariant GuiActionRefUnit::ExecuteVariant(const QList<QVariant>& args)
{
    return Executable::ExecuteVariant(Target(), args);
}

QScriptValue GuiActionRefUnit::ExecuteScriptable(const QScriptValue args)
{
    return Executable::ExecuteScriptable(Target(), args);
}

QScriptValue GuiActionRefUnit::ExecuteScriptable(const QList<QScriptValue>& args)
{
    return Executable::ExecuteScriptable(Target(), args);
}

}
}
