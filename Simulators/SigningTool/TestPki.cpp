#include "TestPki.h"

#include "CertificateFactory.h"

namespace SigningTool {

namespace {

const qint64 kDay = 24 * 3600;

CertificateOptions Options(const QString& name, bool isCa = false)
{
    CertificateOptions options;
    options.commonName = name;
    options.isCa = isCa;
    return options;
}

}

const TestPki& TestPki::Get()
{
    static const TestPki pki;
    return pki;
}

TestPki::TestPki()
{
    root = CertificateFactory::CreateRoot(QStringLiteral("Test Root"));
    customer = CertificateFactory::CreateIssued(root, Options(QStringLiteral("Test Customer CA"), true));
    otherCa = CertificateFactory::CreateIssued(root, Options(QStringLiteral("Test Other CA"), true));
    signer = CertificateFactory::CreateIssued(customer, Options(QStringLiteral("Test Signer")));
    CertificateOptions expired = Options(QStringLiteral("Test Expired Signer"));
    expired.notBefore = -3 * kDay;
    expired.notAfter = -kDay;
    expiredSigner = CertificateFactory::CreateIssued(customer, expired);
    CertificateOptions future = Options(QStringLiteral("Test Future Signer"));
    future.notBefore = kDay;
    future.notAfter = 3 * kDay;
    notYetValidSigner = CertificateFactory::CreateIssued(customer, future);
    CertificateOptions dsa = Options(QStringLiteral("Test DSA Signer"));
    dsa.keyType = KeyType::Dsa;
    dsaSigner = CertificateFactory::CreateIssued(customer, dsa);
    wrongIssuerSigner = CertificateFactory::CreateIssued(otherCa, Options(QStringLiteral("Test Wrong Issuer Signer")));
    reserved = CertificateFactory::CreateRoot(QStringLiteral("Test Reserved Root"));
    reservedSigner = CertificateFactory::CreateIssued(reserved, Options(QStringLiteral("Test Reserved Signer"), true));
    reservedSubSigner =
        CertificateFactory::CreateIssued(reservedSigner, Options(QStringLiteral("Test Reserved Sub Signer")));
    stranger = CertificateFactory::CreateRoot(QStringLiteral("Test Stranger Root"));
    strangerSigner = CertificateFactory::CreateIssued(stranger, Options(QStringLiteral("Test Stranger Signer")));
}

}
