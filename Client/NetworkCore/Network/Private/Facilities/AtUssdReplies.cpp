#include "Network/Private/Facilities/AtUssdReplies.h"

#include "Network/Private/Facilities/AtPortText.h"
#include "Network/Private/Facilities/AtResponsePatterns.h"
#include "Network/Private/Facilities/GsmUtils.h"

#include <QStringList>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

AtUssdReply ParseUssdReply(const QString& payload)
{
    AtUssdReply reply;
    const QStringList fields = SplitAtFields(payload);
    bool ok = false;
    int status = 0;
    if (fields.size() < 2) {
        status = payload.trimmed().toInt(&ok, 10);
    } else {
        status = fields.at(0).trimmed().toInt(&ok, 10);
        if (ok) {
            reply.data = GsmUtils::UnquoteAtString(fields.at(1));
            reply.hasText = true;
            reply.dataCodingScheme = UssdDefaultCodingScheme;
            if (fields.size() > 2)
                reply.dataCodingScheme = fields.at(2).trimmed().toInt(&ok, 10);
        }
    }
    reply.readable = ok;
    reply.status = ok ? static_cast<AT_USSD_STATUS>(status) : AT_USSD_STATUS_Unreadable;
    return reply;
}

bool IsUssdAnswer(const AtUssdReply& reply)
{
    return reply.readable
        && (reply.status == AT_USSD_STATUS_NoFurtherAction || reply.status == AT_USSD_STATUS_FurtherActionRequired);
}

int PickUssdAnswer(const QStringList& lines)
{
    const QString prefix = QStringLiteral("^\\+CUSD:\\s*");
    int first = -1;
    int withText = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (!AtResponsePatterns::Matches(prefix, lines[i]))
            continue;
        const AtUssdReply reply = ParseUssdReply(AtResponsePatterns::RemoveMatch(prefix, lines[i]));
        if (IsUssdAnswer(reply))
            return i;
        if (withText < 0 && reply.hasText)
            withText = i;
        if (first < 0)
            first = i;
    }
    return withText >= 0 ? withText : first;
}

bool IsSafeUssdRequest(const QString& request)
{
    for (const QChar c : request) {
        const ushort u = c.unicode();
        if (u == '"' || u == '\r' || u == '\n' || u == 0x1A || u == 0x1B)
            return false;
    }
    return true;
}

}
}
}
}
