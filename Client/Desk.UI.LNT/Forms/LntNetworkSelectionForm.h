#pragma once

#include "Forms/LntFormSupport.h"

#include <QVariant>

class QFrame;
class QListWidget;

namespace Tovik {
namespace GUI {
class Button;
class Label;
}

namespace Network {
namespace GUI {

// Manual network selection: the list of the last scan with a progress and an error panel over it.
class LntNetworkSelectionForm : public LntDialogForm
{
    Q_OBJECT
public:
    LntNetworkSelectionForm(QWidget* parent, const QString& id);

    Tovik::GUI::Button* selectButton = nullptr;
    Tovik::GUI::Label* networksLabel = nullptr;
    Tovik::GUI::Button* scanningButton = nullptr;
    QListWidget* networksList = nullptr;
    QFrame* errorPanel = nullptr;
    Tovik::GUI::Label* errorLabel = nullptr;
    QFrame* progressPanel = nullptr;
    Tovik::GUI::Label* progressLabel = nullptr;
};

}

namespace GuiUnits {

// Scans for networks and registers with the chosen one. While a request is outstanding the form
// cannot be closed except by a client state that no longer allows selection.
class LntNetworkSelectionFormUnit : public LntDialogUnit
{
public:
    enum STATE
    {
        STATE_Idle = 0,
        STATE_Scanning = 1,
        STATE_ScanFailed = 2,
        STATE_Selecting = 3,
        STATE_SelectionFailed = 4,
    };
    // The role of a row's network id.
    static constexpr int NETWORK_ID_ROLE = Qt::UserRole + 1;

    explicit LntNetworkSelectionFormUnit(const QString& id);

    void Init() override;
    void updateLocalization() override;
    int State() const { return state_; }

protected:
    QWidget* CreateWidget() override;
    void InitWidget() override;
    void Show() override;
    int ShowModal() override;
    void Hide() override;

private:
    GUI::LntNetworkSelectionForm* Form();
    bool Busy() const { return state_ == STATE_Scanning || state_ == STATE_Selecting; }
    void EnterState(int state);
    void UpdateControls();
    void UpdatePanels();
    void UpdateSelectButton();
    void OnListSucceeded(QVariant networks);
    void OnListFailed();
    void OnSelectionSucceeded();
    void OnSelectionFailed();
    void OnPropertyChanged(QString name, QVariant value);
    void OnScanningButtonClicked();
    void OnSelectButtonClicked();

    int state_ = STATE_Idle;
};

}
}
}
