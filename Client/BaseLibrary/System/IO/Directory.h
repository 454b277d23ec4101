#pragma once

#include "System/IO/IOException.h"

#include <QString>
#include <QStringList>

namespace Tovik {
namespace System {
namespace IO {

// Folder operations. Failures throw IOException. Deleting and copying trees never follow a
// symbolic link inside the tree: a link is removed or copied as a link.
class Directory
{
public:
    Directory() = delete;

    static bool Exists(const QString& path);
    // Creates every missing folder of the path; folders have no hidden attribute here.
    static void Create(const QString& path, bool hidden);
    // A missing folder is no error.
    static void Delete(const QString& path, bool clearAttributes);
    static void Copy(const QString& source, const QString& target, bool overwrite);
    static void SafeReplace(const QString& source, const QString& target, const QString& tempFolder);
    static void SafeDelete(const QString& path, const QString& tempFolder);
    // Bare names of the entries matching a wildcard pattern (case-insensitive, "*.*" matches all).
    static QStringList GetDirectories(const QString& folder, const QString& pattern);
    static QStringList GetFiles(const QString& folder, const QString& pattern);
};

}
}
}
