#include "Network/Private/ComPort/HuaweiAutorun.h"

#include "System/IO/Directory.h"
#include "System/IO/File.h"
#include "System/IO/IOException.h"
#include "System/IO/Path.h"
#include "System/Logger.h"
#include "System/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Tovik {
namespace Network {
namespace Private {

using System::IO::Directory;
using System::IO::IOException;
namespace IO = System::IO;

HuaweiAutorun::HuaweiAutorun(const QString& serviceDir, const QString& logName)
    : serviceDir_(serviceDir)
    , logName_(logName)
{
}

QStringList HuaweiAutorun::GetAutorunFileNames()
{
    return {QStringLiteral("DataCard_Setup.exe"), QStringLiteral("DataCard_Setup64.exe"),
        QStringLiteral("DCService.exe"), QStringLiteral("DCSHelper.exe")};
}

QString HuaweiAutorun::GetBackupDir() const { return IO::Path::Combine(serviceDir_, QStringLiteral("TovikTmp")); }

QString HuaweiAutorun::File(const QString& name) const { return IO::Path::Combine(serviceDir_, name); }

QString HuaweiAutorun::Backup(const QString& name) const { return IO::Path::Combine(GetBackupDir(), name); }

bool HuaweiAutorun::Disable()
{
    // Compared as canonical paths: a link to the folder is the folder.
    const QString serviceDir = QFileInfo(serviceDir_).canonicalFilePath();
    const QVector<unsigned int> processes =
        serviceDir.isEmpty() ? QVector<unsigned int>() : System::Process::GetProcesses();
    for (unsigned int pid : processes) {
        const QString path = System::Process::GetProcessPath(pid);
        if (path.isEmpty())
            continue;
        if (QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath() != serviceDir)
            continue;
        if (!System::Process::Kill(pid, 0)) {
            TOVIK_LOG_ERROR(logName_ << ": cannot kill process with PID: " << pid);
            return false;
        }
    }
    try {
        if (!Directory::Exists(serviceDir_))
            Directory::Create(serviceDir_, false);
    } catch (const IOException& e) {
        TOVIK_LOG_WARN(logName_ << ": Cannot create backup dir: " << e.GetMessage());
    }
    for (const QString& name : GetAutorunFileNames()) {
        const QString file = File(name);
        const QString backup = Backup(name);
        try {
            if (QFileInfo(file).isFile() && IO::File::GetLength(file) != 0) {
                Directory::Create(GetBackupDir(), false);
                IO::File::Copy(file, backup, false);
                IO::File::SetReadOnly(backup);
                IO::File::SetHidden(backup);
                // The program goes only once its copy is known to be whole.
                if (!IsSameContent(file, backup)) {
                    IO::File::Delete(backup, true);
                    throw IOException(QStringLiteral("the backup differs from ") + file);
                }
                IO::File::Delete(file, true);
            }
        } catch (const IOException& e) {
            TOVIK_LOG_WARN(logName_ << ": Cannot backup Huawei's file: " << file << ", error: " << e.GetMessage());
        }
        if (QFileInfo::exists(file))
            continue;
        try {
            QFile placeholder(file);
            if (!placeholder.open(QIODevice::WriteOnly))
                throw IOException(
                    QStringLiteral("Cannot create ") + file + QStringLiteral(": ") + placeholder.errorString());
            placeholder.close();
            IO::File::SetReadOnly(file);
            IO::File::SetHidden(file);
        } catch (const IOException& e) {
            TOVIK_LOG_WARN(
                logName_ << ": Cannot create an empty file to prevent some Huawei's autorun: " << e.GetMessage());
        }
    }
    return true;
}

void HuaweiAutorun::Enable()
{
    for (const QString& name : GetAutorunFileNames()) {
        const QString file = File(name);
        const QString backup = Backup(name);
        if (QFileInfo(backup).isFile()) {
            try {
                IO::File::Delete(file, true);
            } catch (const IOException& e) {
                TOVIK_LOG_WARN(logName_ << ": Cannot delete file: " << e.GetMessage());
            }
            try {
                IO::File::Copy(backup, file, false);
                // The backup is the only copy until the restored file is known to be whole.
                if (!IsSameContent(backup, file))
                    throw IOException(QStringLiteral("the restored file differs from ") + backup);
                IO::File::Delete(backup, true);
            } catch (const IOException& e) {
                TOVIK_LOG_WARN(logName_ << ": Cannot copy file: " << e.GetMessage());
            }
            continue;
        }
        try {
            if (QFileInfo(file).isFile() && IO::File::GetLength(file) == 0)
                IO::File::Delete(file, true);
        } catch (const IOException& e) {
            TOVIK_LOG_WARN(logName_ << ": Cannot delete file: " << e.GetMessage());
        }
    }
    // Only an emptied backup folder goes: a backup that was not restored stays.
    const QString backupDir = GetBackupDir();
    if (!Directory::Exists(backupDir))
        return;
    if (!QDir(backupDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty()) {
        TOVIK_LOG_WARN(logName_ << ": Cannot delete backup directory: " << backupDir << " still holds files");
        return;
    }
    try {
        Directory::Delete(backupDir, true);
    } catch (const IOException& e) {
        TOVIK_LOG_WARN(logName_ << ": Cannot delete backup directory: " << e.GetMessage());
    }
}

bool HuaweiAutorun::IsSameContent(const QString& first, const QString& second)
{
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    while (!a.atEnd()) {
        if (a.read(1 << 16) != b.read(1 << 16))
            return false;
    }
    return true;
}

}
}
}
