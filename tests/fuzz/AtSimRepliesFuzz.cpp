// Reply text from the modem's AT port reaches the SIM parsers as it comes.
#include "Network/Private/Facilities/AtSimReplies.h"

#include <cstddef>
#include <cstdint>

// Runs the SIM parsers over the same text and traps on two contradictions: a lock reply of kind
// NoTriesLeft whose count is not zero, and an ICCID that still holds an F.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Tovik::Network::Private::Facilities;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<int>(size));
    ParseCpinAnswer(text);
    const AtCardLockReply lock = ParseCardLockReply(text);
    if (lock.kind == AtCardLockReply::NoTriesLeft && lock.tries != 0)
        __builtin_trap();
    int pin = 0;
    int puk = 0;
    ParseHuaweiCpinTries(text, &pin, &puk);
    ParsePnnmTries(text, &pin, &puk);
    ParseCpinrTries(text.split(QLatin1Char('\n')), &pin, &puk);
    ParseClckMode(text);
    QStringList fields;
    // A SIM pads an odd-length ICCID with the nibble F, so an F in either case would be padding
    // taken for a digit.
    if (ParseCrsmIccid(text, &fields).contains(QLatin1Char('F'), Qt::CaseInsensitive))
        __builtin_trap();
    return 0;
}
