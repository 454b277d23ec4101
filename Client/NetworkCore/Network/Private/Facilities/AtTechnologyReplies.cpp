#include "Network/Private/Facilities/AtTechnologyReplies.h"

#include "Network/Private/Facilities/GsmUtils.h"

#include <QStringList>

#include <algorithm>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

namespace {

// The numbers in two fields of a reply; false when either field is missing or not a number.
bool numbersAt(const QString& text, int i, int j, int* a, int* b)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() <= std::max(i, j))
        return false;
    bool okA = false;
    bool okB = false;
    *a = fields.at(i).trimmed().toInt(&okA, 10);
    *b = fields.at(j).trimmed().toInt(&okB, 10);
    return okA && okB;
}

}

DEVICE_CONNECTION_MODE TranslateConnectionMode_Huawei(int sysinfoSubMode)
{
    switch (sysinfoSubMode) {
    case -1:
        return DEVICE_CONNECTION_MODE_LimitedService;
    case 0:
        return DEVICE_CONNECTION_MODE_NoService;
    case 1:
        return DEVICE_CONNECTION_MODE_Gsm;
    case 2:
        return DEVICE_CONNECTION_MODE_Gprs;
    case 3:
        return DEVICE_CONNECTION_MODE_Edge;
    case 4:
    case 8:
        return DEVICE_CONNECTION_MODE_Umts;
    case 5:
        return DEVICE_CONNECTION_MODE_Hsdpa;
    case 6:
        return DEVICE_CONNECTION_MODE_Hsupa;
    case 7:
        return DEVICE_CONNECTION_MODE_Hspa;
    case 9:
    case 17:
    case 18:
        return DEVICE_CONNECTION_MODE_HspaPlus;
    default:
        return DEVICE_CONNECTION_MODE_Unknown;
    }
}

DEVICE_CONNECTION_MODE TranslateSysinfoExMode(int subMode)
{
    if (subMode >= 21 && subMode <= 30)
        return DEVICE_CONNECTION_MODE_Cdma2000;
    switch (subMode) {
    case -1:
        return DEVICE_CONNECTION_MODE_LimitedService;
    case 0:
        return DEVICE_CONNECTION_MODE_NoService;
    case 1:
        return DEVICE_CONNECTION_MODE_Gsm;
    case 2:
        return DEVICE_CONNECTION_MODE_Gprs;
    case 3:
        return DEVICE_CONNECTION_MODE_Edge;
    case 41:
    case 61:
        return DEVICE_CONNECTION_MODE_Umts;
    case 42:
    case 62:
        return DEVICE_CONNECTION_MODE_Hsdpa;
    case 43:
    case 63:
        return DEVICE_CONNECTION_MODE_Hsupa;
    case 44:
    case 64:
        return DEVICE_CONNECTION_MODE_Hspa;
    case 45:
    case 46:
    case 65:
        return DEVICE_CONNECTION_MODE_HspaPlus;
    case 81:
        return DEVICE_CONNECTION_MODE_Wimax;
    case 101:
        return DEVICE_CONNECTION_MODE_Lte;
    default:
        return DEVICE_CONNECTION_MODE_Unknown;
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
        {"No Service", DEVICE_CONNECTION_MODE_NoService},
        {"Limited Service", DEVICE_CONNECTION_MODE_LimitedService},
        {"GSM", DEVICE_CONNECTION_MODE_Gsm},
        {"GPRS", DEVICE_CONNECTION_MODE_Gprs},
        {"EDGE", DEVICE_CONNECTION_MODE_Edge},
        {"UMTS", DEVICE_CONNECTION_MODE_Umts},
        {"HSDPA", DEVICE_CONNECTION_MODE_Hsdpa},
        {"HSUPA", DEVICE_CONNECTION_MODE_Hsupa},
        {"HSPA+", DEVICE_CONNECTION_MODE_HspaPlus},
        {"HSPA", DEVICE_CONNECTION_MODE_Hspa},
        {"LTE", DEVICE_CONNECTION_MODE_Lte},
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

DEVICE_CONNECTION_MODE_PREFERENCE ParseAcquisitionOrder(const QString& order)
{
    const QString o = GsmUtils::UnquoteAtString(order);
    if (o == QLatin1String("01"))
        return DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly;
    if (o == QLatin1String("02"))
        return DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly;
    if (o == QLatin1String("03"))
        return DEVICE_CONNECTION_MODE_PREFERENCE_LteOnly;
    if (o.startsWith(QLatin1String("01")))
        return DEVICE_CONNECTION_MODE_PREFERENCE_2gPreferred;
    if (o.startsWith(QLatin1String("02")))
        return DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred;
    if (o.startsWith(QLatin1String("03")) || o.startsWith(QLatin1String("00")))
        return DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred;
    return DEVICE_CONNECTION_MODE_PREFERENCE_Unknown;
}

DEVICE_CONNECTION_MODE_PREFERENCE ParseSyscfgPreference(int mode, int order)
{
    // A single technology with the order left to the modem (0) is that technology only.
    if (mode == 13 && (order == 1 || order == 0))
        return DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly;
    if (mode == 14 && (order == 2 || order == 0))
        return DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly;
    if (mode == 2 && order == 1)
        return DEVICE_CONNECTION_MODE_PREFERENCE_2gPreferred;
    if (mode == 2 && order == 2)
        return DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred;
    return DEVICE_CONNECTION_MODE_PREFERENCE_Unknown;
}

DEVICE_CONNECTION_MODE_PREFERENCE ParseXsntPreference(const QString& text)
{
    int first = 0;
    int third = 0;
    if (!numbersAt(text, 0, 2, &first, &third))
        return DEVICE_CONNECTION_MODE_PREFERENCE_Unknown;
    if (first == 1)
        return DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly;
    if (first == 2)
        return DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly;
    if (first == 0 && third == 1)
        return DEVICE_CONNECTION_MODE_PREFERENCE_2gPreferred;
    if (first == 0 && (third == 0 || third == 2))
        return DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred;
    return DEVICE_CONNECTION_MODE_PREFERENCE_Unknown;
}

DEVICE_CONNECTION_MODE_PREFERENCE ParseIpsysPreference(const QString& text)
{
    const QStringList fields = text.split(QLatin1Char(','));
    bool ok = false;
    const int value = fields.size() > 1 ? fields.at(0).trimmed().toInt(&ok, 10) : 0;
    if (!ok)
        return DEVICE_CONNECTION_MODE_PREFERENCE_Unknown;
    switch (value) {
    case 0:
        return DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly;
    case 1:
        return DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly;
    case 2:
        return DEVICE_CONNECTION_MODE_PREFERENCE_2gPreferred;
    case 3:
    case 5:
        return DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred;
    default:
        return DEVICE_CONNECTION_MODE_PREFERENCE_Unknown;
    }
}

DEVICE_CONNECTION_MODE_PREFERENCE ParseSysselPreference(const QString& text)
{
    int a = 0;
    int b = 0;
    if (!numbersAt(text, 1, 2, &a, &b))
        return DEVICE_CONNECTION_MODE_PREFERENCE_Unknown;
    if (a == 1)
        return DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly;
    if (a == 2)
        return DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly;
    if (a == 5)
        return DEVICE_CONNECTION_MODE_PREFERENCE_LteOnly;
    if (b == 2)
        return DEVICE_CONNECTION_MODE_PREFERENCE_2gPreferred;
    if (b == 1)
        return DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred;
    if (b == 0)
        return DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred;
    return DEVICE_CONNECTION_MODE_PREFERENCE_Unknown;
}

}
}
}
}
