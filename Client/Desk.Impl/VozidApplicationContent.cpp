#include "VozidApplication.h"

#include "VozidSettings.h"

#include "System/GlobalLock.h"
#include "System/IO/Directory.h"
#include "System/IO/Path.h"
#include "System/Logger.h"
#include "System/Version.h"
#include "Update/ContentUsage.h"

#include "Platform/Paths.h"

#include <QFile>

namespace Tovik {

using System::IO::Path;

namespace {

const char kContentMutexName[] = "Lunetra_LunetraInternet_Content_ReadWrite_Mutex";
// Programs carry no ".exe" here.
const char* const kServicePrograms[] = {"LunetraInternetService", "Service"};

// What a program file runs on: its ELF class and machine; empty when it is no program.
QByteArray BinaryType(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray header = file.read(20);
    if (header.size() < 20
        || !header.startsWith("\x7f"
                              "ELF"))
        return QByteArray();
    return header.mid(4, 2) + header.mid(18, 2);
}

}

void VozidApplication::prepareContent()
{
    const QString installFolder = VozidSettings::GetInstallLocation();
    try {
        System::GlobalLock contentLock{QLatin1String(kContentMutexName)};
        const QString best = Update::ContentUsage::ChooseFolderName(
            System::IO::Directory::GetDirectories(installFolder, QStringLiteral("Content.*")));
        const QString usageRoot = Update::ContentUsage::UsageRoot();
        const QString usageFolder = Path::Combine(usageRoot, best);
        contentDirectory = Path::Combine(installFolder, best);
        contentUsageFile =
            Path::Combine(usageFolder, QStringLiteral("Vozid_") + QString::number(QCoreApplication::applicationPid()));
        // Every user's programs add and remove their own markers there, and only their own.
        QString error;
        if (!Platform::Paths::EnsureDir(usageRoot) || !Platform::Paths::EnsureSharedDir(usageFolder)
            || !Update::ContentUsage::CreateMarker(contentUsageFile, &error))
            TOVIK_LOG_ERROR("Failed to create content-usage file: " << contentUsageFile);
    } catch (const System::GlobalLockException& e) {
        if (contentDirectory.isEmpty())
            contentDirectory = Path::Combine(installFolder, QStringLiteral("Content"));
        TOVIK_LOG_ERROR("Failed to create content-usage file: " << contentUsageFile << " (" << e.GetMessage() << ")");
    }
}

void VozidApplication::cleanContent()
{
    if (contentUsageFile.isEmpty())
        return;
    try {
        System::GlobalLock contentLock{QLatin1String(kContentMutexName)};
        QFile marker(contentUsageFile);
        if (marker.exists() && !marker.remove())
            TOVIK_LOG_ERROR("Failed to delete content-usage file: " << contentUsageFile);
    } catch (const System::GlobalLockException&) {
        TOVIK_LOG_ERROR("Failed to delete content-usage file: " << contentUsageFile);
    }
}

bool VozidApplication::isApplicationCorrupted()
{
    const QByteArray own = BinaryType(QCoreApplication::applicationFilePath());
    if (own.isEmpty())
        return true;
    const QString installFolder = VozidSettings::GetInstallLocation();
    QByteArray service;
    for (const char* name : kServicePrograms) {
        service = BinaryType(Path::Combine(installFolder, QLatin1String(name)));
        if (!service.isEmpty())
            break;
    }
    if (service.isEmpty() || service != own)
        return true;
    return !areVersionsCorrect();
}

bool VozidApplication::areVersionsCorrect()
{
    const System::Version current = System::Version::RetrieveCurrentApplicationVersion();
    if (current == System::Version())
        return false;
    const QString installFolder = VozidSettings::GetInstallLocation();
    for (const char* name : kServicePrograms) {
        const QString path = Path::Combine(installFolder, QLatin1String(name));
        if (QFile::exists(path))
            return System::Version::RetrieveApplicationVersion(path) == current;
    }
    return false;
}

}
