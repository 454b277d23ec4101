#pragma once

#include <QString>
#include <QStringList>

namespace Tovik {
namespace Update {
namespace Private {

// Names and places of the update files and folders under the install location, and the numbered
// content folders. Only computes names; callers create and delete.
class UpdateLayout
{
public:
    // The base of every update path; the program's folder until the service sets its setting.
    static void SetInstallLocation(const QString& path);
    static QString GetInstallLocation();

    static QString GetLocalRegistryPath();
    static QString GetDownloadDirectory();
    static QString GetContentDirectory();
    static QString GetPendingInstallDirectory();
    static QString GetPendingSetupDirectory();
    static QString GetPendingServiceStartupDirectory();
    static QString GetInstallResultDirectory();
    static QString GetContentUsageDirectory();
    static QString GetLocalUpdateItemsFileName();
    static QString GetPendingInstallFileName();
    static QString GetItemsInfoFileName();
    static QString GetInstallResultFileName();

    // Sub-folder names in ordinal order.
    static QStringList GetSortedSubdirectories(const QString& folder);
    // The last name with "0" appended, or "0": each new name sorts after the ones before.
    static QString GetNextSubdirectoryName(const QString& folder);
    static QString GetNewContentDirectoryPath();
    // Numbered content folders no running program marks as in use, the newest excepted.
    static QStringList GetOutdatedContentDirectories();

    // The item path's local part under the base; empty when the path is unsafe or would leave the
    // base (also through a link).
    static QString ToLocalPath(const QString& path, const QString& base);
    // Where the item is downloaded from; empty unless that is an http or https URL.
    static QString ToDownloadUrl(const QString& path, const QString& folderUrl);

private:
    static QString installLocation_;
};

}
}
}
