#include "Network/Private/Facilities/AtPortText.h"

#include "Network/Private/Facilities/AtResponsePatterns.h"

#include <QRegExp>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

namespace {

// The final results of V.250 (RING is unsolicited), 27.007 and 27.005, and the verbose error texts
// some modems send instead of ERROR.
const char* const FinalSuccessPattern = "^\\s*OK\\s*$|^\\s*CONNECT(\\s+\\d+)?\\s*$";
const char* const FinalErrorPattern =
    "^\\s*ERROR\\s*$|^\\+CME ERROR:\\s*|^\\+CMS ERROR:\\s*|^\\s*COMMAND NOT SUPPORT|^\\s*TOO MANY PARAMETERS"
    "|^\\s*NO CARRIER\\s*$|^\\s*NO DIAL\\s?TONE\\s*$|^\\s*BUSY\\s*$|^\\s*NO ANSWER\\s*$";

struct VerboseError
{
    const char* text;
    int code;
};

// Error texts of modems that answer in words although numeric codes were asked for.
const VerboseError EquipmentErrors[] = {
    {"phone failure", 0},
    {"no connection to phone", 1},
    {"operation not allowed", 3},
    {"operation not supported", 4},
    {"PH-SIM PIN required", 5},
    {"SIM not inserted", 10},
    {"SIM PIN required", 11},
    {"SIM PUK required", 12},
    {"SIM failure", 13},
    {"SIM busy", 14},
    {"SIM wrong", 15},
    {"incorrect password", 16},
    {"SIM PIN2 required", 17},
    {"SIM PUK2 required", 18},
    {"memory full", 20},
    {"invalid index", 21},
    {"not found", 22},
    {"memory failure", 23},
    {"no network service", 30},
    {"network timeout", 31},
    {"network not allowed - emergency calls only", 32},
    {"unknown", 100},
};

const VerboseError MessageServiceErrors[] = {
    {"ME failure", 300},
    {"operation not allowed", 302},
    {"operation not supported", 303},
    {"invalid PDU mode parameter", 304},
    {"SIM not inserted", 310},
    {"SIM PIN required", 311},
    {"SIM failure", 313},
    {"SIM busy", 314},
    {"SIM wrong", 315},
    {"SIM PUK required", 316},
    {"memory failure", 320},
    {"invalid memory index", 321},
    {"memory full", 322},
    {"SMSC address unknown", 330},
    {"no network service", 331},
    {"network timeout", 332},
    {"unknown error", 500},
};

const int UnknownError = 100;
const int UnknownMessageServiceError = 500;

template <size_t N> int errorCode(const QString& rest, const VerboseError (&texts)[N], int unknown)
{
    bool ok = false;
    const int code = rest.trimmed().toInt(&ok, 10);
    if (ok)
        return code != 0 ? code : unknown;
    for (const VerboseError& e : texts) {
        if (rest.trimmed().compare(QLatin1String(e.text), Qt::CaseInsensitive) == 0)
            return e.code != 0 ? e.code : unknown;
    }
    return unknown;
}

}

QRegExp AtFinalResultPattern()
{
    return AtResponsePatterns::Get(
        QString::fromLatin1(FinalSuccessPattern) + QLatin1Char('|') + QString::fromLatin1(FinalErrorPattern));
}

QRegExp AtPatternOrFinalError(const QString& pattern)
{
    return AtResponsePatterns::Get(pattern + QLatin1Char('|') + QString::fromLatin1(FinalErrorPattern));
}

bool IsAtFinalResult(const QString& line) { return AtFinalResultPattern().indexIn(line) >= 0; }

bool IsAtFinalError(const QString& line)
{
    return AtResponsePatterns::Matches(QString::fromLatin1(FinalErrorPattern), line);
}

int ParseAtErrorCode(const QString& lastLine)
{
    const QString cme = QStringLiteral("^\\+CME ERROR:\\s*");
    const QString cms = QStringLiteral("^\\+CMS ERROR:\\s*");
    if (AtResponsePatterns::Matches(cme, lastLine))
        return errorCode(AtResponsePatterns::RemoveMatch(cme, lastLine), EquipmentErrors, UnknownError);
    if (AtResponsePatterns::Matches(cms, lastLine))
        return errorCode(
            AtResponsePatterns::RemoveMatch(cms, lastLine), MessageServiceErrors, UnknownMessageServiceError);
    if (IsAtFinalError(lastLine))
        return UnknownError;
    return 0;
}

QStringList SplitAtFields(const QString& text)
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

QString MaskAtCodes(const QString& text)
{
    // A code command (alone or chained after ";") and its fields: quoted texts, an unclosed quote
    // running to the end, or bare tokens.
    QRegExp command(QStringLiteral("(AT|;)\\s*(?:\\+CPIN|\\+CPWD|\\+CLCK|\\^CARDLOCK)="
                                   "((?:\"[^\"]*\"?|[^\",;\\s:]*)(?:,(?:\"[^\"]*\"?|[^\",;\\s:]*))*)"),
        Qt::CaseInsensitive);
    QString result = text;
    int from = 0;
    while ((from = command.indexIn(result, from)) >= 0) {
        const QString args = command.cap(2);
        const int argsAt = from + command.matchedLength() - args.size();
        // Fields split at commas outside quotes, each kept or masked whole.
        QString masked;
        int i = 0;
        while (i <= args.size()) {
            int end = i;
            if (end < args.size() && args[end] == QLatin1Char('"')) {
                end = args.indexOf(QLatin1Char('"'), end + 1);
                end = end < 0 ? args.size() : end + 1;
            } else {
                end = args.indexOf(QLatin1Char(','), end);
                if (end < 0)
                    end = args.size();
            }
            const QString field = args.mid(i, end - i);
            if (field.compare(QLatin1String("\"SC\""), Qt::CaseInsensitive) == 0 || field.size() <= 1)
                masked += field; // the facility and the one-digit mode of +CLCK
            else if (field.startsWith(QLatin1Char('"')))
                masked += QStringLiteral("\"****\"");
            else
                masked += QStringLiteral("****");
            if (end >= args.size())
                break;
            masked += QLatin1Char(',');
            i = end + 1;
        }
        result.replace(argsAt, args.size(), masked);
        from = argsAt + masked.size();
    }
    return result;
}

QStringList MaskAtCodes(const QStringList& lines)
{
    QStringList result;
    result.reserve(lines.size());
    for (const QString& line : lines)
        result.append(MaskAtCodes(line));
    return result;
}

}
}
}
}
