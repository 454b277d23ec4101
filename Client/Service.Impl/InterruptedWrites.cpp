#include "InterruptedWrites.h"

#include "System/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace Tovik {

void RemoveInterruptedWrites(const QString& path)
{
    const QFileInfo file(path);
    const QDir folder = file.absoluteDir();
    const QRegularExpression copy(
        QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(file.fileName())));
    const QStringList names = folder.entryList(
        {file.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!copy.match(name).hasMatch())
            continue;
        if (QFile::remove(folder.filePath(name)))
            TOVIK_LOG_INFO("Removed " << folder.filePath(name) << ", a write of " << path << " that did not end");
        else
            TOVIK_LOG_WARN("Cannot remove " << folder.filePath(name) << ", a write of " << path << " that did not end");
    }
}

}
