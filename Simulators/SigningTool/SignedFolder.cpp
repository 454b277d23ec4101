#include "SignedFolder.h"

#include "Signer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SigningTool {

namespace {

bool WriteAll(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray Entry(const QString& name, const QByteArray& signatureBase64, const QByteArray& fingerprintHex)
{
    return "Name: " + name.toLatin1() + "\r\nSignature: " + signatureBase64 + "\r\nCert-SHA1-Digest: " + fingerprintHex
        + "\r\n\r\n";
}

}

SignedFolder::SignedFolder(const QString& root)
    : root_(root)
{
}

QString SignedFolder::WriteFile(const QString& relativePath, const QByteArray& content) const
{
    const QString path = root_ + QLatin1Char('/') + relativePath;
    WriteAll(path, content);
    return path;
}

void SignedFolder::AddCertificate(const Credential& certificate) { certificates_.append(certificate); }

void SignedFolder::SignFile(const QString& relativePath, const Credential& signer)
{
    const QByteArray signature = Signer::SignFile(root_ + QLatin1Char('/') + relativePath, signer);
    AddManifestEntry(relativePath, signature.toBase64(), signer.FingerprintHex());
}

void SignedFolder::AddManifestEntry(
    const QString& name, const QByteArray& signatureBase64, const QByteArray& fingerprintHex)
{
    manifest_ += Entry(name, signatureBase64, fingerprintHex);
}

void SignedFolder::AddManifestText(const QByteArray& text) { manifest_ += text; }

void SignedFolder::SignManifest(const Credential& signer, const QString& entryName)
{
    signatures_.append(ManifestSignature{signer, entryName, QByteArray()});
}

void SignedFolder::AddSignatureText(const QByteArray& text)
{
    signatures_.append(ManifestSignature{Credential(), QString(), text});
}

QByteArray SignedFolder::ManifestText() const { return "Manifest-Version: 1.0\r\n\r\n" + manifest_; }

bool SignedFolder::Write() const
{
    bool ok = true;
    int index = 0;
    for (const Credential& certificate : certificates_)
        ok = WriteAll(root_ + QStringLiteral("/META-INF/certs/cert%1.pem").arg(index++), certificate.certificatePem)
            && ok;
    const QByteArray manifest = ManifestText();
    ok = WriteAll(root_ + QStringLiteral("/META-INF/MANIFEST"), manifest) && ok;
    QByteArray signatureFile = "Signature-Version: 1.0\r\n\r\n";
    for (const ManifestSignature& signature : signatures_) {
        if (signature.signer.IsNull()) {
            signatureFile += signature.rawText;
            continue;
        }
        signatureFile += Entry(signature.entryName, Signer::Sign(manifest, signature.signer).toBase64(),
            signature.signer.FingerprintHex());
    }
    return WriteAll(root_ + QStringLiteral("/META-INF/MANIFEST.SIG"), signatureFile) && ok;
}

}
