#pragma once

#include "Update/Constraint.h"
#include "Update/Private/UpdateRegistry.h"

#include "System/CriticalSection.h"

#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace Tovik {
namespace Update {
namespace Private {

enum UPDATE_CHECK_RESULT
{
    UPDATE_CHECK_RESULT_Canceled = 0,
    UPDATE_CHECK_RESULT_Failed = 1,
    UPDATE_CHECK_RESULT_NoUpdate = 2,
    UPDATE_CHECK_RESULT_UpdateAvailableOnlyHidden = 3,
    UPDATE_CHECK_RESULT_UpdateAvailableOnlyRegular = 4,
    UPDATE_CHECK_RESULT_UpdateAvailableBoth = 5
};

enum UPDATE_DOWNLOAD_TYPE
{
    UPDATE_DOWNLOAD_TYPE_OnlyHidden = 0,
    UPDATE_DOWNLOAD_TYPE_OnlyRegular = 1,
    UPDATE_DOWNLOAD_TYPE_Both = 2
};

enum UPDATE_DOWNLOAD_RESULT
{
    UPDATE_DOWNLOAD_RESULT_Canceled = 0,
    UPDATE_DOWNLOAD_RESULT_Failed = 1,
    UPDATE_DOWNLOAD_RESULT_SetupFileCorrupted = 2,
    UPDATE_DOWNLOAD_RESULT_Success = 3
};

QString UPDATE_CHECK_RESULT_ToString(UPDATE_CHECK_RESULT value);
QString UPDATE_DOWNLOAD_TYPE_ToString(UPDATE_DOWNLOAD_TYPE value);
QString UPDATE_DOWNLOAD_RESULT_ToString(UPDATE_DOWNLOAD_RESULT value);

struct UpdateItemCounts
{
    int HiddenPackageCount = 0;
    int HiddenContentCount = 0;
    int RegularPackageCount = 0;
    int RegularContentCount = 0;
};

// Talks to the update server on the update manager's worker: the check of the signed index, the
// download of the chosen items into the download folder and its clean-up.
class UpdateDownloader
{
public:
    using CancelQuery = std::function<bool()>;
    using ProgressSink = std::function<void(int)>;
    using ConstraintMap = UpdateRegistry::ConstraintMap;

    UpdateDownloader(const CancelQuery& isCancelRequested, const ProgressSink& progress);

    UPDATE_CHECK_RESULT Invoker_CheckForUpdate(
        const QString& updateType, const QString& extraQuery, UpdateItemCounts& counts);
    UPDATE_DOWNLOAD_RESULT Invoker_DownloadUpdate(UPDATE_DOWNLOAD_TYPE type, UpdateItemCounts& counts);
    static void CleanSetupDirectory();

    UpdateRegistry GetIndexRegistry() const { return indexRegistry_; }
    QString GetEntryCommand();
    QStringList GetHiddenIds() const { return hiddenIds_; }
    QStringList GetRegularIds() const { return regularIds_; }

    void AddConstraintSet(const QString& setName);
    void SetConstraint(
        const QString& setName, const QString& constraintName, const QSharedPointer<Constraint>& constraint);

    // The command when its program (its first word) is a downloaded Package item that still lies in
    // the download folder with the digest it was downloaded for; empty otherwise. The client runs it
    // as a program with arguments, never through a shell.
    static QString CheckEntryCommand(const QString& command);

    // The update server's base URL ("UpdateServerUrl", ending in "/") and the CA file the HTTPS
    // server is pinned to ("UpdateServerCaFile"; empty: none).
    // Empty: no server, no check.
    static QString GetUpdateServerUrl();
    static QString GetUpdateServerCaFile();
    // The most bytes the index or its ".meta" may have ("UpdateIndexMaxSize").
    static qint64 GetIndexMaxSize();

private:
    bool IsCanceled() const;
    UPDATE_CHECK_RESULT CheckForUpdate(const QString& updateType, const QString& extraQuery, UpdateItemCounts& counts);
    UPDATE_DOWNLOAD_RESULT DownloadUpdate(UPDATE_DOWNLOAD_TYPE type, UpdateItemCounts& counts);
    bool DownloadItem(const QString& id, bool restart);
    bool TransferItem(
        const QString& id, bool restart, const QString& url, const QString& localPath, const QString& indexMd5);
    bool OnDownloadProgress(qint64 total, qint64 position);
    void ReportProgress();
    QString WithQuery(const QString& url) const;
    // The index is trusted over a pinned HTTPS connection, or with a valid detached signature of its
    // bytes given by the ".meta" lines "signature=" and "signature-id=".
    bool IsIndexTrusted(const QString& indexText, const QString& signature, const QString& signatureId,
        const UpdateRegistry& index) const;

    CancelQuery isCancelRequested_;
    ProgressSink progress_;
    QString folderUrl_;
    QString queryText_;
    QStringList hiddenIds_;
    QStringList regularIds_;
    QStringList downloadList_;
    UpdateRegistry itemRecords_;
    QMap<QString, qint64> itemSizes_; // announced by the server, by id
    qint64 totalBytes_ = 0;
    qint64 receivedBytes_ = 0;
    qint64 filePosition_ = 0;
    bool pinned_ = false;
    System::CriticalSection lock_;
    QMap<QString, ConstraintMap> constraintSets_;
    UpdateRegistry indexRegistry_;
};

}
}
}
