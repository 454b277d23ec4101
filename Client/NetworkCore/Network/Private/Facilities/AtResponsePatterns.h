#pragma once

#include <QRegExp>
#include <QString>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// The shared table of AT reply patterns, built once when the library loads and only read after.
// A pattern is looked up by its own text; each call hands out a copy, because a QRegExp keeps
// its last match and so must not be shared between threads.
class AtResponsePatterns
{
public:
    static QRegExp Get(const QString& text);
    static bool Contains(const QString& text);

    // True when the pattern is found anywhere in the line.
    static bool Matches(const QString& patternText, const QString& line);
    // The line without the first text the pattern matches in it.
    static QString RemoveMatch(const QString& patternText, const QString& line);
};

}
}
}
}
