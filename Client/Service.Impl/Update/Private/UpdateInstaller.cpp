#include "Update/Private/UpdateInstaller.h"

#include "Update/Private/ContentArchive.h"
#include "Update/Private/UpdateLayout.h"

#include "MainService.h"
#include "Plugin/InterfaceProvider.h"
#include "Security/SecurityConfiguration.h"
#include "System/Assert.h"
#include "System/GlobalLock.h"
#include "System/IO/Directory.h"
#include "System/IO/File.h"
#include "System/IO/IOException.h"
#include "System/IO/Path.h"
#include "System/Lock.h"
#include "System/Logger.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace Tovik {
namespace Update {
namespace Private {

using System::IO::Directory;
using System::IO::File;
using System::IO::Path;

namespace {

const char kClassName[] = "UpdateInstaller";

const QFileDevice::Permissions kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
    | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
const QFileDevice::Permissions kFolderMode =
    kFileMode | QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;

struct ArchiveCloser
{
    void operator()(archive* a) const { archive_read_free(a); }
};

void DeleteQuietly(const QString& path, const QString& id)
{
    try {
        if (QFileInfo(path).isSymLink() || QFileInfo(path).isFile())
            QFile::remove(path);
        else if (Directory::Exists(path))
            Directory::SafeDelete(path, QString());
    } catch (const System::IO::IOException& error) {
        TOVIK_LOG_WARN(kClassName << ": Installing content with ID=" << id << ": " << error.GetMessage());
    }
}

bool IsTrusted(const QString& folder)
{
    Security::SecurityConfiguration* configuration =
        Plugin::InterfaceProvider::GetInterface<Security::SecurityConfiguration>();
    if (configuration == nullptr)
        return true;
    System::Lock lock(*configuration);
    return !configuration->IsSecurityEnabled()
        || configuration->GetFileSystemConfiguration().IsTrustedDirectory(folder);
}

}

const char* const UpdateInstaller::ContentMutexName = MainService::ContentMutexName;

bool UpdateInstaller::Extract(const QString& archivePath, const QString& target, const QString& id)
{
    // The whole archive is read once before anything is written: a refused entry or a bound passed
    // anywhere in it leaves nothing unpacked.
    const ContentArchive::Limits limits = ContentArchive::GetLimits();
    const ContentArchive::Walk walk = ContentArchive::WalkFile(archivePath, limits);
    if (walk.verdict != ContentArchive::Accepted) {
        TOVIK_LOG_ERROR(
            kClassName << ": Installing content with ID=" << id << ". " << ContentArchive::Describe(walk, limits));
        return false;
    }
    std::unique_ptr<archive, ArchiveCloser> reader(ContentArchive::NewReader());
    if (!reader
        || archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 64 * 1024)
            != ARCHIVE_OK) {
        TOVIK_LOG_ERROR(kClassName << ": Installing content with ID=" << id << ". cannot open the archive");
        return false;
    }
    archive_entry* entry = nullptr;
    int status;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const QString name = ContentArchive::AcceptedName(entry);
        if (name.isEmpty()) {
            TOVIK_LOG_ERROR(kClassName << ": Installing content with ID=" << id << ". refused archive entry");
            return false;
        }
        const QString path = QDir(target).filePath(name);
        if (archive_entry_filetype(entry) == AE_IFDIR) {
            if (!QDir().mkpath(path))
                return false;
            continue;
        }
        const QString parent = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(parent))
            return false;
        // Earlier entries made only plain folders, so the file cannot land outside the target.
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int read;
        while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            if (!out.seek(offset)
                || out.write(static_cast<const char*>(block), static_cast<qint64>(size)) != static_cast<qint64>(size))
                return false;
        }
        if (read != ARCHIVE_EOF || !out.flush()) {
            TOVIK_LOG_ERROR(kClassName << ": Installing content with ID=" << id << ". damaged archive entry: " << name);
            return false;
        }
        out.close();
        QFile::setPermissions(path, kFileMode);
    }
    if (status != ARCHIVE_EOF) {
        TOVIK_LOG_ERROR(kClassName << ": Installing content with ID=" << id
                                   << ". damaged archive: " << archive_error_string(reader.get()));
        return false;
    }
    QDirIterator folders(target, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QFile::setPermissions(target, kFolderMode);
    while (folders.hasNext())
        QFile::setPermissions(folders.next(), kFolderMode);
    return true;
}

bool UpdateInstaller::InstallContentItem(const QString& contentFolder, const QString& id, const QString& archive)
{
    const QString target = Path::Combine(contentFolder, id);
    if (!UpdateRegistry::IsValidId(id) || archive.isEmpty()) {
        TOVIK_LOG_ERROR(kClassName << ": Installing content with ID=" << id << ": invalid item");
        return false;
    }
    if (!QDir().mkpath(contentFolder)) {
        TOVIK_LOG_ERROR("Cannot create a tmp directory for content with ID=" << id << ": " << contentFolder);
        return false;
    }
    QFile::setPermissions(contentFolder, kFolderMode);
    // Private to the service until it is checked.
    QTemporaryDir staging(Path::Combine(contentFolder, QStringLiteral(".unpack-XXXXXX")));
    if (!staging.isValid()) {
        TOVIK_LOG_ERROR("Cannot create a tmp directory for content with ID=" << id << ": " << staging.errorString());
        return false;
    }
    const QString unpacked = Path::Combine(staging.path(), id);
    if (!QDir().mkdir(unpacked) || !Extract(archive, unpacked, id)) {
        TOVIK_LOG_ERROR(kClassName << ": Installing content with ID=" << id << ". unpacking failed");
        return false;
    }
    if (!IsTrusted(unpacked)) {
        TOVIK_LOG_ERROR(kClassName << ": Installing content with ID=" << id << ": Directory is non-trusted");
        return false;
    }
    DeleteQuietly(target, id);
    if (!QDir().rename(unpacked, target)) {
        TOVIK_LOG_ERROR(kClassName << ": Installing content with ID=" << id << ": cannot move it into place");
        return false;
    }
    TOVIK_LOG_INFO(kClassName << ": Successfully installed content with ID=" << id);
    return true;
}

void UpdateInstaller::LoadLocalRegistry(UpdateRegistry& local, QString& textAtStart)
{
    if (!local.LoadFromFile(UpdateLayout::GetLocalRegistryPath())) {
        TOVIK_LOG_WARN(kClassName << ": cannot read " << UpdateLayout::GetLocalRegistryPath());
        local.Clear();
    }
    textAtStart = local.ToXml(false);
}

void UpdateInstaller::CompleteContent(const QString& newContentFolder, const QStringList& installedIds)
{
    if (installedIds.isEmpty()) {
        if (Directory::Exists(newContentFolder))
            DeleteQuietly(newContentFolder, QString());
        return;
    }
    const QString base = UpdateLayout::GetContentDirectory();
    const QStringList baseItems =
        Directory::Exists(base) ? QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot) : QStringList();
    for (const QString& name : baseItems) {
        const QString target = Path::Combine(newContentFolder, name);
        if (QFileInfo::exists(target))
            continue;
        try {
            Directory::Copy(Path::Combine(base, name), target, false);
        } catch (const System::IO::IOException& error) {
            TOVIK_LOG_WARN(kClassName << ": " << error.GetMessage());
        }
    }
    for (const QString& id : installedIds) {
        try {
            const QString old = Path::Combine(base, id);
            if (Directory::Exists(old))
                Directory::SafeDelete(old, QString());
            Directory::Copy(Path::Combine(newContentFolder, id), old, false);
        } catch (const System::IO::IOException& error) {
            TOVIK_LOG_WARN(kClassName << ": " << error.GetMessage());
        }
    }
}

void UpdateInstaller::WriteLocalRegistry(const UpdateRegistry& local, const QString& textAtStart,
    const QStringList& newIds, const QStringList& changedIds, RegistryChangeRecords& records,
    const char* failureMessage)
{
    if (local.ToXml(false) == textAtStart)
        return;
    CollectChangeRecords(local, newIds, true, records);
    CollectChangeRecords(local, changedIds, false, records);
    if (!local.SaveToFile(UpdateLayout::GetLocalRegistryPath(), false))
        TOVIK_LOG_INFO(failureMessage << UpdateLayout::GetLocalRegistryPath());
}

void UpdateInstaller::CollectChangeRecords(
    const UpdateRegistry& registry, const QStringList& ids, bool isNew, RegistryChangeRecords& records)
{
    const QStringList held = registry.GetAllIds();
    for (const QString& id : ids) {
        if (!held.contains(id)) {
            TOVIK_ALARM_IF(!registry.GetAllIds().contains(id));
            continue;
        }
        const ITEM_TYPE type = registry.GetItemType(id);
        if (type != ITEM_TYPE_Package && type != ITEM_TYPE_Content)
            continue;
        RegistryChangeRecord record;
        record.type = type;
        record.isNew = isNew;
        record.id = id;
        record.md5 = registry.GetMd5(id);
        record.version = registry.GetVersion(id).ToString();
        records.append(record);
    }
}

QStringList UpdateInstaller::Invoker_InstallHiddenItems(const UpdateRegistry& index, const QStringList& ids,
    const QString& newContentFolder, RegistryChangeRecords& records)
{
    TOVIK_LOG_INFO("UpdateInstaller::Invoker_InstallHiddenItems()");
    const QString startupFolder = Path::Combine(UpdateLayout::GetPendingServiceStartupDirectory(),
        UpdateLayout::GetNextSubdirectoryName(UpdateLayout::GetPendingServiceStartupDirectory()));
    const QString setupFolder = Path::Combine(UpdateLayout::GetPendingSetupDirectory(),
        UpdateLayout::GetNextSubdirectoryName(UpdateLayout::GetPendingSetupDirectory()));
    UpdateRegistry local;
    QString textAtStart;
    LoadLocalRegistry(local, textAtStart);
    UpdateRegistry startup;
    UpdateRegistry setup;
    bool startupUsed = false;
    bool setupUsed = false;
    QStringList installed;
    QStringList newIds;
    QStringList changedIds;
    const QString download = UpdateLayout::GetDownloadDirectory();
    try {
        System::GlobalLock contentLock(QString::fromLatin1(ContentMutexName), MainService::GetContentLockTimeout());
        for (const QString& id : ids) {
            const QString source = UpdateLayout::ToLocalPath(index.GetPath(id), download);
            INSTALL_CONDITION condition = index.GetInstallCondition(id);
            if (condition == INSTALL_CONDITION_Runtime) {
                if (!source.isEmpty() && InstallContentItem(newContentFolder, id, source)) {
                    UpdateRegistry::Merge(local, index, {id}, &newIds, &changedIds);
                    installed.append(id);
                }
                continue;
            }
            if (condition != INSTALL_CONDITION_NoService && condition != INSTALL_CONDITION_Setup) {
                TOVIK_UNEXPECTED_SWITCH_VALUE(static_cast<int>(condition));
                condition = INSTALL_CONDITION_Setup;
            }
            const bool atStartup = condition == INSTALL_CONDITION_NoService;
            (atStartup ? startupUsed : setupUsed) = true;
            UpdateRegistry& parked = atStartup ? startup : setup;
            UpdateRegistry::Merge(parked, index, {id});
            const QString target =
                UpdateLayout::ToLocalPath(index.GetPath(id), atStartup ? startupFolder : setupFolder);
            try {
                if (source.isEmpty() || target.isEmpty())
                    throw System::IO::IOException(QStringLiteral("invalid item path for ") + id);
                QDir().mkpath(QFileInfo(target).absolutePath());
                File::Copy(source, target, true);
                File::Delete(source, false);
            } catch (const System::IO::IOException& error) {
                TOVIK_LOG_WARN(kClassName << ": error while installing content: " << error.GetMessage());
            }
        }
        CompleteContent(newContentFolder, installed);
    } catch (const System::GlobalLockException& error) {
        // The downloads stay where they are for the next round.
        TOVIK_LOG_ERROR(kClassName << ": Content not installed: " << error.GetMessage());
        return QStringList();
    }
    WriteLocalRegistry(local, textAtStart, newIds, changedIds, records, "Error while writing to local registry: ");
    if (startupUsed
        && !startup.SaveToFile(Path::Combine(startupFolder, UpdateLayout::GetPendingInstallFileName()), true))
        TOVIK_LOG_INFO("Error while writing to pending install (on service start) registry: " << startupFolder);
    if (setupUsed && !setup.SaveToFile(Path::Combine(setupFolder, UpdateLayout::GetPendingInstallFileName()), true))
        TOVIK_LOG_INFO("Error while writing to pending install (on setup) registry: " << setupFolder);
    return installed;
}

void UpdateInstaller::InstallItems(const QString& pendingRoot, RegistryChangeRecords& records)
{
    UpdateRegistry local;
    QString textAtStart;
    LoadLocalRegistry(local, textAtStart);
    QStringList installed;
    QStringList newIds;
    QStringList changedIds;
    try {
        System::GlobalLock contentLock(QString::fromLatin1(ContentMutexName), MainService::GetContentLockTimeout());
        const QString newContentFolder = UpdateLayout::GetNewContentDirectoryPath();
        for (const QString& name : UpdateLayout::GetSortedSubdirectories(pendingRoot)) {
            const QString folder = Path::Combine(pendingRoot, name);
            TOVIK_LOG_INFO(kClassName << ": Installing items from: " << folder);
            UpdateRegistry pending;
            const QString file = Path::Combine(folder, UpdateLayout::GetPendingInstallFileName());
            if (!QFileInfo::exists(file) || !pending.LoadFromFile(file)) {
                TOVIK_LOG_WARN(kClassName << ": Could not install items from: " << folder);
            } else {
                QStringList ids = pending.GetAllIds();
                ids.sort();
                for (const QString& id : ids) {
                    const QString archive = UpdateLayout::ToLocalPath(pending.GetPath(id), folder);
                    if (!archive.isEmpty() && InstallContentItem(newContentFolder, id, archive)) {
                        installed.append(id);
                        UpdateRegistry::Merge(local, pending, {id}, &newIds, &changedIds);
                    }
                }
            }
            try {
                Directory::Delete(folder, false);
            } catch (const System::IO::IOException& error) {
                TOVIK_LOG_ERROR(kClassName << ": " << error.GetMessage());
            }
        }
        CompleteContent(newContentFolder, installed);
    } catch (const System::GlobalLockException& error) {
        // The parked items stay for the next start.
        TOVIK_LOG_ERROR(kClassName << ": Parked content not installed: " << error.GetMessage());
        return;
    }
    WriteLocalRegistry(local, textAtStart, newIds, changedIds, records, ": Writing to local registry: ");
}

void UpdateInstaller::ApplyInstallResults(RegistryChangeRecords& records)
{
    UpdateRegistry local;
    QString textAtStart;
    LoadLocalRegistry(local, textAtStart);
    QStringList newIds;
    QStringList changedIds;
    const QString root = UpdateLayout::GetInstallResultDirectory();
    for (const QString& name : UpdateLayout::GetSortedSubdirectories(root)) {
        const QString folder = Path::Combine(root, name);
        try {
            QStringList installed;
            const QString text = File::ReadAllText(Path::Combine(folder, UpdateLayout::GetInstallResultFileName()));
            for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QStringList fields = line.trimmed().split(QLatin1Char(','));
                bool ok = false;
                if (fields.size() >= 2 && !fields[0].isEmpty() && fields[1].trimmed().toInt(&ok) == 0 && ok)
                    installed.append(fields[0]);
            }
            UpdateRegistry info;
            if (!info.LoadFromFile(Path::Combine(folder, UpdateLayout::GetItemsInfoFileName())))
                throw System::IO::IOException(QStringLiteral("cannot read ") + folder);
            UpdateRegistry::Merge(local, info, installed, &newIds, &changedIds);
        } catch (const System::IO::IOException& error) {
            TOVIK_LOG_WARN(kClassName << ": " << error.GetMessage());
        }
        try {
            Directory::Delete(folder, false);
        } catch (const System::IO::IOException& error) {
            TOVIK_LOG_ERROR(kClassName << ": " << error.GetMessage());
        }
    }
    WriteLocalRegistry(local, textAtStart, newIds, changedIds, records, ": ");
}

}
}
}
