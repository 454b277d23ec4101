/*
 * Translates an adapter's device state into the Wi-Fi or fixed state that clients see, in two
 * switches that share no data. Both write DeviceAbsent first, so the output is set on each path,
 * and a case that only returns true leaves it at that. False therefore marks a value that no case
 * names, while true with DeviceAbsent is a proper answer.
 */
#include "DeviceRoleStates.h"

namespace Tovik {

using namespace Network;

bool DeviceRoleStates::ToWifiState(DEVICE_STATE deviceState, WIFI_STATE* wifiState)
{
    *wifiState = WIFI_STATE_DeviceAbsent;
    switch (deviceState) {
    case DEVICE_STATE_HardwareOff:
        *wifiState = WIFI_STATE_HardwareOff;
        return true;
    case DEVICE_STATE_SoftwareOff:
        *wifiState = WIFI_STATE_SoftwareOff;
        return true;
    case DEVICE_STATE_Ready:
        *wifiState = WIFI_STATE_ReadyToConnect;
        return true;
    // Scanning differs by role: no network for Wi-Fi, an unplugged cable for a fixed adapter.
    case DEVICE_STATE_Scanning:
        *wifiState = WIFI_STATE_NoNetwork;
        return true;
    case DEVICE_STATE_Connected:
        *wifiState = WIFI_STATE_Connected;
        return true;
    // An adapter on its way to a connection shows as absent until it is connected.
    case DEVICE_STATE_Absent:
    case DEVICE_STATE_SimAbsent:
    case DEVICE_STATE_PasswordRequired:
    case DEVICE_STATE_PasswordResetRequired:
    case DEVICE_STATE_CardUnlockCodeRequired:
    case DEVICE_STATE_WaitAutoconnect:
    case DEVICE_STATE_Connecting:
    case DEVICE_STATE_ObtainingIp:
    case DEVICE_STATE_PermissionDenied:
        return true;
    }
    return false;
}

bool DeviceRoleStates::ToFixedState(DEVICE_STATE deviceState, FIXED_STATE* fixedState)
{
    *fixedState = FIXED_STATE_DeviceAbsent;
    switch (deviceState) {
    case DEVICE_STATE_SoftwareOff:
        *fixedState = FIXED_STATE_SoftwareOff;
        return true;
    case DEVICE_STATE_Scanning:
        *fixedState = FIXED_STATE_CableUnplugged;
        return true;
    case DEVICE_STATE_ObtainingIp:
        *fixedState = FIXED_STATE_ObtainingIp;
        return true;
    case DEVICE_STATE_Connected:
        *fixedState = FIXED_STATE_Connected;
        return true;
    case DEVICE_STATE_Absent:
    case DEVICE_STATE_SimAbsent:
    case DEVICE_STATE_PasswordRequired:
    case DEVICE_STATE_PasswordResetRequired:
    case DEVICE_STATE_CardUnlockCodeRequired:
    // Ready and HardwareOff have Wi-Fi states of their own but show as absent here; Ready, for
    // instance, gives true with DeviceAbsent.
    case DEVICE_STATE_HardwareOff:
    case DEVICE_STATE_Ready:
    case DEVICE_STATE_WaitAutoconnect:
    case DEVICE_STATE_Connecting:
    case DEVICE_STATE_PermissionDenied:
        return true;
    }
    return false;
}

}
