/*
 * Turns the three state enumerations into text and answers yes-or-no questions about them. The
 * main state is looked up in tables indexed by its number, while the Wi-Fi and fixed states use
 * number ranges. A new or renumbered state therefore needs its name and its column in each table
 * changed together.
 */
#include "Network/State.h"

#include "Network/EnumText.h"

namespace Tovik {
namespace Network {

namespace {

// The position is the enum value: entry 8 is "Connected", as STATE_Connected is 8.
const char* const kStateNames[] = {"DeviceAbsent", "Scanning", "ReadyToConnect", "NoNetwork", "Connecting",
    "ConnectionFail", "ObtainingIp", "ConnectionStatusCheck", "Connected", "Disconnecting", "TurningOff", "TurningOn",
    "SoftwareOff", "HardwareOff", "SimAbsent", "PasswordRequired", "PasswordResetRequired", "CardUnlockCodeRequired",
    "WaitAutoconnect", "PermissionDenied"};
const char* const kWifiNames[] = {"DeviceAbsent", "ReadyToConnect", "NoNetwork", "Connected", "TurningOff", "TurningOn",
    "SoftwareOff", "HardwareOff"};
const char* const kFixedNames[] = {
    "DeviceAbsent", "CableUnplugged", "ObtainingIp", "Connected", "TurningOff", "TurningOn", "SoftwareOff"};

// Columns of the state table, indexed by STATE.
//                        0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19
const bool kOn[] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
// Together with kOn, kSwitch and kSim this splits the states: each of the 20 has a 1 in exactly
// one of the four tables.
const bool kOff[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1};
const bool kSwitch[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
const bool kSim[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0};
// Scanning, NoNetwork and Disconnecting count as on but show no signal level.
const bool kSignal[] = {0, 0, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
// Also set for SoftwareOff and HardwareOff, so a connection mode is supported while the device is
// off.
const bool kMode[] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0};
const bool kTraffic[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}

QString STATE_ToString(STATE value) { return EnumText(kStateNames, "STATE_", value, __FILE__, __LINE__); }

QString WIFI_STATE_ToString(WIFI_STATE value) { return EnumText(kWifiNames, "WIFI_STATE_", value, __FILE__, __LINE__); }

QString FIXED_STATE_ToString(FIXED_STATE value)
{
    return EnumText(kFixedNames, "FIXED_STATE_", value, __FILE__, __LINE__);
}

bool StateHelper::IsOn(STATE value) { return EnumFlag(kOn, value); }
bool StateHelper::IsOff(STATE value) { return EnumFlag(kOff, value); }
bool StateHelper::IsSwitching(STATE value) { return EnumFlag(kSwitch, value); }
bool StateHelper::IsSimState(STATE value) { return EnumFlag(kSim, value); }
bool StateHelper::SupportsSignalLevel(STATE value) { return EnumFlag(kSignal, value); }
bool StateHelper::SupportsConnectionMode(STATE value) { return EnumFlag(kMode, value); }
bool StateHelper::SupportsTraffic(STATE value) { return EnumFlag(kTraffic, value); }

// Covers the numbers 1 to 3, so NoNetwork counts as on. An "on" state added outside that range
// would be missed.
bool WifiStateHelper::IsOn(WIFI_STATE value)
{
    return value >= WIFI_STATE_ReadyToConnect && value <= WIFI_STATE_Connected;
}

// Covers 1 to 3 as well: an unplugged cable still counts as on.
bool FixedStateHelper::IsOn(FIXED_STATE value)
{
    return value >= FIXED_STATE_CableUnplugged && value <= FIXED_STATE_Connected;
}

}
}
