#include "Platform/Trust.h"

#include "Platform/Library.h"

#include "lunetra_trust.h"

#include <QFile>
#include <QFileInfo>

#include <climits>

namespace Platform {

namespace {

// The C check links the crypto library: loaded from beside this library with the first check, so
// that a program that makes none never maps it.
struct CoreTrust
{
    decltype(&lunetra_trust_store_folder) storeFolder = nullptr;
    decltype(&lunetra_trust_file_signed) fileSigned = nullptr;
    decltype(&lunetra_trust_verify_detached) verifyDetached = nullptr;
};

const char kCoreTrustFileName[] = "libPlatformCoreTrust.so";

const CoreTrust& Core()
{
    static const CoreTrust core = [] {
        static const char anchor = 0;
        CoreTrust bound;
        void* handle =
            Library::Open(QFileInfo(Library::PathOf(&anchor)).absolutePath() + QLatin1Char('/') + QLatin1String(kCoreTrustFileName));
        if (!handle)
            return bound;
        bound.storeFolder = reinterpret_cast<decltype(bound.storeFolder)>(Library::Symbol(handle, "lunetra_trust_store_folder"));
        bound.fileSigned = reinterpret_cast<decltype(bound.fileSigned)>(Library::Symbol(handle, "lunetra_trust_file_signed"));
        bound.verifyDetached =
            reinterpret_cast<decltype(bound.verifyDetached)>(Library::Symbol(handle, "lunetra_trust_verify_detached"));
        // Half a table would make some checks pass through a different path than others.
        if (!bound.storeFolder || !bound.fileSigned || !bound.verifyDetached) {
            Library::Close(handle);
            return CoreTrust();
        }
        return bound;
    }();
    return core;
}

}

QString Trust::TrustStoreDir()
{
    char folder[PATH_MAX];
    const CoreTrust& core = Core();
    return core.storeFolder && core.storeFolder(folder, sizeof folder) > 0 ? QFile::decodeName(folder) : QString();
}

QString Trust::SignaturePath(const QString& path) { return path + QStringLiteral(".p7s"); }

bool Trust::IsFileSigned(const QString& path)
{
    const CoreTrust& core = Core();
    return !path.isEmpty() && core.fileSigned && core.fileSigned(QFile::encodeName(path).constData()) == 1;
}

bool Trust::VerifyDetached(const QByteArray& content, const QByteArray& signature)
{
    const CoreTrust& core = Core();
    return core.verifyDetached
        && core.verifyDetached(content.constData(), static_cast<size_t>(content.size()), signature.constData(),
               static_cast<size_t>(signature.size()))
        == 1;
}

}
