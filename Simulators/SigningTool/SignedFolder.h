#pragma once

#include "Credential.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace SigningTool {

// Builds a signed folder: META-INF/certs/*.pem, META-INF/MANIFEST with one entry per signed file,
// and META-INF/MANIFEST.SIG whose "META-INF/MANIFEST" entries sign the manifest. Entries are
// written in the order they were added; raw entries let tests write malformed or hostile ones.
class SignedFolder
{
public:
    explicit SignedFolder(const QString& root);

    const QString& Root() const { return root_; }
    // Writes a file under the root (folders made as needed); returns its full path.
    QString WriteFile(const QString& relativePath, const QByteArray& content) const;

    void AddCertificate(const Credential& certificate);
    // An entry over the file's current bytes, SHA-1, signed by the signer.
    void SignFile(const QString& relativePath, const Credential& signer);
    void AddManifestEntry(const QString& name, const QByteArray& signatureBase64, const QByteArray& fingerprintHex);
    void AddManifestText(const QByteArray& text);
    // A MANIFEST.SIG entry made over the manifest as Write() produces it.
    void SignManifest(const Credential& signer, const QString& entryName = QStringLiteral("META-INF/MANIFEST"));
    void AddSignatureText(const QByteArray& text);

    // Writes META-INF: certificates, manifest, then its signature file.
    bool Write() const;
    QByteArray ManifestText() const;

private:
    struct ManifestSignature
    {
        Credential signer;
        QString entryName;
        QByteArray rawText;
    };

    QString root_;
    QList<Credential> certificates_;
    QByteArray manifest_;
    QList<ManifestSignature> signatures_;
};

}
