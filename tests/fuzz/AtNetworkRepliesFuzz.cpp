// Registration, signal and operator replies from the modem reach their parsers as they come.
#include "Network/Private/Facilities/AtNetworkReplies.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Tovik::Network::Private::Facilities;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (bool lte : {false, true}) {
        const AtRegistrationReply reply = ParseRegistrationReply(text, lte);
        // A cell id holds four bytes at most.
        if (reply.hasLocation && reply.cell.size() > (lte ? 7 : 8))
            __builtin_trap();
    }
    int rssi = 0;
    ParseCsqLines(text.split(QLatin1Char('\n')), &rssi);
    int rsrp = 0;
    int sinr = 0;
    double rsrq = 0;
    if (ParseHcsq(text, &rsrp, &sinr, &rsrq) && (rsrp > 127 || rsrq > 127.0))
        __builtin_trap();
    QMap<unsigned int, QString> networks;
    ParseCopsList(text, &networks);
    ParseCopsList(text.split(QLatin1Char('\n')), &networks);
    if (CleanOperatorName(text).contains(QLatin1Char('@')))
        __builtin_trap();
    return 0;
}
