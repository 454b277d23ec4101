/*
 * Holds three certificates as Base64 text and installs them in a security configuration. Configure
 * decodes each text when it is called and gives the customer certificate to both the file-system
 * and the update part, but the reserved one to the update part alone. The root and customer
 * certificates together then form the trusted list of both parts. Along the way a digest of each
 * certificate goes to the log, so a log shows which set a process runs with.
 */
#include "Security/BuiltInCertificates.h"

#include "Security/SecurityConfiguration.h"
#include "System/Logger.h"

#include <QCryptographicHash>
#include <QSslCertificate>

namespace Tovik {
namespace Security {

// The adjacent literals join into one unbroken Base64 text, so the pieces must keep their order
// and a new certificate has to replace all of them together. Being a plain character pointer, the
// constant is ready before any code runs; a certificate object is built only in Configure.
const char* const BuiltInCertificates::CustomerCertificate =
    "MIIDWTCCAkGgAwIBAgIUAId5sQqd3qPoJaY2QgmZFZZsIbYwDQYJKoZIhvcNAQELBQAwMjEQMA4GA1UECgwHTHVuZXRyYTEeMBwG"
    "A1UEAwwVTHVuZXRyYSBJbnRlcm5ldCBSb290MB4XDTI2MTIxNzExMTkzNVoXDTQ2MTIxMjExMTkzNVowNjEQMA4GA1UECgwHTHVu"
    "ZXRyYTEiMCAGA1UEAwwZTHVuZXRyYSBJbnRlcm5ldCBDdXN0b21lcjCCASIwDQYJKoZIhvcNAQEBBQADggEPADCCAQoCggEBAKzb"
    "OfvXoEBPRIyC4s54oGhJORd8v5uDSx9v8IHtdFn/b1kXQQ9LjBsaIhdmTpd4MrKncaYjNdPibm50gXDyXTLAfgvfw6NrwNZWzjyI"
    "M+pB13yJBJnZq5n9/P8WkUhxSERyZK2SAAEU6WOTFpYj82TgcYcWrE3YyMnx83LhBUIt6VNdJARjJetrwMEKVQ87kdpAqZbAR8fW"
    "HnWtxqvaCnEQwfpyBGvLBvJf0Uw3wHwRZluzHlJbbpoHPxA1dp01kCOSVSYBZbphRUZTHPixlQr6P+c410Oc9D+dUae4OXRj6wgU"
    "fs4SvEuTeBZENWaMoLI4ctYldD8DTU2O1lhZuAkCAwEAAaNjMGEwDwYDVR0TAQH/BAUwAwEB/zAOBgNVHQ8BAf8EBAMCAoQwHQYD"
    "VR0OBBYEFCEWlejrnQJYrzchwoiDq4EkjDcpMB8GA1UdIwQYMBaAFM3KLX8S3/1a06GcC77azDkp7BZuMA0GCSqGSIb3DQEBCwUA"
    "A4IBAQAiXBlcAy0Z8Nfmk7OXoRZ4OjWXnx3u+GSJmESUUmTKnTm18pGNTMHiGHwVrXO3S27sWuA5LX5lN56/BegQqqVSAw43zM4N"
    "5y4uN/PuuMYOim/R9bDLAu7S2pq8H2dLGll5H8TyEB8+pam98PelAJvUWCS1QhzJs6xeo0u6rmK89DaOtjOU8Tm7ZFmCaJ2vmLQz"
    "PfiYQZMgY2djqKS5WwIoP7W8anKVCvqvqI1DrQV/rO1wsVaoTCvgjNs/nFGaAjXnlZN+XIsnomXpwoe1uqXNOrJ31TS3aK+ziEdB"
    "cUMoF+DW6cWsTOASjezW0+X3bM3GhBjLxfj4juxGyuEFD/qK";
// Used for the update part only, and not put in the trusted list.
const char* const BuiltInCertificates::ReservedCertificate =
    "MIIDWTCCAkGgAwIBAgIUAId5sQqd3qPoJaY2QgmZFZZsIbcwDQYJKoZIhvcNAQELBQAwMjEQMA4GA1UECgwHTHVuZXRyYTEeMBwG"
    "A1UEAwwVTHVuZXRyYSBJbnRlcm5ldCBSb290MB4XDTI2MTIxNzExMTkzNVoXDTQ2MTIxMjExMTkzNVowNjEQMA4GA1UECgwHTHVu"
    "ZXRyYTEiMCAGA1UEAwwZTHVuZXRyYSBJbnRlcm5ldCBSZXNlcnZlZDCCASIwDQYJKoZIhvcNAQEBBQADggEPADCCAQoCggEBALC7"
    "4GQapArcxr+FvMEOXrApIt+M4jGNwnONpi4iOITsYOR/dsu26PqGgIAyjWX0M50RAUBnABfss4pWAORxemBgwd/cXGBaqoYtew1a"
    "8PiEj1CQ4Mr7lf33rcd+MP3ARRJ3fIthQsK5xJNf1VObgpkTlZ8/dQs3Bto2r4nH+RFl7OU+sEQ07Yx3bGN3xur2gH+yHeWzyrgU"
    "Z7GxoBpT6DhdPFdlR/WocxuJRzxkq5IQYhVk0+UP+lfvN0EoSfQZ5dGqNKzfAhrAl0/QZg+/+449hWK2B3NYfrF1UIM+heg3Ddmm"
    "1LtOmNyJBRzUGjNOQs6TTy2/mABE1NAgx7uAl5ECAwEAAaNjMGEwDwYDVR0TAQH/BAUwAwEB/zAOBgNVHQ8BAf8EBAMCAoQwHQYD"
    "VR0OBBYEFC67p+3MgfSu1RhmgLZdebpofzwzMB8GA1UdIwQYMBaAFM3KLX8S3/1a06GcC77azDkp7BZuMA0GCSqGSIb3DQEBCwUA"
    "A4IBAQCU/ltXyEamlLwDo6S0x8pNL2iI/+u6uD6NCzPW+cjS/ZHBgV16tS3h9REziJACA/qVxoEQomfan36agd/QULB6LWFPoBhE"
    "IYsJZMQi/wNrswoR0InSBHKtEyzwhmzatgT4idzGP6pXsFqS6aSFW9t3vnfKmKQvgmyMmvZjY2/c1cUyYW0rxp1TKerAOG3+K0OE"
    "/A0uMdLfs2reacEXQJ/IS5E/RsKQm+478NSum67PctTgJlxlapHyzgToEOfX1k3BaMLAUqPe+uyZPnJoBc0O7FjicVtrXvdfz8ko"
    "JmF475VibOpCeaQalpIZ4Qq/SiCsVpaVEvdDApyb0AaV3PxL";
// Enters the configuration only through the trusted list; it is not set as a customer or reserved
// certificate.
const char* const BuiltInCertificates::RootCertificate =
    "MIIDVTCCAj2gAwIBAgIUS8fdJbdidyivo9+2bgj+TRtuBcUwDQYJKoZIhvcNAQELBQAwMjEQMA4GA1UECgwHTHVuZXRyYTEeMBwG"
    "A1UEAwwVTHVuZXRyYSBJbnRlcm5ldCBSb290MB4XDTI2MTIxNzExMTkzNVoXDTQ2MTIxMjExMTkzNVowMjEQMA4GA1UECgwHTHVu"
    "ZXRyYTEeMBwGA1UEAwwVTHVuZXRyYSBJbnRlcm5ldCBSb290MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAtqUcKzEb"
    "3+O0KOh1X6uYP83Vg1bUVvGddTzoll4c11vHAf9J3Dmyj3+2Nmp626itdm33SvDoimJG+FMwWKJ71LcZw8cx5ngRzaP/Z4NPzqPE"
    "hqV73dz2mDYzDyyefFWqIQL2el26aDurJlpA5Hp4i/qeMOj3/YiwPWqWpKGIyx3s7nF1A62IFlpV6O/5oYPHJLFhoB+HTFEYBUVX"
    "2Z1e0tcJ6SD3wc24L1XkPHE7lxfgBLG6O0UbJ1HvxG9Fjt0V1I7y8u9FPYIJf9zmomrvKrOpp3AupcAa6Zmn8vVrcngD04h/siU7"
    "r9gyicVppGjx68zwsRyCHXq8eeNYDx9+mQIDAQABo2MwYTAdBgNVHQ4EFgQUzcotfxLf/VrToZwLvtrMOSnsFm4wHwYDVR0jBBgw"
    "FoAUzcotfxLf/VrToZwLvtrMOSnsFm4wDwYDVR0TAQH/BAUwAwEB/zAOBgNVHQ8BAf8EBAMCAQYwDQYJKoZIhvcNAQELBQADggEB"
    "AAet6ycHBguE+++GAw7sORDWlGSbjeb7z4hqSTHs0yD/m4Tnb44diO/Y5+LL86C4ZcuqRVvf5eKQ/TwjMLG8T0F7BC/JZXE3U+MW"
    "d8h/zxTnemUFDynse3GfeHp3uTGaN3jOQ5flkGnHUqDC+92j7v5hF+beYlgLDZViiOU53N8/Y6er41zhgC+YVowWqhWHuxaOD7ld"
    "y4Ewgwz/6gadoQemzlwh5dA8y+hHthexDd/tHSsCZXnuUmY71XuIXDi4BlBu+MqgDaPiBT1sDpPO+9FUZ7RX7kt+y1a19kR/gum8"
    "38SMsAemvn5AYztlzS48X0eZ4XkPkNDBawVpDnjm6z0=";

namespace {

// Text that doesn't parse as a certificate comes back as a null certificate, not as an exception.
QSslCertificate DecodeCertificate(const char* base64)
{
    // The decoded bytes are raw DER, so the format has to be named: the constructor's default is
    // PEM, which looks for a text header that these constants don't have.
    return QSslCertificate(QByteArray::fromBase64(QByteArray(base64)), QSsl::Der);
}

// Gives the 20-byte digest as 40 lower-case hex digits for the log. CertificateStorage keys its
// entries by the raw 20 bytes, so a value copied from the log must be converted from hex before it
// is looked up there.
QString Fingerprint(const QSslCertificate& certificate)
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha1).toHex());
}

}

// The configuration changes in several steps. SecureFile takes the same lock before it consults
// the configuration, so with the lock held for the whole call it sees either none of these changes
// or all of them.
void BuiltInCertificates::Configure(SecurityConfiguration& configuration, const QString& logPrefix)
{
    configuration.SetSecurityEnabled(true);

    // Decoded once and used three times: for the file-system part, for the update part and in the
    // trusted list below.
    const QSslCertificate customer = DecodeCertificate(CustomerCertificate);
    configuration.GetFileSystemConfiguration().SetCustomerCertificate(customer);
    configuration.GetUpdateConfiguration().SetCustomerCertificate(customer);
    TOVIK_LOG_INFO(logPrefix << "Customer certificate: " << Fingerprint(customer));

    const QSslCertificate reserved = DecodeCertificate(ReservedCertificate);
    configuration.GetUpdateConfiguration().SetReservedCertificate(reserved);
    TOVIK_LOG_INFO(logPrefix << "Reserved certificate: " << Fingerprint(reserved));

    TOVIK_LOG_INFO(logPrefix << "Trusted certificates:");
    // The customer certificate is listed in its own right beside the root. The log shows the two
    // in this order, root first.
    const QList<QSslCertificate> trusted = {DecodeCertificate(RootCertificate), customer};
    for (const QSslCertificate& certificate : trusted)
        TOVIK_LOG_INFO("    " << Fingerprint(certificate));
    configuration.GetFileSystemConfiguration().AddTrustedCertificates(trusted);
    configuration.GetUpdateConfiguration().AddTrustedCertificates(trusted);
}

}
}
