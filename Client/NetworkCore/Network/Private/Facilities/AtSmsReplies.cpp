#include "Network/Private/Facilities/AtSmsReplies.h"

#include "Network/Private/Facilities/AtPortText.h"
#include "Network/Private/Facilities/AtResponsePatterns.h"

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

namespace {

std::optional<int> toCount(const QString& field)
{
    bool ok = false;
    const int value = field.trimmed().toInt(&ok, 10);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

}

std::optional<AtSmsStoreCount> ParseSmsStoreCount(const QString& text)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() <= 2)
        return std::nullopt;
    const std::optional<int> used = toCount(fields[1]);
    const std::optional<int> total = toCount(fields[2]);
    if (!used || !total)
        return std::nullopt;
    return AtSmsStoreCount{*used, *total};
}

std::optional<AtStoredSms> ParseStoredSms(const QStringList& lines)
{
    const QString prefix = QStringLiteral("^\\+CMGR:\\s*");
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (!AtResponsePatterns::Matches(prefix, lines[i]))
            continue;
        const QStringList fields = SplitAtFields(AtResponsePatterns::RemoveMatch(prefix, lines[i]));
        const QString status = fields.first().trimmed();
        bool ok = false;
        const int value = status.toInt(&ok, 10);
        // Some modems leave the status out; such a message is taken as read, so that it is listed
        // with the store and not announced as new.
        if (!ok && !status.isEmpty())
            return std::nullopt;
        const bool isRead = !ok || value != 0;
        // "<stat>,[<alpha>],<length>" and the PDU: on the next line, or on this one after the length.
        if (fields.size() >= 3) {
            const QString length = fields.at(2).trimmed();
            const int blank = length.indexOf(QLatin1Char(' '));
            const QString pdu = fields.size() > 3 ? fields.at(3).trimmed()
                : blank >= 0                      ? length.mid(blank + 1).trimmed()
                                                  : QString();
            if (IsHexPdu(pdu))
                return AtStoredSms{pdu, isRead};
        }
        // Header, PDU and final result at least.
        if (lines.size() < 3 || lines[i + 1].isEmpty())
            return std::nullopt;
        return AtStoredSms{lines[i + 1], isRead};
    }
    return std::nullopt;
}

AtSmsSendReply ParseSmsSendReply(const QStringList& lines)
{
    AtSmsSendReply reply;
    for (const QString& line : lines) {
        if (AtResponsePatterns::Matches(QStringLiteral("^>\\s*$"), line)) {
            reply.prompt = true;
        } else if (AtResponsePatterns::Matches(QStringLiteral("^OK$"), line)) {
            reply.ok = true;
        } else if (AtResponsePatterns::Matches(QStringLiteral("^\\+CMGS:\\s*"), line)) {
            // "<mr>[,<ackpdu>]"
            reply.referenceText = AtResponsePatterns::RemoveMatch(QStringLiteral("^\\+CMGS:\\s*"), line);
            bool ok = false;
            const int value = reply.referenceText.split(QLatin1Char(',')).first().trimmed().toInt(&ok, 10);
            reply.reference = ok ? value : 0;
        } else if (AtResponsePatterns::Matches(QStringLiteral("^\\+CMS ERROR:\\s*"), line)) {
            reply.errorText = AtResponsePatterns::RemoveMatch(QStringLiteral("^\\+CMS ERROR:\\s*"), line);
            bool ok = false;
            const int value = reply.errorText.trimmed().toInt(&ok, 10);
            reply.errorCode = ok ? value : 500;
        } else if (IsAtFinalError(line)) {
            reply.errorText = line.trimmed();
            reply.errorCode = ParseAtErrorCode(line);
        }
    }
    return reply;
}

bool IsHexPdu(const QString& pdu)
{
    if (pdu.isEmpty() || pdu.size() % 2 != 0)
        return false;
    for (const QChar c : pdu) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
                || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

bool IsSafeAccessPointName(const QString& apn)
{
    for (const QChar c : apn) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('.') || c == QLatin1Char('-')))
            return false;
    }
    return true;
}

}
}
}
}
