#include "Network/Private/Facilities/AtTechnologyReplies.h"

#include "Network/Private/Facilities/GsmUtils.h"

#include <QStringList>

#include <algorithm>
#include <climits>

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

// A reply's two numbers against an ordered list of rules: the first rule both numbers match wins.
const int kAny = INT_MIN;

struct PreferenceRule
{
    int a;
    int b;
    DEVICE_CONNECTION_MODE_PREFERENCE preference;
};

template <size_t N> DEVICE_CONNECTION_MODE_PREFERENCE FirstRule(const PreferenceRule (&rules)[N], int a, int b)
{
    for (const PreferenceRule& rule : rules) {
        if ((rule.a == kAny || rule.a == a) && (rule.b == kAny || rule.b == b))
            return rule.preference;
    }
    return DEVICE_CONNECTION_MODE_PREFERENCE_Unknown;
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
    // The extended reply keeps the older numbers for no service and the 2G modes.
    if (subMode >= -1 && subMode <= 3)
        return TranslateConnectionMode_Huawei(subMode);
    switch (subMode) {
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
    static const PreferenceRule rules[] = {
        {13, 1, DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly},
        {13, 0, DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly},
        {14, 2, DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly},
        {14, 0, DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly},
        {2, 1, DEVICE_CONNECTION_MODE_PREFERENCE_2gPreferred},
        {2, 2, DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred},
    };
    return FirstRule(rules, mode, order);
}

DEVICE_CONNECTION_MODE_PREFERENCE ParseXsntPreference(const QString& text)
{
    static const PreferenceRule rules[] = {
        {1, kAny, DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly},
        {2, kAny, DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly},
        {0, 1, DEVICE_CONNECTION_MODE_PREFERENCE_2gPreferred},
        {0, 0, DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred},
        {0, 2, DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred},
    };
    int first = 0;
    int third = 0;
    return numbersAt(text, 0, 2, &first, &third) ? FirstRule(rules, first, third)
                                                 : DEVICE_CONNECTION_MODE_PREFERENCE_Unknown;
}

DEVICE_CONNECTION_MODE_PREFERENCE ParseIpsysPreference(const QString& text)
{
    static const PreferenceRule rules[] = {
        {0, kAny, DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly},
        {1, kAny, DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly},
        {2, kAny, DEVICE_CONNECTION_MODE_PREFERENCE_2gPreferred},
        {3, kAny, DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred},
        {5, kAny, DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred},
    };
    const QStringList fields = text.split(QLatin1Char(','));
    bool ok = false;
    const int value = fields.size() > 1 ? fields.at(0).trimmed().toInt(&ok, 10) : 0;
    return ok ? FirstRule(rules, value, 0) : DEVICE_CONNECTION_MODE_PREFERENCE_Unknown;
}

DEVICE_CONNECTION_MODE_PREFERENCE ParseSysselPreference(const QString& text)
{
    static const PreferenceRule rules[] = {
        {1, kAny, DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly},
        {2, kAny, DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly},
        {5, kAny, DEVICE_CONNECTION_MODE_PREFERENCE_LteOnly},
        {kAny, 2, DEVICE_CONNECTION_MODE_PREFERENCE_2gPreferred},
        {kAny, 1, DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred},
        {kAny, 0, DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred},
    };
    int a = 0;
    int b = 0;
    return numbersAt(text, 1, 2, &a, &b) ? FirstRule(rules, a, b) : DEVICE_CONNECTION_MODE_PREFERENCE_Unknown;
}

}
}
}
}
