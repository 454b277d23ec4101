#pragma once

#include "Credential.h"

#include <QByteArray>
#include <QList>
#include <QString>

class UpdateServer;

// Builds what an update server folder holds: content archives, the index "index2.xml" with its
// items and certificates, and "index2.xml.meta" with the index's MD5 and a detached signature of the
// index's bytes ("signature=" Base64, "signature-id=" the signer's SHA-1 in hexadecimal).
class UpdateSite
{
public:
    struct Item
    {
        QString id;
        QString type = QStringLiteral("Content");
        QString version = QStringLiteral("1.0");
        bool hidden = false;
        QString installCondition; // empty: none given
        QString path;             // relative to the folder, e.g. "Content/Maps.zip"
        QByteArray content;
        bool sign = true;
    };

    struct ArchiveEntry
    {
        enum KIND
        {
            File,
            Folder,
            SymbolicLink,
            HardLink,
            Fifo
        };
        QString name;
        QByteArray content; // the file's bytes, or the link's target
        KIND kind = File;
    };

    // A zip archive (or a tar archive) of the entries, written as given (no checks). Zip keeps no
    // special files: a tar archive carries them.
    static QByteArray MakeArchive(const QList<ArchiveEntry>& entries, bool tar = false);
    // A zip archive of every file and folder under the folder, names relative to it.
    static QByteArray ArchiveFolder(const QString& folder);

    static QByteArray MakeIndex(const QList<Item>& items, const QString& entryCommand,
        const QList<SigningTool::Credential>& certificates, const SigningTool::Credential& itemSigner);
    // The ".meta" text; with a null signer no signature lines.
    static QByteArray MakeMeta(const QByteArray& index, const SigningTool::Credential& indexSigner);

    // Puts the items, the index and its ".meta" under the folder path ("/LNT/") of the server.
    static void Publish(UpdateServer& server, const QString& folderPath, const QList<Item>& items,
        const QString& entryCommand, const SigningTool::Credential& signer,
        const QList<SigningTool::Credential>& certificates);
};
