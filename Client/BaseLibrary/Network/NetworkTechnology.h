#pragma once

#include <QFlags>

namespace Tovik {
namespace Network {

// Single-bit flags; a device lists what it supports as a QFlags set (carried as its 32-bit mask).
enum NETWORK_TECHNOLOGY : int
{
    NETWORK_TECHNOLOGY_Unknown = 0,
    NETWORK_TECHNOLOGY_Wimax = 1,
    NETWORK_TECHNOLOGY_Lte = 2,
    NETWORK_TECHNOLOGY_2g = 4,
    NETWORK_TECHNOLOGY_3g = 8,
    NETWORK_TECHNOLOGY_Cdma2000 = 16,
    NETWORK_TECHNOLOGY_Wifi = 32,
    NETWORK_TECHNOLOGY_Ethernet = 64
};

typedef QFlags<NETWORK_TECHNOLOGY> NetworkTechnologies;

// Enumerations without a text form.
enum SIGNAL_LEVEL : int
{
    SIGNAL_LEVEL_0 = 0,
    SIGNAL_LEVEL_1,
    SIGNAL_LEVEL_2,
    SIGNAL_LEVEL_3,
    SIGNAL_LEVEL_4,
    SIGNAL_LEVEL_5
};

enum SERVICE_LEVEL : int
{
    SERVICE_LEVEL_0 = 0,
    SERVICE_LEVEL_1,
    SERVICE_LEVEL_2,
    SERVICE_LEVEL_3,
    SERVICE_LEVEL_4,
    SERVICE_LEVEL_5
};

enum PASSWORD_PROTECTION_MODE : int
{
    PASSWORD_PROTECTION_MODE_Unknown = 0,
    PASSWORD_PROTECTION_MODE_Enabled = 1,
    PASSWORD_PROTECTION_MODE_Disabled = 2
};

// Numbered as the <stat> field of +CREG / +CGREG.
enum DEVICE_REGISTRATION_STATUS : int
{
    DEVICE_REGISTRATION_STATUS_NotRegistered = 0,
    DEVICE_REGISTRATION_STATUS_RegisteredHome = 1,
    DEVICE_REGISTRATION_STATUS_Searching = 2,
    DEVICE_REGISTRATION_STATUS_Denied = 3,
    DEVICE_REGISTRATION_STATUS_Unknown = 4,
    DEVICE_REGISTRATION_STATUS_RegisteredRoaming = 5
};

}
}

Q_DECLARE_OPERATORS_FOR_FLAGS(Tovik::Network::NetworkTechnologies)
