#include "Network/Private/Facilities/AtPortText.h"

#include "Network/Private/Facilities/AtResponsePatterns.h"

#include <QRegExp>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

int ParseAtErrorCode(const QString& lastLine)
{
    int code = 0;
    for (const char* prefix : {"^\\+CME ERROR:\\s*", "^\\+CMS ERROR:\\s*"}) {
        const QString pattern = QString::fromLatin1(prefix);
        if (AtResponsePatterns::Matches(pattern, lastLine)) {
            bool ok = false;
            code = AtResponsePatterns::RemoveMatch(pattern, lastLine).toInt(&ok, 10);
            if (!ok)
                code = 0;
        }
    }
    if (AtResponsePatterns::Matches(QStringLiteral("^\\s*ERROR\\s*$"), lastLine))
        code = 100;
    return code;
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
