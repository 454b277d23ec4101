// USSD payloads, the network's own text included, reach the parser as they come.
#include "Network/Private/Facilities/AtUssdReplies.h"

#include <cstddef>
#include <cstdint>

// Takes the input once as a single USSD payload, once as a list of lines and once as a request to
// send, and traps when a result breaks its rule.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Tovik::Network::Private::Facilities;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const AtUssdReply reply = ParseUssdReply(text);
    if (!reply.readable && reply.status != AT_USSD_STATUS_Unreadable)
        __builtin_trap();
    const QStringList lines = text.split(QLatin1Char('\n'));
    const int answer = PickUssdAnswer(lines);
    // Two lines allow -1, 0 and 1; 2 would index past the list.
    if (answer < -1 || answer >= lines.size())
        __builtin_trap();
    // A quote would close the quoted argument of an AT command, and a carriage return would end
    // the command.
    if (IsSafeUssdRequest(text) && (text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\r'))))
        __builtin_trap();
    return 0;
}
