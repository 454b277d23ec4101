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
    , kind_(kind)
    , isVisible_(isVisible)
    , isEnabled_(isEnabled)
    , isChecked_(isChecked)
    , fontWeight_(fontWeight)
    , customProperties_(customProperties)
{
}

GuiMenuItemUnit::~GuiMenuItemUnit()
{
    if (!object_.isNull() && object_->parent() == nullptr)
        delete object_.data();
}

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
    if (!text_.isEmpty())
        return text_;
    if (TOVIK_ALARM_IF(!HasNode()))
        return QString();
    if (auto* text = dynamic_cast<GuiLocalizationUnit*>(GetNode()[QStringLiteral("Text")].GetUnit()))
        return text->GetText();
    return QString();
}

void GuiMenuItemUnit::SetText(const QString& text) { text_ = text; }

void GuiMenuItemUnit::updateLocalization()
{
    if (object_.isNull())
        return;
    if (kind_ == MENU_ITEM_KIND_SubMenu) {
        if (QMenu* menu = qobject_cast<QMenu*>(object_))
            menu->setTitle(GetText());
    } else if (QAction* action = qobject_cast<QAction*>(object_)) {
        action->setText(GetText());
    }
}

bool GuiMenuItemUnit::IsSeparator() { return kind_ == MENU_ITEM_KIND_Separator; }

bool GuiMenuItemUnit::IsSubMenu() { return kind_ == MENU_ITEM_KIND_SubMenu; }

bool GuiMenuItemUnit::IsVisible() { return isVisible_.IsEmpty() ? Menuable::IsVisible() : isVisible_(); }

bool GuiMenuItemUnit::IsEnabled() { return isEnabled_.IsEmpty() ? Menuable::IsEnabled() : isEnabled_(); }

bool GuiMenuItemUnit::IsChecked() { return isChecked_.IsEmpty() ? Menuable::IsChecked() : isChecked_(); }

int GuiMenuItemUnit::GetFontWeight() { return fontWeight_.IsEmpty() ? Menuable::GetFontWeight() : fontWeight_(); }

QMap<QString, QVariant> GuiMenuItemUnit::GetCustomProperties()
{
    return customProperties_.IsEmpty() ? Menuable::GetCustomProperties() : customProperties_();
}

QAction* GuiMenuItemUnit::GetAction() { return qobject_cast<QAction*>(object_); }

QMenu* GuiMenuItemUnit::GetMenu() { return qobject_cast<QMenu*>(object_); }

QToolBar* GuiMenuItemUnit::GetToolBar() { return qobject_cast<QToolBar*>(object_); }

bool GuiMenuItemUnit::NotCreatedYet() const
{
    System::Assert::AlarmIfNotEqual(object_.isNull(), true, QStringLiteral("Impl == NULL"),
        System::Assert::FormatFileName(QStringLiteral(__FILE__)), __LINE__);
    return object_.isNull();
}

QMenu* GuiMenuItemUnit::CreateMenu(const ActionFactory& factory)
{
    if (NotCreatedYet()) {
        object_ = Menuable::CreateMenu(this, factory);
        UpdateState();
    }
    return GetMenu();
}

QToolBar* GuiMenuItemUnit::CreateToolbar(const ActionFactory& factory)
{
    if (NotCreatedYet()) {
        object_ = Menuable::CreateToolbar(this, factory);
        UpdateState();
    }
    return GetToolBar();
}

QAction* GuiMenuItemUnit::CreateMenuAction(const ActionFactory& factory)
{
    if (kind_ == MENU_ITEM_KIND_SubMenu) {
        QMenu* menu = GetMenu();
        if (menu == nullptr)
            menu = CreateMenu(factory);
        if (TOVIK_ALARM_IF(menu == NULL))
            return nullptr;
        return menu->menuAction();
    }
    if (NotCreatedYet()) {
        object_ = Menuable::CreateMenuAction(this, factory);
        UpdateState();
    }
    return GetAction();
}

QAction* GuiMenuItemUnit::CreateToolbarAction(const ActionFactory& factory)
{
    if (NotCreatedYet()) {
        object_ = Menuable::CreateToolbarAction(this, factory);
        UpdateState();
    }
    return GetAction();
}

void GuiMenuItemUnit::UpdateState()
{
    updateLocalization();
    Menuable::UpdateState(this);
}

}
}
