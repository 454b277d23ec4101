#pragma once

#include "GuiUnits/GuiLocalizationUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitBase.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/LocalizationManager.h"
#include "System/Assert.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <initializer_list>

namespace Tovik {
namespace GuiUnits {
namespace PluginUnits {

// Places the unit in its child of the node; a unit the node refuses (the name is taken, as on a
// second initialisation) is deleted, not leaked.
inline void AddChild(GuiUnitsTreeNode& node, GuiUnitBase* unit)
{
    if (node.AddChildUnit(unit) == nullptr)
        delete unit;
}

// A localization unit to place: the node below the owner's, the unit's id and the text key (empty:
// no text until one is set).
struct TextUnitSpec
{
    const char* path;
    const char* id;
    QString key;
};

// The client catalogue's key of the Close button's text; empty (no text) while the client has no
// catalogue.
inline QString CloseButtonKey()
{
    Localization::LocalizationManager* client = Localization::LocalizationManager::GetInstance();
    return client != nullptr ? client->GetId_MainWindow_CloseButtonToolTip() : QString();
}

// Places the localization units in order, each in its node below the given one.
inline void AddTextUnits(GuiUnitsTreeNode& node, std::initializer_list<TextUnitSpec> units)
{
    for (const TextUnitSpec& unit : units)
        AddChild(node[QLatin1String(unit.path)], new GuiLocalizationUnit(QLatin1String(unit.id), unit.key));
}

// The "Text" localization unit under the placed owner's node at the path ("Controls.TextLabel").
inline GuiLocalizationUnit* TextUnit(GuiUnitBase& owner, const QString& path)
{
    return owner.GetNode()[path + QStringLiteral(".Text")].GetUnitAs<GuiLocalizationUnit>();
}

// Sets a value of the properties unit in the placed owner's node at the path (the unit's own
// "Properties" for an empty path); the unit raises a change only when the value differs.
inline void SetProperty(GuiUnitBase& owner, const QString& path, const QString& name, const QVariant& value)
{
    GuiUnitsTreeNode& node = path.isEmpty() ? owner.GetNode() : owner.GetNode()[path];
    if (auto* properties = node[QStringLiteral("Properties")].GetUnitAs<GuiPropertiesUnit>())
        properties->SetPropertyVariant(name, value);
}

// The hooks around a view change of a placed form with views in its node "Views": the form's
// four, each taking the view.
template <typename Form, typename View> struct ViewSwitchHooks
{
    void (Form::*unitActivating)(View*);
    void (Form::*unitActivated)(View*);
    void (Form::*unitDeactivating)(View*);
    void (Form::*unitDeactivated)(View*);
};

// Makes the view of that name current: the old one is deactivated (hidden unless it is the same),
// the name stored and published as "CurrentView", and the new one activated (shown unless the
// same). A name under which no view sits is reported; the empty name leaves no view current.
template <typename Form, typename View>
void SwitchView(Form& form, QString& current, const QString& name, const ViewSwitchHooks<Form, View>& hooks)
{
    const bool same = current == name;
    GuiUnitsTreeNode& views = form.GetNode()[QStringLiteral("Views")];
    if (!current.isEmpty()) {
        View* unit = views[current].template GetUnitAs<View>();
        if (TOVIK_ALARM_IF(unit == NULL))
            return;
        (form.*hooks.unitDeactivating)(unit);
        unit->OnDeactivating();
        if (!same && unit->GetWidget() != nullptr)
            unit->GetWidget()->hide();
        unit->OnDeactivated();
        (form.*hooks.unitDeactivated)(unit);
    }
    current = name;
    SetProperty(form, QString(), QStringLiteral("CurrentView"), name);
    if (name.isEmpty())
        return;
    View* unit = views[name].template GetUnitAs<View>();
    if (TOVIK_ALARM_IF(unit == NULL))
        return;
    (form.*hooks.unitActivating)(unit);
    unit->OnActivating();
    if (!same && unit->GetWidget() != nullptr)
        unit->GetWidget()->show();
    unit->OnActivated();
    (form.*hooks.unitActivated)(unit);
}

}
}
}
