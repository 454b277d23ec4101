#include "GuiUnits/GuiFactoryUnit.h"

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "System/Assert.h"

namespace Tovik {
namespace GuiUnits {

GuiFactoryUnit::GuiFactoryUnit(const QString& id)
    : GuiUnitBase(id)
{
}

GuiFactoryUnit::~GuiFactoryUnit()
{
    if (!widget_.isNull() && widget_->parent() == nullptr)
        delete widget_.data();
}

QWidget* GuiFactoryUnit::GetWidget() { return GetWidgetIn(placeIn_.data()); }

QWidget* GuiFactoryUnit::GetWidgetIn(QWidget* parent)
{
    if (widget_.isNull()) {
        newWidgetParent_ = parent;
        CreateWidgetInternal();
    }
    return widget_.data();
}

void GuiFactoryUnit::InitWidget() { }

void GuiFactoryUnit::CreateWidgetInternal()
{
    QWidget* const parent = newWidgetParent_;
    widget_ = CreateWidget();
    newWidgetParent_ = nullptr;
    if (parent != nullptr && !widget_.isNull() && widget_->parentWidget() == nullptr && MovesNewWidgetBeforeInit())
        widget_->setParent(parent);
    InitWidget();
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    Executable::ExecuteChildrenVariant(GetNode().GetNodePath() + QStringLiteral(".Events.Created"),
        QList<QVariant>{QVariant::fromValue<QWidget*>(widget_.data())});
}

}
}
