#include "Network/Private/Facilities/AtNetworkReplies.h"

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
    default:
        return DEVICE_REGISTRATION_STATUS_Unknown;
    }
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
            reply.cell = cell.right(4);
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
    if (fields.size() < 5 || fields.at(0).trimmed() != QLatin1String("\"LTE\""))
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

bool ParseCopsList(const QString& line, QMap<unsigned int, QString>* networks)
{
    const QString prefix = QStringLiteral("^\\+COPS:\\s*");
    if (!AtResponsePatterns::Matches(prefix, line))
        return false;
    QString text = line;
    const int lists = text.indexOf(QLatin1String(",,"));
    if (lists >= 0)
        text = text.left(lists);
    for (const QString& entry : text.split(QLatin1String("),"))) {
        const QStringList fields = entry.split(QLatin1Char(','));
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

}
}
}
}
