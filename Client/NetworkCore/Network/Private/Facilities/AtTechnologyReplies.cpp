#include "Network/Private/Facilities/AtTechnologyReplies.h"

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

DEVICE_CONNECTION_MODE TranslateConnectionMode_Huawei(int sysinfoSubMode)
{
    switch (sysinfoSubMode) {
    case -1: return DEVICE_CONNECTION_MODE_LimitedService;
    case 0: return DEVICE_CONNECTION_MODE_NoService;
    case 1: return DEVICE_CONNECTION_MODE_Gsm;
    case 2: return DEVICE_CONNECTION_MODE_Gprs;
    case 3: return DEVICE_CONNECTION_MODE_Edge;
    case 4:
    case 8: return DEVICE_CONNECTION_MODE_Umts;
    case 5: return DEVICE_CONNECTION_MODE_Hsdpa;
    case 6: return DEVICE_CONNECTION_MODE_Hsupa;
    case 7: return DEVICE_CONNECTION_MODE_Hspa;
    case 9:
    case 17:
    case 18: return DEVICE_CONNECTION_MODE_HspaPlus;
    default: return DEVICE_CONNECTION_MODE_Unknown;
    }
}

DEVICE_CONNECTION_MODE TranslateSysinfoExMode(int subMode)
{
    if (subMode >= 21 && subMode <= 30)
        return DEVICE_CONNECTION_MODE_Cdma2000;
    switch (subMode) {
    case -1: return DEVICE_CONNECTION_MODE_LimitedService;
    case 0: return DEVICE_CONNECTION_MODE_NoService;
    case 1: return DEVICE_CONNECTION_MODE_Gsm;
    case 2: return DEVICE_CONNECTION_MODE_Gprs;
    case 3: return DEVICE_CONNECTION_MODE_Edge;
    case 41:
    case 61: return DEVICE_CONNECTION_MODE_Umts;
    case 42:
    case 62: return DEVICE_CONNECTION_MODE_Hsdpa;
    case 43:
    case 63: return DEVICE_CONNECTION_MODE_Hsupa;
    case 44:
    case 64: return DEVICE_CONNECTION_MODE_Hspa;
    case 45:
    case 46:
    case 65: return DEVICE_CONNECTION_MODE_HspaPlus;
    case 81: return DEVICE_CONNECTION_MODE_Wimax;
    case 101: return DEVICE_CONNECTION_MODE_Lte;
    default: return DEVICE_CONNECTION_MODE_Unknown;
    }
}

DEVICE_CONNECTION_MODE TranslateConnectionMode_Dravo(const QString& text)
{
    // "HSPA+" before "HSPA": the first test that holds wins.
    static const struct
    {
        const char* word;
        DEVICE_CONNECTION_MODE mode;
    } words[] = {
        {"No Service", DEVICE_CONNECTION_MODE_NoService}, {"Limited Service", DEVICE_CONNECTION_MODE_LimitedService},
        {"GSM", DEVICE_CONNECTION_MODE_Gsm}, {"GPRS", DEVICE_CONNECTION_MODE_Gprs}, {"EDGE", DEVICE_CONNECTION_MODE_Edge},
        {"UMTS", DEVICE_CONNECTION_MODE_Umts}, {"HSDPA", DEVICE_CONNECTION_MODE_Hsdpa},
        {"HSUPA", DEVICE_CONNECTION_MODE_Hsupa}, {"HSPA+", DEVICE_CONNECTION_MODE_HspaPlus},
        {"HSPA", DEVICE_CONNECTION_MODE_Hspa}, {"LTE", DEVICE_CONNECTION_MODE_Lte},
    };
    for (const auto& w : words) {
        if (text.contains(QLatin1String(w.word), Qt::CaseInsensitive))
            return w.mode;
    }
    return DEVICE_CONNECTION_MODE_Unknown;
}

DEVICE_CONNECTION_MODE TranslateConnectionMode_DravoIcera(const QString& text)
{
    if (text == QLatin1String("2g"))
        return DEVICE_CONNECTION_MODE_Gsm;
    if (text == QLatin1String("2G-GPRS"))
        return DEVICE_CONNECTION_MODE_Gprs;
    if (text == QLatin1String("2G-EDGE"))
        return DEVICE_CONNECTION_MODE_Edge;
    if (text == QLatin1String("3G") || text == QLatin1String("3g") || text == QLatin1String("R99"))
        return DEVICE_CONNECTION_MODE_Umts;
    if (text == QLatin1String("3G-HSDPA") || text == QLatin1String("HSDPA"))
        return DEVICE_CONNECTION_MODE_Hsdpa;
    if (text == QLatin1String("3G-HSUPA") || text == QLatin1String("HSUPA"))
        return DEVICE_CONNECTION_MODE_Hsupa;
    if (text == QLatin1String("3G-HSDPA-HSUPA") || text == QLatin1String("HSDPA-HSUPA"))
        return DEVICE_CONNECTION_MODE_Hspa;
    return DEVICE_CONNECTION_MODE_Unknown;
}

DEVICE_CONNECTION_MODE TranslateConnectionMode_WqKavo(int value)
{
    return value >= 1 && value <= 11 ? static_cast<DEVICE_CONNECTION_MODE>(value) : DEVICE_CONNECTION_MODE_Unknown;
}

}
}
}
}
