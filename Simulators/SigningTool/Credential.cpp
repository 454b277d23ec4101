#include "Credential.h"

#include <QCryptographicHash>

namespace SigningTool {

QSslCertificate Credential::Certificate() const { return QSslCertificate(certificatePem, QSsl::Pem); }

QByteArray Credential::CertificateDer() const { return Certificate().toDer(); }

QByteArray Credential::CertificateBase64() const { return CertificateDer().toBase64(); }

QByteArray Credential::Fingerprint() const { return Certificate().digest(QCryptographicHash::Sha1); }

QByteArray Credential::FingerprintHex() const { return Fingerprint().toHex(); }

}
