#pragma once

#include <QChar>
#include <QString>

namespace Tovik {
namespace System {

class StringBuilder;

namespace IO {

// Operations on path text. Both '/' and '\' separate components (paths may arrive in Windows
// form); joins use '/'. A ':' is a volume boundary only as the drive letter's colon ("C:").
class Path
{
public:
    Path() = delete;

    static const QChar DirectorySeparator;
    static const QChar AltDirectorySeparator;
    static const QChar VolumeSeparator;

    // The upper-case drive letter of a path such as "c:\x", or the null character.
    static QChar GetDriveLetter(const QString& path);
    static QString GetDirectoryName(const QString& path);
    static QString GetFileName(const QString& path);
    static QString GetFileNameWithoutExtension(const QString& path);
    static QString QuoteFileName(const QString& path);
    static QString Combine(const QString& first, const QString& second);
    static StringBuilder& Append(StringBuilder& builder, const QString& part);
    // A free name, on the same file system as the path, for moving it aside; empty on failure.
    static QString GenerateTempPath(const QString& path, const QString& tempFolder);

    // The path as this system's file calls take it: every '\' becomes '/'.
    static QString ToNativeSeparators(const QString& path);

    static bool IsSeparator(QChar c) { return c == DirectorySeparator || c == AltDirectorySeparator; }

private:
    static int LastBoundary(const QString& path);
};

}
}
}
