#include "System/IO/Directory.h"

#include "System/IO/File.h"
#include "System/IO/IOCommon.h"
#include "System/IO/Path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace Tovik {
namespace System {
namespace IO {

namespace {

QByteArray Encoded(const QString& path)
{
    return QFile::encodeName(path);
}

IOException WithCode(const char* what, const QString& path, const char* after, int code)
{
    return IOException(QLatin1String(what) + Detail::Quoted(path) + QLatin1String(after) + QString::number(code));
}

// Names in an open folder, read before anything in it changes.
std::vector<QByteArray> ListNames(int folderFd)
{
    std::vector<QByteArray> names;
    const int listFd = ::dup(folderFd);
    if (listFd < 0)
        return names;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Deletes the folder name inside parentFd and everything below it, working on open folders so that
// no link met on the way is followed.
void DeleteTreeAt(int parentFd, const QByteArray& name, const QString& path, bool clearAttributes)
{
    Detail::Fd folder(::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.IsValid()) {
        struct stat info;
        if (clearAttributes && ::fstat(folder.Get(), &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU)
            (void)::fchmod(folder.Get(), (info.st_mode & 07777) | S_IRWXU);
        for (const QByteArray& child : ListNames(folder.Get())) {
            const QString childPath = path + Path::DirectorySeparator + QFile::decodeName(child);
            struct stat childInfo;
            if (::fstatat(folder.Get(), child.constData(), &childInfo, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(childInfo.st_mode)) {
                DeleteTreeAt(folder.Get(), child, childPath, clearAttributes);
                continue;
            }
            if (!clearAttributes && S_ISREG(childInfo.st_mode) && !(childInfo.st_mode & S_IWUSR))
                throw Detail::CannotDeleteFile(childPath);
            if (::unlinkat(folder.Get(), child.constData(), 0) != 0 && errno != ENOENT)
                throw Detail::CannotDeleteFile(childPath);
        }
    }
    if (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        throw WithCode("Cannot delete directory ", path, ". Error code: ", errno);
}

bool IsLink(const QString& path)
{
    struct stat info;
    return ::lstat(Encoded(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

void CopyLink(const QString& source, const QString& target, bool overwrite)
{
    char text[4096];
    const ssize_t length = ::readlink(Encoded(source).constData(), text, sizeof(text));
    if (length < 0 || size_t(length) >= sizeof(text))
        throw Detail::CannotCopyFile(source, target);
    struct stat existing;
    const QByteArray to = Encoded(target);
    if (::lstat(to.constData(), &existing) == 0) {
        if (!overwrite || S_ISDIR(existing.st_mode) || ::unlink(to.constData()) != 0)
            throw Detail::CannotCopyFile(source, target);
    }
    if (::symlink(QByteArray(text, int(length)).constData(), to.constData()) != 0)
        throw Detail::CannotCopyFile(source, target);
}

void CopyTree(const QString& source, const QString& target, bool overwrite, bool followTop)
{
    // Inside the tree a link in the target's place is not written through.
    if (!followTop && IsLink(target))
        throw Detail::CannotCopyFile(source, target);
    if (!Directory::Exists(target))
        Directory::Create(target, false);
    Detail::Fd folder(::open(Encoded(source).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followTop ? 0 : O_NOFOLLOW)));
    if (!folder.IsValid())
        return;
    for (const QByteArray& child : ListNames(folder.Get())) {
        const QString name = QFile::decodeName(child);
        const QString from = source + Path::DirectorySeparator + name;
        const QString to = target + Path::DirectorySeparator + name;
        struct stat info;
        if (::fstatat(folder.Get(), child.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            CopyTree(from, to, overwrite, false);
        else if (S_ISLNK(info.st_mode))
            CopyLink(from, to, overwrite);
        else if (S_ISREG(info.st_mode))
            Detail::CopyFile(from, to, overwrite, false);
    }
}

QFileInfoList Entries(const QString& folder, const QString& pattern)
{
    const QString combined = Path::ToNativeSeparators(Path::Combine(folder, pattern));
    QString filter = Path::GetFileName(combined);
    if (filter == QLatin1String("*.*"))
        filter = QStringLiteral("*");
    const QString parent = Path::GetDirectoryName(combined);
    const QDir dir(parent.isEmpty() && combined.startsWith(Path::DirectorySeparator) ? QStringLiteral("/")
                       : parent.isEmpty() ? QStringLiteral(".") : parent);
    return dir.entryInfoList(QStringList(filter),
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
}

void DeleteClearingAttributes(const QString& path)
{
    Directory::Delete(path, true);
}

const Detail::Kind kFolderKind = {&Directory::Exists, &DeleteClearingAttributes, "Cannot create temporary directory"};

}

bool Directory::Exists(const QString& path)
{
    struct stat info;
    return ::stat(Encoded(Path::ToNativeSeparators(path)).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

void Directory::Create(const QString& path, bool hidden)
{
    const QString native = Path::ToNativeSeparators(path);
    QStringList prefixes;
    for (int i = 1; i < native.size(); ++i) {
        if (native[i] == Path::DirectorySeparator && native[i - 1] != Path::VolumeSeparator)
            prefixes.append(native.left(i));
    }
    if (!native.isEmpty() && !native.endsWith(Path::DirectorySeparator))
        prefixes.append(native);
    for (const QString& prefix : prefixes) {
        if (Exists(prefix))
            continue;
        // Someone else may create the same folder in the meantime; that is no failure.
        if (::mkdir(Encoded(prefix).constData(), 0777) != 0 && !(errno == EEXIST && Exists(prefix)))
            throw WithCode("Cannot create directory ", prefix, ". Error code: ", errno);
    }
    if (hidden)
        File::SetHidden(native);
}

void Directory::Delete(const QString& path, bool clearAttributes)
{
    // A trailing separator would make the system resolve a link in the last place.
    QString native = Path::ToNativeSeparators(path);
    while (native.size() > 1 && native.endsWith(Path::DirectorySeparator))
        native.chop(1);
    struct stat info;
    if (::lstat(Encoded(native).constData(), &info) != 0) {
        if (errno == ENOENT)
            return;
        throw WithCode("Cannot delete directory ", native, ". Error code: ", errno);
    }
    // A link to a folder is removed as a link; what it points to is left alone.
    if (S_ISLNK(info.st_mode)) {
        if (::unlink(Encoded(native).constData()) != 0 && errno != ENOENT)
            throw WithCode("Cannot delete directory ", native, ". Error code: ", errno);
        return;
    }
    if (!S_ISDIR(info.st_mode))
        throw WithCode("Cannot delete directory ", native, ". Error code: ", ENOTDIR);
    DeleteTreeAt(AT_FDCWD, Encoded(native), native, clearAttributes);
}

void Directory::Copy(const QString& source, const QString& target, bool overwrite)
{
    CopyTree(Path::ToNativeSeparators(source), Path::ToNativeSeparators(target), overwrite, true);
}

void Directory::SafeReplace(const QString& source, const QString& target, const QString& tempFolder)
{
    Detail::SafeReplace(Path::ToNativeSeparators(source), Path::ToNativeSeparators(target), tempFolder, kFolderKind);
}

void Directory::SafeDelete(const QString& path, const QString& tempFolder)
{
    Detail::SafeDelete(Path::ToNativeSeparators(path), tempFolder, kFolderKind);
}

QStringList Directory::GetDirectories(const QString& folder, const QString& pattern)
{
    QStringList names;
    for (const QFileInfo& entry : Entries(folder, pattern)) {
        if (entry.isDir())
            names.append(entry.fileName());
    }
    return names;
}

QStringList Directory::GetFiles(const QString& folder, const QString& pattern)
{
    QStringList names;
    for (const QFileInfo& entry : Entries(folder, pattern)) {
        if (!entry.isDir())
            names.append(entry.fileName());
    }
    return names;
}

}
}
}
