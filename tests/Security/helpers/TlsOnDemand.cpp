// Gives a security configuration the built-in certificates as a set-up for first use, and prints
// whether the TLS library was mapped before and after that first use and whether the customer
// certificate was then set: "before=<0|1> after=<0|1> customer=<0|1>".
#include "Security/BuiltInCertificates.h"
#include "Security/SecurityConfiguration.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>

#include <cstdio>

namespace {

bool TlsMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libssl");
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    using namespace Tovik::Security;
    SecurityConfiguration configuration;
    configuration.SetSecurityEnabled(true);
    configuration.SetFileSystemSetUp([](SecureFileSystemConfiguration& files) {
        files.SetCustomerCertificate(
            QSslCertificate(QByteArray::fromBase64(BuiltInCertificates::CustomerCertificate), QSsl::Der));
    });
    const bool before = TlsMapped();
    const bool customer = !configuration.GetFileSystemConfiguration().GetCustomerCertificate().isNull();
    std::printf("before=%d after=%d customer=%d\n", before ? 1 : 0, TlsMapped() ? 1 : 0, customer ? 1 : 0);
    return 0;
}
