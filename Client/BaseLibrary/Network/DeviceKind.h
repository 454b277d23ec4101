/*
 * Defines the device kinds and models, with helpers that turn them into texts and classify kinds.
 * The enumerators number the rows of the tables behind the helpers, so values have to stay
 * consecutive from 0 and new ones belong at the end together with a new row.
 */
#pragma once

#include <QString>

namespace Tovik {
namespace Network {

// Null belongs to none of the main, wifi and fixed groups; the other kinds belong to one each.
enum DEVICE_KIND : int
{
    DEVICE_KIND_Null = 0,
    DEVICE_KIND_Emulated = 1,
    DEVICE_KIND_EmulatedWifi = 2,
    DEVICE_KIND_Intel = 3,
    DEVICE_KIND_Beceem = 4,
    DEVICE_KIND_Samsung = 5,
    DEVICE_KIND_HttpBased = 6,
    DEVICE_KIND_ComPort = 7,
    DEVICE_KIND_Wlan = 8,
    DEVICE_KIND_Muroc = 9,
    DEVICE_KIND_Airport = 10,
    DEVICE_KIND_Mbn = 11,
    DEVICE_KIND_Ethernet = 12,
    DEVICE_KIND_Sierra = 13,
    DEVICE_KIND_Dravo = 14
};

// DeviceInfo starts with Unknown and carries this value in its messages, so renumbering affects
// the peers as well as the tables.
enum DEVICE_MODEL : int
{
    DEVICE_MODEL_Unknown = 0,
    DEVICE_MODEL_Intel_5150 = 1,
    DEVICE_MODEL_Intel_5350 = 2,
    DEVICE_MODEL_Intel_6150 = 3,
    DEVICE_MODEL_Intel_6250 = 4,
    DEVICE_MODEL_Beceem = 5,
    DEVICE_MODEL_Samsung_E100 = 6,
    DEVICE_MODEL_Samsung_U200 = 7,
    DEVICE_MODEL_Gct = 8,
    DEVICE_MODEL_Huawei = 9,
    DEVICE_MODEL_Dravo = 10,
    DEVICE_MODEL_DravoIcera = 11,
    DEVICE_MODEL_PelkoWqKavo = 12,
    DEVICE_MODEL_LunetraWqKavo = 13,
    DEVICE_MODEL_WqQdl = 14,
    DEVICE_MODEL_ArvelleLteBrisk = 15,
    DEVICE_MODEL_ArvelleBrisk = 16,
    DEVICE_MODEL_Mbn = 17
};

class DeviceKindHelper
{
public:
    // "unknown" for a value outside the table, without an assertion.
    static QString ToString(DEVICE_KIND value);
    static bool IsMainDeviceKind(DEVICE_KIND value);
    static bool IsWifiDeviceKind(DEVICE_KIND value);
    static bool IsFixedDeviceKind(DEVICE_KIND value);
};

class DeviceModelHelper
{
public:
    // Unlike DeviceKindHelper::ToString, this reports a value outside the table and returns an
    // empty text.
    static QString DEVICE_MODEL_ToString(DEVICE_MODEL value);
    static QString GetDeviceModelId(DEVICE_MODEL value);
    // Several models share the id "default" here although GetDeviceModelId tells them apart, for
    // example Huawei and Dravo.
    static QString GetDeviceModelIdSela(DEVICE_MODEL value);
    static QString GetThresholdModelName(DEVICE_MODEL value);
    static QString GetThresholdVendorName(DEVICE_MODEL value);
};

}
}
