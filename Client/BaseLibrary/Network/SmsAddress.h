#pragma once

#include <QString>

namespace Tovik {
namespace Network {

// Whether an SMS can go to the address as written: at most 20 digits ("*" and "#" count as
// digits, as the address field carries them), a "+" only in front, blanks and ( ) - . , / between
// them, nothing else. Any more would send to a part of it: letters, a second number, a cut tail.
bool IsSendableSmsAddress(const QString& address);

} // namespace Network
} // namespace Tovik
