#pragma once

#include "GuiUnits/MainWindow/LntMainFormUnit.h"

namespace Tovik {
namespace GuiUnits {
namespace CompactMainWindow {

// The unit "App.CompactForm": builds, skins and wires the compact main window; it opens at the
// corner next to the panel, and its settings button opens the detailed window on its tab,
// its account button the operator's self-care page.
class LntCompactMainFormUnit : public MainWindow::LntMainFormUnit
{
public:
    explicit LntCompactMainFormUnit(const QString& id = QStringLiteral("CompactForm"));
    ~LntCompactMainFormUnit() override;

protected:
    void LocalizeWindow(
        QWidget* form, Localization::LntLocalizationManager& texts, Localization::LntResourceManager& skin) override;
    void AddWindowActions() override;
    QWidget* CreateWidget() override;
    void InitWidget() override;
    void Show() override;

private:
    void ShowDetailedForm();
    void OpenSettings();
    void OpenServiceGuide();
};

}
}
}
