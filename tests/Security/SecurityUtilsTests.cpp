/*
 * Pins down the cryptographic helpers: keyed hashes, AES in CBC mode, file hashes, signatures, and
 * certificate checks. Published vectors fix the exact output, and made-up inputs cover padding,
 * refusals and missing files. Several helpers report failure through an ordinary-looking value,
 * such as unchanged input or the hash of nothing, and these tests record which. The signature and
 * certificate tests draw on the shared test PKI, where the signer is issued by the customer CA and
 * that by the root.
 */
#include "Security/SecurityUtils.h"

#include "CertificateFactory.h"
#include "Signer.h"
#include "TestPki.h"
#include "TestRoot.h"

#include <QFile>

#include <gtest/gtest.h>

using Tovik::Security::SecurityUtils;
using namespace SigningTool;

namespace {

QByteArray Hex(const char* text) { return QByteArray::fromHex(text); }

struct HmacCase
{
    QCryptographicHash::Algorithm algorithm;
    QByteArray key;
    QByteArray data;
    // Lower-case hex, the form toHex() produces; it also names the case when a check fails.
    const char* digest;
};

}

TEST(SecurityUtilsHmac, MatchesRfc2202)
{
    // At 80 bytes the key exceeds the 64-byte block of SHA-1 and MD5, so HMAC has to hash it down
    // first. The shorter keys below are filled up with zeros instead.
    const QByteArray longKey(80, '\xaa');
    const QByteArray longData = "Test Using Larger Than Block-Size Key - Hash Key First";
    // At 73 bytes this is also longer than one block, so the inner hash runs over several.
    const QByteArray longerData = "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data";
    const HmacCase cases[] = {
        {QCryptographicHash::Sha1, QByteArray(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {QCryptographicHash::Sha1, "Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {QCryptographicHash::Sha1, QByteArray(20, '\xaa'), QByteArray(50, '\xdd'),
            "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {QCryptographicHash::Sha1, longKey, longData, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {QCryptographicHash::Sha1, longKey, longerData, "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
        {QCryptographicHash::Md5, QByteArray(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {QCryptographicHash::Md5, "Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {QCryptographicHash::Md5, longKey, longData, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {QCryptographicHash::Md5, longKey, longerData, "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    // The data comes before the key in this call, while the table lists the key first; both are
    // byte arrays, so a swap would compile.
    for (const HmacCase& c : cases)
        EXPECT_EQ(SecurityUtils::CalculateHmac(c.data, c.key, c.algorithm).toHex(), QByteArray(c.digest)) << c.digest;
}

TEST(SecurityUtilsAes, MatchesKnownVectorsForEachKeyLength)
{
    // NIST SP 800-38A, first CBC block of F.2.1, F.2.3 and F.2.5.
    const QByteArray iv = Hex("000102030405060708090a0b0c0d0e0f");
    // Exactly one 16-byte block, so no padding is involved and the result can be compared with the
    // published block as it is.
    const QByteArray plain = Hex("6bc1bee22e409f96e93d7e117393172a");
    // The three keys are 16, 24 and 32 bytes long, one for each function.
    const QByteArray key128 = Hex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray key192 = Hex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b");
    const QByteArray key256 = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    EXPECT_EQ(SecurityUtils::EncryptAes128(plain, key128, iv).toHex(), "7649abac8119b246cee98e9b12e9197d");
    EXPECT_EQ(SecurityUtils::EncryptAes192(plain, key192, iv).toHex(), "4f021db243bc633d7178183a9fa071e8");
    EXPECT_EQ(SecurityUtils::EncryptAes256(plain, key256, iv).toHex(), "f58c4c04d6e5f1ba779eabfb5f7bfbd6");
    // The opposite direction with the same keys and vector must give back the plain block.
    EXPECT_EQ(SecurityUtils::DecryptAes128(Hex("7649abac8119b246cee98e9b12e9197d"), key128, iv), plain);
    EXPECT_EQ(SecurityUtils::DecryptAes192(Hex("4f021db243bc633d7178183a9fa071e8"), key192, iv), plain);
    EXPECT_EQ(SecurityUtils::DecryptAes256(Hex("f58c4c04d6e5f1ba779eabfb5f7bfbd6"), key256, iv), plain);
}

TEST(SecurityUtilsAes, CompletesWithZeroBytesAndDecryptsBackWithThem)
{
    const QByteArray key(16, 'k');
    const QByteArray iv(16, 'i');
    const struct
    {
        int input;
        // The input size rounded up to a multiple of 16: 15 becomes 16 and 17 becomes 32. Full
        // blocks and empty input gain nothing, unlike PKCS#7 padding, which would add a block.
        int output;
    } sizes[] = {{0, 0}, {15, 16}, {16, 16}, {17, 32}};
    for (const auto& size : sizes) {
        const QByteArray plain(size.input, 'p');
        const QByteArray cipher = SecurityUtils::EncryptAes128(plain, key, iv);
        ASSERT_EQ(cipher.size(), size.output) << size.input;
        // The filling is not removed on decryption: 17 bytes come back as 32, the last 15 of them
        // zero. A caller that needs the exact length has to keep it separately.
        EXPECT_EQ(SecurityUtils::DecryptAes128(cipher, key, iv), plain + QByteArray(size.output - size.input, '\0'));
    }
}

TEST(SecurityUtilsAes, RefusesShortKeysAndWrongIvsAndCutsLongKeys)
{
    const QByteArray data(20, 'd');
    const QByteArray iv(16, 'i');
    const struct
    {
        int keySize;
        // Each row breaks one condition: a key one byte short, then an IV one byte short and one
        // byte long.
        int ivSize;
    } refused[] = {{15, 16}, {16, 15}, {16, 17}};
    for (const auto& r : refused) {
        // A refused encryption returns an empty array. Since empty input also encrypts to an empty
        // array, the result alone does not tell the two apart.
        EXPECT_TRUE(
            SecurityUtils::EncryptAes128(data, QByteArray(r.keySize, 'k'), QByteArray(r.ivSize, 'i')).isEmpty());
        // A refused decryption returns its input unchanged, so callers cannot detect it by testing
        // for an empty result.
        EXPECT_EQ(SecurityUtils::DecryptAes128(data, QByteArray(r.keySize, 'k'), QByteArray(r.ivSize, 'i')), data);
    }
    // One byte short of the 32 that AES-256 needs.
    EXPECT_TRUE(SecurityUtils::EncryptAes256(data, QByteArray(31, 'k'), iv).isEmpty());
    // Twenty bytes, of which the first 16 are used; the "xxxx" at the end has no influence.
    const QByteArray longKey = QByteArray(16, 'k') + "xxxx";
    EXPECT_EQ(
        SecurityUtils::EncryptAes128(data, longKey, iv), SecurityUtils::EncryptAes128(data, QByteArray(16, 'k'), iv));
}

class SecurityUtilsFiles : public RootedTest
{
protected:
    QString Write(const QString& name, const QByteArray& content)
    {
        QFile file(root_.File(name));
        // WriteOnly alone truncates in Qt, so a second call with the same name replaces the
        // content.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }
};

TEST_F(SecurityUtilsFiles, HashOfFileCoversEveryBlockAndMissingFileHashesAsEmpty)
{
    // 10000 is not a multiple of 1024 or 4096, so reading in blocks of such a size ends with a
    // partial one that must be hashed too.
    const QByteArray content(10000, 'x');
    EXPECT_EQ(SecurityUtils::CalculateHashForFile(Write("a.bin", content), QCryptographicHash::Md5),
        QCryptographicHash::hash(content, QCryptographicHash::Md5));
    // A missing file raises no error and gives the same hash as an empty one; callers that care
    // have to check for existence themselves.
    EXPECT_EQ(SecurityUtils::CalculateHashForFile(root_.File("missing"), QCryptographicHash::Sha1),
        QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha1));
}

TEST_F(SecurityUtilsFiles, SignaturesVerifyByDigestAndKeyKind)
{
    const TestPki& pki = TestPki::Get();
    const QByteArray data(5000, 'z');
    const QSslKey rsa = pki.signer.Certificate().publicKey();
    const QSslKey dsa = pki.dsaSigner.Certificate().publicKey();
    // Makes sure the DSA check below really exercises that kind of key.
    ASSERT_EQ(dsa.algorithm(), QSsl::Dsa);

    const QByteArray sha1 = Signer::Sign(data, pki.signer, QCryptographicHash::Sha1);
    const QByteArray md5 = Signer::Sign(data, pki.signer, QCryptographicHash::Md5);
    const QByteArray sha256 = Signer::Sign(data, pki.signer, QCryptographicHash::Sha256);
    EXPECT_TRUE(SecurityUtils::VerifySignature(data, sha1, rsa, QCryptographicHash::Sha1));
    EXPECT_TRUE(SecurityUtils::VerifySignature(data, md5, rsa, QCryptographicHash::Md5));
    // Asking for MD4 accepts a signature made with MD5: the two values are treated alike here.
    EXPECT_TRUE(SecurityUtils::VerifySignature(data, md5, rsa, QCryptographicHash::Md4));
    EXPECT_TRUE(SecurityUtils::VerifySignature(data, sha256, rsa, QCryptographicHash::Sha256));
    // The signature is genuine but was made over another digest, so naming the wrong algorithm is
    // enough to fail.
    EXPECT_FALSE(SecurityUtils::VerifySignature(data, sha1, rsa, QCryptographicHash::Md5));
    EXPECT_FALSE(SecurityUtils::VerifySignature(data + "!", sha1, rsa, QCryptographicHash::Sha1));
    EXPECT_FALSE(
        SecurityUtils::VerifySignature(data, sha1, pki.customer.Certificate().publicKey(), QCryptographicHash::Sha1));
    // A null key is refused rather than passed on.
    EXPECT_FALSE(SecurityUtils::VerifySignature(data, sha1, QSslKey(), QCryptographicHash::Sha1));
    EXPECT_TRUE(SecurityUtils::VerifySignature(data, Signer::Sign(data, pki.dsaSigner), dsa, QCryptographicHash::Sha1));
    // Keys of other kinds are refused rather than handed over as DSA keys.
    CertificateOptions ecOptions;
    ecOptions.commonName = QStringLiteral("Test EC Signer");
    ecOptions.keyType = KeyType::Ec;
    const Credential ec = CertificateFactory::CreateIssued(pki.customer, ecOptions);
    // Without this the refusal below could have another cause than the kind of key.
    ASSERT_EQ(ec.Certificate().publicKey().algorithm(), QSsl::Ec);
    // Signature, data and key belong together, so the key's kind is what remains as the reason to
    // refuse.
    EXPECT_FALSE(SecurityUtils::VerifySignature(
        data, Signer::Sign(data, ec), ec.Certificate().publicKey(), QCryptographicHash::Sha1));

    const QString file = Write("signed.bin", data);
    EXPECT_TRUE(SecurityUtils::VerifySignatureForFile(file, sha1, rsa, QCryptographicHash::Sha1));
    // Overwrites the file behind the same path, so the path kept in the variable now leads to
    // changed content.
    Write("signed.bin", data + "!");
    EXPECT_FALSE(SecurityUtils::VerifySignatureForFile(file, sha1, rsa, QCryptographicHash::Sha1));
    // An unreadable file is checked as an empty message.
    EXPECT_FALSE(SecurityUtils::VerifySignatureForFile(root_.File("missing"), sha1, rsa, QCryptographicHash::Sha1));
    // A signature over an empty message verifies for a file that does not exist, so success does
    // not prove that the file is there.
    EXPECT_TRUE(SecurityUtils::VerifySignatureForFile(
        root_.File("missing"), Signer::Sign(QByteArray(), pki.signer), rsa, QCryptographicHash::Sha1));
}

TEST(SecurityUtilsCertificates, ChainsAreCheckedAgainstTheTrustedListOnly)
{
    const TestPki& pki = TestPki::Get();
    const QList<QSslCertificate> trusted = {pki.customer.Certificate(), pki.root.Certificate()};
    // A null certificate at the front and another between the two real ones: neither may end the
    // search or spoil the chain.
    const QList<QSslCertificate> withNull = {
        QSslCertificate(), pki.customer.Certificate(), QSslCertificate(), pki.root.Certificate()};
    const struct
    {
        const char* name;
        Credential certificate;
        QList<QSslCertificate> trusted;
        // The expected results with the last argument of VerifyCertificate false and true. They
        // differ for the expired signer alone; a certificate that is not valid yet fails both
        // ways, and so does a broken chain.
        bool strict;
        bool lenient;
    } cases[] = {
        {"valid", pki.signer, trusted, true, true},
        {"null entries skipped", pki.signer, withNull, true, true},
        {"expired", pki.expiredSigner, trusted, false, true},
        {"not yet valid", pki.notYetValidSigner, trusted, false, false},
        {"dsa", pki.dsaSigner, trusted, true, true},
        {"intermediate missing", pki.signer, {pki.root.Certificate()}, false, false},
        {"issuer not trusted", pki.wrongIssuerSigner, trusted, false, false},
        {"unrelated root", pki.strangerSigner, trusted, false, false},
    };
    // Every case runs in both modes. With the root as the single trusted entry the signer fails,
    // because the customer CA between them has to be in the list too.
    for (const auto& c : cases) {
        EXPECT_EQ(SecurityUtils::VerifyCertificate(c.certificate.Certificate(), c.trusted, false), c.strict) << c.name;
        EXPECT_EQ(SecurityUtils::VerifyCertificate(c.certificate.Certificate(), c.trusted, true), c.lenient) << c.name;
    }
    // A null certificate is refused even in the lenient mode.
    EXPECT_FALSE(SecurityUtils::VerifyCertificate(QSslCertificate(), trusted, true));
}

TEST(SecurityUtilsCertificates, IssuerTest)
{
    const TestPki& pki = TestPki::Get();
    EXPECT_TRUE(SecurityUtils::IsIssuedCertificate(pki.signer.Certificate(), pki.customer.Certificate()));
    EXPECT_TRUE(SecurityUtils::IsIssuedCertificate(pki.customer.Certificate(), pki.root.Certificate()));
    // The test concerns the direct issuer: the root stands above the signer, but through the
    // customer CA, so the answer is no.
    EXPECT_FALSE(SecurityUtils::IsIssuedCertificate(pki.signer.Certificate(), pki.root.Certificate()));
    EXPECT_FALSE(SecurityUtils::IsIssuedCertificate(pki.wrongIssuerSigner.Certificate(), pki.customer.Certificate()));
    // A null certificate on either side gives false.
    EXPECT_FALSE(SecurityUtils::IsIssuedCertificate(pki.signer.Certificate(), QSslCertificate()));
    EXPECT_FALSE(SecurityUtils::IsIssuedCertificate(QSslCertificate(), pki.customer.Certificate()));
}
