// Every line read from or written to the AT port passes the code mask before it is logged.
#include "Network/Private/Facilities/AtPortText.h"

#include <QRegExp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Tovik::Network::Private::Facilities;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<int>(size));
    ParseAtErrorCode(text);
    // Whatever surrounds it, no digit of a quoted code follows a code command once masked.
    QRegExp leak(
        QStringLiteral("(AT|;)\\s*(\\+CPIN|\\+CPWD|\\+CLCK|\\^CARDLOCK)=(\"SC\",[01],)?\"[0-9]"), Qt::CaseInsensitive);
    if (leak.indexIn(MaskAtCodes(text)) >= 0)
        __builtin_trap();
    if (leak.indexIn(MaskAtCodes(QStringLiteral("AT+CPIN=\"1234\"") + text)) >= 0)
        __builtin_trap();
    return 0;
}
