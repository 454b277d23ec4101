/*
 * Names device states and sorts them into groups. The names are found by index, so their order
 * must follow the enumeration; the groups are tested by comparing values.
 */
#include "Network/DeviceState.h"

#include "Network/EnumText.h"

namespace Tovik {
namespace Network {

namespace {
const char* const kNames[] = {"Absent", "SimAbsent", "PasswordRequired", "PasswordResetRequired",
    "CardUnlockCodeRequired", "HardwareOff", "SoftwareOff", "Ready", "Scanning", "WaitAutoconnect", "Connecting",
    "ObtainingIp", "Connected", "PermissionDenied"};
}

QString DeviceStateHelper::DEVICE_STATE_ToString(DEVICE_STATE value)
{
    return EnumText(kNames, "DEVICE_STATE_", value, __FILE__, __LINE__);
}

bool DeviceStateHelper::IsDeviceSimState(DEVICE_STATE value)
{
    // Covers values 1 to 4. A state inserted between these two enumerators joins the group without
    // a change here.
    return value >= DEVICE_STATE_SimAbsent && value <= DEVICE_STATE_CardUnlockCodeRequired;
}

bool DeviceStateHelper::IsDeviceOff(DEVICE_STATE value)
{
    return value == DEVICE_STATE_HardwareOff || value == DEVICE_STATE_SoftwareOff;
}

bool DeviceStateHelper::IsDeviceInitialized(DEVICE_STATE value)
{
    // States with a missing or locked SIM and both off states count as initialised.
    return value != DEVICE_STATE_Absent && value != DEVICE_STATE_PermissionDenied;
}

}
}
