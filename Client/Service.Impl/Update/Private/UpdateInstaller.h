#pragma once

#include "Update/Private/RegistryChangeRecord.h"
#include "Update/Private/UpdateRegistry.h"

#include <QString>
#include <QStringList>

namespace Tovik {
namespace Update {
namespace Private {

// Installs downloaded content into numbered content folders and keeps the local registry in step
// with what is installed. No state of its own.
class UpdateInstaller
{
public:
    static const char* const ContentMutexName;

    // Unpacks the archive in-process into a private folder beside the target, refusing entries that
    // leave it, links and special files; the folder moves into place only when it is trusted.
    static bool InstallContentItem(const QString& contentFolder, const QString& id, const QString& archive);
    static QStringList Invoker_InstallHiddenItems(const UpdateRegistry& index, const QStringList& ids,
        const QString& newContentFolder, RegistryChangeRecords& records);
    static void InstallItems(const QString& pendingRoot, RegistryChangeRecords& records);
    static void ApplyInstallResults(RegistryChangeRecords& records);
    static void CollectChangeRecords(
        const UpdateRegistry& registry, const QStringList& ids, bool isNew, RegistryChangeRecords& records);

private:
    static bool Extract(const QString& archive, const QString& target, const QString& id);
    static void CompleteContent(const QString& newContentFolder, const QStringList& installedIds);
    static void WriteLocalRegistry(const UpdateRegistry& local, const QString& textAtStart, const QStringList& newIds,
        const QStringList& changedIds, RegistryChangeRecords& records, const char* failureMessage);
    static void LoadLocalRegistry(UpdateRegistry& local, QString& textAtStart);
};

}
}
}
