#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Tovik {
namespace System {

class StringUtils
{
public:
    StringUtils() = delete;

    // A null pointer gives an empty string; a length of -1 reads up to the terminating NUL.
    static QString FromLPCTSTR(const unsigned short* text, int length);
    // The first position at or after from whose character is one of chars; -1 when there is none.
    static int IndexOfAny(const QString& text, const QString& chars, int from);
    static QStringList SplitByAny(const QString& text, const QString& separators, Qt::SplitBehavior behavior);
    // Keeping empty parts, the line-end style (LF, CR, CR LF or LF CR) is taken from the text itself.
    static QStringList SplitLines(const QString& text, Qt::SplitBehavior behavior);
    // UTF-8 text in which a character beyond the 16-bit range may also come as two encoded
    // surrogates (CESU-8, as some devices write it); such a pair decodes to its character.
    static QString FromUtf8AcceptingCesu8(const QByteArray& bytes);
    // The text with &, < and > written as entities, to stand as XML or HTML character data.
    static QString EscapeMarkup(const QString& text);
};

}
}
