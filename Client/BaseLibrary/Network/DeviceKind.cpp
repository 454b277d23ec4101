/*
 * Answers questions about device kinds and models from constant tables indexed by the enumeration
 * value. Kinds have a name table and three parallel flag tables; models have one row each with all
 * their texts. An enumerator added in the header needs its entry at the same index here. The
 * lookups check the range first, but differ in what they do with a value outside it: some report
 * it, others quietly return a fallback.
 */
#include "Network/DeviceKind.h"

#include "Network/EnumText.h"

namespace Tovik {
namespace Network {

namespace {

// Each kind except Null is set in exactly one of the three flag tables below: for example Intel
// (3) is main, Wlan (8) is wifi and Ethernet (12) is fixed.
const char* const kKindNames[] = {"Null", "Emulated", "EmulatedWifi", "Intel", "Beceem", "Samsung", "HttpBased",
    "ComPort", "Wlan", "Muroc", "Airport", "Mbn", "Ethernet", "Sierra", "Dravo"};
//                          0  1  2  3  4  5  6  7  8  9 10 11 12 13 14
const bool kMain[] = {0, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 1, 1};
const bool kWifi[] = {0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0};
const bool kFixed[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};

// The texts of one model; an empty threshold text means that the row has no such name.
struct ModelRow
{
    const char* member;
    const char* id;
    const char* sela;
    const char* thresholdModel;
    const char* thresholdVendor;
};

// The row position is the DEVICE_MODEL value, so DEVICE_MODEL_Gct (8) finds the ninth row. Ids are
// not unique: Unknown and Mbn share "default", so an id cannot be mapped back to one model.
const ModelRow kModels[] = {
    {"Unknown", "default", "default", "", ""},
    {"Intel_5150", "intel_5150", "intel_5150", "EP", "Intel"},
    {"Intel_5350", "intel_5350", "intel_5350", "EP", "Intel"},
    {"Intel_6150", "intel_6150", "intel_6150", "KP", "Intel"},
    {"Intel_6250", "intel_6250", "intel_6250", "KP", "Intel"},
    {"Beceem", "beceem", "beceem", "", "Beceem"},
    {"Samsung_E100", "samsung_e100", "samsung_e100", "", "Samsung"},
    {"Samsung_U200", "samsung_u200", "samsung_u200", "", "Samsung"},
    {"Gct", "gct", "gct", "", "Gct"},
    {"Huawei", "huawei", "default", "", ""},
    {"Dravo", "dravo", "default", "", ""},
    {"DravoIcera", "dravo_icera", "default", "", ""},
    {"PelkoWqKavo", "pelko_wq_kavo", "default", "", ""},
    {"LunetraWqKavo", "lunetra_wq_kavo", "default", "", ""},
    {"WqQdl", "wq_qdl", "default", "", ""},
    {"ArvelleLteBrisk", "arvelle_lte_brisk", "default", "", ""},
    {"ArvelleBrisk", "arvelle_brisk", "default", "", ""},
    {"Mbn", "default", "default", "", ""},
};
const int kModelCount = sizeof kModels / sizeof kModels[0];

// Gives null for a value outside the table; the callers test for it before reading a row.
const ModelRow* Model(DEVICE_MODEL value) { return value >= 0 && value < kModelCount ? &kModels[value] : nullptr; }

}

QString DeviceKindHelper::ToString(DEVICE_KIND value)
{
    const int count = sizeof kKindNames / sizeof kKindNames[0];
    if (value < 0 || value >= count)
        return QStringLiteral("unknown");
    return QStringLiteral("DEVICE_KIND_") + QLatin1String(kKindNames[value]);
}

// EnumFlag gives false for a value outside the table, so an unknown kind is neither main, wifi nor
// fixed.
bool DeviceKindHelper::IsMainDeviceKind(DEVICE_KIND value) { return EnumFlag(kMain, value); }
bool DeviceKindHelper::IsWifiDeviceKind(DEVICE_KIND value) { return EnumFlag(kWifi, value); }
bool DeviceKindHelper::IsFixedDeviceKind(DEVICE_KIND value) { return EnumFlag(kFixed, value); }

QString DeviceModelHelper::DEVICE_MODEL_ToString(DEVICE_MODEL value)
{
    if (const ModelRow* row = Model(value))
        return QStringLiteral("DEVICE_MODEL_") + QLatin1String(row->member);
    TOVIK_UNEXPECTED_SWITCH_VALUE(static_cast<unsigned int>(value));
    return QString();
}

// A model outside the table is reported and gives an empty id, not "default".
QString DeviceModelHelper::GetDeviceModelId(DEVICE_MODEL value)
{
    if (const ModelRow* row = Model(value))
        return QLatin1String(row->id);
    TOVIK_UNEXPECTED_SWITCH_VALUE(static_cast<unsigned int>(value));
    return QString();
}

QString DeviceModelHelper::GetDeviceModelIdSela(DEVICE_MODEL value)
{
    const ModelRow* row = Model(value);
    // A model outside the table gets the same id as the rows without one of their own, and nothing
    // is reported.
    return QLatin1String(row ? row->sela : "default");
}

// Empty both for a model outside the table and for a row without a name, so a caller cannot tell
// the two apart.
QString DeviceModelHelper::GetThresholdModelName(DEVICE_MODEL value)
{
    const ModelRow* row = Model(value);
    return row ? QString::fromLatin1(row->thresholdModel) : QString();
}

QString DeviceModelHelper::GetThresholdVendorName(DEVICE_MODEL value)
{
    const ModelRow* row = Model(value);
    return row ? QString::fromLatin1(row->thresholdVendor) : QString();
}

}
}
