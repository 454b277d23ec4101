#pragma once

#include "Network/DeviceConnectionMode.h"

#include <QString>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// Each dialect's report of the radio technology, as the engine's connection mode.
DEVICE_CONNECTION_MODE TranslateConnectionMode_Huawei(int sysinfoSubMode);
DEVICE_CONNECTION_MODE TranslateSysinfoExMode(int subMode);
DEVICE_CONNECTION_MODE TranslateConnectionMode_Dravo(const QString& text);
DEVICE_CONNECTION_MODE TranslateConnectionMode_DravoIcera(const QString& text);
DEVICE_CONNECTION_MODE TranslateConnectionMode_WqKavo(int value);

// The technology preference each dialect reports (text after the prefix); Unknown when the reply
// gives no known preference.
DEVICE_CONNECTION_MODE_PREFERENCE ParseAcquisitionOrder(const QString& order);
DEVICE_CONNECTION_MODE_PREFERENCE ParseSyscfgPreference(int mode, int order);
DEVICE_CONNECTION_MODE_PREFERENCE ParseXsntPreference(const QString& text);
DEVICE_CONNECTION_MODE_PREFERENCE ParseIpsysPreference(const QString& text);
DEVICE_CONNECTION_MODE_PREFERENCE ParseSysselPreference(const QString& text);

}
}
}
}
