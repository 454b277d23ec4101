#pragma once

#include "GuiUnits/GuiUnitBase.h"
#include "GuiUnits/Menuable.h"
#include "GuiUnits/MenuableObject.h"
#include "Localization/Localizable.h"
#include "System/Delegate.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace Tovik {
namespace GuiUnits {

// One entry of a menu or tool bar built from the tree: a plain item, a separator or a sub-menu
// (entries under its own "Items"). Its state comes from delegates asked at every refresh (an
// empty one gives the Menuable default); its text is the fixed text, else the text of the
// GuiLocalizationUnit at its child node "Text", so a language change relabels it.
class GuiMenuItemUnit : public GuiUnitBase, public Localization::Localizable, public Menuable
{
public:
    enum MENU_ITEM_KIND : int
    {
        MENU_ITEM_KIND_SimpleItem = 0,
        MENU_ITEM_KIND_Separator = 1,
        MENU_ITEM_KIND_SubMenu = 2,
    };

    using BoolDelegate = System::Delegate<bool()>;
    using IntDelegate = System::Delegate<int()>;
    using PropertiesDelegate = System::Delegate<QMap<QString, QVariant>()>;

    static GuiMenuItemUnit* CreateSimpleItem(const QString& id, const BoolDelegate& isVisible = BoolDelegate(),
        const BoolDelegate& isEnabled = BoolDelegate(), const BoolDelegate& isChecked = BoolDelegate(),
        const IntDelegate& fontWeight = IntDelegate(),
        const PropertiesDelegate& customProperties = PropertiesDelegate());
    static GuiMenuItemUnit* CreateSeparator(const QString& id, const BoolDelegate& isVisible = BoolDelegate(),
        const BoolDelegate& isEnabled = BoolDelegate(), const BoolDelegate& isChecked = BoolDelegate());
    static GuiMenuItemUnit* CreateSubMenu(const QString& id, const BoolDelegate& isVisible = BoolDelegate(),
        const BoolDelegate& isEnabled = BoolDelegate(), const BoolDelegate& isChecked = BoolDelegate());

    QString GetText();
    // Shown from the next updateLocalization or UpdateState on.
    void SetText(const QString& text);

    void updateLocalization() override;

    bool IsSeparator() override;
    bool IsSubMenu() override;
    bool IsVisible() override;
    bool IsEnabled() override;
    bool IsChecked() override;
    int GetFontWeight() override;
    QMap<QString, QVariant> GetCustomProperties() override;
    QAction* GetAction() override;
    QMenu* GetMenu() override;
    QToolBar* GetToolBar() override;
    // The first create call makes the object; later ones are reported and give that object, as
    // the class asked for (so possibly null).
    QMenu* CreateMenu(const ActionFactory& factory) override;
    QToolBar* CreateToolbar(const ActionFactory& factory) override;
    // A sub-menu answers its menu's own action, making the menu first when needed.
    QAction* CreateMenuAction(const ActionFactory& factory) override;
    QAction* CreateToolbarAction(const ActionFactory& factory) override;
    void UpdateState() override;

protected:
    GuiMenuItemUnit(MENU_ITEM_KIND kind, const QString& id, const BoolDelegate& isVisible,
        const BoolDelegate& isEnabled, const BoolDelegate& isChecked, const IntDelegate& fontWeight,
        const PropertiesDelegate& customProperties);
    // Deletes the made object unless something has given it a Qt parent.
    ~GuiMenuItemUnit() override;

private:
    MenuableObject object_;
    MENU_ITEM_KIND kind_;
    QString text_;
    BoolDelegate isVisible_;
    BoolDelegate isEnabled_;
    BoolDelegate isChecked_;
    IntDelegate fontWeight_;
    PropertiesDelegate customProperties_;
};

}
}
