// Text a modem sends: SMS PDUs, cell-broadcast pages and USSD replies (hexadecimal, or not), and
// the quoted fields and addresses of AT replies.
#include "Network/Private/Facilities/GsmUtils.h"

#include <cstdint>

using Tovik::Network::Private::Facilities::GsmUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const quint8 mode = data[0];
    const int parameter = data[1];
    const QByteArray rest(reinterpret_cast<const char*>(data) + 2, int(size - 2));
    // Most inputs are turned into hexadecimal text, so that the decoders get past their first check.
    const QString hex = QString::fromLatin1(rest.toHex().toUpper());
    const QString text = QString::fromLatin1(rest);
    switch (mode % 6) {
    case 0:
        (void)GsmUtils::GetMessageType(hex);
        (void)GsmUtils::DecodeSmsPdu(hex);
        (void)GsmUtils::DecodeSms(hex);
        break;
    case 1:
        (void)GsmUtils::DecodeSmsPdu(text);
        (void)GsmUtils::DecodeSms(text);
        break;
    case 2:
        (void)GsmUtils::DecodeCbs(hex);
        (void)GsmUtils::DecodeCbs(text);
        break;
    case 3:
        (void)GsmUtils::DecodeUssd(hex, parameter);
        (void)GsmUtils::DecodeUssd(text, parameter);
        break;
    case 4:
        (void)GsmUtils::Decode7Bit(hex, parameter % 8);
        (void)GsmUtils::DecodeUssd7Bit(hex);
        (void)GsmUtils::DecodeUcs2(hex);
        (void)GsmUtils::Decode8Bit(hex);
        (void)GsmUtils::Decode7Bit(text, parameter % 8);
        break;
    default:
        (void)GsmUtils::UnquoteAtString(text);
        (void)GsmUtils::NormalizePhoneNumber(text);
        (void)GsmUtils::IsPhoneNumber(text);
        (void)GsmUtils::NormalizeAddressForComparison(text);
        break;
    }
    return 0;
}
