/*
 * Ties one tree unit to at most one Qt menu object, kept in object_ and made by the first Create
 * call that needs it. The static factories fix the kind and store the delegates, which the state
 * getters call afresh on each read. Text takes another way: a fixed string wins, else it is looked
 * up through the tree node, so the unit has to be placed first. UpdateState relabels the object
 * and then hands the unit to Menuable.
 */
#include "GuiUnits/GuiMenuItemUnit.h"

#include "GuiUnits/GuiLocalizationUnit.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "System/Assert.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

namespace Tovik {
namespace GuiUnits {

GuiMenuItemUnit::GuiMenuItemUnit(MENU_ITEM_KIND kind, const QString& id, const BoolDelegate& isVisible,
    const BoolDelegate& isEnabled, const BoolDelegate& isChecked, const IntDelegate& fontWeight,
    const PropertiesDelegate& customProperties)
    : GuiUnitBase(id)
    , object_(QStringLiteral("Impl == NULL"))
    , kind_(kind)
    , isVisible_(isVisible)
    , isEnabled_(isEnabled)
    , isChecked_(isChecked)
    , fontWeight_(fontWeight)
    , customProperties_(customProperties)
{
}

GuiMenuItemUnit::~GuiMenuItemUnit() = default;

GuiMenuItemUnit* GuiMenuItemUnit::CreateSimpleItem(const QString& id, const BoolDelegate& isVisible,
    const BoolDelegate& isEnabled, const BoolDelegate& isChecked, const IntDelegate& fontWeight,
    const PropertiesDelegate& customProperties)
{
    return new GuiMenuItemUnit(
        MENU_ITEM_KIND_SimpleItem, id, isVisible, isEnabled, isChecked, fontWeight, customProperties);
}

GuiMenuItemUnit* GuiMenuItemUnit::CreateSeparator(
    const QString& id, const BoolDelegate& isVisible, const BoolDelegate& isEnabled, const BoolDelegate& isChecked)
{
    // A separator takes no font weight or properties delegate; the empty ones passed here make
    // GetFontWeight and GetCustomProperties give the Menuable defaults.
    return new GuiMenuItemUnit(
        MENU_ITEM_KIND_Separator, id, isVisible, isEnabled, isChecked, IntDelegate(), PropertiesDelegate());
}

GuiMenuItemUnit* GuiMenuItemUnit::CreateSubMenu(
    const QString& id, const BoolDelegate& isVisible, const BoolDelegate& isEnabled, const BoolDelegate& isChecked)
{
    return new GuiMenuItemUnit(
        MENU_ITEM_KIND_SubMenu, id, isVisible, isEnabled, isChecked, IntDelegate(), PropertiesDelegate());
}

QString GuiMenuItemUnit::GetText()
{
    // A fixed text hides the catalogue text as long as it is set, also across language changes.
    // Setting an empty string lifts it: with text_ "Open" the answer is "Open", with text_ empty
    // the "Text" child is asked.
    if (!text_.isEmpty())
        return text_;
    // GetNode dereferences the node pointer, so an unplaced unit has to leave here, with an empty
    // text.
    if (TOVIK_ALARM_IF(!HasNode()))
        return QString();
    // The cast gives null for a child without a unit as well as for a unit of another class; both
    // end in the empty text below.
    if (auto* text = dynamic_cast<GuiLocalizationUnit*>(GetNode()[QStringLiteral("Text")].GetUnit()))
        return text->GetText();
    return QString();
}

void GuiMenuItemUnit::SetText(const QString& text) { text_ = text; }

void GuiMenuItemUnit::updateLocalization()
{
    if (object_.Get() == nullptr)
        return;
    // A sub-menu is labelled by its QMenu title, which Qt also shows on the menu's own action, so
    // an action handed out for the sub-menu follows along.
    if (kind_ == MENU_ITEM_KIND_SubMenu) {
        if (QMenu* menu = object_.As<QMenu>())
            menu->setTitle(GetText());
    } else if (QAction* action = object_.As<QAction>()) {
        action->setText(GetText());
    }
}

bool GuiMenuItemUnit::IsSeparator() { return kind_ == MENU_ITEM_KIND_Separator; }

bool GuiMenuItemUnit::IsSubMenu() { return kind_ == MENU_ITEM_KIND_SubMenu; }

// The default needs the qualified name: a plain IsVisible() would come back to this override and
// recurse without end. The getters below do the same.
bool GuiMenuItemUnit::IsVisible() { return isVisible_.IsEmpty() ? Menuable::IsVisible() : isVisible_(); }

bool GuiMenuItemUnit::IsEnabled() { return isEnabled_.IsEmpty() ? Menuable::IsEnabled() : isEnabled_(); }

bool GuiMenuItemUnit::IsChecked() { return isChecked_.IsEmpty() ? Menuable::IsChecked() : isChecked_(); }

int GuiMenuItemUnit::GetFontWeight() { return fontWeight_.IsEmpty() ? Menuable::GetFontWeight() : fontWeight_(); }

QMap<QString, QVariant> GuiMenuItemUnit::GetCustomProperties()
{
    return customProperties_.IsEmpty() ? Menuable::GetCustomProperties() : customProperties_();
}

QAction* GuiMenuItemUnit::GetAction() { return object_.As<QAction>(); }

QMenu* GuiMenuItemUnit::GetMenu() { return object_.As<QMenu>(); }

QToolBar* GuiMenuItemUnit::GetToolBar() { return object_.As<QToolBar>(); }

QMenu* GuiMenuItemUnit::CreateMenu(const ActionFactory& factory) { return CreateMenuIn(object_, this, factory); }

QToolBar* GuiMenuItemUnit::CreateToolbar(const ActionFactory& factory)
{
    return CreateToolbarIn(object_, this, factory);
}

QAction* GuiMenuItemUnit::CreateMenuAction(const ActionFactory& factory)
{
    return CreateMenuActionIn(object_, this, factory);
}

QAction* GuiMenuItemUnit::CreateToolbarAction(const ActionFactory& factory)
{
    return CreateToolbarActionIn(object_, this, factory);
}

void GuiMenuItemUnit::UpdateState()
{
    updateLocalization();
    Menuable::UpdateState(this);
}

}
}
