#pragma once

#include <QString>

namespace Tovik {
namespace Security {

class SecurityConfiguration;

// The maker's public certificates that the service and its helper programs trust alike.
class BuiltInCertificates
{
public:
    // Base64 of the DER encodings.
    static const char* const CustomerCertificate;
    static const char* const ReservedCertificate;
    static const char* const RootCertificate;

    // Enables security and sets the built-in certificates on the file-system and update parts,
    // logging their SHA-1 digests with the prefix. The caller holds the configuration's lock.
    static void Configure(SecurityConfiguration& configuration, const QString& logPrefix);
};

}
}
