/*
 * Turns a view id such as "ConnectedView" into the function that makes that view unit. Two small
 * templates share one signature, so a single table can hold makers for units that take only an id
 * and for units that also take the detailed-window flag. LntViewFactory looks the id up and hands
 * back a bare function pointer; the caller makes the unit by calling it.
 */
#include "GuiUnits/MainWindow/Views/LntViewFactories.h"

#include "GuiUnits/MainWindow/Views/LntCodeViewUnits.h"
#include "GuiUnits/MainWindow/Views/LntCommandViewUnits.h"
#include "GuiUnits/MainWindow/Views/LntConnectionViewUnits.h"
#include "GuiUnits/MainWindow/Views/LntInformationalViewUnits.h"
#include "GuiUnits/MainWindow/Views/LntProgressViewUnits.h"

#include <QHash>

namespace Tovik {
namespace GuiUnits {
namespace MainWindow {
namespace Views {

namespace {

// The flag is accepted and dropped: without that second parameter this template would not fit the
// table's pointer type. The unit comes from new as a plain pointer, so whoever calls the maker
// takes charge of it.
template <typename Unit> GuiUnitBase* Make(const QString& id, bool) { return new Unit(id); }
// The views that act for their own window only.
template <typename Unit> GuiUnitBase* MakeForWindow(const QString& id, bool detailedWindow)
{
    return new Unit(id, detailedWindow);
}

}

// The views of later work join this table as they are built.
GuiUnitBase* (*LntViewFactory(const QString& viewId))(const QString& id, bool detailedWindow)
{
    // Built on the first call and only read afterwards. A unit whose constructor needs the flag
    // belongs with MakeForWindow, as PasswordRequiredView and CardUnlockCodeRequiredView do; one
    // that takes the id alone belongs with Make.
    static const QHash<QString, GuiUnitBase* (*)(const QString&, bool)> factories{
        {QStringLiteral("InitView"), &Make<LntInitViewUnit>},
        {QStringLiteral("ApplicationCorruptedView"), &Make<LntApplicationCorruptedViewUnit>},
        {QStringLiteral("DeviceAbsentView"), &Make<LntDeviceAbsentViewUnit>},
        {QStringLiteral("HardwareOffView"), &Make<LntHardwareOffViewUnit>},
        {QStringLiteral("WifiHardwareOffView"), &Make<LntWifiHardwareOffViewUnit>},
        {QStringLiteral("SimAbsentView"), &Make<LntSimAbsentViewUnit>},
        {QStringLiteral("SimNotSupportedView"), &Make<LntSimNotSupportedViewUnit>},
        {QStringLiteral("TurningOnView"), &Make<LntTurningOnViewUnit>},
        {QStringLiteral("TurningOffView"), &Make<LntTurningOffViewUnit>},
        {QStringLiteral("ScanningView"), &Make<LntScanningViewUnit>},
        {QStringLiteral("ObtainingIpView"), &Make<LntObtainingIpViewUnit>},
        {QStringLiteral("ConnectingView"), &Make<LntConnectingViewUnit>},
        {QStringLiteral("DisconnectingView"), &Make<LntDisconnectingViewUnit>},
        {QStringLiteral("WifiTurningOnView"), &Make<LntWifiTurningOnViewUnit>},
        {QStringLiteral("WifiTurningOffView"), &Make<LntWifiTurningOffViewUnit>},
        {QStringLiteral("ReadyToConnectView"), &Make<LntReadyToConnectViewUnit>},
        {QStringLiteral("ConnectedView"), &Make<LntConnectedViewUnit>},
        {QStringLiteral("WifiReadyToConnectView"), &Make<LntWifiReadyToConnectViewUnit>},
        {QStringLiteral("WifiConnectedView"), &Make<LntWifiConnectedViewUnit>},
        {QStringLiteral("PasswordRequiredView"), &MakeForWindow<LntPasswordRequiredViewUnit>},
        {QStringLiteral("CardUnlockCodeRequiredView"), &MakeForWindow<LntCardUnlockCodeRequiredViewUnit>},
        {QStringLiteral("PasswordResetRequiredView"), &Make<LntPasswordResetRequiredViewUnit>},
        {QStringLiteral("WaitAutoconnectView"), &Make<LntWaitAutoconnectViewUnit>},
        {QStringLiteral("ConnectionFailView"), &Make<LntConnectionFailViewUnit>},
        {QStringLiteral("NoNetworkView"), &Make<LntNoNetworkViewUnit>},
        {QStringLiteral("WifiNoNetworkView"), &Make<LntWifiNoNetworkViewUnit>},
        {QStringLiteral("SoftwareOffView"), &Make<LntSoftwareOffViewUnit>},
        {QStringLiteral("WifiSoftwareOffView"), &Make<LntWifiSoftwareOffViewUnit>},
        {QStringLiteral("ServiceStoppedView"), &Make<LntServiceStoppedViewUnit>},
        {QStringLiteral("PermissionDeniedView"), &Make<LntPermissionDeniedViewUnit>},
    };
    // The match is exact and case-sensitive, and an unlisted id gives null without adding an
    // entry, so the pointer has to be tested before it is called. viewId only picks the maker; the
    // id the unit will carry is the argument given to the maker later.
    return factories.value(viewId, nullptr);
}

}
}
}
}
