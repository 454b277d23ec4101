#include "Update/Private/UpdateLayout.h"

#include "Update/Private/UpdateRegistry.h"

#include "System/Environment.h"
#include "System/IO/Path.h"
#include "System/Process.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace Tovik {
namespace Update {
namespace Private {

using System::IO::Path;

QString UpdateLayout::installLocation_;

namespace {

const QString kContentPrefix = QStringLiteral("Content.");

QStringList ContentFolderNames()
{
    QStringList names;
    for (const QString& name :
        QDir(UpdateLayout::GetInstallLocation()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (name.startsWith(kContentPrefix, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}

bool ReadContentNumber(const QString& name, long long& number)
{
    bool ok = false;
    number = name.mid(kContentPrefix.size()).toLongLong(&ok, 10);
    return ok;
}

bool IsWithin(const QString& path, const QString& base)
{
    return path == base || path.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/'));
}

// The path with every link of its existing part resolved.
QString ResolveExisting(const QString& path)
{
    QString existing = path;
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const int cut = existing.lastIndexOf(QLatin1Char('/'));
        if (cut < 0)
            return path;
        rest = existing.mid(cut) + rest;
        existing = existing.left(cut);
    }
    const QString canonical = QFileInfo(existing.isEmpty() ? QStringLiteral("/") : existing).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical + rest;
}

}

void UpdateLayout::SetInstallLocation(const QString& path) { installLocation_ = path; }

QString UpdateLayout::GetInstallLocation()
{
    return installLocation_.isEmpty() ? System::Environment::GetCurrentApplicationDirectory() : installLocation_;
}

QString UpdateLayout::GetLocalRegistryPath()
{
    return Path::Combine(GetInstallLocation(), QStringLiteral("LocalRegistry.xml"));
}

QString UpdateLayout::GetDownloadDirectory() { return Path::Combine(GetInstallLocation(), QStringLiteral("Download")); }

QString UpdateLayout::GetContentDirectory() { return Path::Combine(GetInstallLocation(), QStringLiteral("Content")); }

QString UpdateLayout::GetPendingInstallDirectory()
{
    return Path::Combine(GetInstallLocation(), QStringLiteral("PendingInstall"));
}

QString UpdateLayout::GetPendingSetupDirectory()
{
    return Path::Combine(GetPendingInstallDirectory(), QStringLiteral("Setup"));
}

QString UpdateLayout::GetPendingServiceStartupDirectory()
{
    return Path::Combine(GetPendingInstallDirectory(), QStringLiteral("ServiceStartup"));
}

QString UpdateLayout::GetInstallResultDirectory()
{
    return Path::Combine(GetInstallLocation(), QStringLiteral("InstallResult"));
}

QString UpdateLayout::GetContentUsageDirectory()
{
    return Path::Combine(System::Environment::GetGlobalApplicationDataDirectory(),
        QStringLiteral("Lunetra/Lunetra Internet/ContentUsage"));
}

QString UpdateLayout::GetLocalUpdateItemsFileName() { return QStringLiteral("LocalUpdateItems.xml"); }

QString UpdateLayout::GetPendingInstallFileName() { return QStringLiteral("PendingInstall.xml"); }

QString UpdateLayout::GetItemsInfoFileName() { return QStringLiteral("ItemsInfo.xml"); }

QString UpdateLayout::GetInstallResultFileName() { return QStringLiteral("InstallResult.csv"); }

QStringList UpdateLayout::GetSortedSubdirectories(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    std::sort(names.begin(), names.end());
    return names;
}

QString UpdateLayout::GetNextSubdirectoryName(const QString& folder)
{
    const QStringList names = GetSortedSubdirectories(folder);
    return names.isEmpty() ? QStringLiteral("0") : names.last() + QLatin1Char('0');
}

QString UpdateLayout::GetNewContentDirectoryPath()
{
    long long greatest = 0;
    for (const QString& name : ContentFolderNames()) {
        long long number = 0;
        if (ReadContentNumber(name, number) && number > greatest)
            greatest = number;
    }
    return Path::Combine(
        GetInstallLocation(), kContentPrefix + QStringLiteral("%1").arg(greatest + 1, 8, 10, QLatin1Char('0')));
}

QStringList UpdateLayout::GetOutdatedContentDirectories()
{
    const QString usage = GetContentUsageDirectory();
    QSet<unsigned int> running;
    for (unsigned int id : System::Process::GetProcesses())
        running.insert(id);

    QStringList result;
    QString newest;
    long long greatest = 0;
    for (const QString& name : ContentFolderNames()) {
        long long number = 0;
        if (ReadContentNumber(name, number) && number > greatest) {
            greatest = number;
            newest = Path::Combine(GetInstallLocation(), name);
        }
        bool inUse = false;
        for (const QString& marker : QDir(Path::Combine(usage, name)).entryList(QDir::Files | QDir::Hidden)) {
            const int cut = marker.indexOf(QLatin1Char('_'));
            bool ok = false;
            const unsigned int id = cut < 0 ? 0 : marker.mid(cut + 1).toUInt(&ok, 10);
            if (ok && running.contains(id)) {
                inUse = true;
                break;
            }
        }
        if (!inUse)
            result.append(Path::Combine(GetInstallLocation(), name));
    }
    result.removeAll(newest);
    return result;
}

QString UpdateLayout::ToLocalPath(const QString& path, const QString& base)
{
    if (!UpdateRegistry::IsValidItemPath(path) || base.isEmpty())
        return QString();
    QString local = path.left(path.indexOf(QLatin1Char('<')));
    local.replace(Path::AltDirectorySeparator, Path::DirectorySeparator);
    const QString result = Path::Combine(base, local);
    const QString cleanBase = QDir::cleanPath(QDir(base).absolutePath());
    const QString cleanResult = QDir::cleanPath(QDir(base).absoluteFilePath(local));
    if (!IsWithin(cleanResult, cleanBase) || !IsWithin(ResolveExisting(cleanResult), ResolveExisting(cleanBase)))
        return QString();
    return result;
}

QString UpdateLayout::ToDownloadUrl(const QString& path, const QString& folderUrl)
{
    if (!UpdateRegistry::IsValidItemPath(path))
        return QString();
    const int cut = path.indexOf(QLatin1Char('<'));
    QString url;
    if (cut < 0) {
        url = folderUrl + path;
    } else {
        const QString location = path.mid(cut + 1);
        url = location.contains(QLatin1String("://")) ? location : folderUrl + location;
    }
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    return url;
}

}
}
}
