#pragma once

#include "GuiUnits/GuiUnitBase.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/Localizable.h"

#include <QStringList>

// A unit that writes "init:", "localize:" and "delete:" followed by its node path (or its id,
// before it is placed) into a trace.
class TracingUnit : public Tovik::GuiUnits::GuiUnitBase
{
public:
    TracingUnit(const QString& id, QStringList* trace)
        : GuiUnitBase(id)
        , trace_(trace)
    {
    }
    ~TracingUnit() override { trace_->append(QStringLiteral("delete:") + Where()); }

    void Init() override { trace_->append(QStringLiteral("init:") + Where()); }

protected:
    QString Where() const { return HasNode() ? GetNode().GetNodePath() : GetId(); }

    QStringList* trace_;
};

class LocalizableUnit : public TracingUnit, public Tovik::Localization::Localizable
{
public:
    using TracingUnit::TracingUnit;
    void updateLocalization() override { trace_->append(QStringLiteral("localize:") + Where()); }
};

// A unit of none of the runnable kinds.
class PlainUnit : public Tovik::GuiUnits::GuiUnitBase
{
public:
    using GuiUnitBase::GuiUnitBase;
};

// Ids of units in display order.
inline QStringList IdsOf(const Tovik::GuiUnits::GuiUnitsTreeNode::ChildUnits& units)
{
    QStringList ids;
    for (const Tovik::GuiUnits::GuiUnitBase* unit : units)
        ids.append(unit->GetId());
    return ids;
}
