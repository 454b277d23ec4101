#pragma once

#include "System/IO/IOException.h"

#include <QByteArray>
#include <QString>

namespace Tovik {
namespace System {
namespace IO {
namespace Detail {

inline QString Quoted(const QString& path) { return QLatin1Char('"') + path + QLatin1Char('"'); }

IOException CannotRename(const QString& from, const QString& to);
IOException CannotCopyFile(const QString& source, const QString& target);
IOException CannotDeleteFile(const QString& path);

// What differs between replacing or deleting a file and a folder.
struct Kind
{
    bool (*exists)(const QString& path);
    void (*remove)(const QString& path);
    const char* noTempName;
};

// Moves target aside, moves source in, and puts the old target back when that fails.
void SafeReplace(const QString& source, const QString& target, const QString& tempFolder, const Kind& kind);
// Deletes the path, or moves what is left of it aside when it cannot be deleted.
void SafeDelete(const QString& path, const QString& tempFolder, const Kind& kind);

// Copies a regular file through a temporary file next to target, flushed and renamed into place.
// With followLinks false a source that is a symbolic link is refused.
void CopyFile(const QString& source, const QString& target, bool overwrite, bool followLinks);

}
}
}
}
