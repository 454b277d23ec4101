#pragma once

#include <QString>

namespace Tovik {
namespace Network {

// Device states of the WiMAX Common API, numbered as the API numbers them.
enum WIMAX_API_DEVICE_STATUS
{
    WIMAX_API_DEVICE_STATUS_UnInitialized = 0,
    WIMAX_API_DEVICE_STATUS_RF_OFF_HW_SW = 1,
    WIMAX_API_DEVICE_STATUS_RF_OFF_HW = 2,
    WIMAX_API_DEVICE_STATUS_RF_OFF_SW = 3,
    WIMAX_API_DEVICE_STATUS_Ready = 4,
    WIMAX_API_DEVICE_STATUS_Scanning = 5,
    WIMAX_API_DEVICE_STATUS_Connecting = 6,
    WIMAX_API_DEVICE_STATUS_Data_Connected = 7
};

// "WIMAX_API_DEVICE_STATUS_<name>"; for a value outside the API, an assertion report and
// "WIMAX_API_DEVICE_STATUS_<number>".
QString WIMAX_API_DEVICE_STATUS_ToString(int status);

}
}
