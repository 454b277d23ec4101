#pragma once

#include "Network/DeviceState.h"
#include "Network/State.h"

namespace Tovik {

// How an adapter's device state shows to the clients as a Wi-Fi or fixed connection state.
class DeviceRoleStates
{
public:
    // False for a value outside the device states; the result is then DeviceAbsent.
    static bool ToWifiState(Network::DEVICE_STATE deviceState, Network::WIFI_STATE* wifiState);
    static bool ToFixedState(Network::DEVICE_STATE deviceState, Network::FIXED_STATE* fixedState);
};

}
