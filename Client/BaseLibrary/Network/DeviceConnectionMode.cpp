/*
 * Turns connection modes and mode preferences into text and reduces a mode to its network
 * technology. All three conversions are table lookups with the enumeration value as index, so the
 * row order has to follow the enumerations. A value outside its table is reported as an unexpected
 * switch value and gives an empty text or the unknown technology.
 */
#include "Network/DeviceConnectionMode.h"

#include "Network/EnumText.h"

namespace Tovik {
namespace Network {

namespace {

const char* const kModeNames[] = {"Unknown", "NoService", "LimitedService", "Gsm", "Gprs", "Edge", "Umts", "Hsdpa",
    "Hsupa", "Hspa", "HspaPlus", "Lte", "Wimax", "Cdma2000", "Wifi", "Ethernet"};
const char* const kPreferenceNames[] = {
    "Unknown", "2gOnly", "3gOnly", "LteOnly", "2gPreferred", "3gPreferred", "LtePreferred"};

// Runs parallel to kModeNames, 16 rows each: rows 3 to 5 (Gsm, Gprs, Edge) give 2g and rows 6 to
// 10 (Umts to HspaPlus) give 3g.
const NETWORK_TECHNOLOGY kTechnology[] = {NETWORK_TECHNOLOGY_Unknown, NETWORK_TECHNOLOGY_Unknown,
    NETWORK_TECHNOLOGY_Unknown, NETWORK_TECHNOLOGY_2g, NETWORK_TECHNOLOGY_2g, NETWORK_TECHNOLOGY_2g,
    NETWORK_TECHNOLOGY_3g, NETWORK_TECHNOLOGY_3g, NETWORK_TECHNOLOGY_3g, NETWORK_TECHNOLOGY_3g, NETWORK_TECHNOLOGY_3g,
    NETWORK_TECHNOLOGY_Lte, NETWORK_TECHNOLOGY_Wimax, NETWORK_TECHNOLOGY_Cdma2000, NETWORK_TECHNOLOGY_Wifi,
    NETWORK_TECHNOLOGY_Ethernet};

}

QString DeviceConnectionModeHelper::DEVICE_CONNECTION_MODE_ToString(DEVICE_CONNECTION_MODE value)
{
    return EnumText(kModeNames, "DEVICE_CONNECTION_MODE_", value, __FILE__, __LINE__);
}

QString DeviceConnectionModeHelper::DEVICE_CONNECTION_MODE_PREFERENCE_ToString(DEVICE_CONNECTION_MODE_PREFERENCE value)
{
    return EnumText(kPreferenceNames, "DEVICE_CONNECTION_MODE_PREFERENCE_", value, __FILE__, __LINE__);
}

NETWORK_TECHNOLOGY DeviceConnectionModeHelper::DEVICE_CONNECTION_MODE_To_NETWORK_TECHNOLOGY(
    DEVICE_CONNECTION_MODE value)
{
    const int count = sizeof kTechnology / sizeof kTechnology[0];
    // Checked before indexing, because an enumeration variable can hold a number that has no row.
    if (value < 0 || value >= count) {
        TOVIK_UNEXPECTED_SWITCH_VALUE(static_cast<unsigned int>(value));
        return NETWORK_TECHNOLOGY_Unknown;
    }
    return kTechnology[value];
}

}
}
