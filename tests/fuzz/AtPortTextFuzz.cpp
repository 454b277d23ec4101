// Every line read from or written to the AT port passes the code mask before it is logged.
#include "Network/Private/Facilities/AtPortText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Tovik::Network::Private::Facilities;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<int>(size));
    ParseAtErrorCode(text);
    const QString masked = MaskAtCodes(text);
    // Masking what is masked changes nothing, and a PIN command never keeps its digits.
    if (MaskAtCodes(masked) != masked)
        __builtin_trap();
    if (MaskAtCodes(QStringLiteral("AT+CPIN=\"") + text.left(8)).contains(QStringLiteral("AT+CPIN=\"") + text.left(1))
        && !text.isEmpty() && text[0] != QLatin1Char('*') && text[0] != QLatin1Char('"'))
        __builtin_trap();
    return 0;
}
