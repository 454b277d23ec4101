#pragma once

#include "Forms/LntFormSupport.h"
#include "Network/NetworkProfile.h"

#include <QPointer>
#include <QVariant>

class QMessageBox;

namespace Tovik {
namespace GUI {
class Button;
class Label;
class LineEdit;
}

namespace Network {
namespace GUI {

// One access profile: name, APN, access number, user name and password.
class LntNetworkProfileForm : public LntDialogForm
{
    Q_OBJECT
public:
    LntNetworkProfileForm(QWidget* parent, const QString& id);

    Tovik::GUI::Button* saveButton = nullptr;
    // In profile order: name, APN, number, user name, password.
    Tovik::GUI::Label* labels[5] = {};
    Tovik::GUI::LineEdit* edits[5] = {};
};

}

namespace GuiUnits {

// Shows the profile "SetProfile" brought (the automatic one read-only) and hands the edited one,
// with its id unchanged, to "App.Actions.AddChangeNetworkProfile" on Save. When the service could
// not save a profile ("App.Events.NetworkProfileSaveFailed") it tells the user so, and the form
// that sent it opens again with what was typed, to be saved again, unless the profile list
// ("NetworkProfiles") holds the profile as it was saved.
class LntNetworkProfileFormUnit : public LntDialogUnit
{
public:
    explicit LntNetworkProfileFormUnit(const QString& id);

    void Init() override;
    void updateLocalization() override;

protected:
    QWidget* CreateWidget() override;
    void InitWidget() override;
    int ShowModal() override;

private:
    GUI::LntNetworkProfileForm* Form();
    void OnSetProfile(QVariant profile);
    void OnPropertyChanged(QString name, QVariant value);
    void UpdateSaveButton();
    void OnSaveButtonClicked();
    void ShowProfile();
    void OnSaveFailed();
    void OnProfilesChanged(QString name, QVariant value);
    // Whether the service's profile list holds this profile as it stands.
    static bool IsListed(const NetworkProfile& profile);

    NetworkProfile profile_;
    // Save was clicked, the list does not hold the profile as saved yet and no other profile was
    // brought since: a refusal is this one's.
    bool savePending_ = false;
    QPointer<QMessageBox> saveFailedBox_;
};

}
}
}
