#include "Network/Private/Facilities/AtUssdReplies.h"

#include "Network/Private/Facilities/AtPortText.h"
#include "Network/Private/Facilities/AtResponsePatterns.h"
#include "Network/Private/Facilities/GsmUtils.h"

#include <QStringList>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

namespace {

// The text between the quotes of a USSD answer. A modem in text mode writes a quote inside the
// text as it stands, so only escapes are read, in each piece between such quotes.
QString unescapeText(const QString& inner)
{
    QStringList pieces = inner.split(QLatin1Char('"'));
    for (QString& piece : pieces)
        piece = GsmUtils::UnquoteAtString(QLatin1Char('"') + piece + QLatin1Char('"'));
    return pieces.join(QLatin1Char('"'));
}

}

AtUssdReply ParseUssdReply(const QString& payload)
{
    AtUssdReply reply;
    bool ok = false;
    int status = 0;
    const int comma = payload.indexOf(QLatin1Char(','));
    if (comma < 0) {
        status = payload.trimmed().toInt(&ok, 10);
    } else {
        status = payload.left(comma).trimmed().toInt(&ok, 10);
        if (ok) {
            const QString rest = payload.mid(comma + 1).trimmed();
            QString scheme;
            bool hasScheme = false;
            if (rest.startsWith(QLatin1Char('"'))) {
                // The text ends at the last quote when only its coding scheme follows; else it was
                // cut before its closing quote and runs to the end.
                const int last = rest.lastIndexOf(QLatin1Char('"'));
                const QString after = rest.mid(last + 1).trimmed();
                if (last > 0 && (after.isEmpty() || after.startsWith(QLatin1Char(',')))) {
                    reply.data = unescapeText(rest.mid(1, last - 1));
                    const QStringList fields = SplitAtFields(after);
                    hasScheme = fields.size() > 1;
                    if (hasScheme)
                        scheme = fields.at(1);
                } else {
                    reply.data = unescapeText(rest.mid(1));
                }
            } else {
                const QStringList fields = SplitAtFields(rest);
                reply.data = GsmUtils::UnquoteAtString(fields.at(0));
                hasScheme = fields.size() > 1;
                if (hasScheme)
                    scheme = fields.at(1);
            }
            reply.hasText = true;
            reply.dataCodingScheme = UssdDefaultCodingScheme;
            if (hasScheme)
                reply.dataCodingScheme = scheme.trimmed().toInt(&ok, 10);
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
