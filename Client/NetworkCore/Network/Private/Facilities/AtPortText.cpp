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
        const int argsAt = from + command.matchedLength() - command.cap(2).size();
        const QStringList fields = command.cap(2).split(QLatin1Char(','));
        QStringList masked;
        for (const QString& field : fields) {
            const QString bare = field.trimmed();
            if (bare.compare(QLatin1String("\"SC\""), Qt::CaseInsensitive) == 0 || bare.size() <= 1)
                masked.append(field);  // the facility and the one-digit mode of +CLCK
            else if (bare.startsWith(QLatin1Char('"')))
                masked.append(QStringLiteral("\"****\""));
            else
                masked.append(QStringLiteral("****"));
        }
        const QString replacement = masked.join(QLatin1Char(','));
        result.replace(argsAt, command.cap(2).size(), replacement);
        from = argsAt + replacement.size();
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
