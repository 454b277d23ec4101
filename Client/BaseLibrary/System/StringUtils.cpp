#include "System/StringUtils.h"

namespace Tovik {
namespace System {

QString StringUtils::FromLPCTSTR(const unsigned short* text, int length)
{
    if (!text)
        return QString();
    if (length < 0) {
        length = 0;
        while (text[length] != 0)
            ++length;
    }
    return QString(reinterpret_cast<const QChar*>(text), length);
}

int StringUtils::IndexOfAny(const QString& text, const QString& chars, int from)
{
    for (int i = from; i < text.size(); ++i) {
        if (chars.contains(text[i], Qt::CaseSensitive))
            return i;
    }
    return -1;
}

QStringList StringUtils::SplitByAny(const QString& text, const QString& separators, Qt::SplitBehavior behavior)
{
    QStringList parts;
    int pos = 0;
    for (int i = IndexOfAny(text, separators, pos); i != -1; i = IndexOfAny(text, separators, pos)) {
        if (!(behavior == Qt::SkipEmptyParts && i == pos))
            parts.append(text.mid(pos, i - pos));
        pos = i + 1;
    }
    if (!(behavior == Qt::SkipEmptyParts && pos >= text.size()))
        parts.append(text.mid(pos));
    return parts;
}

QStringList StringUtils::SplitLines(const QString& text, Qt::SplitBehavior behavior)
{
    const QString lineEnds = QStringLiteral("\r\n");
    if (behavior == Qt::SkipEmptyParts)
        return SplitByAny(text, lineEnds, Qt::SkipEmptyParts);
    const int cr = text.indexOf(QLatin1Char('\r'));
    const int lf = text.indexOf(QLatin1Char('\n'));
    if (cr == -1)
        return text.split(QLatin1Char('\n'), behavior, Qt::CaseSensitive);
    if (lf == -1)
        return text.split(QLatin1Char('\r'), behavior, Qt::CaseSensitive);
    if (cr == lf + 1)
        return text.split(QStringLiteral("\n\r"), behavior, Qt::CaseSensitive);
    if (lf == cr + 1)
        return text.split(QStringLiteral("\r\n"), behavior, Qt::CaseSensitive);
    return SplitByAny(text, lineEnds, Qt::KeepEmptyParts);
}

}
}
