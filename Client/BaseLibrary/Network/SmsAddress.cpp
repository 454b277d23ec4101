/*
 * Walks the address once, counting digits and noting a "+", and judges the count at the end.
 */
#include "Network/SmsAddress.h"

namespace Tovik {
namespace Network {

bool IsSendableSmsAddress(const QString& address)
{
    const int MaxAddressDigits = 20;
    int digits = 0;
    bool plus = false;
    for (QChar c : address) {
        const ushort u = c.unicode();
        if ((u >= '0' && u <= '9') || u == '*' || u == '#') {
            ++digits;
        } else if (u == '+') {
            // "+49 30" passes with four digits, while "49+30" and "++49" fail here; a lone "+"
            // fails at the final count.
            if (digits != 0 || plus)
                return false;
            plus = true;
        } else if (!(c.isSpace() || u == '(' || u == ')' || u == '-' || u == '.' || u == ',' || u == '/')) {
            return false;
        }
    }
    return digits >= 1 && digits <= MaxAddressDigits;
}

} // namespace Network
} // namespace Tovik
