#include "System/IO/File.h"

#include "System/IO/Directory.h"
#include "System/IO/IOCommon.h"
#include "System/IO/Path.h"

#include "Platform/Files.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>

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

void CopyFile(const QString& source, const QString& target, bool overwrite, bool followLinks)
{
    if (!Platform::Files::Copy(
            Path::ToNativeSeparators(source), Path::ToNativeSeparators(target), overwrite, followLinks))
        throw CannotCopyFile(source, target);
}

}

namespace {

QString Native(const QString& path) { return Path::ToNativeSeparators(path); }

const unsigned kOwnerWrite = 0200;

bool IsReadOnlyFile(const QString& nativePath)
{
    Platform::Files::Info info;
    return Platform::Files::Status(nativePath, &info, false) && info.type == Platform::Files::Type::Regular
        && !(info.mode & kOwnerWrite);
}

// Where a write to path lands: a link is written through, as an editor saving the file would.
QString WriteTarget(const QString& nativePath)
{
    QString target = nativePath;
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(target);
        if (!info.isSymLink())
            break;
        target = info.symLinkTarget();
    }
    return target;
}

IOException CannotRead(const QString& path)
{
    return IOException(QStringLiteral("Cannot read the file ") + Detail::Quoted(path));
}

IOException CannotWrite(const QString& path)
{
    return IOException(QStringLiteral("Cannot write to the file ") + Detail::Quoted(path));
}

bool FileExists(const QString& path) { return QFile::exists(Native(path)); }

void DeleteFileClearingAttributes(const QString& path) { File::Delete(path, true); }

const Detail::Kind kFileKind = {&FileExists, &DeleteFileClearingAttributes, "Cannot create temporary file"};

}

bool File::IsExecutable(const QString& path) { return QFileInfo(Native(path)).isExecutable(); }

void File::Delete(const QString& path, bool clearAttributes)
{
    // Here clearing attributes needs no change: removing a name depends on its folder only.
    const QString native = Native(path);
    if (!clearAttributes && IsReadOnlyFile(native))
        throw Detail::CannotDeleteFile(native);
    if (Platform::Files::Remove(native))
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
    Platform::Files::Info info;
    if (!Platform::Files::Status(Native(path), &info))
        throw IOException(QStringLiteral("Cannot get file size of ") + Detail::Quoted(path));
    if (info.type == Platform::Files::Type::Folder)
        throw IOException(QStringLiteral("Trying to get file size for ") + Detail::Quoted(path)
            + QStringLiteral(" which is a directory"));
    return info.size;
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
    if (IsReadOnlyFile(native) || !Platform::Files::WriteAtomically(WriteTarget(native), data, size))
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

void File::SetHidden(const QString& path) { }

void File::SetReadOnly(const QString& path) { QFile::setPermissions(Native(path), QFileDevice::Permissions(0x4444)); }

void File::SetEmptyAcl(const QString& path)
{
    using Platform::Files;
    const QString native = Native(path);
    Files::Info before;
    if (!Files::Status(native, &before, false)
        || !(before.type == Files::Type::Regular || before.type == Files::Type::Folder))
        return;
    // Opened without following links, so a link swapped in after the check is not followed either.
    const Platform::FileHandle fd = Files::Open(native, Files::ReadOnly | Files::NoFollow | Files::NonBlocking);
    Files::Info info;
    if (!fd.IsValid() || !Files::Status(fd, &info) || !info.IsSameObject(before))
        return;
    const bool runnable = info.type == Files::Type::Folder || (info.mode & 0111);
    (void)Files::SetMode(fd, runnable ? 0770 : 0660);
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
