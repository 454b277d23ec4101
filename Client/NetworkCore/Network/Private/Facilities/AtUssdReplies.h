#pragma once

#include "Network/Private/Facilities/AtUssdStatus.h"

#include <QString>
#include <QStringList>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// A +CUSD payload (text after the prefix). readable is false when a number in it did not convert;
// the status is then Unreadable. A text without its coding scheme is GSM 7-bit text (15).
struct AtUssdReply
{
    bool readable = false;
    AT_USSD_STATUS status = AT_USSD_STATUS_Unreadable;
    QString data;
    int dataCodingScheme = 0;
    bool hasText = false;
};

AtUssdReply ParseUssdReply(const QString& payload);

// The coding scheme of a USSD text that came without one.
const int UssdDefaultCodingScheme = 15;

// How long the engine waits for the network's answer to a request.
const int UssdAnswerTimeoutSeconds = 10;

// An answer of the network (m 0 or 1), as against a notice: a release (2), another client's answer
// (3), not supported (4), a time-out (5).
bool IsUssdAnswer(const AtUssdReply& reply);

// Among the +CUSD lines of a reply, the answer's index: the first answer (a notice, even one with a
// text, can come before or after it), else the first line with a text, else the first +CUSD line;
// -1 when none.
int PickUssdAnswer(const QStringList& lines);

// A request goes between double quotes in AT+CUSD: a quote, a line end, Ctrl-Z or ESC in it would
// end the argument or the command early.
bool IsSafeUssdRequest(const QString& request);

}
}
}
}
