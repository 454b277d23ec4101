#include "FirmwarePackage.h"

#include "Platform/Files.h"
#include "Platform/Sessions.h"
#include "Platform/Trust.h"
#include "Security/SecureFileSystemConfiguration.h"
#include "System/IO/File.h"
#include "System/Logger.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSslCertificate>

namespace Tovik {

namespace {

// Only root and the user running the flasher may own what it runs, and no one else may change it;
// a link is refused, as what it points to may change.
bool SafeToRun(const QString& path)
{
    Platform::Files::Info info;
    if (!Platform::Files::Status(path, &info, false) || info.type == Platform::Files::Type::Link)
        return false;
    const unsigned self = static_cast<unsigned>(Platform::Sessions::EffectiveUserId());
    if (info.owner != 0 && info.owner != self) {
        TOVIK_LOG_ERROR("The firmware package holds " << path << ", owned by another user (" << info.owner << ")");
        return false;
    }
    return (info.mode & 022) == 0;
}

// The folder and everything in it: the tool may load or start any of its files.
bool FolderSafeToRun(const QString& folder, const QString& tool)
{
    if (!SafeToRun(folder) || !SafeToRun(tool))
        return false;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        if (!SafeToRun(it.next()))
            return false;
    return true;
}

// The product's trust store: every certificate is a trust anchor, and the one that is not its own
// issuer is the customer certificate that package signers must be issued by.
void LoadTrustStore(Security::SecureFileSystemConfiguration& configuration)
{
    const QDir store(Platform::Trust::TrustStoreDir());
    QList<QSslCertificate> certificates;
    for (const QFileInfo& file : store.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name))
        certificates += QSslCertificate::fromPath(file.filePath(), QSsl::Pem);
    configuration.AddTrustedCertificates(certificates);
    for (const QSslCertificate& certificate : certificates) {
        if (certificate.issuerInfo(QSslCertificate::CommonName)
            != certificate.subjectInfo(QSslCertificate::CommonName)) {
            configuration.SetCustomerCertificate(certificate);
            break;
        }
    }
}

}

FirmwarePackage::Result FirmwarePackage::Check(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return NoArgument;
    const QFileInfo first(arguments.first());
    if (!first.exists())
        return NotFound;

    if (first.isDir()) {
        TOVIK_LOG_INFO("Treating the 1st argument as a directoty");
        const QDir folder(first.absoluteFilePath());
        QStringList tools;
        for (const QFileInfo& file : folder.entryInfoList(QDir::Files, QDir::Unsorted)) {
            if (System::IO::File::IsExecutable(file.absoluteFilePath()))
                tools << file.fileName();
        }
        if (tools.size() != 1) {
            TOVIK_LOG_ERROR(
                "Could not find exactly one executable in the specified dir. Found " << tools.size() << ":");
            for (const QString& name : tools)
                TOVIK_LOG_INFO(name);
            return tools.isEmpty() ? NoExecutable : InvalidContent;
        }
        // Further arguments are not the tool's: a package's tool always runs without any.
        program_ = folder.absoluteFilePath(tools.first());
        arguments_.clear();
        workingDir_ = folder.absolutePath();
    } else {
        TOVIK_LOG_INFO("Treating the 1st argument as a file");
        program_ = first.absoluteFilePath();
        arguments_ = arguments.mid(1);
        workingDir_ = first.absolutePath();
    }
    if (!IsTrustedFolder(workingDir_, program_)) {
        TOVIK_LOG_ERROR(
            "The firmware package is not signed by a trusted signer or may be changed by other users: " << workingDir_);
        return InvalidContent;
    }
    return Accepted;
}

bool FirmwarePackage::IsTrustedFolder(const QString& folder, const QString& tool)
{
    if (!FolderSafeToRun(folder, tool))
        return false;
    Security::SecureFileSystemConfiguration configuration;
    LoadTrustStore(configuration);
    if (configuration.GetCustomerCertificate().isNull())
        return false;
    configuration.RegisterVerifiableDirectory(folder);
    return configuration.IsTrustedDirectory(folder);
}

}
