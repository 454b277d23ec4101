#pragma once

#include "Platform/FileHandle.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Platform {

// Files and folders. Paths are our own text; names inside an open folder stay the bytes the file
// system holds, so that a name in no known encoding is still reached. A call that fails returns
// false (or an invalid handle) and leaves errno as the system set it, for callers that report it.
// Interrupted calls are retried.
class Files
{
public:
    Files() = delete;

    enum class Type
    {
        Missing,
        Regular,
        Folder,
        Link,
        Other
    };

    struct Info
    {
        Type type = Type::Missing;
        unsigned mode = 0; // permission bits
        qint64 size = 0;
        quint64 device = 0;
        quint64 inode = 0;
        unsigned owner = 0; // user id
        unsigned links = 0;
        bool socket = false;

        bool IsSameObject(const Info& other) const { return device == other.device && inode == other.inode; }
    };

    enum OpenFlag : unsigned
    {
        ReadOnly = 0x0,
        WriteOnly = 0x1,
        ReadWrite = 0x2,
        Append = 0x4,
        Create = 0x8,
        Truncate = 0x10,
        Exclusive = 0x20,
        NoFollow = 0x40, // a link in the last place is refused
        FolderOnly = 0x80,
        NonBlocking = 0x100,
        PathOnly = 0x200, // a folder to name things relative to; needs no read permission
    };

    // Descriptors are never inherited by programs this process starts.
    static FileHandle Open(const QString& path, unsigned flags, unsigned mode = 0666);
    static FileHandle OpenAt(const FileHandle& folder, const QByteArray& name, unsigned flags, unsigned mode = 0666);

    static bool Status(const QString& path, Info* info, bool followLinks = true);
    static bool Status(const FileHandle& file, Info* info);
    // The name itself: a link there is not followed.
    static bool StatusAt(const FileHandle& folder, const QByteArray& name, Info* info);
    static bool SetMode(const FileHandle& file, unsigned mode);

    // A file or a link (never what it points to).
    static bool Remove(const QString& path);
    static bool RemoveAt(const FileHandle& folder, const QByteArray& name, bool isFolder);
    static bool CreateFolder(const QString& path, unsigned mode = 0777);
    // A new folder of mode 0700 named from the pattern, whose last six characters are "XXXXXX";
    // empty when none could be made.
    static QString CreateUniqueFolder(const QString& pattern);
    static bool Rename(const QString& from, const QString& to);
    static bool ReadLink(const QString& path, QByteArray* target);
    static bool CreateLink(const QByteArray& target, const QString& path);
    // The names in an open folder, without "." and "..".
    static bool ListNames(const FileHandle& folder, QList<QByteArray>* names);

    // Up to size bytes: the count read, 0 at the end, -1 on failure.
    static qint64 Read(const FileHandle& file, char* buffer, qint64 size);
    // Everything from the current position to the end.
    static bool ReadAll(const FileHandle& file, QByteArray* data);
    static bool ReadAll(const QString& path, QByteArray* data);
    // A file the system keeps and reads back (a store, a key, settings), read as the core reads its
    // own: only a regular file, never through a link in the last place, never waiting for what
    // stands there instead (a named pipe, a device), at most maxSize bytes. Missing: no such file.
    // Refused: anything else, why saying what for the log.
    enum class ReadResult
    {
        Read,
        Missing,
        Refused
    };
    static ReadResult OpenRegular(const QString& path, qint64 maxSize, FileHandle* file, QString* why = nullptr);
    // The whole file; one that grows past maxSize while it is read is refused.
    static ReadResult ReadRegular(const QString& path, qint64 maxSize, QByteArray* data, QString* why = nullptr);
    static bool WriteAll(const FileHandle& file, const char* data, qint64 size);
    static bool Seek(const FileHandle& file, qint64 offset);
    static bool Sync(const FileHandle& file);

    // The whole content replaced at once (see AtomicFile): readers see the old file or the new one.
    // A new file gets mode (less the process's umask); an existing one keeps its permissions.
    static bool WriteAtomically(const QString& path, const char* data, qint64 size, unsigned mode = 0666);
    // The same with exactly the permission bits mode, whatever the old file allowed; the content
    // is never readable by more than mode allows, not even while it is written.
    static bool WriteAtomicallyWithMode(const QString& path, const char* data, qint64 size, unsigned mode);
    static bool WriteAtomicallyWithMode(const QString& path, const QByteArray& data, unsigned mode)
    {
        return WriteAtomicallyWithMode(path, data.constData(), data.size(), mode);
    }
    // A regular file copied through a temporary file next to target. Without overwrite an existing
    // target is kept and the copy fails; without followLinks a source that is a link is refused.
    static bool Copy(const QString& source, const QString& target, bool overwrite, bool followLinks);

    // The first of path and the folders above it through which an account other than root (and
    // trustedOwner, when it is not -1) could change what path is: one it owns, a link, or one that
    // group or others may write. Above path's own folder (a file's folder, or path itself) a
    // sticky folder of root's is no such place: there others change only their own entries, as
    // in /tmp. Empty when there is none; path itself when it cannot be looked at.
    static QString ChangeableByOthers(const QString& path, int trustedOwner = -1);
};

}
