#include "InterruptedWrites.h"

#include "Platform/AtomicFile.h"
#include "System/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Tovik {

void RemoveInterruptedWrites(const QString& path)
{
    using Leftover = Platform::AtomicFile::Leftover;
    const QFileInfo file(path);
    const QDir folder = file.absoluteDir();
    // Only names the writer marks as its own: a file of the same name with another ending (a
    // backup someone made) stays. Copies named as older versions named theirs stay too, for the
    // same reason: they cannot be told from somebody's file.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        const Leftover kind = Platform::AtomicFile::LeftoverOf(file.fileName(), name);
        if (kind == Leftover::None)
            continue;
        const QString found = folder.filePath(name);
        const QString what = kind == Leftover::HeldOldFile
            ? QStringLiteral(", the replaced copy of ") + path + QStringLiteral(" held until its release")
            : QStringLiteral(", a write of ") + path + QStringLiteral(" that did not end");
        if (QFile::remove(found))
            TOVIK_LOG_INFO("Removed " << found << what);
        else
            TOVIK_LOG_WARN("Cannot remove " << found << what);
    }
}

}
