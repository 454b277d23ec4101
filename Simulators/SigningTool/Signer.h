#pragma once

#include "Credential.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QString>

namespace SigningTool {

// Signatures made with a credential's private key.
class Signer
{
public:
    // A plain signature over the bytes (PKCS#1 v1.5 for RSA, DER for DSA) with the given digest
    // (Sha1, Sha256 or Md5), as checked against the certificate's public key.
    static QByteArray Sign(const QByteArray& data, const Credential& signer,
        QCryptographicHash::Algorithm digest = QCryptographicHash::Sha1);
    static QByteArray SignFile(
        const QString& path, const Credential& signer, QCryptographicHash::Algorithm digest = QCryptographicHash::Sha1);

    // A detached CMS signature (DER) carrying the signer and the chain certificates given.
    static QByteArray SignDetached(
        const QByteArray& data, const Credential& signer, const QList<Credential>& chain = {});
    // Writes "<path>.p7s" over the file's current bytes.
    static bool WriteDetachedSignature(
        const QString& path, const Credential& signer, const QList<Credential>& chain = {});
};

}
