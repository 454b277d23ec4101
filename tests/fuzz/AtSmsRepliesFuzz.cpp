// Message-store counts, stored messages and send replies reach the parsers as the modem sends them.
#include "Network/Private/Facilities/AtPortText.h"
#include "Network/Private/Facilities/AtSmsReplies.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Tovik::Network::Private::Facilities;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QStringList lines = text.split(QLatin1Char('\n'));

    const auto count = ParseSmsStoreCount(text);
    if (count && (count->used < 0 || count->total < 0))
        __builtin_trap();
    const auto stored = ParseStoredSms(lines);
    // The PDU is a line of its own or the end of the header line.
    if (stored && (stored->pdu.isEmpty() || !text.contains(stored->pdu)))
        __builtin_trap();
    const AtSmsSendReply reply = ParseSmsSendReply(lines);
    if (reply.reference && !text.contains(QLatin1String("+CMGS:"), Qt::CaseInsensitive))
        __builtin_trap();
    // An error code comes only from a line that is a final error (+CMS ERROR, ERROR, +CME ERROR...).
    if (reply.errorCode && std::none_of(lines.begin(), lines.end(), [](const QString& line) {
            return IsAtFinalError(line) || line.trimmed().startsWith(QLatin1String("+CMS ERROR:"), Qt::CaseInsensitive);
        }))
        __builtin_trap();
    if (IsHexPdu(text) && (text.contains(QChar(26)) || text.size() % 2 != 0))
        __builtin_trap();
    if (IsSafeAccessPointName(text) && (text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\r'))))
        __builtin_trap();
    return 0;
}
