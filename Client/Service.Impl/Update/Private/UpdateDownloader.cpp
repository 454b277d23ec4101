#include "Update/Private/UpdateDownloader.h"

#include "Update/Private/DownloadVerifier.h"
#include "Update/Private/IndexMeta.h"
#include "Update/Private/PackageDigest.h"
#include "Update/Private/UpdateLayout.h"

#include "Network/EnumText.h"
#include "Plugin/InterfaceProvider.h"
#include "Security/CertificateStorage.h"
#include "Security/SecurityConfiguration.h"
#include "Security/SecurityUtils.h"
#include "ServiceSettings.h"
#include "System/Environment.h"
#include "System/GlobalCriticalSection.h"
#include "System/HttpUtils.h"
#include "System/IO/Directory.h"
#include "System/IO/File.h"
#include "System/IO/IOException.h"
#include "System/IO/Path.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/Settings.h"

#include "Platform/Http.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryFile>
#include <QUrl>

namespace Tovik {
namespace Update {
namespace Private {

using System::Lock;
using System::IO::Directory;
using System::IO::File;
using System::IO::Path;

namespace {

const char kClassName[] = "UpdateDownloader";
const unsigned int kUnsetPathId = 0xFFFFFFFFu;
const char kSetupMutexName[] = "Global\\Lunetra_LunetraInternet_Setup_SingleInstanceMutex";

const char* const kCheckResultNames[] = {
    "Canceled", "Failed", "NoUpdate", "UpdateAvailableOnlyHidden", "UpdateAvailableOnlyRegular", "UpdateAvailableBoth"};
const char* const kDownloadTypeNames[] = {"OnlyHidden", "OnlyRegular", "Both"};
const char* const kDownloadResultNames[] = {"Canceled", "Failed", "SetupFileCorrupted", "Success"};

void Count(UpdateItemCounts& counts, bool hidden, ITEM_TYPE type)
{
    if (type == ITEM_TYPE_Package)
        ++(hidden ? counts.HiddenPackageCount : counts.RegularPackageCount);
    else if (type == ITEM_TYPE_Content)
        ++(hidden ? counts.HiddenContentCount : counts.RegularContentCount);
}

// Downloaded files are the service's: readable by all, written by it alone.
const QFileDevice::Permissions kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
    | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// What an item's file may exceed the size its server announced by.
const qint64 kItemSizeMargin = 64 * 1024;
const unsigned int kDefaultIndexMaxSize = 4 * 1024 * 1024;

QString Md5Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

}

QString UPDATE_CHECK_RESULT_ToString(UPDATE_CHECK_RESULT value)
{
    return Network::EnumText(
        kCheckResultNames, "UPDATE_CHECK_RESULT_", value, "Update\\Private\\UpdateDownloader", __LINE__);
}

QString UPDATE_DOWNLOAD_TYPE_ToString(UPDATE_DOWNLOAD_TYPE value)
{
    const QString text = Network::EnumText(
        kDownloadTypeNames, "UPDATE_DOWNLOAD_TYPE_", value, "Update\\Private\\UpdateDownloader", __LINE__);
    return text.isEmpty() ? QStringLiteral("UPDATE_DOWNLOAD_TYPE_Both") : text;
}

QString UPDATE_DOWNLOAD_RESULT_ToString(UPDATE_DOWNLOAD_RESULT value)
{
    return Network::EnumText(
        kDownloadResultNames, "UPDATE_DOWNLOAD_RESULT_", value, "Update\\Private\\UpdateDownloader", __LINE__);
}

UpdateDownloader::UpdateDownloader(const CancelQuery& isCancelRequested, const ProgressSink& progress)
    : isCancelRequested_(isCancelRequested)
    , progress_(progress)
{
}

QString UpdateDownloader::GetUpdateServerUrl()
{
    return System::Settings::GetGlobalString(QStringLiteral("UpdateServerUrl"), QString());
}

qint64 UpdateDownloader::GetIndexMaxSize()
{
    return System::Settings::GetGlobalDword(QStringLiteral("UpdateIndexMaxSize"), kDefaultIndexMaxSize);
}

QString UpdateDownloader::GetUpdateServerCaFile()
{
    return System::Settings::GetGlobalString(QStringLiteral("UpdateServerCaFile"), QString());
}

bool UpdateDownloader::IsCanceled() const { return isCancelRequested_ && isCancelRequested_(); }

QString UpdateDownloader::WithQuery(const QString& url) const
{
    return queryText_.isEmpty() ? url : url + QLatin1Char('?') + queryText_;
}

void UpdateDownloader::AddConstraintSet(const QString& setName)
{
    Lock lock(lock_);
    constraintSets_.insert(setName, ConstraintMap());
}

void UpdateDownloader::SetConstraint(
    const QString& setName, const QString& constraintName, const QSharedPointer<Constraint>& constraint)
{
    Lock lock(lock_);
    auto found = constraintSets_.find(setName);
    if (found != constraintSets_.end())
        found.value().insert(constraintName, constraint);
}

QString UpdateDownloader::GetEntryCommand()
{
    Lock lock(lock_);
    return indexRegistry_.GetEntryCommand();
}

bool UpdateDownloader::IsIndexTrusted(
    const QString& indexText, const QString& signature, const QString& signatureId, const UpdateRegistry& index) const
{
    if (pinned_)
        return true;
    Security::SecurityConfiguration* configuration =
        Plugin::InterfaceProvider::GetInterface<Security::SecurityConfiguration>();
    if (configuration == nullptr)
        return false;
    {
        Lock lock(*configuration);
        // The product's trust switch covers the index as it covers the items.
        if (!configuration->IsSecurityEnabled())
            return true;
    }
    if (signature.isEmpty() || signatureId.isEmpty())
        return false;
    Security::CertificateStorage delivered;
    for (const QString& text : index.GetCertificates()) {
        const QSslCertificate certificate(QByteArray::fromBase64(text.toLatin1()), QSsl::Der);
        if (!certificate.isNull())
            delivered.AddCertificate(certificate);
    }
    // The trust check reads a file: the bytes go to a private temporary one.
    QTemporaryFile bytes;
    if (!bytes.open())
        return false;
    const QByteArray data = indexText.toUtf8();
    if (bytes.write(data) != data.size() || !bytes.flush())
        return false;
    Lock lock(*configuration);
    const Security::SecureUpdateConfiguration& update = configuration->GetUpdateConfiguration();
    const Security::CertificateStorage authorized = update.FilterAuthorizedCertificates(delivered);
    const QByteArray fingerprint = QByteArray::fromHex(signatureId.toLatin1());
    const QByteArray signatureBytes = QByteArray::fromBase64(signature.toLatin1());
    return update.IsTrustedFile(bytes.fileName(), authorized, fingerprint, signatureBytes, QCryptographicHash::Sha256)
        || update.IsTrustedFile(bytes.fileName(), authorized, fingerprint, signatureBytes, QCryptographicHash::Sha1);
}

UPDATE_CHECK_RESULT UpdateDownloader::Invoker_CheckForUpdate(
    const QString& updateType, const QString& extraQuery, UpdateItemCounts& counts)
{
    TOVIK_LOG_INFO("UpdateDownloader::Invoker_CheckForUpdate(updateType = " << updateType << ")");
    counts = UpdateItemCounts();
    // Whatever a server sends (an allocation that fails included), the worker goes on.
    try {
        return CheckForUpdate(updateType, extraQuery, counts);
    } catch (const std::exception& error) {
        TOVIK_LOG_ERROR(kClassName << ": Checking for updates failed: " << error.what());
    }
    counts = UpdateItemCounts();
    return UPDATE_CHECK_RESULT_Failed;
}

UPDATE_CHECK_RESULT UpdateDownloader::CheckForUpdate(
    const QString& updateType, const QString& extraQuery, UpdateItemCounts& counts)
{
    const QString base = GetUpdateServerUrl();
    if (base.isEmpty()) {
        TOVIK_LOG_INFO(kClassName << ": Checking for updates failed: no update server is configured");
        return UPDATE_CHECK_RESULT_Failed;
    }

    const unsigned int pathId = ServiceSettings::GetUpdatePathID();
    folderUrl_ = pathId == kUnsetPathId ? base + QStringLiteral("LNT/")
                                        : base + QStringLiteral("LNT") + QString::number(pathId) + QStringLiteral("d/");
    queryText_ = extraQuery + (extraQuery.isEmpty() ? QString() : QStringLiteral("&")) + QStringLiteral("update_type=")
        + updateType;

    // HTTPS to a server whose CA is pinned by the settings vouches for the index by itself.
    const QUrl folder(folderUrl_);
    const QString caFile = GetUpdateServerCaFile();
    pinned_ = folder.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !caFile.isEmpty();
    if (pinned_)
        Platform::HttpRequest::SetHostCaFile(folder.host(), caFile);

    UpdateRegistry local;
    if (!local.LoadFromFile(UpdateLayout::GetLocalRegistryPath())) {
        TOVIK_LOG_WARN(kClassName << ": cannot read " << UpdateLayout::GetLocalRegistryPath());
        local.Clear();
    }
    for (const QString& root :
        {UpdateLayout::GetPendingServiceStartupDirectory(), UpdateLayout::GetPendingSetupDirectory()}) {
        for (const QString& name : UpdateLayout::GetSortedSubdirectories(root)) {
            UpdateRegistry pending;
            const QString file = Path::Combine(Path::Combine(root, name), UpdateLayout::GetPendingInstallFileName());
            if (!pending.LoadFromFile(file)) {
                TOVIK_LOG_WARN(kClassName << ": cannot read " << file);
                continue;
            }
            UpdateRegistry::Merge(local, pending, pending.GetAllIds());
        }
    }
    if (IsCanceled())
        return UPDATE_CHECK_RESULT_Canceled;

    const QString indexUrl = WithQuery(folderUrl_ + QStringLiteral("index2.xml"));
    const QString metaUrl = WithQuery(folderUrl_ + QStringLiteral("index2.xml.meta"));
    const QString cachedMd5 = ServiceSettings::GetCachedUpdateIndexMd5();
    QString remoteMd5;
    QString signature;
    QString signatureId;
    QString indexText;
    const System::HttpTimeouts indexTimeouts = System::HttpTimeouts::Default.WithMaxBodySize(GetIndexMaxSize());
    try {
        bool mustFetch = true;
        const IndexMeta meta = IndexMeta::Parse(System::HttpUtils::DownloadToString(metaUrl, indexTimeouts));
        // A later line never undoes a match with the cached index.
        for (const QString& digest : meta.digests) {
            remoteMd5 = digest;
            if (!remoteMd5.isEmpty() && !cachedMd5.isEmpty() && remoteMd5 == cachedMd5 && mustFetch) {
                indexText = ServiceSettings::GetCachedUpdateIndex();
                mustFetch = indexText.isEmpty();
            }
        }
        signature = meta.signature;
        signatureId = meta.signatureId;
        if (mustFetch)
            indexText = System::HttpUtils::DownloadToString(indexUrl, indexTimeouts);
    } catch (const System::HttpException& error) {
        TOVIK_LOG_INFO(kClassName << ": Checking for updates failed: " << error.GetMessage());
        return UPDATE_CHECK_RESULT_Failed;
    }
    if (IsCanceled())
        return UPDATE_CHECK_RESULT_Canceled;

    bool loaded = false;
    bool trusted = false;
    {
        Lock lock(lock_);
        indexRegistry_.SetConstraintSets(constraintSets_.values());
        loaded = indexRegistry_.LoadFromXml(indexText, true);
        trusted = loaded && IsIndexTrusted(indexText, signature, signatureId, indexRegistry_);
        if (!trusted)
            indexRegistry_.Clear();
    }
    if (!loaded) {
        TOVIK_LOG_ERROR(kClassName << ": Checking for updates failed: remote xml file is broken");
        return UPDATE_CHECK_RESULT_Failed;
    }
    if (!trusted) {
        TOVIK_LOG_ERROR(kClassName << ": Checking for updates failed: the signature of the index is not valid");
        return UPDATE_CHECK_RESULT_Failed;
    }
    if (IsCanceled())
        return UPDATE_CHECK_RESULT_Canceled;

    hiddenIds_.clear();
    regularIds_.clear();
    {
        Lock lock(lock_);
        for (const QString& id : UpdateRegistry::GetIdsToUpdate(local, indexRegistry_)) {
            const bool hidden = indexRegistry_.IsHiddenUpdate(id);
            (hidden ? hiddenIds_ : regularIds_).append(id);
            Count(counts, hidden, indexRegistry_.GetItemType(id));
        }
    }
    const QString separator = QStringLiteral("; ");
    if (!hiddenIds_.isEmpty() && !regularIds_.isEmpty()) {
        TOVIK_LOG_INFO(kClassName << ": Found new items on the update server: ");
        TOVIK_LOG_INFO(kClassName << ": IDs for hidden install: " << hiddenIds_.join(separator));
        TOVIK_LOG_INFO(kClassName << ": IDs for regular install: " << regularIds_.join(separator));
        return UPDATE_CHECK_RESULT_UpdateAvailableBoth;
    }
    if (!hiddenIds_.isEmpty()) {
        TOVIK_LOG_INFO(kClassName << ": Found new items only for hidden install on the update server: "
                                  << hiddenIds_.join(separator));
        return UPDATE_CHECK_RESULT_UpdateAvailableOnlyHidden;
    }
    if (!regularIds_.isEmpty()) {
        TOVIK_LOG_INFO(kClassName << ": Found new items only for regular install on the update server: "
                                  << regularIds_.join(separator));
        return UPDATE_CHECK_RESULT_UpdateAvailableOnlyRegular;
    }

    System::GlobalCriticalSection setupMutex(QString::fromLatin1(kSetupMutexName));
    // The setup program holds its mutex while it runs: its files are left alone.
    if (setupMutex.TryLock()) {
        // Only an index whose bytes match the digest it came with is kept.
        if (!remoteMd5.isEmpty() && Md5Hex(indexText.toUtf8()).compare(remoteMd5, Qt::CaseInsensitive) == 0) {
            ServiceSettings::SetCachedUpdateIndexMd5(remoteMd5);
            ServiceSettings::SetCachedUpdateIndex(indexText);
        }
        if (ServiceSettings::IsDownloadFolderCleanAllowed())
            CleanSetupDirectory();
        setupMutex.Unlock();
    }
    return UPDATE_CHECK_RESULT_NoUpdate;
}

UPDATE_DOWNLOAD_RESULT UpdateDownloader::Invoker_DownloadUpdate(UPDATE_DOWNLOAD_TYPE type, UpdateItemCounts& counts)
{
    TOVIK_LOG_INFO(
        "UpdateDownloader::Invoker_DownloadUpdate(downloadType = " << UPDATE_DOWNLOAD_TYPE_ToString(type) << ")");
    counts = UpdateItemCounts();
    try {
        return DownloadUpdate(type, counts);
    } catch (const std::exception& error) {
        TOVIK_LOG_ERROR(kClassName << ": Downloading update failed: " << error.what());
    }
    counts = UpdateItemCounts();
    return UPDATE_DOWNLOAD_RESULT_Failed;
}

UPDATE_DOWNLOAD_RESULT UpdateDownloader::DownloadUpdate(UPDATE_DOWNLOAD_TYPE type, UpdateItemCounts& counts)
{
    downloadList_.clear();
    itemSizes_.clear();
    switch (type) {
    case UPDATE_DOWNLOAD_TYPE_OnlyHidden:
        downloadList_ = hiddenIds_;
        break;
    case UPDATE_DOWNLOAD_TYPE_OnlyRegular:
        downloadList_ = regularIds_;
        break;
    case UPDATE_DOWNLOAD_TYPE_Both:
        downloadList_ = hiddenIds_ + regularIds_;
        break;
    }
    if (downloadList_.isEmpty())
        return UPDATE_DOWNLOAD_RESULT_Failed;

    try {
        totalBytes_ = 0;
        for (const QString& id : downloadList_) {
            QString url;
            {
                Lock lock(lock_);
                url = UpdateLayout::ToDownloadUrl(indexRegistry_.GetPath(id), folderUrl_);
            }
            if (url.isEmpty())
                return UPDATE_DOWNLOAD_RESULT_Failed;
            const qint64 size = qMax<qint64>(0, System::HttpUtils::GetFileSize(WithQuery(url)));
            itemSizes_.insert(id, size);
            totalBytes_ += size;
            if (IsCanceled())
                return UPDATE_DOWNLOAD_RESULT_Canceled;
        }
    } catch (const System::HttpException& error) {
        TOVIK_LOG_INFO(kClassName << ": Downloading update failed: " << error.GetMessage());
        return UPDATE_DOWNLOAD_RESULT_Failed;
    }

    receivedBytes_ = 0;
    const QString folder = UpdateLayout::GetDownloadDirectory();
    const QString recordsPath = Path::Combine(folder, UpdateLayout::GetLocalUpdateItemsFileName());
    itemRecords_.Clear();
    if (!itemRecords_.LoadFromFile(recordsPath))
        itemRecords_.Clear();
    try {
        if (!Directory::Exists(folder))
            Directory::Create(folder, false);
        QFile::setPermissions(folder,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    } catch (const System::IO::IOException& error) {
        TOVIK_LOG_ERROR("Cannot create a directory to download update to: " << error.GetMessage());
        return UPDATE_DOWNLOAD_RESULT_Failed;
    }

    for (const QString& id : downloadList_) {
        filePosition_ = 0;
        if (!DownloadItem(id, false))
            return UPDATE_DOWNLOAD_RESULT_Failed;
        ReportProgress();
        if (IsCanceled())
            return UPDATE_DOWNLOAD_RESULT_Canceled;
    }

    if (!DownloadVerifier::VerifyDownloadedFiles(
            folder, downloadList_, itemRecords_, indexRegistry_, lock_, isCancelRequested_)) {
        if (IsCanceled())
            return UPDATE_DOWNLOAD_RESULT_Canceled;
        TOVIK_LOG_ERROR(kClassName << ": Downloading update failed: Fileset is corrupted after downloading all files");
        CleanSetupDirectory();
        return UPDATE_DOWNLOAD_RESULT_SetupFileCorrupted;
    }
    if (type != UPDATE_DOWNLOAD_TYPE_OnlyHidden)
        System::Environment::Sleep(500);

    Lock lock(lock_);
    for (const QString& id : downloadList_)
        Count(counts, indexRegistry_.IsHiddenUpdate(id), indexRegistry_.GetItemType(id));
    return UPDATE_DOWNLOAD_RESULT_Success;
}

bool UpdateDownloader::DownloadItem(const QString& id, bool restart)
{
    const QString folder = UpdateLayout::GetDownloadDirectory();
    QString url;
    QString localPath;
    QString indexMd5;
    {
        Lock lock(lock_);
        url = UpdateLayout::ToDownloadUrl(indexRegistry_.GetPath(id), folderUrl_);
        localPath = UpdateLayout::ToLocalPath(indexRegistry_.GetPath(id), folder);
        indexMd5 = indexRegistry_.GetMd5(id);
    }
    if (url.isEmpty() || localPath.isEmpty())
        return false;
    const bool done = TransferItem(id, restart, url, localPath, indexMd5);
    // A failed transfer leaves nothing behind; a cancelled one keeps its part for a later resume.
    if (!done && QFileInfo(localPath).isFile() && !QFileInfo(localPath).isSymLink())
        QFile::remove(localPath);
    return done;
}

bool UpdateDownloader::TransferItem(
    const QString& id, bool restart, const QString& url, const QString& localPath, const QString& indexMd5)
{
    const QString folder = UpdateLayout::GetDownloadDirectory();
    // The size the server announced for the item, with a small margin.
    const qint64 maxSize = itemSizes_.value(id) + kItemSizeMargin;
    const System::HttpUtils::ProgressDelegate progress(this, &UpdateDownloader::OnDownloadProgress);
    try {
        const QFileInfo existing(localPath);
        if (!restart && existing.exists()) {
            if (existing.isSymLink() || !existing.isFile())
                return DownloadItem(id, true);
            const QString recorded = itemRecords_.GetMd5(id);
            if (recorded.isEmpty() || recorded.compare(indexMd5, Qt::CaseInsensitive) != 0)
                return DownloadItem(id, true);
            System::HttpUtils::ResumeDownloadToFile(WithQuery(url), localPath, progress, true, maxSize);
            QFile::setPermissions(localPath, kFileMode);
            return true;
        }
        {
            Lock lock(lock_);
            UpdateRegistry::Merge(itemRecords_, indexRegistry_, {id});
        }
        // With paths: the setup's command is checked against these records before each hand-off.
        if (!itemRecords_.SaveToFile(Path::Combine(folder, UpdateLayout::GetLocalUpdateItemsFileName()), true))
            return false;
        // A link left in place of the file would be written through.
        if (QFileInfo(localPath).isSymLink())
            QFile::remove(localPath);
        const QString parent = QFileInfo(localPath).absolutePath();
        if (!QFileInfo::exists(parent))
            Directory::Create(parent, false);
        System::HttpUtils::DownloadToFile(WithQuery(url), localPath, progress, true, maxSize);
        QFile::setPermissions(localPath, kFileMode);
        return true;
    } catch (const System::HttpCanceledException&) {
        return true;
    } catch (const System::HttpException& error) {
        TOVIK_LOG_INFO(kClassName << ": Downloading update failed: " << error.GetMessage());
        return false;
    } catch (...) {
        return false;
    }
}

bool UpdateDownloader::OnDownloadProgress(qint64, qint64 position)
{
    if (IsCanceled())
        return false;
    receivedBytes_ += position - filePosition_;
    filePosition_ = position;
    ReportProgress();
    return true;
}

void UpdateDownloader::ReportProgress()
{
    // Files of no size are complete when they arrive.
    const double share = totalBytes_ > 0 ? static_cast<double>(receivedBytes_) / totalBytes_ : 1.0;
    // A file may run into its margin beyond the size announced.
    const int percent = static_cast<int>(qBound(0.0, share, 1.0) * 100.0);
    if (progress_)
        progress_(percent);
}

QString UpdateDownloader::CheckEntryCommand(const QString& command)
{
    const QString folder = UpdateLayout::GetDownloadDirectory();
    UpdateRegistry records;
    const QString recordsPath = Path::Combine(folder, UpdateLayout::GetLocalUpdateItemsFileName());
    const QFileInfo recordsInfo(recordsPath);
    if (recordsInfo.isSymLink() || !records.LoadFromFile(recordsPath))
        return QString();
    const QStringList arguments = QProcess::splitCommand(command);
    const QString program = arguments.isEmpty() ? QString() : UpdateLayout::ToLocalPath(arguments.first(), folder);
    QString expected;
    for (const QString& id : records.GetAllIds()) {
        const QString local = UpdateLayout::ToLocalPath(records.GetPath(id), folder);
        if (records.GetItemType(id) == ITEM_TYPE_Package && !program.isEmpty() && !local.isEmpty()
            && QDir::cleanPath(local) == QDir::cleanPath(program))
            expected = records.GetMd5(id);
    }
    if (expected.isEmpty()) {
        TOVIK_LOG_ERROR(kClassName << ": the entry command names no downloaded package: " << command);
        return QString();
    }
    const QFileInfo info(program);
    if (info.isSymLink() || !info.isFile() || !PackageDigest::FileMatches(program, expected)) {
        TOVIK_LOG_ERROR(kClassName << ": the setup file changed after its download: " << program);
        return QString();
    }
    return command;
}

void UpdateDownloader::CleanSetupDirectory()
{
    TOVIK_LOG_INFO("UpdateDownloader::CleanSetupDirectory()");
    ServiceSettings::SetUpdateFileName(QString());
    ServiceSettings::SetDownloadFolderCleanAllowed(false);
    try {
        if (Directory::Exists(UpdateLayout::GetDownloadDirectory()))
            Directory::SafeDelete(UpdateLayout::GetDownloadDirectory(), QString());
    } catch (const System::IO::IOException& error) {
        TOVIK_LOG_ERROR(kClassName << ": Cannot delete setup directory: " << error.GetMessage());
    }
}

}
}
}
