#pragma once

#include "Network/Private/Facilities/AtUssdStatus.h"

#include <QString>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// A +CUSD payload (text after the prefix). readable is false when a number in it did not convert;
// the status is then Unreadable.
struct AtUssdReply
{
    bool readable = false;
    AT_USSD_STATUS status = AT_USSD_STATUS_Unreadable;
    QString data;
    int dataCodingScheme = 0;
};

AtUssdReply ParseUssdReply(const QString& payload);

// A request goes between double quotes in AT+CUSD: a quote, a line end, Ctrl-Z or ESC in it would
// end the argument or the command early.
bool IsSafeUssdRequest(const QString& request);

}
}
}
}
