// Technology reports of every dialect reach their translations as the modem sends them.
#include "Network/Private/Facilities/AtTechnologyReplies.h"

#include <cstddef>
#include <cstdint>

// Passes the input, as text and as a number, through the translators of the modem dialects and
// traps when a result lies outside its enumeration, from Unknown to the last value named in the
// check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Tovik::Network;
    using namespace Tovik::Network::Private::Facilities;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<int>(size));
    // toInt() gives 0 for text that is not a number or overflows, so "12" reaches the numeric
    // translators as 12 and "12x" as 0.
    const int value = text.toInt();
    for (const DEVICE_CONNECTION_MODE mode :
        {TranslateConnectionMode_Huawei(value), TranslateSysinfoExMode(value), TranslateConnectionMode_WqKavo(value),
            TranslateConnectionMode_Dravo(text), TranslateConnectionMode_DravoIcera(text)}) {
        if (mode < DEVICE_CONNECTION_MODE_Unknown || mode > DEVICE_CONNECTION_MODE_Cdma2000)
            __builtin_trap();
    }
    // The one number serves as both arguments of ParseSyscfgPreference, so only equal pairs are
    // tried.
    for (const DEVICE_CONNECTION_MODE_PREFERENCE p : {ParseAcquisitionOrder(text), ParseXsntPreference(text),
             ParseIpsysPreference(text), ParseSysselPreference(text), ParseSyscfgPreference(value, value)}) {
        if (p < DEVICE_CONNECTION_MODE_PREFERENCE_Unknown || p > DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred)
            __builtin_trap();
    }
    return 0;
}
