/*
 * Builds the contents of an update folder in memory and puts them on a server. Publish drives the
 * indexed part: MakeIndex hashes and signs each item's bytes into the XML, then MakeMeta hashes
 * and signs the finished XML, so the index bytes must not change after that step. The archive
 * functions stand apart: ArchiveFolder reads a directory into entries, and MakeArchive writes
 * entries through libarchive into a byte array that can serve as an item's content. Nothing is
 * kept between calls; results depend on the arguments and, for ArchiveFolder, on the disk.
 */
#include "UpdateSite.h"

#include "Signer.h"
#include "UpdateServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

// The write callback of libarchive: data is the byte array passed to archive_write_open. It must
// report how many bytes it took, and since it takes the whole block it returns length; a negative
// value would mean an error.
la_ssize_t Collect(archive*, void* data, const void* buffer, size_t length)
{
    static_cast<QByteArray*>(data)->append(static_cast<const char*>(buffer), static_cast<int>(length));
    return static_cast<la_ssize_t>(length);
}

// Turns the characters special to XML into entities, so "A&B" becomes "A&amp;B".
QString Escape(const QString& text) { return text.toHtmlEscaped(); }

}

QByteArray UpdateSite::MakeArchive(const QList<ArchiveEntry>& entries, bool tar)
{
    QByteArray bytes;
    archive* writer = archive_write_new();
    if (tar)
        archive_write_set_format_pax_restricted(writer);
    else
        archive_write_set_format_zip(writer);
    // Output reaches bytes through Collect while entries are written and again on close, so bytes
    // must outlive the writer.
    archive_write_open(writer, &bytes, nullptr, &Collect, nullptr);
    for (const ArchiveEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.toUtf8().constData());
        switch (e.kind) {
        case ArchiveEntry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // The size has to stand in the entry before its header is written, as the header
            // carries it.
            archive_entry_set_size(entry, e.content.size());
            break;
        case ArchiveEntry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case ArchiveEntry::SymbolicLink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.content.constData());
            break;
        // A hard link is a regular entry with a target name and no data of its own.
        case ArchiveEntry::HardLink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.content.constData());
            break;
        case ArchiveEntry::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            archive_entry_set_perm(entry, 0644);
            break;
        }
        archive_write_header(writer, entry);
        // For links the content has already gone into the header as the target, so a body is
        // written just for files that have bytes.
        if (e.kind == ArchiveEntry::File && !e.content.isEmpty())
            archive_write_data(writer, e.content.constData(), static_cast<size_t>(e.content.size()));
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive, such as zip's central directory; bytes is incomplete
    // before this.
    archive_write_close(writer);
    archive_write_free(writer);
    return bytes;
}

QByteArray UpdateSite::ArchiveFolder(const QString& folder)
{
    QList<ArchiveEntry> entries;
    const QDir base(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ArchiveEntry entry;
        entry.name = base.relativeFilePath(path);
        // Entries are File by default, so only folders need their kind set.
        if (it.fileInfo().isDir()) {
            entry.kind = ArchiveEntry::Folder;
        } else {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                entry.content = file.readAll();
        }
        entries.append(entry);
    }
    return MakeArchive(entries);
}

// Type, version and install condition go in as given, so they must already be valid XML text; id,
// path and command are escaped here.
QByteArray UpdateSite::MakeIndex(const QList<Item>& items, const QString& entryCommand,
    const QList<SigningTool::Credential>& certificates, const SigningTool::Credential& itemSigner)
{
    QString xml = QStringLiteral("<UpdateRegistry>");
    if (!entryCommand.isEmpty())
        xml += QStringLiteral("<EntryActions><EntryAction><Command>%1</Command></EntryAction></EntryActions>")
                   .arg(Escape(entryCommand));
    xml += QStringLiteral("<Items>");
    for (const Item& item : items) {
        xml += QStringLiteral("<Item><Type>%1</Type><Id>%2</Id><Version>%3</Version><Md5>%4</Md5><Path>%5</Path>")
                   .arg(item.type, Escape(item.id), item.version,
                       QString::fromLatin1(QCryptographicHash::hash(item.content, QCryptographicHash::Md5).toHex()),
                       Escape(item.path));
        if (item.hidden)
            xml += QStringLiteral("<HiddenUpdate>true</HiddenUpdate>");
        if (!item.installCondition.isEmpty())
            xml += QStringLiteral("<InstallCondition>%1</InstallCondition>").arg(item.installCondition);
        // The signature's id is the signer's fingerprint, in the same form as the id of the Cert
        // elements below, which lets a reader find the matching certificate.
        if (item.sign && !itemSigner.IsNull())
            xml += QStringLiteral("<Signature id=\"%1\">%2</Signature>")
                       .arg(QString::fromLatin1(itemSigner.FingerprintHex()),
                           QString::fromLatin1(SigningTool::Signer::Sign(item.content, itemSigner).toBase64()));
        xml += QStringLiteral("</Item>");
    }
    xml += QStringLiteral("</Items><Certs>");
    for (const SigningTool::Credential& certificate : certificates)
        xml += QStringLiteral("<Cert id=\"%1\">%2</Cert>")
                   .arg(QString::fromLatin1(certificate.FingerprintHex()),
                       QString::fromLatin1(certificate.CertificateBase64()));
    xml += QStringLiteral("</Certs></UpdateRegistry>");
    return xml.toUtf8();
}

// Both the MD5 and the signature cover the exact index bytes. SHA-256 is named explicitly here,
// while items are signed with Sign's default.
QByteArray UpdateSite::MakeMeta(const QByteArray& index, const SigningTool::Credential& indexSigner)
{
    QByteArray meta = "md5=" + QCryptographicHash::hash(index, QCryptographicHash::Md5).toHex() + "\n";
    if (!indexSigner.IsNull()) {
        meta +=
            "signature=" + SigningTool::Signer::Sign(index, indexSigner, QCryptographicHash::Sha256).toBase64() + "\n";
        meta += "signature-id=" + indexSigner.FingerprintHex() + "\n";
    }
    return meta;
}

void UpdateSite::Publish(UpdateServer& server, const QString& folderPath, const QList<Item>& items,
    const QString& entryCommand, const SigningTool::Credential& signer,
    const QList<SigningTool::Credential>& certificates)
{
    // Paths are joined without adding a separator: "/LNT/" and "Content/Maps.zip" give
    // "/LNT/Content/Maps.zip". Items go first, so the index does not appear before the files it
    // names.
    for (const Item& item : items)
        server.SetFile(folderPath + item.path, item.content);
    const QByteArray index = MakeIndex(items, entryCommand, certificates, signer);
    server.SetFile(folderPath + QStringLiteral("index2.xml"), index);
    server.SetFile(folderPath + QStringLiteral("index2.xml.meta"), MakeMeta(index, signer));
}
