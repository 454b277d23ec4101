#include "Platform/Files.h"

#include "Platform/AtomicFile.h"

#include "lunetra_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace Platform {

namespace {

QByteArray Encoded(const QString& path) { return QFile::encodeName(path); }

int OpenFlags(unsigned flags)
{
    int result = O_CLOEXEC;
    if (flags & Files::ReadWrite)
        result |= O_RDWR;
    else if (flags & Files::WriteOnly)
        result |= O_WRONLY;
    else
        result |= O_RDONLY;
    if (flags & Files::Append)
        result |= O_APPEND;
    if (flags & Files::Create)
        result |= O_CREAT;
    if (flags & Files::Truncate)
        result |= O_TRUNC;
    if (flags & Files::Exclusive)
        result |= O_EXCL;
    if (flags & Files::NoFollow)
        result |= O_NOFOLLOW;
    if (flags & Files::FolderOnly)
        result |= O_DIRECTORY;
    if (flags & Files::NonBlocking)
        result |= O_NONBLOCK;
    if (flags & Files::PathOnly)
        result |= O_PATH;
    return result;
}

Files::Info ToInfo(const struct stat& st)
{
    Files::Info info;
    if (S_ISREG(st.st_mode))
        info.type = Files::Type::Regular;
    else if (S_ISDIR(st.st_mode))
        info.type = Files::Type::Folder;
    else if (S_ISLNK(st.st_mode))
        info.type = Files::Type::Link;
    else
        info.type = Files::Type::Other;
    info.mode = st.st_mode & 07777;
    info.size = st.st_size;
    info.device = st.st_dev;
    info.inode = st.st_ino;
    info.owner = st.st_uid;
    info.links = unsigned(st.st_nlink);
    info.socket = S_ISSOCK(st.st_mode);
    return info;
}

bool Filled(int rc, const struct stat& st, Files::Info* info)
{
    if (rc != 0) {
        *info = Files::Info();
        return false;
    }
    *info = ToInfo(st);
    return true;
}

}

FileHandle Files::Open(const QString& path, unsigned flags, unsigned mode)
{
    const QByteArray name = Encoded(path);
    int fd;
    do {
        fd = ::open(name.constData(), OpenFlags(flags), mode_t(mode));
    } while (fd < 0 && errno == EINTR);
    return FileHandle(fd);
}

FileHandle Files::OpenAt(const FileHandle& folder, const QByteArray& name, unsigned flags, unsigned mode)
{
    int fd;
    do {
        fd = ::openat(folder.Get(), name.constData(), OpenFlags(flags), mode_t(mode));
    } while (fd < 0 && errno == EINTR);
    return FileHandle(fd);
}

bool Files::Status(const QString& path, Info* info, bool followLinks)
{
    struct stat st;
    const QByteArray name = Encoded(path);
    return Filled(followLinks ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st), st, info);
}

QString Files::ChangeableByOthers(const QString& path, int trustedOwner)
{
    const unsigned groupOrOtherWrite = 0022;
    const unsigned sticky = 01000;
    auto trusted = [trustedOwner](unsigned owner) {
        return owner == 0 || (trustedOwner >= 0 && owner == static_cast<unsigned>(trustedOwner));
    };
    QString at = QDir::cleanPath(path);
    Info info;
    if (!QDir::isAbsolutePath(at) || !Status(at, &info, false)
        || (info.type != Type::Regular && info.type != Type::Folder) || !trusted(info.owner)
        || (info.mode & groupOrOtherWrite))
        return at;
    // Others who may add names to a file's own folder may put a library or a link beside it.
    bool ownFolder = info.type == Type::Regular;
    while (at != QLatin1String("/")) {
        at = QFileInfo(at).absolutePath();
        if (!Status(at, &info, false) || info.type != Type::Folder || !trusted(info.owner))
            return at;
        if ((info.mode & groupOrOtherWrite) && (ownFolder || !(info.mode & sticky) || info.owner != 0))
            return at;
        ownFolder = false;
    }
    return QString();
}

bool Files::Status(const FileHandle& file, Info* info)
{
    struct stat st;
    return Filled(::fstat(file.Get(), &st), st, info);
}

bool Files::StatusAt(const FileHandle& folder, const QByteArray& name, Info* info)
{
    struct stat st;
    return Filled(::fstatat(folder.Get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW), st, info);
}

bool Files::SetMode(const FileHandle& file, unsigned mode) { return ::fchmod(file.Get(), mode_t(mode)) == 0; }

bool Files::Remove(const QString& path) { return ::unlink(Encoded(path).constData()) == 0; }

bool Files::RemoveAt(const FileHandle& folder, const QByteArray& name, bool isFolder)
{
    return ::unlinkat(folder.Get(), name.constData(), isFolder ? AT_REMOVEDIR : 0) == 0;
}

bool Files::CreateFolder(const QString& path, unsigned mode)
{
    return ::mkdir(Encoded(path).constData(), mode_t(mode)) == 0;
}

QString Files::CreateUniqueFolder(const QString& pattern)
{
    QByteArray name = Encoded(pattern);
    if (!::mkdtemp(name.data()))
        return QString();
    return QFile::decodeName(name);
}

bool Files::Rename(const QString& from, const QString& to)
{
    return ::rename(Encoded(from).constData(), Encoded(to).constData()) == 0;
}

bool Files::ReadLink(const QString& path, QByteArray* target)
{
    const QByteArray name = Encoded(path);
    for (qsizetype size = 256; size <= 65536; size *= 2) {
        // A plain buffer: the optimiser takes a fresh QByteArray's data() for its shared empty
        // header and warns of an overflow that cannot happen.
        std::vector<char> buffer(size_t(size), '\0');
        const ssize_t length = ::readlink(name.constData(), buffer.data(), buffer.size());
        if (length < 0)
            return false;
        if (length < size) {
            *target = QByteArray(buffer.data(), int(length));
            return true;
        }
    }
    errno = ENAMETOOLONG;
    return false;
}

bool Files::CreateLink(const QByteArray& target, const QString& path)
{
    return ::symlink(target.constData(), Encoded(path).constData()) == 0;
}

bool Files::ListNames(const FileHandle& folder, QList<QByteArray>* names)
{
    names->clear();
    // The stream takes its own descriptor, so that closing it leaves the caller's handle open.
    const int listFd = ::fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0);
    if (listFd < 0)
        return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        const int saved = errno;
        ::close(listFd);
        errno = saved;
        return false;
    }
    // The copy shares the position of the caller's handle, which an earlier listing left at the end.
    ::rewinddir(dir);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names->append(name);
    }
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0;
}

qint64 Files::Read(const FileHandle& file, char* buffer, qint64 size)
{
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer, size_t(size));
        if (got < 0 && errno == EINTR)
            continue;
        return got;
    }
}

bool Files::ReadAll(const FileHandle& file, QByteArray* data)
{
    data->clear();
    char block[65536];
    for (;;) {
        const qint64 got = Read(file, block, sizeof(block));
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        data->append(block, int(got));
    }
}

bool Files::ReadAll(const QString& path, QByteArray* data)
{
    const FileHandle file = Open(path, ReadOnly);
    return file.IsValid() && ReadAll(file, data);
}

Files::ReadResult Files::OpenRegular(const QString& path, qint64 maxSize, FileHandle* file, QString* why)
{
    file->Reset(lunetra_file_open_regular(Encoded(path).constData(), size_t(std::max<qint64>(maxSize, 0)), nullptr));
    if (file->IsValid())
        return ReadResult::Read;
    const int error = errno;
    if (error == ENOENT)
        return ReadResult::Missing;
    if (why) {
        if (error == ELOOP)
            *why = QStringLiteral("a symbolic link");
        else if (error == EINVAL)
            *why = QStringLiteral("not a regular file");
        else if (error == EFBIG)
            *why = QStringLiteral("longer than %1 bytes").arg(maxSize);
        else
            *why = QString::fromLocal8Bit(std::strerror(error));
    }
    errno = error;
    return ReadResult::Refused;
}

Files::ReadResult Files::ReadRegular(const QString& path, qint64 maxSize, QByteArray* data, QString* why)
{
    data->clear();
    FileHandle file;
    const ReadResult opened = OpenRegular(path, maxSize, &file, why);
    if (opened != ReadResult::Read)
        return opened;
    char block[65536];
    for (;;) {
        const qint64 got = Read(file, block, sizeof(block));
        if (got == 0)
            return ReadResult::Read;
        if (got < 0 || data->size() + got > maxSize) {
            const int error = got < 0 ? errno : EFBIG;
            if (why)
                *why = got < 0 ? QString::fromLocal8Bit(std::strerror(error))
                               : QStringLiteral("longer than %1 bytes").arg(maxSize);
            data->clear();
            errno = error;
            return ReadResult::Refused;
        }
        data->append(block, int(got));
    }
}

bool Files::WriteAll(const FileHandle& file, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(file.Get(), data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool Files::Seek(const FileHandle& file, qint64 offset)
{
    return ::lseek(file.Get(), off_t(offset), SEEK_SET) == off_t(offset);
}

bool Files::Sync(const FileHandle& file) { return ::fsync(file.Get()) == 0; }

bool Files::WriteAtomically(const QString& path, const char* data, qint64 size, unsigned mode)
{
    AtomicFile file(path);
    if (!file.Open(mode))
        return false;
    Info existing;
    if (Status(path, &existing) && existing.type == Type::Regular && !file.SetMode(existing.mode))
        return false;
    return file.Write(data, size) && file.Commit();
}

bool Files::WriteAtomicallyWithMode(const QString& path, const char* data, qint64 size, unsigned mode)
{
    AtomicFile file(path);
    return file.Open(0600 & mode) && file.SetMode(mode) && file.Write(data, size) && file.Commit();
}

bool Files::Copy(const QString& source, const QString& target, bool overwrite, bool followLinks)
{
    const FileHandle in = Open(source, ReadOnly | (followLinks ? 0u : unsigned(NoFollow)));
    Info info;
    if (!in.IsValid() || !Status(in, &info))
        return false;
    if (info.type != Type::Regular) {
        errno = EINVAL;
        return false;
    }
    AtomicFile out(target);
    if (!out.Open(0600))
        return false;
    char block[65536];
    for (;;) {
        const qint64 got = Read(in, block, sizeof(block));
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (!out.Write(block, got))
            return false;
    }
    return out.SetMode(info.mode & 0777) && out.Commit(overwrite);
}

}
