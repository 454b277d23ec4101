#include "Update/Private/DownloadVerifier.h"

#include "Update/Private/PackageDigest.h"
#include "Update/Private/UpdateLayout.h"

#include "Plugin/InterfaceProvider.h"
#include "Security/CertificateStorage.h"
#include "Security/SecurityConfiguration.h"
#include "Security/SecurityUtils.h"
#include "System/Lock.h"
#include "System/Logger.h"

#include <QSslCertificate>

namespace Tovik {
namespace Update {
namespace Private {

namespace {

const char kClassName[] = "UpdateDownloader";
}

bool DownloadVerifier::VerifyDownloadedFiles(const QString& downloadFolder, const QStringList& ids,
    const UpdateRegistry& records, const UpdateRegistry& index, System::CriticalSection& indexLock,
    const CancelQuery& isCanceled)
{
    Security::SecurityConfiguration* configuration =
        Plugin::InterfaceProvider::GetInterface<Security::SecurityConfiguration>();
    // Without a configuration nothing downloaded is trusted.
    if (configuration == nullptr)
        return false;
    try {
        auto securityEnabled = [configuration]() {
            System::Lock lock(*configuration);
            return configuration->IsSecurityEnabled();
        };
        Security::CertificateStorage authorized;
        if (securityEnabled()) {
            Security::CertificateStorage delivered;
            {
                System::Lock lock(indexLock);
                const QMap<QString, QString> certificates = index.GetCertificates();
                for (const QString& text : certificates) {
                    const QSslCertificate certificate(QByteArray::fromBase64(text.toLatin1()), QSsl::Der);
                    if (!certificate.isNull())
                        delivered.AddCertificate(certificate);
                }
            }
            System::Lock lock(*configuration);
            authorized = configuration->GetUpdateConfiguration().FilterAuthorizedCertificates(delivered);
        }

        for (const QString& id : ids) {
            if (isCanceled && isCanceled())
                return false;
            QString indexPath;
            QString indexMd5;
            ITEM_TYPE type;
            QString signature;
            QString certificateId;
            {
                System::Lock lock(indexLock);
                indexPath = index.GetPath(id);
                indexMd5 = index.GetMd5(id);
                type = index.GetItemType(id);
                signature = index.GetSignature(id);
                certificateId = index.GetSignatureCertificateId(id);
            }
            const QString localPath = UpdateLayout::ToLocalPath(indexPath, downloadFolder);
            if (localPath.isEmpty() || records.GetMd5(id).isEmpty()
                || !PackageDigest::FileMatches(localPath, records.GetMd5(id)))
                return false;
            if (isCanceled && isCanceled())
                return false;
            if (!PackageDigest::FileMatches(localPath, indexMd5))
                return false;
            if (!securityEnabled() || (type != ITEM_TYPE_Package && type != ITEM_TYPE_Updater))
                continue;
            if (signature.isEmpty() || certificateId.isEmpty()) {
                TOVIK_LOG_ERROR(kClassName << ": file is unsigned: " << localPath);
                return false;
            }
            const QByteArray fingerprint = QByteArray::fromHex(certificateId.toLatin1());
            const QByteArray signatureBytes = QByteArray::fromBase64(signature.toLatin1());
            bool trusted = false;
            {
                System::Lock lock(*configuration);
                const Security::SecureUpdateConfiguration& update = configuration->GetUpdateConfiguration();
                trusted =
                    update.IsTrustedFile(localPath, authorized, fingerprint, signatureBytes, QCryptographicHash::Sha1)
                    || update.IsTrustedFile(
                        localPath, authorized, fingerprint, signatureBytes, QCryptographicHash::Sha256);
            }
            if (!trusted) {
                TOVIK_LOG_ERROR(kClassName << ": Cannot verify signature for file: " << localPath);
                return false;
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

}
}
}
