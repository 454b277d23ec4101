/*
 * Defines the states of the main, Wi-Fi and fixed connections, their text forms and the questions
 * asked about them. The helpers hold no state; each answer depends on the value alone.
 */
#pragma once

#include <QString>

namespace Tovik {
namespace Network {

// The main connection's state as the service publishes it; the numbers are part of the protocol.
enum STATE : int
{
    STATE_DeviceAbsent = 0,
    STATE_Scanning = 1,
    STATE_ReadyToConnect = 2,
    STATE_NoNetwork = 3,
    STATE_Connecting = 4,
    STATE_ConnectionFail = 5,
    STATE_ObtainingIp = 6,
    STATE_ConnectionStatusCheck = 7,
    STATE_Connected = 8,
    STATE_Disconnecting = 9,
    STATE_TurningOff = 10,
    STATE_TurningOn = 11,
    STATE_SoftwareOff = 12,
    STATE_HardwareOff = 13,
    STATE_SimAbsent = 14,
    STATE_PasswordRequired = 15,
    STATE_PasswordResetRequired = 16,
    STATE_CardUnlockCodeRequired = 17,
    // Counts as on although its number lies apart from the other "on" states, 1 to 9, so a range
    // test on STATE would miss it.
    STATE_WaitAutoconnect = 18,
    STATE_PermissionDenied = 19
};

// Numbered separately from STATE: Connected is 3 here and 8 there, so values must not be cast from
// one to the other.
enum WIFI_STATE : int
{
    WIFI_STATE_DeviceAbsent = 0,
    WIFI_STATE_ReadyToConnect = 1,
    WIFI_STATE_NoNetwork = 2,
    WIFI_STATE_Connected = 3,
    WIFI_STATE_TurningOff = 4,
    WIFI_STATE_TurningOn = 5,
    WIFI_STATE_SoftwareOff = 6,
    WIFI_STATE_HardwareOff = 7
};

// Shares some numbers with WIFI_STATE but not their meaning: 2 is ObtainingIp here and NoNetwork
// there.
enum FIXED_STATE : int
{
    FIXED_STATE_DeviceAbsent = 0,
    FIXED_STATE_CableUnplugged = 1,
    FIXED_STATE_ObtainingIp = 2,
    FIXED_STATE_Connected = 3,
    FIXED_STATE_TurningOff = 4,
    FIXED_STATE_TurningOn = 5,
    FIXED_STATE_SoftwareOff = 6
};

QString STATE_ToString(STATE value);
QString WIFI_STATE_ToString(WIFI_STATE value);
QString FIXED_STATE_ToString(FIXED_STATE value);

// For each defined state exactly one of the first four questions is true; the Supports questions
// are independent of that split.
class StateHelper
{
public:
    static bool IsOn(STATE value);
    static bool IsOff(STATE value);
    static bool IsSwitching(STATE value);
    static bool IsSimState(STATE value);
    static bool SupportsSignalLevel(STATE value);
    static bool SupportsConnectionMode(STATE value);
    static bool SupportsTraffic(STATE value);
};

class WifiStateHelper
{
public:
    static bool IsOn(WIFI_STATE value);
};

class FixedStateHelper
{
public:
    static bool IsOn(FIXED_STATE value);
};

}
}
