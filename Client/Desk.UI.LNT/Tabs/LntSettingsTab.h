/*
 * Declares the settings page in two layers: a QFrame that exposes its controls as public pointers,
 * and a unit that drives them from outside. The unit's Update methods carry application state
 * towards the controls, while the handlers named after a control and its signal carry user input
 * the other way. Because both directions meet in the same controls, a change to one side has to
 * consider the signals that the other sets off.
 */
#pragma once

#include "GuiUnits/DetailedMainWindow/Tabs/DetailedTabUnit.h"

#include <QFrame>

// Forward declarations are enough because the page holds only pointers; a source file that calls
// into a control must include its header.
class QCheckBox;
class QComboBox;
class QSpacerItem;
class QVBoxLayout;

namespace Tovik {
namespace GUI {
class Button;
class Label;

namespace DetailedMainWindow {
namespace Tabs {

// The style of the row labels.
extern const char* const SETTINGS_LABEL_STYLE;

// The settings page: rows of a vertical layout that the unit shows and hides, and two PIN buttons.
class LntDetailedSettingsTab : public QFrame
{
    Q_OBJECT
public:
    explicit LntDetailedSettingsTab(QWidget* parent = nullptr);

    // Every pointer starts out null, so none may be dereferenced before the page has been built.
    Label* TitleLabel = nullptr;
    QWidget* LeftPlaceholder = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* LanguagePlaceholder = nullptr;
    Label* LanguageLabel = nullptr;
    QComboBox* LanguageComboBox = nullptr;
    QWidget* ProfilePlaceholder = nullptr;
    Label* ProfileLabel = nullptr;
    Button* DeleteButton = nullptr;
    Button* EditButton = nullptr;
    QComboBox* ProfileComboBox = nullptr;
    QWidget* ConnectionModePlaceholder = nullptr;
    Label* ConnectionModeLabel = nullptr;
    QComboBox* ConnectionModeComboBox = nullptr;
    QWidget* NetworkSelectionModePlaceholder = nullptr;
    Label* NetworkSelectionModeLabel = nullptr;
    Button* NetworkSelectionModeEditButton = nullptr;
    QComboBox* NetworkSelectionModeComboBox = nullptr;
    QWidget* AutoConnectPlaceholder = nullptr;
    QCheckBox* AutoConnectCheckBox = nullptr;
    QWidget* PreferWifiPlaceholder = nullptr;
    QCheckBox* PreferWifiCheckBox = nullptr;
    // A layout item, not a widget: it has no Qt parent and no setVisible, and the layout it is
    // added to deletes it.
    QSpacerItem* verticalSpacer = nullptr;
    Button* EnableDisablePasswordButton = nullptr;
    Button* ChangePasswordButton = nullptr;
    Label* DescriptionLabel = nullptr;

private:
    void setupUi();
    void retranslateUi();
};

}
}
}

namespace GuiUnits {
namespace DetailedMainWindow {
namespace Tabs {

// Profiles, network mode and selection, auto-connect, prefer Wi-Fi and the SIM PIN. Holds no data:
// every control is rewritten from "App.Properties" and every user choice goes to "App.Actions".
class LntDetailedSettingsTabUnit : public DetailedTabUnit
{
public:
    explicit LntDetailedSettingsTabUnit(const QString& id);

    void Init() override;
    void updateLocalization() override;

protected:
    QWidget* CreateWidget() override;
    void InitWidget() override;

private:
    Tovik::GUI::DetailedMainWindow::Tabs::LntDetailedSettingsTab* Existing();
    Tovik::GUI::DetailedMainWindow::Tabs::LntDetailedSettingsTab* Tab();

    void OnApplicationInitialized();
    void UpdateAll();
    void UpdateDescription();
    void UpdateAutoConnectVisibility(QString name, bool supported);
    void UpdateAutoConnectCheckBox(QString name, bool enabled);
    void UpdatePreferWifiCheckBox(QString name, bool enabled);
    void UpdatePasswordButtons(QString name, int mode);
    void UpdateConnectionModes();
    void UpdateProfiles();
    // Receives no value, unlike UpdateNetworkSelectionMode, so the current mode has to be obtained
    // elsewhere.
    void OnAutoNetworkSelectionChanged();
    void UpdateNetworkSelectionMode(bool isAuto);
    int GetCurrentProfileIndex();
    void ShowProfileForm(int profileIndex);

    void LanguageComboBox_CurrentIndexChanged(int index);
    void ConnectionModeComboBox_CurrentIndexChanged(int index);
    // Qt passes a Qt::CheckState as an int: 0 is unchecked and 2 is checked, so comparing with 1
    // would match only the partial state.
    void AutoConnectCheckBox_StateChanged(int state);
    void PreferWifiCheckBox_StateChanged(int state);
    void EditButton_Clicked();
    void DeleteButton_Clicked();
    // QComboBox emits currentIndexChanged for changes made by code too, and passes -1 when the
    // list is emptied.
    void ProfileComboBox_CurrentIndexChanged(int index);
    // QComboBox emits activated only for a choice by the user, even when the same entry is picked
    // again.
    void ProfileComboBox_Activated(int index);
    void EnableDisablePasswordButton_Clicked();
    void ChangePasswordButton_Clicked();
    void NetworkSelectionModeEditButton_Clicked();
    void NetworkSelectionModeComboBox_CurrentIndexChanged(int index);
};

}
}
}
}
