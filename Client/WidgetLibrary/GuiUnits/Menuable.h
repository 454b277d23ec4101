#pragma once

#include "System/Delegate.h"

#include <QMap>
#include <QString>
#include <QVariant>

class QAction;
class QMenu;
class QToolBar;

namespace Tovik {
namespace GuiUnits {

class GuiUnitBase;
class MenuableObject;

// A unit that can stand in a menu or tool bar: an entry, a separator or a sub-menu. A menu or
// tool bar unit keeps its entries as the units under its node's "Items" child, in display order,
// each again Menuable. Building raises the unit's "Events.Created"; triggering an entry raises
// its "Events.Triggered". GUI thread only.
class Menuable
{
public:
    // Supplies the action of an entry (a caller's own action class); when empty or giving null, a
    // plain parentless QAction is made.
    using ActionFactory = System::Delegate<QAction*()>;

    Menuable() = default;
    Menuable(const Menuable&) { }
    Menuable& operator=(const Menuable&) { return *this; }
    virtual ~Menuable();

    virtual bool IsSeparator();
    virtual bool IsSubMenu();
    virtual bool IsVisible();
    virtual bool IsEnabled();
    virtual bool IsChecked();
    // On the CSS scale (100..900).
    virtual int GetFontWeight();
    virtual QMap<QString, QVariant> GetCustomProperties();
    virtual QAction* GetAction();
    virtual QMenu* GetMenu();
    virtual QToolBar* GetToolBar();
    virtual QMenu* CreateMenu(const ActionFactory& factory);
    virtual QToolBar* CreateToolbar(const ActionFactory& factory);
    virtual QAction* CreateMenuAction(const ActionFactory& factory);
    virtual QAction* CreateToolbarAction(const ActionFactory& factory);
    // Brings the made object (and for a menu or tool bar, its entries) in step with the unit.
    virtual void UpdateState();

protected:
    // The builders for implementing units. They make parentless objects that the caller keeps;
    // entries are built through their own virtual operations. Wrong use is reported and gives
    // null (or does nothing).
    static QMenu* CreateMenu(GuiUnitBase* unit, const ActionFactory& factory);
    static QAction* CreateMenuAction(GuiUnitBase* unit, const ActionFactory& factory);
    static QToolBar* CreateToolbar(GuiUnitBase* unit, const ActionFactory& factory);
    static QAction* CreateToolbarAction(GuiUnitBase* unit, const ActionFactory& factory);
    static void UpdateState(GuiUnitBase* unit);
    // Refreshes the entries and shows a separator only between two visible entries that are not
    // separators, the first of a run.
    static void UpdateStateForChildren(GuiUnitBase* unit);
    // The create operations of a unit that keeps its one object in `made`: the first call makes
    // the object with the builder above and brings the unit in step (UpdateState); a later one is
    // reported. The answer is the object asked for, as the unit's getters give it. A sub-menu's
    // menu action is its menu's own action, the menu made first when needed.
    QMenu* CreateMenuIn(MenuableObject& made, GuiUnitBase* unit, const ActionFactory& factory);
    QToolBar* CreateToolbarIn(MenuableObject& made, GuiUnitBase* unit, const ActionFactory& factory);
    QAction* CreateMenuActionIn(MenuableObject& made, GuiUnitBase* unit, const ActionFactory& factory);
    QAction* CreateToolbarActionIn(MenuableObject& made, GuiUnitBase* unit, const ActionFactory& factory);
    // 25 up to 100, 50 up to 400, 63 up to 500, 75 up to 600, 87 above.
    static int MapCssFontWeightToQt(int weight);

private:
    template <typename T>
    void MakeOnce(MenuableObject& made, T* (*build)(GuiUnitBase*, const ActionFactory&), GuiUnitBase* unit,
        const ActionFactory& factory);
};

}
}
