#pragma once

#include "GuiUnits/GuiUnitBase.h"
#include "Localization/Localizable.h"

#include <QIcon>
#include <QPointer>
#include <QString>

class QMenu;

namespace Tovik {
namespace GUI {
class TrayIcon;
}
namespace GuiUnits {

class GuiPropertiesUnit;

// The unit of the client's notification-area icon. Everything others may do with the icon is a
// unit below its node P: the actions "Actions.SetToolTip", "Actions.ShowBalloon",
// "Actions.ShowBalloonWithTitle", "Actions.HideBalloon", "Actions.Show", "Actions.Hide",
// "Menu.Actions.Show", "Menu.Actions.Hide", and the properties "Properties" ("IsVisible",
// "BalloonContext") and "Menu.Properties" ("IsVisible"). The icon itself is made on first need and
// then raises "Events.Created"; its signals raise "Events.TrayIconActivated" and
// "Events.BalloonClicked". A derived unit supplies the "Menu" unit and chooses icon and texts.
class GuiTrayIconUnit : public GuiUnitBase, public Localization::Localizable
{
public:
    explicit GuiTrayIconUnit(const QString& id);
    // Hides the icon, and deletes it unless it has a Qt parent.
    ~GuiTrayIconUnit() override;

    void Init() override;
    void updateLocalization() override;

    // Made on first use.
    GUI::TrayIcon* GetTrayIcon();

protected:
    // Texts longer than the notification area takes (tool tip 127, balloon title 63, balloon text
    // 255 characters) are reported and cut; balloons stay 30 seconds.
    void SetToolTip(const QString& text);
    // Kind "warn"/"warning" or "error"/"critical" (any case) gives that icon, anything else the
    // information icon. An empty title becomes the product's name.
    void ShowBalloon(const QString& text, const QString& kind, const QString& context);
    void ShowBalloonWithTitle(const QString& title, const QString& text, const QString& kind, const QString& context);
    void HideBalloon();
    void ShowIcon();
    // Never makes the icon.
    void HideIcon();
    // At the icon's centre, or where the pointer is when the notification area gives no place.
    void ShowMenu();
    void HideMenu();
    void SetIcon(const QIcon& icon);

    // The text for the client's language: English the first, Russian the second.
    static QString ChooseText(const QString& english, const QString& russian);
    // The overlay drawn at the top-left of the base at each of the base's sizes that both have.
    static QIcon MergeIcons(const QIcon& base, const QIcon& overlay);

private:
    void CreateTrayIcon();
    // The menu of the "Menu" unit, or null when there is none.
    QMenu* Menu();
    GuiPropertiesUnit* Properties(const QString& path);

    QPointer<GUI::TrayIcon> trayIcon_;
};

}
}
