#pragma once

#include "System/IO/IOException.h"

#include <QByteArray>
#include <QString>

namespace Tovik {
namespace System {
namespace IO {

// Whole-file operations. Failures throw IOException. Paths may use '\' or '/'.
// A file without its owner's write permission stands for a read-only file: deleting it needs
// clearAttributes, and it is not overwritten in place.
class File
{
public:
    File() = delete;

    static bool IsExecutable(const QString& path);
    // A missing file in an existing folder is no error.
    static void Delete(const QString& path, bool clearAttributes);
    static void Copy(const QString& source, const QString& target, bool overwrite);
    static long long GetLength(const QString& path);
    static QByteArray ReadAllBytes(const QString& path);
    static QString ReadAllText(const QString& path);
    // Written to a temporary file next to path, flushed and renamed over it: never truncated in place.
    static void WriteAllBytes(const QString& path, const char* data, int size, bool openAccess);
    static void WriteAllBytes(const QString& path, const QByteArray& data, bool openAccess);
    static void WriteAllText(const QString& path, const QString& text, bool openAccess);
    static void AppendAllText(const QString& path, const QString& text, bool openAccess);
    // Files have no hidden attribute here (a leading '.' hides a name); nothing is changed.
    static void SetHidden(const QString& path);
    static void SetReadOnly(const QString& path);
    // Read and write (and execute for folders and programs) for the owner and the owner's group
    // only; a symbolic link, a missing path and anything but a file or folder are left alone.
    static void SetEmptyAcl(const QString& path);
    // Shifts name(1..count-1) to name(2..count), dropping name(count). The number replaces every
    // "XXXXXX" in the pattern, or is appended, zero-padded to the width of count.
    static void RotateBackupFiles(const QString& pattern, unsigned char count);
    static void SafeReplace(const QString& source, const QString& target, const QString& tempFolder);
    static void SafeDelete(const QString& path, const QString& tempFolder);
};

}
}
}
