#include "Platform/Trust.h"

#include "lunetra_trust.h"

#include <QFile>

#include <climits>

namespace Platform {

QString Trust::TrustStoreDir()
{
    char folder[PATH_MAX];
    return lunetra_trust_store_folder(folder, sizeof folder) > 0 ? QFile::decodeName(folder) : QString();
}

QString Trust::SignaturePath(const QString& path) { return path + QStringLiteral(".p7s"); }

bool Trust::IsFileSigned(const QString& path)
{
    return !path.isEmpty() && lunetra_trust_file_signed(QFile::encodeName(path).constData()) == 1;
}

bool Trust::VerifyDetached(const QByteArray& content, const QByteArray& signature)
{
    return lunetra_trust_verify_detached(content.constData(), static_cast<size_t>(content.size()),
               signature.constData(), static_cast<size_t>(signature.size()))
        == 1;
}

}
