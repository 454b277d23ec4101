#include "Network/Private/Facilities/AtNetworkReplies.h"

#include "Network/Private/Facilities/AtPortText.h"
#include "Network/Private/Facilities/AtResponsePatterns.h"
#include "Network/Private/Facilities/GsmUtils.h"

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

namespace {

QString padded(const QString& field) { return GsmUtils::UnquoteAtString(field).rightJustified(4, QLatin1Char('0')); }

}

DEVICE_REGISTRATION_STATUS MapRegistrationStat(int stat)
{
    switch (stat) {
    case 0:
        return DEVICE_REGISTRATION_STATUS_NotRegistered;
    case 1:
        return DEVICE_REGISTRATION_STATUS_RegisteredHome;
    case 2:
        return DEVICE_REGISTRATION_STATUS_Searching;
    case 3:
        return DEVICE_REGISTRATION_STATUS_Denied;
    case 5:
        return DEVICE_REGISTRATION_STATUS_RegisteredRoaming;
    case 6: // SMS only
    case 9: // CSFB not preferred
        return DEVICE_REGISTRATION_STATUS_RegisteredHome;
    case 7:
    case 10:
        return DEVICE_REGISTRATION_STATUS_RegisteredRoaming;
    case 8: // attached for emergency bearer services only
        return DEVICE_REGISTRATION_STATUS_NotRegistered;
    default:
        return DEVICE_REGISTRATION_STATUS_Unknown;
    }
}

QString PickRegistrationAnswer(const QStringList& lines, const QString& prefixPattern)
{
    QString first;
    bool found = false;
    for (const QString& line : lines) {
        if (!AtResponsePatterns::Matches(prefixPattern, line))
            continue;
        const QString text = AtResponsePatterns::RemoveMatch(prefixPattern, line);
        const QStringList fields = text.split(QLatin1Char(','));
        bool modeOk = false;
        bool statOk = false;
        if (fields.size() >= 2) {
            fields.at(0).trimmed().toInt(&modeOk, 10);
            fields.at(1).trimmed().toInt(&statOk, 10);
        }
        if (modeOk && statOk)
            return text;
        if (!found) {
            first = text;
            found = true;
        }
    }
    return first;
}

AtRegistrationReply ParseRegistrationReply(const QString& text, bool lte)
{
    AtRegistrationReply reply;
    reply.fields = text.split(QLatin1Char(','));
    if (reply.fields.size() < 2)
        return reply;
    bool ok = false;
    const int stat = reply.fields.at(1).trimmed().toInt(&ok, 10);
    if (ok) {
        reply.hasStatus = true;
        reply.status = MapRegistrationStat(stat);
    }
    if (reply.fields.size() >= 4) {
        reply.hasLocation = true;
        const QString cell = padded(reply.fields.at(3));
        if (lte) {
            reply.cell = cell.right(7);
        } else {
            reply.hasLac = true;
            reply.lac = padded(reply.fields.at(2));
            // A UMTS cell id is 28 bits: the whole field, up to the four bytes the standard allows.
            reply.cell = cell.right(8);
        }
    }
    return reply;
}

bool ParseCsqLines(const QStringList& lines, int* rssi)
{
    const QString prefix = QStringLiteral("^\\+CSQ:\\s*");
    for (const QString& line : lines) {
        if (!AtResponsePatterns::Matches(prefix, line))
            continue;
        const QStringList fields = AtResponsePatterns::RemoveMatch(prefix, line).split(QLatin1Char(','));
        if (fields.size() <= 1)
            continue;
        *rssi = fields.at(0).trimmed().toInt();
        return true;
    }
    return false;
}

bool CsqToDbm(int raw, int* dbm)
{
    if (raw == 99)
        return false;
    *dbm = 2 * raw - 113;
    return true;
}

bool ParseHcsq(const QString& text, int* rsrp, int* sinr, double* rsrq)
{
    const QStringList fields = text.split(QLatin1Char(','));
    // The system mode comes quoted or bare.
    if (fields.size() < 5 || GsmUtils::UnquoteAtString(fields.at(0)).trimmed() != QLatin1String("LTE"))
        return false;
    const unsigned int rsrpRaw = fields.at(2).trimmed().toUInt();
    const unsigned int sinrRaw = fields.at(3).trimmed().toUInt();
    const unsigned int rsrqRaw = fields.at(4).trimmed().toUInt();
    *rsrp = rsrpRaw > 97 ? 127 : int(rsrpRaw) - 141;
    *sinr = sinrRaw > 251 ? 127 : (int(sinrRaw) - 1) / 5 - 20;
    *rsrq = rsrqRaw > 34 ? 127.0 : rsrqRaw * 0.5 - 20;
    return true;
}

QString CleanOperatorName(const QString& field)
{
    QString name = GsmUtils::UnquoteAtString(field).trimmed();
    const int at = name.indexOf(QLatin1Char('@'));
    if (at >= 0)
        name = name.left(at).trimmed();
    return name;
}

namespace {

// The parenthesised entries of the list, up to its first empty element.
QStringList listEntries(const QString& text)
{
    QStringList entries;
    QString current;
    bool quoted = false;
    int depth = 0;
    bool elementEmpty = true;
    for (const QChar c : text) {
        if (depth == 0 && !quoted) {
            if (c == QLatin1Char(',')) {
                if (elementEmpty)
                    break;
                elementEmpty = true;
                continue;
            }
            if (c == QLatin1Char('(')) {
                depth = 1;
                elementEmpty = false;
                current.clear();
                continue;
            }
            if (!c.isSpace())
                elementEmpty = false;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('('))
            ++depth;
        if (!quoted && c == QLatin1Char(')') && --depth == 0) {
            entries.append(current);
            continue;
        }
        current.append(c);
    }
    return entries;
}

}

bool ParseCopsList(const QString& line, QMap<unsigned int, QString>* networks)
{
    const QString prefix = QStringLiteral("^\\+COPS:\\s*");
    if (!AtResponsePatterns::Matches(prefix, line))
        return false;
    for (const QString& entry : listEntries(AtResponsePatterns::RemoveMatch(prefix, line))) {
        const QStringList fields = SplitAtFields(entry);
        if (fields.size() <= 3)
            continue;
        const unsigned int id = GsmUtils::UnquoteAtString(fields.at(3)).trimmed().toUInt();
        QString name = GsmUtils::GetNetworkNameByNetworkId(id);
        if (name.isEmpty())
            name = CleanOperatorName(fields.at(1));
        if (name.isEmpty())
            name = CleanOperatorName(fields.at(2));
        if (name.isEmpty() && id != 0)
            name = QString::number(id);
        networks->insert(id, name);
    }
    return true;
}

bool ParseCopsList(const QStringList& lines, QMap<unsigned int, QString>* networks)
{
    const QString prefix = QStringLiteral("^\\+COPS:\\s*");
    int at = 0;
    while (at < lines.size() && !AtResponsePatterns::Matches(prefix, lines[at]))
        ++at;
    if (at == lines.size())
        return false;
    QString joined = lines[at];
    for (++at; at < lines.size(); ++at) {
        QString next = lines[at].trimmed();
        // Some modems repeat the prefix on each network's line.
        const bool repeated = AtResponsePatterns::Matches(prefix, next);
        if (repeated)
            next = AtResponsePatterns::RemoveMatch(prefix, next).trimmed();
        if (!repeated && !next.startsWith(QLatin1Char('(')) && !next.startsWith(QLatin1Char(',')))
            break;
        if (joined.endsWith(QLatin1Char(')')) && next.startsWith(QLatin1Char('(')))
            joined += QLatin1Char(',');
        joined += next;
    }
    return ParseCopsList(joined, networks);
}

}
}
}
}
