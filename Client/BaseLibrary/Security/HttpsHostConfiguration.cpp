/*
 * Holds one host's CA list, which starts empty with system certificates in use; both adders append
 * in call order.
 */
#include "Security/HttpsHostConfiguration.h"

namespace Tovik {
namespace Security {

HttpsHostConfiguration::HttpsHostConfiguration()
    : useSystemCertificates_(true)
{
}

void HttpsHostConfiguration::AddCaCertificate(const QSslCertificate& certificate)
{
    caCertificates_.append(certificate);
}

void HttpsHostConfiguration::AddCaCertificates(const QList<QSslCertificate>& certificates)
{
    caCertificates_.append(certificates);
}

}
}
