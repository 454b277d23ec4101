#include "InterruptedWrites.h"

#include "System/Logger.h"

#include <QDateTime>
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
    const QDateTime stored = file.exists() ? file.lastModified() : QDateTime();
    for (const QString& name : names) {
        if (!copy.match(name).hasMatch())
            continue;
        // A save that frees the old file later holds it under the same form of name until then; it
        // is the file the present one replaced, so it was written no later than the present one.
        const QFileInfo found(folder.filePath(name));
        const QString what = stored.isValid() && found.lastModified() <= stored
            ? QStringLiteral(", the replaced copy of ") + path + QStringLiteral(" held until its release")
            : QStringLiteral(", a write of ") + path + QStringLiteral(" that did not end");
        if (QFile::remove(found.filePath()))
            TOVIK_LOG_INFO("Removed " << found.filePath() << what);
        else
            TOVIK_LOG_WARN("Cannot remove " << found.filePath() << what);
    }
}

}
