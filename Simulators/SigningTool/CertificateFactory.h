#pragma once

#include "Credential.h"

#include <QString>

namespace SigningTool {

enum class KeyType
{
    Rsa,
    Dsa,
    Ec
};

struct CertificateOptions
{
    QString commonName;
    KeyType keyType = KeyType::Rsa;
    // Short keys keep test runs fast; these keys live only as long as the test process.
    int keyBits = 1024;
    bool isCa = false;
    // Validity relative to now, in seconds.
    qint64 notBefore = -3600;
    qint64 notAfter = 30 * 24 * 3600;
};

// Makes keys and X.509 v3 certificates, signed with SHA-256 by their issuer's key.
class CertificateFactory
{
public:
    static Credential CreateRoot(const QString& commonName);
    // A self-signed certificate with the given options (isCa is forced on).
    static Credential CreateSelfSigned(CertificateOptions options);
    static Credential CreateIssued(const Credential& issuer, const CertificateOptions& options);
};

}
