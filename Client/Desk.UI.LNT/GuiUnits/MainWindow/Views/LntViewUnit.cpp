#include "GuiUnits/MainWindow/Views/LntViewUnit.h"

#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "System/Delegate.h"
#include "System/DynamicDelegateImpl.h"

#include <QScriptValue>

namespace Tovik {
namespace GuiUnits {
namespace MainWindow {
namespace Views {

namespace {

// Runs a routine of the view for an action or event unit, whatever the call form; the unit owns it.
class Routine : public System::DynamicDelegateBase
{
public:
    explicit Routine(std::function<void()> run)
        : run_(std::move(run))
    {
    }
    QVariant InvokeVariant(const QList<QVariant>&, bool) override
    {
        run_();
        return QVariant();
    }
    QScriptValue InvokeScriptable(QScriptEngine*, const QScriptValue) override
    {
        run_();
        return QScriptValue(QScriptValue::UndefinedValue);
    }
    QScriptValue InvokeScriptable(QScriptEngine*, const QList<QScriptValue>&, bool) override
    {
        run_();
        return QScriptValue(QScriptValue::UndefinedValue);
    }

private:
    std::function<void()> run_;
};

System::DynamicDelegate RoutineDelegate(std::function<void()> run)
{
    return System::DynamicDelegate(new Routine(std::move(run)));
}

QString NodeId(GuiUnitBase& unit) { return unit.GetNode().GetNodePath().replace(QLatin1Char('.'), QLatin1Char('_')); }

}

LntViewUnit::LntViewUnit(const QString& id)
    : ViewUnit(id)
{
}

void LntViewUnit::StyleWidget() { }

void LntViewUnit::InitWidget()
{
    StyleWidget();
    auto* properties = GuiUnitsTree::Root()[QStringLiteral("App.Properties")].GetUnitAs<GuiPropertiesUnit>();
    for (const Watch& watch : watches_)
        watch.apply(properties != nullptr ? properties->GetPropertyVariant(watch.name) : QVariant());
    updateLocalization();
}

void LntViewUnit::updateLocalization()
{
    if (IsWidgetCreated())
        Localize();
}

void LntViewUnit::WatchProperty(const QString& name, std::function<void(const QVariant&)> apply)
{
    watches_.push_back({name, std::move(apply)});
    GuiUnitsTree::Root()[QStringLiteral("App.Properties.Events.PropertyChanged")].AddChildUnit(
        new GuiPropertyChangeUnit(NodeId(*this), name,
            System::MakeDynamicDelegate(
                System::Delegate<void(QString, QVariant)>(this, &LntViewUnit::OnPropertyChanged))));
}

void LntViewUnit::OnPropertyChanged(QString name, QVariant value)
{
    if (!IsWidgetCreated())
        return;
    for (const Watch& watch : watches_) {
        if (watch.name == name)
            watch.apply(value);
    }
}

void LntViewUnit::AddOwnAction(const QString& id, std::function<void()> run)
{
    GetNode()[QStringLiteral("Actions")].AddChildUnit(new GuiActionUnit(id, RoutineDelegate(std::move(run))));
}

void LntViewUnit::HandleEvent(const QString& eventName, std::function<void()> run)
{
    GuiUnitsTree::Root()[QStringLiteral("App.Events.") + eventName].AddChildUnit(
        new GuiActionUnit(NodeId(*this), RoutineDelegate(std::move(run))));
}

}
}
}
}
