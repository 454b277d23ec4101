#pragma once

#include <QByteArray>
#include <QString>

namespace Platform {

// Code signing: a file is signed when a detached CMS signature "<file>.p7s" (DER) beside it verifies
// over the file's bytes with a signer that chains to one of the product's trusted roots. The roots
// are the PEM files of TrustStoreDir(). Revocation is not checked.
class Trust
{
public:
    static QString TrustStoreDir();
    static QString SignaturePath(const QString& path);

    // Reads the file once and checks those bytes; links and missing files are never signed.
    static bool IsFileSigned(const QString& path);
    static bool VerifyDetached(const QByteArray& content, const QByteArray& signature);
};

}
