// Prints, one per line, what the process-wide crypto binding answers:
//   bound=<0|1> aes=<ciphertext bytes> signature=<0|1> hmac=<hex>
// argv[1]: the settings key; argv[2], argv[3]: a PEM public key file, a data file and argv[4] its
// SHA-1 signature file.
#include "Security/OpenSsl.h"
#include "Security/SecurityUtils.h"
#include "System/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslKey>

#include <cstdio>

using Tovik::Security::SecurityUtils;

static QByteArray ReadFile(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    Tovik::System::Settings::InitializeSettings(QString::fromLocal8Bit(argv[1]));
    const QSslKey key(ReadFile(argv[2]), QSsl::Rsa, QSsl::Pem, QSsl::PublicKey);
    const bool signature =
        SecurityUtils::VerifySignature(ReadFile(argv[3]), ReadFile(argv[4]), key, QCryptographicHash::Sha1);
    const QByteArray aes = SecurityUtils::EncryptAes128(QByteArray(16, 'a'), QByteArray(16, 'k'), QByteArray(16, 'i'));
    const QByteArray hmac = SecurityUtils::CalculateHmac("data", "key", QCryptographicHash::Sha1);
    printf("bound=%d aes=%d signature=%d hmac=%s\n", OpenSsl::GetInstance().IsAllBound() ? 1 : 0, aes.size(),
        signature ? 1 : 0, hmac.toHex().constData());
    return 0;
}
