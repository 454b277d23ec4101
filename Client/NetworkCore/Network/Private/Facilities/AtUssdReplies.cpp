#include "Network/Private/Facilities/AtUssdReplies.h"

#include "Network/Private/Facilities/GsmUtils.h"

#include <QStringList>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

namespace {

// Commas inside the quoted text belong to the text.
QStringList splitOutsideQuotes(const QString& text)
{
    QStringList fields;
    QString current;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted) {
            fields.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    fields.append(current);
    return fields;
}

}

AtUssdReply ParseUssdReply(const QString& payload)
{
    AtUssdReply reply;
    const QStringList fields = splitOutsideQuotes(payload);
    bool ok = false;
    int status = 0;
    if (fields.size() < 3) {
        status = payload.trimmed().toInt(&ok, 10);
    } else {
        status = fields.at(0).trimmed().toInt(&ok, 10);
        if (ok) {
            reply.data = GsmUtils::UnquoteAtString(fields.at(1));
            reply.dataCodingScheme = fields.at(2).trimmed().toInt(&ok, 10);
        }
    }
    reply.readable = ok;
    reply.status = ok ? static_cast<AT_USSD_STATUS>(status) : AT_USSD_STATUS_Unreadable;
    return reply;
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
