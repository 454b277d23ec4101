#pragma once

#include "GuiUnits/DetailedMainWindow/Tabs/DetailedTabUnit.h"
#include "Tabs/LntTabSupport.h"

#include <QFrame>

namespace Tovik {
namespace GUI {
class Button;
class Label;

namespace DetailedMainWindow {
namespace Tabs {

// Product version and the modem's identity, in two columns, with the update and summary buttons.
class LntDetailedAboutTab : public QFrame
{
    Q_OBJECT
public:
    explicit LntDetailedAboutTab(QWidget* parent = nullptr);

    GuiUnits::DetailedMainWindow::Tabs::LntValueRow version, deviceId, driverVersion, modelName, firmwareVersion,
        phoneNumber;
    Label* TitleLabel = nullptr;
    Button* SummaryButton = nullptr;
    Button* UpdateButton = nullptr;
};

}
}
}

namespace GuiUnits {
namespace DetailedMainWindow {
namespace Tabs {

// The device values show only while the client is connected to the service; the two buttons are
// shown by the plug-ins that handle their clicks.
class LntDetailedAboutTabUnit : public DetailedTabUnit
{
public:
    explicit LntDetailedAboutTabUnit(const QString& id);

    void Init() override;
    void updateLocalization() override;

    static const char* const VERSION;

protected:
    QWidget* CreateWidget() override;
    void InitWidget() override;

private:
    Tovik::GUI::DetailedMainWindow::Tabs::LntDetailedAboutTab* Existing();
    void OnApplicationInitialized();
    void OnAppStateChanged();
    // While connected the value as stored, else nothing.
    void UpdateValue(Tovik::GUI::Label* label, const QString& value);
    void FitRows();
    void UpdateDriverVersion(QString name, QString value);
    void UpdateModelName(QString name, QString value);
    void UpdateFirmwareVersion(QString name, QString value);
    void UpdatePhoneNumber(QString name, QString value);
    void UpdateDeviceId();
    void ShowUpdateButton(bool visible);
    void ShowSummaryButton(bool visible);

    bool updateButtonVisible_ = false;
    bool summaryButtonVisible_ = false;
};

}
}
}
}
