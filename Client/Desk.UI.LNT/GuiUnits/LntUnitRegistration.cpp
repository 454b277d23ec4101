/*
 * Holds the table that decides which units the operator library puts into the unit tree, and
 * carries it out. MakeRegistrations builds the rows once, on first use; RegisterLntUnits walks
 * them, calls each row's factory and hands the new unit to the node at the parent path. The view
 * ids are the names that ChooseStateViews yields, and the group nodes are the ones LntStateViews
 * looks under, so a renamed view or group has to change on both sides.
 */
#include "GuiUnits/LntUnitRegistration.h"

#include "Forms/LntNetworkProfileForm.h"
#include "Forms/LntNetworkSelectionForm.h"
#include "Forms/LntPinForms.h"
#include "Forms/LntWebContentForms.h"
#include "GuiUnits/CompactMainWindow/LntCompactMainFormUnit.h"
#include "GuiUnits/DetailedMainWindow/LntDetailedMainFormUnit.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/MainWindow/Views/LntViewFactories.h"
#include "GuiUnits/Tray/LntGuiTrayIconUnit.h"
#include "System/DynamicDelegateImpl.h"
#include "Tabs/LntAboutTab.h"
#include "Tabs/LntOptionsTab.h"
#include "Tabs/LntSettingsTab.h"
#include "Web/LntWebContent.h"

namespace Tovik {
namespace GuiUnits {

// Covers each main view name that ChooseStateViews can return. ShowView raises an alarm and stops
// when it finds no unit for an id, so a view name added there needs its id here as well.
const std::vector<QString>& LntMainViewIds()
{
    static const std::vector<QString> ids{QStringLiteral("InitView"), QStringLiteral("HardwareOffView"),
        QStringLiteral("DeviceAbsentView"), QStringLiteral("ServiceStoppedView"), QStringLiteral("ConnectionFailView"),
        QStringLiteral("SoftwareOffView"), QStringLiteral("ConnectedView"), QStringLiteral("ConnectingView"),
        QStringLiteral("ObtainingIpView"), QStringLiteral("DisconnectingView"), QStringLiteral("ScanningView"),
        QStringLiteral("TurningOnView"), QStringLiteral("TurningOffView"), QStringLiteral("ReadyToConnectView"),
        QStringLiteral("WaitAutoconnectView"), QStringLiteral("NoNetworkView"),
        QStringLiteral("ApplicationCorruptedView"), QStringLiteral("SimAbsentView"),
        QStringLiteral("PasswordRequiredView"), QStringLiteral("CardUnlockCodeRequiredView"),
        QStringLiteral("PasswordResetRequiredView"), QStringLiteral("PermissionDeniedView"),
        QStringLiteral("SimNotSupportedView")};
    return ids;
}

// The seven ids answer the Wi-Fi states 1 to 7 of ChooseStateViews, in that order; state 0 has no
// view.
const std::vector<QString>& LntWifiViewIds()
{
    static const std::vector<QString> ids{QStringLiteral("WifiReadyToConnectView"), QStringLiteral("WifiNoNetworkView"),
        QStringLiteral("WifiConnectedView"), QStringLiteral("WifiTurningOffView"), QStringLiteral("WifiTurningOnView"),
        QStringLiteral("WifiSoftwareOffView"), QStringLiteral("WifiHardwareOffView")};
    return ids;
}

namespace {

using Factory = GuiUnitBase* (*)(const QString&, bool);

// Serves units whose constructor can be called with the id alone. The window flag is accepted and
// dropped, because the create pointer has one signature for all rows.
template <typename Unit> GuiUnitBase* Make(const QString& id, bool) { return new Unit(id); }

// Adds 30 rows for one window. With "App.DetailedForm" the first is InitView under
// "App.DetailedForm.MainViews" and the last WifiHardwareOffView under
// "App.DetailedForm.WifiViews".
void AddViews(std::vector<LntUnitRegistration>& rows, const QString& window, bool detailed)
{
    for (const QString& id : LntMainViewIds())
        rows.push_back({window + QStringLiteral(".MainViews"), id, MainWindow::Views::LntViewFactory(id), detailed});
    for (const QString& id : LntWifiViewIds())
        rows.push_back({window + QStringLiteral(".WifiViews"), id, MainWindow::Views::LntViewFactory(id), detailed});
}

GuiUnitBase* MakeVozidExtension(const QString& id, bool)
{
    // The function is only wrapped here; it is tied to the Initialized event through the row's
    // parent path and does not run during registration.
    return new GuiActionUnit(id, System::MakeDynamicDelegate(System::Delegate<void()>(&Web::RunVozidExtension)));
}
GuiUnitBase* MakeTray(const QString& id, bool) { return new LntGuiTrayIconUnit(id); }
GuiUnitBase* MakeDetailedForm(const QString& id, bool) { return new DetailedMainWindow::LntDetailedMainFormUnit(id); }
GuiUnitBase* MakeCompactForm(const QString& id, bool) { return new CompactMainWindow::LntCompactMainFormUnit(id); }

std::vector<LntUnitRegistration> MakeRegistrations()
{
    // Units of the forms, windows, tray and tabs join this table as they are built.
    const QString app = QStringLiteral("App");
    // The 75 rows add up from 11 here, 30 views of the detailed window, the compact window itself,
    // its 30 views and 3 tabs.
    std::vector<LntUnitRegistration> rows{
        {QStringLiteral("App.Events.Initialized"), QStringLiteral("VozidExtension"), &MakeVozidExtension, false},
        {app, QStringLiteral("SystemTray"), &MakeTray, false},
        {app, QStringLiteral("NetworkProfileForm"), &Make<Network::GuiUnits::LntNetworkProfileFormUnit>, false},
        {app, QStringLiteral("NetworkSelectionForm"), &Make<Network::GuiUnits::LntNetworkSelectionFormUnit>, false},
        {app, QStringLiteral("FeedbackForm"), &Make<LntFeedbackFormUnit>, false},
        {app, QStringLiteral("PasswordProtectionModeForm"), &Make<Network::GuiUnits::LntPasswordProtectionModeFormUnit>,
            false},
        {app, QStringLiteral("PasswordResetForm"), &Make<Network::GuiUnits::LntPasswordResetFormUnit>, false},
        {app, QStringLiteral("PasswordChangeForm"), &Make<Network::GuiUnits::LntPasswordChangeFormUnit>, false},
        {app, QStringLiteral("NewsForm"), &Make<LntNewsFormUnit>, false},
        {app, QStringLiteral("VennetForm"), &Make<LntVennetFormUnit>, false},
        {app, QStringLiteral("DetailedForm"), &MakeDetailedForm, true},
    };
    // A window's own row stands before the rows of its views, so its unit is in the tree and its
    // Init has run when the first view is added below it.
    AddViews(rows, QStringLiteral("App.DetailedForm"), true);
    rows.push_back({app, QStringLiteral("CompactForm"), &MakeCompactForm, false});
    AddViews(rows, QStringLiteral("App.CompactForm"), false);
    const QString tabs = QStringLiteral("App.DetailedForm.Tabs");
    rows.push_back(
        {tabs, QStringLiteral("OptionsTab"), &Make<DetailedMainWindow::Tabs::LntDetailedOptionsTabUnit>, true});
    rows.push_back(
        {tabs, QStringLiteral("SettingsTab"), &Make<DetailedMainWindow::Tabs::LntDetailedSettingsTabUnit>, true});
    rows.push_back({tabs, QStringLiteral("AboutTab"), &Make<DetailedMainWindow::Tabs::LntDetailedAboutTabUnit>, true});
    return rows;
}

}

const std::vector<LntUnitRegistration>& LntUnitRegistrations()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<LntUnitRegistration> rows = MakeRegistrations();
    return rows;
}

void RegisterLntUnits()
{
    // Each call makes new units and nothing here remembers an earlier run, so a second call would
    // add the same ids again.
    for (const LntUnitRegistration& row : LntUnitRegistrations()) {
        if (row.create == nullptr)
            continue;
        GuiUnitsTree::Root()[row.parentPath].AddChildUnit(row.create(row.id, row.detailedWindow));
    }
}

}
}
