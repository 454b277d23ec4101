#pragma once

#include <QList>
#include <QSslCertificate>

namespace Tovik {
namespace Security {

// Which CA certificates an https request to one host is checked against.
class HttpsHostConfiguration
{
public:
    HttpsHostConfiguration();

    bool UseSystemCertificates() const { return useSystemCertificates_; }
    void SetUseSystemCertificates(bool use) { useSystemCertificates_ = use; }
    const QList<QSslCertificate>& GetCaCertificates() const { return caCertificates_; }
    // Duplicates are kept.
    void AddCaCertificate(const QSslCertificate& certificate);
    void AddCaCertificates(const QList<QSslCertificate>& certificates);

private:
    bool useSystemCertificates_;
    QList<QSslCertificate> caCertificates_;
};

}
}
