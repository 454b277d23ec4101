#include "System/IO/File.h"

#include "System/IO/IOCommon.h"
#include "System/IO/Path.h"
#include "System/IO/Directory.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tovik {
namespace System {
namespace IO {

namespace Detail {

IOException CannotRename(const QString& from, const QString& to)
{
    return IOException(QStringLiteral("Cannot rename ") + Quoted(from) + QStringLiteral(" to ") + Quoted(to));
}

IOException CannotCopyFile(const QString& source, const QString& target)
{
    return IOException(QStringLiteral("Cannot copy file ") + Quoted(source) + QStringLiteral(" to ") + Quoted(target));
}

IOException CannotDeleteFile(const QString& path)
{
    return IOException(QStringLiteral("Cannot delete file ") + Quoted(path));
}

void SafeReplace(const QString& source, const QString& target, const QString& tempFolder, const Kind& kind)
{
    QString backup;
    if (kind.exists(target)) {
        backup = Path::GenerateTempPath(target, tempFolder);
        if (backup.isEmpty())
            throw IOException(QLatin1String(kind.noTempName));
        if (!QFile::rename(target, backup))
            throw CannotRename(target, backup);
    }
    if (!QFile::rename(source, target)) {
        if (!backup.isEmpty() && kind.exists(backup) && !QFile::rename(backup, target))
            throw IOException(QStringLiteral("Cannot rename ") + Quoted(source) + QStringLiteral(" to ")
                + Quoted(target) + QStringLiteral(" and restore ") + Quoted(backup) + QStringLiteral(" to ")
                + Quoted(target));
        throw CannotRename(source, target);
    }
    if (!backup.isEmpty() && kind.exists(backup)) {
        try {
            kind.remove(backup);
        } catch (const IOException&) {
            // The new content is in place; a leftover backup only costs space.
        }
    }
}

void SafeDelete(const QString& path, const QString& tempFolder, const Kind& kind)
{
    if (!kind.exists(path))
        return;
    try {
        kind.remove(path);
        return;
    } catch (const IOException&) {
    }
    const QString name = Path::GenerateTempPath(path, tempFolder);
    if (name.isEmpty())
        throw IOException(QLatin1String(kind.noTempName));
    if (!QFile::rename(path, name))
        throw CannotRename(path, name);
}

namespace {

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

bool CopyContents(int from, int to)
{
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(from, block, sizeof(block));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!WriteAll(to, block, size_t(got)))
            return false;
    }
}

// Puts the finished temporary file in place; without overwrite an existing target is kept.
bool Publish(const QByteArray& temp, const QByteArray& target, bool overwrite)
{
    if (overwrite)
        return ::rename(temp.constData(), target.constData()) == 0;
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without no-replace renames: a hard link fails just as atomically on an existing name.
    if (::link(temp.constData(), target.constData()) != 0)
        return false;
    ::unlink(temp.constData());
    return true;
}

}

void CopyFile(const QString& source, const QString& target, bool overwrite, bool followLinks)
{
    const QByteArray from = QFile::encodeName(Path::ToNativeSeparators(source));
    const QByteArray to = QFile::encodeName(Path::ToNativeSeparators(target));
    Fd in(::open(from.constData(), O_RDONLY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW)));
    struct stat info;
    if (!in.IsValid() || ::fstat(in.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw CannotCopyFile(source, target);

    const QString targetNative = Path::ToNativeSeparators(target);
    QString folder = Path::GetDirectoryName(targetNative);
    if (folder.isEmpty() && targetNative.startsWith(Path::DirectorySeparator))
        folder = QStringLiteral("/");
    QByteArray temp = QFile::encodeName((folder.isEmpty() ? QStringLiteral(".") : folder) + QStringLiteral("/.")
        + Path::GetFileName(targetNative) + QStringLiteral(".XXXXXX"));
    Fd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (!out.IsValid())
        throw CannotCopyFile(source, target);
    const bool copied = CopyContents(in.Get(), out.Get()) && ::fchmod(out.Get(), info.st_mode & 0777) == 0
        && ::fsync(out.Get()) == 0;
    if (!copied || !Publish(temp, to, overwrite)) {
        ::unlink(temp.constData());
        throw CannotCopyFile(source, target);
    }
}

}

namespace {

QString Native(const QString& path)
{
    return Path::ToNativeSeparators(path);
}

bool IsReadOnlyFile(const QString& nativePath)
{
    struct stat info;
    return ::lstat(QFile::encodeName(nativePath).constData(), &info) == 0 && S_ISREG(info.st_mode)
        && !(info.st_mode & S_IWUSR);
}

IOException CannotRead(const QString& path)
{
    return IOException(QStringLiteral("Cannot read the file ") + Detail::Quoted(path));
}

IOException CannotWrite(const QString& path)
{
    return IOException(QStringLiteral("Cannot write to the file ") + Detail::Quoted(path));
}

bool FileExists(const QString& path)
{
    return QFile::exists(Native(path));
}

void DeleteFileClearingAttributes(const QString& path)
{
    File::Delete(path, true);
}

const Detail::Kind kFileKind = {&FileExists, &DeleteFileClearingAttributes, "Cannot create temporary file"};

}

bool File::IsExecutable(const QString& path)
{
    return QFileInfo(Native(path)).isExecutable();
}

void File::Delete(const QString& path, bool clearAttributes)
{
    // Here clearing attributes needs no change: removing a name depends on its folder only.
    const QString native = Native(path);
    if (!clearAttributes && IsReadOnlyFile(native))
        throw Detail::CannotDeleteFile(native);
    if (::unlink(QFile::encodeName(native).constData()) == 0)
        return;
    if (errno == ENOENT) {
        const QString folder = Path::GetDirectoryName(native);
        if (folder.isEmpty() || Directory::Exists(folder))
            return;
    }
    throw Detail::CannotDeleteFile(native);
}

void File::Copy(const QString& source, const QString& target, bool overwrite)
{
    Detail::CopyFile(source, target, overwrite, true);
}

long long File::GetLength(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(Native(path)).constData(), &info) != 0)
        throw IOException(QStringLiteral("Cannot get file size of ") + Detail::Quoted(path));
    if (S_ISDIR(info.st_mode))
        throw IOException(QStringLiteral("Trying to get file size for ") + Detail::Quoted(path)
            + QStringLiteral(" which is a directory"));
    return info.st_size;
}

QByteArray File::ReadAllBytes(const QString& path)
{
    QFile file(Native(path));
    if (!file.open(QIODevice::ReadOnly))
        throw CannotRead(path);
    const qint64 size = file.size();
    if (size > INT_MAX)
        throw IOException(QStringLiteral("Cannot read the file ") + Detail::Quoted(path)
            + QStringLiteral(" because it's longer that 2 Gb"));
    QByteArray data(int(size), '\0');
    for (qint64 done = 0; done < size;) {
        const qint64 got = file.read(data.data() + done, size - done);
        if (got <= 0)
            throw CannotRead(path);
        done += got;
    }
    return data;
}

QString File::ReadAllText(const QString& path)
{
    // Decoded whole: a NUL byte does not end the text.
    const QByteArray data = ReadAllBytes(path);
    return QString::fromUtf8(data.constData(), data.size());
}

void File::WriteAllBytes(const QString& path, const char* data, int size, bool openAccess)
{
    const QString native = Native(path);
    QSaveFile file(native);
    if (IsReadOnlyFile(native) || !file.open(QIODevice::WriteOnly))
        throw CannotWrite(path);
    if (file.write(data, size) != size || !file.commit())
        throw CannotWrite(path);
    if (openAccess)
        SetEmptyAcl(native);
}

void File::WriteAllBytes(const QString& path, const QByteArray& data, bool openAccess)
{
    WriteAllBytes(path, data.constData(), data.size(), openAccess);
}

void File::WriteAllText(const QString& path, const QString& text, bool openAccess)
{
    WriteAllBytes(path, text.toUtf8(), openAccess);
}

void File::AppendAllText(const QString& path, const QString& text, bool openAccess)
{
    const QByteArray data = text.toUtf8();
    QFile file(Native(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(data) != data.size() || !file.flush())
        throw CannotWrite(path);
    if (openAccess)
        SetEmptyAcl(path);
}

void File::SetHidden(const QString& path)
{
}

void File::SetReadOnly(const QString& path)
{
    QFile::setPermissions(Native(path), QFileDevice::Permissions(0x4444));
}

void File::SetEmptyAcl(const QString& path)
{
    const QByteArray native = QFile::encodeName(Native(path));
    struct stat before;
    if (::lstat(native.constData(), &before) != 0 || !(S_ISREG(before.st_mode) || S_ISDIR(before.st_mode)))
        return;
    // Opened without following links, so a link swapped in after the check is not followed either.
    Detail::Fd fd(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!fd.IsValid() || ::fstat(fd.Get(), &info) != 0 || info.st_ino != before.st_ino || info.st_dev != before.st_dev)
        return;
    const bool runnable = S_ISDIR(info.st_mode) || (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
    (void)::fchmod(fd.Get(), runnable ? 0770 : 0660);
}

void File::RotateBackupFiles(const QString& pattern, unsigned char count)
{
    if (count == 0)
        return;
    const int width = count <= 9 ? 1 : count <= 99 ? 2 : 3;
    const QString native = Native(pattern);
    const QString marker = QStringLiteral("XXXXXX");
    auto name = [&](int n) {
        const QString number = QString::number(n).rightJustified(width, QLatin1Char('0'));
        return native.contains(marker) ? QString(native).replace(marker, number) : native + number;
    };
    if (QFile::exists(name(count)))
        Delete(name(count), false);
    for (int n = count - 1; n >= 1; --n) {
        if (QFile::exists(name(n)))
            QFile::rename(name(n), name(n + 1));
    }
}

void File::SafeReplace(const QString& source, const QString& target, const QString& tempFolder)
{
    Detail::SafeReplace(Native(source), Native(target), tempFolder, kFileKind);
}

void File::SafeDelete(const QString& path, const QString& tempFolder)
{
    Detail::SafeDelete(Native(path), tempFolder, kFileKind);
}

}
}
}
