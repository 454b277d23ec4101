#include "GuiUnits/Menuable.h"

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiUnitBase.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/MenuableObject.h"
#include "GuiUnits/SignalAdapters.h"
#include "System/Assert.h"

#include <QAction>
#include <QFont>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QWidgetAction>

namespace Tovik {
namespace GuiUnits {

namespace {

const QString ItemsNode = QStringLiteral("Items");

// A copy: a unit placed by an entry's builder or an "Events.Created" handler reorders the list.
GuiUnitsTreeNode::ChildUnits ItemsOf(GuiUnitBase* unit) { return unit->GetNode()[ItemsNode].GetChildUnits(); }

void RaiseCreated(GuiUnitBase* unit)
{
    Executable::ExecuteChildrenVariant(
        unit->GetNode().GetNodePath(QStringLiteral("Events"), QStringLiteral("Created")), {});
}

QAction* ActionFrom(const Menuable::ActionFactory& factory)
{
    QAction* action = factory.IsEmpty() ? nullptr : factory();
    return action != nullptr ? action : new QAction(nullptr);
}

void StoreCustomProperties(QAction* action, const QMap<QString, QVariant>& properties)
{
    if (!properties.isEmpty())
        action->setData(QVariant(properties));
}

}

Menuable::~Menuable() = default;

bool Menuable::IsSeparator() { return false; }
bool Menuable::IsSubMenu() { return false; }
bool Menuable::IsVisible() { return true; }
bool Menuable::IsEnabled() { return true; }
bool Menuable::IsChecked() { return false; }
int Menuable::GetFontWeight() { return 400; }
QMap<QString, QVariant> Menuable::GetCustomProperties() { return QMap<QString, QVariant>(); }
QAction* Menuable::GetAction() { return nullptr; }
QMenu* Menuable::GetMenu() { return nullptr; }
QToolBar* Menuable::GetToolBar() { return nullptr; }

QMenu* Menuable::CreateMenu(const ActionFactory& factory)
{
    Q_UNUSED(factory);
    return nullptr;
}

QToolBar* Menuable::CreateToolbar(const ActionFactory& factory)
{
    Q_UNUSED(factory);
    return nullptr;
}

QAction* Menuable::CreateMenuAction(const ActionFactory& factory)
{
    Q_UNUSED(factory);
    return nullptr;
}

QAction* Menuable::CreateToolbarAction(const ActionFactory& factory)
{
    Q_UNUSED(factory);
    return nullptr;
}

void Menuable::UpdateState() { }

template <typename T>
void Menuable::MakeOnce(MenuableObject& made, T* (*build)(GuiUnitBase*, const ActionFactory&), GuiUnitBase* unit,
    const ActionFactory& factory)
{
    if (made.NotCreatedYet()) {
        made.Set(build(unit, factory));
        UpdateState();
    }
}

QMenu* Menuable::CreateMenuIn(MenuableObject& made, GuiUnitBase* unit, const ActionFactory& factory)
{
    MakeOnce(made, &Menuable::CreateMenu, unit, factory);
    return GetMenu();
}

QToolBar* Menuable::CreateToolbarIn(MenuableObject& made, GuiUnitBase* unit, const ActionFactory& factory)
{
    MakeOnce(made, &Menuable::CreateToolbar, unit, factory);
    return GetToolBar();
}

QAction* Menuable::CreateMenuActionIn(MenuableObject& made, GuiUnitBase* unit, const ActionFactory& factory)
{
    if (IsSubMenu()) {
        QMenu* menu = GetMenu();
        if (menu == nullptr)
            menu = CreateMenu(factory);
        if (TOVIK_ALARM_IF(menu == NULL))
            return nullptr;
        return menu->menuAction();
    }
    MakeOnce(made, &Menuable::CreateMenuAction, unit, factory);
    return GetAction();
}

QAction* Menuable::CreateToolbarActionIn(MenuableObject& made, GuiUnitBase* unit, const ActionFactory& factory)
{
    MakeOnce(made, &Menuable::CreateToolbarAction, unit, factory);
    return GetAction();
}

QMenu* Menuable::CreateMenu(GuiUnitBase* unit, const ActionFactory& factory)
{
    Menuable* menuable = dynamic_cast<Menuable*>(unit);
    if (TOVIK_ALARM_IF(menuable == NULL))
        return nullptr;
    if (TOVIK_ALARM_IF(!menuable->IsSubMenu()))
        return nullptr;
    if (TOVIK_ALARM_IF(!unit->HasNode()))
        return nullptr;

    QMenu* menu = new QMenu();
    // Runs of separators are hidden by UpdateStateForChildren, which also sees hidden entries.
    menu->setSeparatorsCollapsible(false);
    for (GuiUnitBase* item : ItemsOf(unit)) {
        Menuable* entry = dynamic_cast<Menuable*>(item);
        if (entry == nullptr)
            continue;
        if (entry->IsSubMenu()) {
            if (QMenu* subMenu = entry->CreateMenu(factory))
                menu->addMenu(subMenu);
        } else if (QAction* action = entry->CreateMenuAction(factory)) {
            menu->addAction(action);
        }
    }
    new AboutToShowSignalAdapterDelegate(
        menu, AboutToShowSignalAdapterDelegate::Handler(menuable, &Menuable::UpdateState));
    RaiseCreated(unit);
    return menu;
}

QAction* Menuable::CreateMenuAction(GuiUnitBase* unit, const ActionFactory& factory)
{
    Menuable* menuable = dynamic_cast<Menuable*>(unit);
    if (TOVIK_ALARM_IF(menuable == NULL))
        return nullptr;
    if (TOVIK_ALARM_IF(menuable->IsSubMenu()))
        return nullptr;
    if (TOVIK_ALARM_IF(!unit->HasNode()))
        return nullptr;

    QAction* action = ActionFrom(factory);
    StoreCustomProperties(action, menuable->GetCustomProperties());
    if (menuable->IsSeparator()) {
        action->setSeparator(true);
    } else {
        action->setCheckable(false);
        new TriggeredSignalAdapter(unit->GetNode().GetNodePath(), action);
    }
    return action;
}

QToolBar* Menuable::CreateToolbar(GuiUnitBase* unit, const ActionFactory& factory)
{
    Menuable* menuable = dynamic_cast<Menuable*>(unit);
    if (TOVIK_ALARM_IF(menuable == NULL || menuable->IsSubMenu()))
        return nullptr;
    if (TOVIK_ALARM_IF(!unit->HasNode()))
        return nullptr;

    QToolBar* toolBar = new QToolBar();
    for (GuiUnitBase* item : ItemsOf(unit)) {
        Menuable* entry = dynamic_cast<Menuable*>(item);
        if (entry == nullptr)
            continue;
        if (!entry->IsSubMenu()) {
            if (QAction* action = entry->CreateToolbarAction(factory))
                toolBar->addAction(action);
            continue;
        }
        QAction* action = factory.IsEmpty() ? new QAction(nullptr) : factory();
        if (action == nullptr)
            continue;
        // No unit keeps a sub-menu's button action (the entry keeps its menu): the tool bar does.
        if (action->parent() == nullptr)
            action->setParent(toolBar);
        if (auto* widgetAction = qobject_cast<QWidgetAction*>(action)) {
            if (auto* button = qobject_cast<QPushButton*>(widgetAction->defaultWidget())) {
                QMenu* menu = entry->CreateMenu(ActionFactory());
                action->setMenu(menu);
                button->setMenu(menu);
            }
        }
        toolBar->addAction(action);
    }
    RaiseCreated(unit);
    return toolBar;
}

QAction* Menuable::CreateToolbarAction(GuiUnitBase* unit, const ActionFactory& factory)
{
    Menuable* menuable = dynamic_cast<Menuable*>(unit);
    if (TOVIK_ALARM_IF(menuable == NULL || menuable->IsSubMenu()))
        return nullptr;
    if (TOVIK_ALARM_IF(!unit->HasNode()))
        return nullptr;

    if (menuable->IsSeparator()) {
        QAction* separator = new QAction(nullptr);
        separator->setSeparator(true);
        return separator;
    }
    QAction* action = ActionFrom(factory);
    StoreCustomProperties(action, menuable->GetCustomProperties());
    new TriggeredSignalAdapter(unit->GetNode().GetNodePath(), action);
    return action;
}

void Menuable::UpdateState(GuiUnitBase* unit)
{
    Menuable* menuable = dynamic_cast<Menuable*>(unit);
    if (TOVIK_ALARM_IF(menuable == NULL))
        return;

    QAction* action = menuable->GetAction();
    if (action == nullptr && menuable->GetMenu() != nullptr)
        action = menuable->GetMenu()->menuAction();
    if (action != nullptr) {
        action->setVisible(menuable->IsVisible());
        action->setEnabled(menuable->IsEnabled());
        if (menuable->IsChecked()) {
            action->setCheckable(true);
            action->setChecked(true);
        } else {
            action->setChecked(false);
            action->setCheckable(false);
        }
        StoreCustomProperties(action, menuable->GetCustomProperties());
        QFont font = action->font();
        font.setWeight(MapCssFontWeightToQt(menuable->GetFontWeight()));
        action->setFont(font);
    }

    if (menuable->GetToolBar() != nullptr || (menuable->IsSubMenu() && menuable->GetMenu() != nullptr))
        UpdateStateForChildren(unit);
}

void Menuable::UpdateStateForChildren(GuiUnitBase* unit)
{
    if (TOVIK_ALARM_IF(!unit->HasNode()))
        return;
    QAction* pendingSeparator = nullptr;
    bool atStart = true;
    for (GuiUnitBase* item : ItemsOf(unit)) {
        Menuable* entry = dynamic_cast<Menuable*>(item);
        if (entry == nullptr)
            continue;
        entry->UpdateState();
        if (!entry->IsVisible())
            continue;
        if (entry->IsSeparator()) {
            if (pendingSeparator == nullptr)
                pendingSeparator = entry->GetAction();
            else if (QAction* separator = entry->GetAction())
                separator->setVisible(false);
            continue;
        }
        if (pendingSeparator != nullptr) {
            pendingSeparator->setVisible(!atStart);
            pendingSeparator = nullptr;
        }
        atStart = false;
    }
    if (pendingSeparator != nullptr)
        pendingSeparator->setVisible(false);
}

int Menuable::MapCssFontWeightToQt(int weight)
{
    if (weight <= 100)
        return QFont::Light;
    if (weight <= 400)
        return QFont::Normal;
    if (weight <= 500)
        return QFont::DemiBold;
    if (weight <= 600)
        return QFont::Bold;
    return QFont::Black;
}

}
}
