#pragma once

#include "GuiUnits/GuiFormUnit.h"
#include "GuiUnits/MainWindow/LntStateViews.h"

namespace Tovik {
namespace GuiUnits {
namespace CompactMainWindow {

// The unit "App.CompactForm": builds, skins and wires the compact main window, follows the state
// properties with its two view areas, the lock and hide-all events and language changes. Its
// close button hides it; closing the window itself ends the client.
class LntCompactMainFormUnit : public GuiFormUnit
{
public:
    explicit LntCompactMainFormUnit(const QString& id = QStringLiteral("CompactForm"));
    ~LntCompactMainFormUnit() override;

    void Init() override;
    void updateLocalization() override;

    // The logo's link target and tooltip.
    static QString OperatorHomePage();

    void ShowStateViews() { views_.ShowStateViews(); }
    void SwitchToViewGroup(QString group) { views_.SwitchToViewGroup(group); }

protected:
    QWidget* CreateWidget() override;
    void InitWidget() override;
    void Show() override;
    void Close() override;

private:
    void ShowDetailedForm();
    void App_LockRaised(bool locked);
    void App_Initialized();
    void HideWindow() { Hide(); }
    void MinimizeWindow() { Minimize(); }
    void OpenSettings();
    void OpenServiceGuide();
    void ShowMainViews();
    void ShowWifiViews();
    void OpenHomePage(const QString& link);
    void OnStateChanged(QString name, QVariant value);

    MainWindow::LntStateViews views_;
};

}
}
}
