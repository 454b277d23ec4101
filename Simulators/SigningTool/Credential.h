#pragma once

#include <QByteArray>
#include <QSslCertificate>

namespace SigningTool {

// A certificate with its private key, both PEM. The key never leaves the test process.
struct Credential
{
    QByteArray certificatePem;
    QByteArray privateKeyPem;

    bool IsNull() const { return certificatePem.isEmpty(); }
    QSslCertificate Certificate() const;
    QByteArray CertificateDer() const;
    // Base64 of the DER form: the text of a certificate in an update index.
    QByteArray CertificateBase64() const;
    // SHA-1 of the DER form: raw bytes, and as the lower-case hexadecimal text manifests and
    // update indexes carry.
    QByteArray Fingerprint() const;
    QByteArray FingerprintHex() const;
};

}
