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

namespace {

// The surrogate a three-byte sequence at i encodes (ED A0..BF xx), or 0.
unsigned surrogateAt(const QByteArray& bytes, int i)
{
    if (i + 2 >= bytes.size() || quint8(bytes[i]) != 0xED)
        return 0;
    const quint8 second = quint8(bytes[i + 1]);
    const quint8 third = quint8(bytes[i + 2]);
    if (second < 0xA0 || second > 0xBF || (third & 0xC0) != 0x80)
        return 0;
    return 0xD000u | (unsigned(second & 0x3F) << 6) | unsigned(third & 0x3F);
}

}

QString StringUtils::FromUtf8AcceptingCesu8(const QByteArray& bytes)
{
    if (!bytes.contains('\xED'))
        return QString::fromUtf8(bytes);
    QByteArray utf8;
    utf8.reserve(bytes.size());
    for (int i = 0; i < bytes.size();) {
        const unsigned high = surrogateAt(bytes, i);
        const unsigned low = high >= 0xD800 && high <= 0xDBFF ? surrogateAt(bytes, i + 3) : 0;
        if (low < 0xDC00 || low > 0xDFFF) {
            utf8.append(bytes[i++]);
            continue;
        }
        const unsigned code = 0x10000u + ((high - 0xD800u) << 10) + (low - 0xDC00u);
        utf8.append(char(0xF0 | (code >> 18)));
        utf8.append(char(0x80 | ((code >> 12) & 0x3F)));
        utf8.append(char(0x80 | ((code >> 6) & 0x3F)));
        utf8.append(char(0x80 | (code & 0x3F)));
        i += 6;
    }
    return QString::fromUtf8(utf8);
}

QString StringUtils::EscapeMarkup(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return escaped;
}

}
}
