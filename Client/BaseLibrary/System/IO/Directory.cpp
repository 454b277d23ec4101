#include "System/IO/Directory.h"

#include "System/IO/File.h"
#include "System/IO/IOCommon.h"
#include "System/IO/Path.h"

#include "Platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace Tovik {
namespace System {
namespace IO {

namespace {

using Platform::FileHandle;
using Platform::Files;

IOException WithCode(const char* what, const QString& path, const char* after, int code)
{
    return IOException(QLatin1String(what) + Detail::Quoted(path) + QLatin1String(after) + QString::number(code));
}

// Names in an open folder, read before anything in it changes.
QList<QByteArray> ListNames(const FileHandle& folder)
{
    QList<QByteArray> names;
    Files::ListNames(folder, &names);
    return names;
}

// Deletes the folder name inside parent and everything below it, working on open folders so that
// no link met on the way is followed.
void DeleteTreeAt(const FileHandle& parent, const QByteArray& name, const QString& path, bool clearAttributes)
{
    const FileHandle folder = Files::OpenAt(parent, name, Files::ReadOnly | Files::FolderOnly | Files::NoFollow);
    if (folder.IsValid()) {
        Files::Info info;
        if (clearAttributes && Files::Status(folder, &info) && (info.mode & 0700) != 0700)
            (void)Files::SetMode(folder, info.mode | 0700);
        for (const QByteArray& child : ListNames(folder)) {
            const QString childPath = path + Path::DirectorySeparator + QFile::decodeName(child);
            Files::Info childInfo;
            if (!Files::StatusAt(folder, child, &childInfo))
                continue;
            if (childInfo.type == Files::Type::Folder) {
                DeleteTreeAt(folder, child, childPath, clearAttributes);
                continue;
            }
            if (!clearAttributes && childInfo.type == Files::Type::Regular && !(childInfo.mode & 0200))
                throw Detail::CannotDeleteFile(childPath);
            if (!Files::RemoveAt(folder, child, false) && errno != ENOENT)
                throw Detail::CannotDeleteFile(childPath);
        }
    }
    if (!Files::RemoveAt(parent, name, true) && errno != ENOENT)
        throw WithCode("Cannot delete directory ", path, ". Error code: ", errno);
}

bool IsLink(const QString& path)
{
    Files::Info info;
    return Files::Status(path, &info, false) && info.type == Files::Type::Link;
}

void CopyLink(const QString& source, const QString& target, bool overwrite)
{
    QByteArray text;
    if (!Files::ReadLink(source, &text))
        throw Detail::CannotCopyFile(source, target);
    Files::Info existing;
    if (Files::Status(target, &existing, false)) {
        if (!overwrite || existing.type == Files::Type::Folder || !Files::Remove(target))
            throw Detail::CannotCopyFile(source, target);
    }
    if (!Files::CreateLink(text, target))
        throw Detail::CannotCopyFile(source, target);
}

void CopyTree(const QString& source, const QString& target, bool overwrite, bool followTop)
{
    // Inside the tree a link in the target's place is not written through.
    if (!followTop && IsLink(target))
        throw Detail::CannotCopyFile(source, target);
    if (!Directory::Exists(target))
        Directory::Create(target, false);
    const FileHandle folder =
        Files::Open(source, Files::ReadOnly | Files::FolderOnly | (followTop ? 0u : unsigned(Files::NoFollow)));
    if (!folder.IsValid())
        return;
    for (const QByteArray& child : ListNames(folder)) {
        const QString name = QFile::decodeName(child);
        const QString from = source + Path::DirectorySeparator + name;
        const QString to = target + Path::DirectorySeparator + name;
        Files::Info info;
        if (!Files::StatusAt(folder, child, &info))
            continue;
        if (info.type == Files::Type::Folder)
            CopyTree(from, to, overwrite, false);
        else if (info.type == Files::Type::Link)
            CopyLink(from, to, overwrite);
        else if (info.type == Files::Type::Regular)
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
            : parent.isEmpty()                                                       ? QStringLiteral(".")
                                                                                     : parent);
    return dir.entryInfoList(
        QStringList(filter), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
}

void DeleteClearingAttributes(const QString& path) { Directory::Delete(path, true); }

const Detail::Kind kFolderKind = {&Directory::Exists, &DeleteClearingAttributes, "Cannot create temporary directory"};

}

bool Directory::Exists(const QString& path)
{
    Files::Info info;
    return Files::Status(Path::ToNativeSeparators(path), &info) && info.type == Files::Type::Folder;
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
        if (!Files::CreateFolder(prefix, 0777) && !(errno == EEXIST && Exists(prefix)))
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
    Files::Info info;
    if (!Files::Status(native, &info, false)) {
        if (errno == ENOENT)
            return;
        throw WithCode("Cannot delete directory ", native, ". Error code: ", errno);
    }
    // A link to a folder is removed as a link; what it points to is left alone.
    if (info.type == Files::Type::Link) {
        if (!Files::Remove(native) && errno != ENOENT)
            throw WithCode("Cannot delete directory ", native, ". Error code: ", errno);
        return;
    }
    if (info.type != Files::Type::Folder)
        throw WithCode("Cannot delete directory ", native, ". Error code: ", ENOTDIR);
    // The tree is taken apart from its parent folder, opened once, so a link put in its place later
    // is not followed.
    const int slash = native.lastIndexOf(QLatin1Char('/'));
    const QString parentPath = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : native.left(slash);
    const FileHandle parent = Files::Open(parentPath, Files::PathOnly | Files::FolderOnly);
    if (!parent.IsValid())
        throw WithCode("Cannot delete directory ", native, ". Error code: ", errno);
    DeleteTreeAt(parent, QFile::encodeName(native.mid(slash + 1)), native, clearAttributes);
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
