#include "Update/ContentUsage.h"

#include "System/Environment.h"
#include "System/IO/Path.h"

#include <QFile>
#include <QFileInfo>

namespace Tovik {
namespace Update {

QString ContentUsage::ChooseFolderName(const QStringList& contentFolderNames)
{
    QString best = QStringLiteral("Content");
    for (const QString& name : contentFolderNames)
        if (QString::compare(name, best, Qt::CaseInsensitive) > 0)
            best = name;
    return best;
}

QString ContentUsage::UsageRoot()
{
    using System::IO::Path;
    return Path::Combine(Path::Combine(Path::Combine(System::Environment::GetGlobalApplicationDataDirectory(),
                                           QStringLiteral("Lunetra")),
                             QStringLiteral("Lunetra Internet")),
        QStringLiteral("ContentUsage"));
}

bool ContentUsage::CreateMarker(const QString& path, QString* error)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return true;
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isSymLink() && existing.isFile()
        && existing.ownerId() == QFileInfo(QStringLiteral("/proc/self")).ownerId())
        return true;
    *error = file.errorString();
    return false;
}

}
}
