/*
 * Turns signed folders into a table from canonical file path to signature and signer fingerprint,
 * and answers trust questions from it. ProcessDirectory does the work for two uses: registering a
 * folder merges its result into the members that later file checks consult, while a directory
 * check keeps it in locals and so depends on that folder's manifest alone. The customer
 * certificate and the trusted certificates must be set before a folder is processed, because its
 * certificates are judged against them at that moment. Being listed is not enough: a file's
 * signature is checked when somebody asks about the file.
 */
#include "Security/SecureFileSystemConfiguration.h"

#include "Security/SecurityUtils.h"
#include "System/Logger.h"
#include "System/Type.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Tovik {
namespace Security {

namespace {

// An entry in MANIFEST.SIG must carry exactly this name, with a forward slash, to count as a
// signature over the manifest.
const char kManifestName[] = "META-INF/MANIFEST";
// Manifests, signature files and certificates are small; a larger one vouches for nothing.
const qint64 kMaxMetaFileSize = 16 * 1024 * 1024;

// Hidden and system entries are included so that no file drops out of the directory check by its
// attributes. Without NoDotAndDotDot the recursion in CheckTrusted would follow "." and ".."
// endlessly.
const QDir::Filters kTreeFilter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// A link, a failed open, an oversized file and a read error all give false, so callers treat them
// like an absent file. Exactly 16777216 bytes is still accepted; one byte more is not.
bool ReadMetaFile(const QString& path, QByteArray& bytes)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMetaFileSize)
        return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

// Trimming also removes the line end, "\r\n" as well as "\n": "Name: a.txt\r\n" with a prefix
// length of 6 gives "a.txt".
QByteArray LineValue(const QByteArray& line, int prefixLength) { return line.mid(prefixLength).trimmed(); }

// The added slash ends the match at a folder boundary: for "/app/plug", "/app/plug/a" passes but
// "/app/plugins/a" does not. An empty folder, the canonical path of something missing, would
// otherwise match every path starting with a slash.
bool IsUnder(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

}

SecureFileSystemConfiguration::SecureFileSystemConfiguration() = default;

void SecureFileSystemConfiguration::SetCustomerCertificate(const QSslCertificate& certificate)
{
    // The first non-null certificate stays, so folders registered earlier and later are judged
    // against the same issuer.
    if (!customerCertificate_.isNull()) {
        TOVIK_LOG_ERROR(System::Type::GetShortName(*this) << ": Trying to set customer certificate twice");
        return;
    }
    customerCertificate_ = certificate;
}

void SecureFileSystemConfiguration::AddTrustedCertificate(const QSslCertificate& certificate)
{
    // The certificate gets two roles: an anchor for chains checked in ProcessDirectory, and a
    // direct signer that manifest entries of registered folders may name by fingerprint.
    trustedCertificates_.append(certificate);
    AddAuthorizedCertificate(certificate, CertificateStorage::Fingerprint(certificate));
}

void SecureFileSystemConfiguration::AddTrustedCertificates(const QList<QSslCertificate>& certificates)
{
    for (const QSslCertificate& certificate : certificates)
        AddTrustedCertificate(certificate);
}

void SecureFileSystemConfiguration::AddAuthorizedCertificate(
    const QSslCertificate& certificate, const QByteArray& fingerprint)
{
    // Adding the same certificate again changes nothing. If a different one has the same
    // fingerprint, the one already held stays and the clash is only logged.
    const QSslCertificate& held = authorizedCertificates_.GetCertificate(fingerprint);
    if (held.isNull()) {
        authorizedCertificates_.AddCertificate(certificate);
        return;
    }
    if (held != certificate)
        TOVIK_LOG_ERROR(System::Type::GetShortName(*this) << ": Two different certificates with the same fingerprint");
}

// The digest line completes an entry, so it must come after the name and the signature. Lines with
// other prefixes are skipped. The outputs are written only for a complete entry; on false they
// keep their earlier values.
bool SecureFileSystemConfiguration::TryProcessManifestEntry(
    QIODevice& file, QString& name, QByteArray& signature, QByteArray& fingerprint)
{
    static const QByteArray kName("Name: ");
    static const QByteArray kSignature("Signature: ");
    static const QByteArray kDigest("Cert-SHA1-Digest: ");
    QByteArray pendingName;
    QByteArray pendingSignature;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        // A blank line still holds its line end, so an empty result means nothing could be read.
        // Stopping here prevents an endless loop on a device that fails before its end.
        if (line.isEmpty())
            break;
        if (line.startsWith(kName)) {
            pendingName = LineValue(line, kName.size());
            // A file name cannot hold NUL, and the text conversion would stop at it.
            if (pendingName.contains('\0'))
                pendingName.clear();
        } else if (line.startsWith(kSignature)) {
            if (!pendingName.isEmpty())
                pendingSignature = LineValue(line, kSignature.size());
        } else if (line.startsWith(kDigest)) {
            if (pendingName.isEmpty() || pendingSignature.isEmpty())
                continue;
            name = QString::fromLatin1(pendingName);
            signature = pendingSignature;
            fingerprint = LineValue(line, kDigest.size());
            return true;
        }
    }
    return false;
}

// Table keys and lookups both pass through here, so relative paths, ".." and backslashes lead to
// the same key. A path that does not exist gives an empty string.
QString SecureFileSystemConfiguration::GetCanonicalFilePath(const QString& path)
{
    QString unified = path;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFileInfo(unified).canonicalFilePath();
}

// Each step rests on the one before: select the folder's certificates, accept the manifest on a
// signature by one of them, then list its files. An early return leaves both outputs empty, so a
// folder that fails vouches for nothing.
void SecureFileSystemConfiguration::ProcessDirectory(
    const QString& path, CertificateStorage& storage, TrustedFiles& files) const
{
    storage.Clear();
    files.clear();

    CertificateStorage folderStorage;
    const QDir certs(path + QStringLiteral("/META-INF/certs"));
    for (const QString& name : certs.entryList(QDir::Files | QDir::NoSymLinks)) {
        QByteArray pem;
        if (!ReadMetaFile(certs.filePath(name), pem))
            continue;
        const QList<QSslCertificate> read = QSslCertificate::fromData(pem, QSsl::Pem);
        if (read.isEmpty())
            continue;
        // Only the first certificate in a PEM file is considered; a chain stored in one file does
        // not add the others.
        const QSslCertificate& certificate = read.first();
        if (!certificate.isNull() && SecurityUtils::IsIssuedCertificate(certificate, customerCertificate_)
            && SecurityUtils::VerifyCertificate(certificate, trustedCertificates_, true))
            folderStorage.AddCertificate(certificate);
    }

    QByteArray signatures;
    if (!ReadMetaFile(path + QStringLiteral("/META-INF/MANIFEST.SIG"), signatures))
        return;
    // The manifest is read once: the bytes verified are the bytes whose entries are taken.
    QByteArray manifest;
    if (!ReadMetaFile(path + QStringLiteral("/META-INF/MANIFEST"), manifest))
        return;
    QBuffer signatureFile(&signatures);
    signatureFile.open(QIODevice::ReadOnly);
    bool accepted = false;
    QString name;
    QByteArray signature;
    QByteArray fingerprint;
    // The signature file uses the manifest's own entry format and may hold several signatures. One
    // that verifies is enough, and an entry from an unknown signer is passed over instead of
    // failing the folder.
    while (!accepted && TryProcessManifestEntry(signatureFile, name, signature, fingerprint)) {
        if (name != QLatin1String(kManifestName))
            continue;
        const QSslKey& key = folderStorage.GetPublicKey(QByteArray::fromHex(fingerprint));
        if (!key.isNull())
            accepted = SecurityUtils::VerifySignature(
                manifest, QByteArray::fromBase64(signature), key, QCryptographicHash::Sha1);
    }
    if (!accepted)
        return;

    // Handed out only after the manifest is verified, so a rejected folder contributes no
    // certificates either.
    storage = folderStorage;
    // A manifest vouches only for regular files inside its own folder.
    const QString root = GetCanonicalFilePath(path);
    QBuffer manifestFile(&manifest);
    manifestFile.open(QIODevice::ReadOnly);
    while (TryProcessManifestEntry(manifestFile, name, signature, fingerprint)) {
        const QString filePath = path + QLatin1Char('/') + name;
        const QFileInfo info(filePath);
        const QString canonical = GetCanonicalFilePath(filePath);
        // isSymLink looks only at the last path component. A name such as "../x", or a linked
        // parent folder leading elsewhere, is caught by its canonical path lying outside the root.
        if (info.isSymLink() || !info.isFile() || !IsUnder(canonical, root))
            continue;
        // The map allows several values per key, so removing first makes the last entry win when a
        // manifest lists a file twice.
        files.remove(canonical);
        files.insert(canonical, TrustedFileInfo{QByteArray::fromBase64(signature), QByteArray::fromHex(fingerprint)});
    }
}

void SecureFileSystemConfiguration::RegisterVerifiableDirectory(const QString& path)
{
    CertificateStorage folderStorage;
    TrustedFiles folderFiles;
    ProcessDirectory(path, folderStorage, folderFiles);
    // All fingerprints are compared before anything is merged, so a clash leaves both members as
    // they were.
    for (const QByteArray& fingerprint : folderStorage.GetAllCertificateFingerprints()) {
        const QSslCertificate& held = authorizedCertificates_.GetCertificate(fingerprint);
        if (!held.isNull() && held != folderStorage.GetCertificate(fingerprint)) {
            TOVIK_LOG_ERROR(
                System::Type::GetShortName(*this) << ": Two different certificates with the same fingerprint");
            return;
        }
    }
    authorizedCertificates_.AddCertificates(folderStorage);
    // Earlier entries for the same file are kept. constFind returns the most recently inserted
    // one, so the latest registration decides, for example when a folder and its subfolder both
    // list a file.
    for (auto it = folderFiles.constBegin(); it != folderFiles.constEnd(); ++it)
        trustedFiles_.insert(it.key(), it.value());
}

bool SecureFileSystemConfiguration::IsTrustedFile(const QString& path) const
{
    return IsTrustedFile(path, authorizedCertificates_, trustedFiles_);
}

// The returned pointer leads into the given map and is valid only while that entry stays there.
// The canonical path is handed back so that the signature check opens the resolved file.
const SecureFileSystemConfiguration::TrustedFileInfo* SecureFileSystemConfiguration::FindSigner(
    const QString& path, const CertificateStorage& storage, const TrustedFiles& files, QSslKey& key, QString& canonical)
{
    // Links must be tested before the path is made canonical: that step resolves them, and a link
    // to a listed file would then be found in the table.
    if (QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).isSymLink())
        return nullptr;
    auto it = files.constFind(GetCanonicalFilePath(path));
    if (it == files.constEnd() || it.key().isEmpty())
        return nullptr;
    key = storage.GetPublicKey(it.value().fingerprint);
    canonical = it.key();
    return key.isNull() ? nullptr : &it.value();
}

bool SecureFileSystemConfiguration::IsTrustedFile(
    const QString& path, const CertificateStorage& storage, const TrustedFiles& files)
{
    QSslKey key;
    QString canonical;
    const TrustedFileInfo* entry = FindSigner(path, storage, files, key, canonical);
    return entry && SecurityUtils::VerifySignatureForFile(canonical, entry->signature, key, QCryptographicHash::Sha1);
}

// The path only selects the entry; the signature is checked against the bytes passed in, whatever
// the disk holds by now.
bool SecureFileSystemConfiguration::IsTrustedData(
    const QString& path, const QByteArray& data, const CertificateStorage& storage, const TrustedFiles& files)
{
    QSslKey key;
    QString canonical;
    const TrustedFileInfo* entry = FindSigner(path, storage, files, key, canonical);
    return entry && SecurityUtils::VerifySignature(data, entry->signature, key, QCryptographicHash::Sha1);
}

bool SecureFileSystemConfiguration::IsTrustedDirectory(const QString& path) const
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return false;
    CertificateStorage storage;
    TrustedFiles files;
    ProcessDirectory(path, storage, files);
    const QDir dir(path);
    for (const QString& name : dir.entryList(kTreeFilter)) {
        // Only the top-level META-INF is exempt, since a manifest cannot carry a signature over
        // itself. One deeper down is checked like other folders.
        if (name.compare(QLatin1String("META-INF"), Qt::CaseInsensitive) == 0)
            continue;
        if (!CheckTrusted(path + QLatin1Char('/') + name, storage, files))
            return false;
    }
    return true;
}

bool SecureFileSystemConfiguration::CheckTrusted(
    const QString& path, const CertificateStorage& storage, const TrustedFiles& files)
{
    const QFileInfo info(path);
    // isDir and isFile follow links, so this test comes first; otherwise the recursion could leave
    // the tree or run in circles.
    if (info.isSymLink())
        return false;
    if (info.isDir()) {
        const QDir dir(path);
        for (const QString& name : dir.entryList(kTreeFilter)) {
            if (!CheckTrusted(path + QLatin1Char('/') + name, storage, files))
                return false;
        }
        return true;
    }
    if (info.isFile())
        return IsTrustedFile(path, storage, files);
    // What is neither folder nor regular file, such as a pipe or an entry that has just vanished,
    // makes the whole directory untrusted.
    return false;
}

}
}
