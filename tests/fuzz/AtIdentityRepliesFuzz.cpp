// Identity replies of the modem: +GMI/+GMM, +GMR lines, ^DIALMODE.
#include "Network/Private/Facilities/AtIdentityReplies.h"

#include <cstddef>
#include <cstdint>

// Feeds one input to three parsers and traps only when a non-empty firmware version is not,
// character for character, one of the input's lines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Tovik::Network::Private::Facilities;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // value() gives an empty string past the end, so input without a line break is still valid
    // here.
    ComposeAtModelName(lines.value(0), lines.value(1));
    const QString firmware = PickFirmwareVersion(lines);
    if (!firmware.isEmpty() && !lines.contains(firmware))
        __builtin_trap();
    ParseDialModeSupportsNdis(text);
    return 0;
}
