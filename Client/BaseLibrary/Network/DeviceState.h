/*
 * Defines the states of a device and the tests that group them.
 */
#pragma once

#include <QString>

namespace Tovik {
namespace Network {

// The order matters: the values index the name table, and IsDeviceSimState relies on SimAbsent to
// CardUnlockCodeRequired being consecutive.
enum DEVICE_STATE : int
{
    DEVICE_STATE_Absent = 0,
    DEVICE_STATE_SimAbsent = 1,
    DEVICE_STATE_PasswordRequired = 2,
    DEVICE_STATE_PasswordResetRequired = 3,
    DEVICE_STATE_CardUnlockCodeRequired = 4,
    DEVICE_STATE_HardwareOff = 5,
    DEVICE_STATE_SoftwareOff = 6,
    DEVICE_STATE_Ready = 7,
    DEVICE_STATE_Scanning = 8,
    DEVICE_STATE_WaitAutoconnect = 9,
    DEVICE_STATE_Connecting = 10,
    DEVICE_STATE_ObtainingIp = 11,
    DEVICE_STATE_Connected = 12,
    DEVICE_STATE_PermissionDenied = 13
};

class DeviceStateHelper
{
public:
    // A number outside the enumeration is reported and gives an empty text.
    static QString DEVICE_STATE_ToString(DEVICE_STATE value);
    static bool IsDeviceSimState(DEVICE_STATE value);
    // True for either off state; such a device still counts as initialised.
    static bool IsDeviceOff(DEVICE_STATE value);
    // Neither absent nor permission denied; any other number counts as initialised.
    static bool IsDeviceInitialized(DEVICE_STATE value);
};

}
}
