#pragma once

#include "GuiUnits/GuiFormUnit.h"
#include "GuiUnits/MainWindow/LntStateViews.h"
#include "System/Delegate.h"

#include <utility>
#include <vector>

namespace Tovik {
namespace GUI {
class VozidForm;
}
namespace Localization {
class LntLocalizationManager;
class LntResourceManager;
}
namespace GuiUnits {
namespace MainWindow {

// What both main windows do alike: the lock, hide-all and start-up events, the state views of their
// two areas, the logo link, and ending the client when the window itself is closed (its close
// button only hides it).
class LntMainFormUnit : public GuiFormUnit
{
public:
    void ShowStateViews() { views_.ShowStateViews(); }
    void SwitchToViewGroup(QString group) { views_.SwitchToViewGroup(group); }
    // The close button's tooltip and the window's own texts, once the widget and the catalogues
    // exist.
    void updateLocalization() override;

protected:
    // `otherWindow` is the path of the other main window, whose view group follows this one's.
    LntMainFormUnit(const QString& id, bool compact, const QString& otherWindow);

    // The event and state subscriptions; the window's own actions come next, then the form nodes.
    void Init() override;
    virtual void AddWindowActions() = 0;
    void Close() override;

    virtual void LocalizeWindow(
        QWidget* form, Localization::LntLocalizationManager& texts, Localization::LntResourceManager& skin) = 0;
    // The tiled background and the minimize and close buttons' icons; nothing without the skin.
    void DressFrame(GUI::VozidForm* form);

    using Click = std::pair<const char*, System::Delegate<void()>>;
    // The state views and texts of the moment, the buttons' cursors and clicks (minimize, close and
    // the two view switches, then the window's own), accelerators, the logo's tooltip and link,
    // the stored view group, the title and, without a notification area, the tray's menu over the
    // window; a unit outside the tree stops after the logo's tooltip.
    void WireWindow(QWidget* form, const std::vector<Click>& ownClicks);
    void HideWindow() { Hide(); }
    void CloseToTray() { Hide(); }
    // Every way of putting the window away (Escape, the close button, the window manager's close,
    // hide-all) hides it to the tray; without a notification area nothing would lead back to a
    // hidden window, so it is minimised instead, where the desktop's list of windows keeps it.
    void Hide() override;
    // Away for good while the other main window takes its place, or while the client is locked.
    void Withdraw() { GuiFormUnit::Hide(); }
    void MinimizeWindow() { Minimize(); }
    void ShowMainViews() { SwitchGroupInBoth(QStringLiteral("MainViews")); }
    void ShowWifiViews() { SwitchGroupInBoth(QStringLiteral("WifiViews")); }
    QString OwnPropertiesPath();

private:
    void App_LockRaised(bool locked);
    void App_Initialized();
    void OnStateChanged(QString name, QVariant value);
    void OpenHomePage(const QString& link);
    void SwitchGroupInBoth(const QString& group);

    QString otherWindow_;
    LntStateViews views_;
};

}
}
}
