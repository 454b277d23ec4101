#pragma once

#include <QHash>
#include <QLatin1String>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace Tovik {
namespace GuiUnits {
class GuiUnitBase;
class GuiPropertiesUnit;
namespace MainWindow {

// The views the application state asks for, from "AppState", "MainState", "WifiState" and
// "CardUnlockTriesRemained". An empty main view keeps the current one; an empty Wi-Fi view means
// that no Wi-Fi device is present and the main area is shown with the group buttons hidden.
// `valid` is false for a main or Wi-Fi state outside its range (then neither view changes).
struct StateViews
{
    QString mainView;
    QString wifiView;
    bool valid = true;
    int badValue = 0;
};
StateViews ChooseStateViews(int appState, int mainState, int wifiState, int cardUnlockTriesRemained);

// How a main window shows its state views: the two view areas ("MainViews" and "WifiViews" under
// the window's node), the view of each area kept in the window's properties ("CurrentMainView",
// "CurrentWifiView", "CurrentViewGroup"), and the widgets the window's form names
// ("ViewPlaceholder", "WifiViewPlaceholder", "Switch2g3gButton", "SwitchWifiButton", "filler_horiz",
// and "ContentBackground" in the compact window). Both main windows hold one. GUI thread only.
class LntStateViews
{
public:
    // `widget` gives the window's widget, or null while it is not built. Reports name `sourceName`.
    LntStateViews(
        GuiUnitBase& window, std::function<QWidget*()> widget, bool lowerContentBackground, const QString& sourceName);

    // Shows the views of the current state; nothing while the window has no widget.
    void ShowStateViews();
    // Deactivates the group's current view and activates `viewId` (both hooks also when it is the
    // same view, which then stays visible). In a hidden area a view not made yet is made when the
    // area is shown.
    void ShowView(const QString& group, const QString& viewId);
    // Makes the group's area the visible one.
    void SwitchToViewGroup(const QString& group);
    void SetViewGroupSwitchVisible(bool visible);

private:
    GuiPropertiesUnit* WindowProperties() const;
    // Makes the group's current view if it has no widget yet: one that became current while its
    // area was hidden.
    void MakeCurrentView(const QString& group, const char* property);
    QWidget* Child(const char* name) const;

    GuiUnitBase& window_;
    std::function<QWidget*()> widget_;
    bool lowerContentBackground_;
    QString sourceName_;
    // The window's named widgets, each looked up once per window: a search walks the whole window.
    mutable QPointer<QWidget> childrenOf_;
    mutable QHash<QLatin1String, QPointer<QWidget>> children_;
};

}
}
}
