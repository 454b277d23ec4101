#pragma once

#include "Update/Constraint.h"
#include "Update/Private/UpdateItem.h"

#include "System/Version.h"

#include <QDomElement>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace Tovik {
namespace Update {
namespace Private {

// The in-memory form of an update registry document: the update index and the local registry
// files. A plain value without a lock; its owner serialises use.
class UpdateRegistry
{
public:
    typedef QMap<QString, QSharedPointer<Constraint>> ConstraintMap;

    UpdateRegistry();

    // Fails on malformed documents and on items with an unsafe Id or Path, leaving the registry empty.
    bool LoadFromXml(const QString& text, bool logConstraints = false);
    QString ToXml(bool withPaths) const;
    void Clear();

    // Written to a temporary file, flushed, the backups rotated, then renamed into place.
    bool SaveToFile(const QString& path, bool withPaths) const;
    // A file that does not read falls back to its newest backup that does; a missing file reads
    // as an empty registry.
    bool LoadFromFile(const QString& path);
    static const int BackupCount = 3;
    static QString GetBackupPath(const QString& path, int number);

    ITEM_TYPE GetItemType(const QString& id) const;
    INSTALL_CONDITION GetInstallCondition(const QString& id) const;
    bool IsHiddenUpdate(const QString& id) const;
    System::Version GetVersion(const QString& id) const;
    QString GetMd5(const QString& id) const;
    QString GetPath(const QString& id) const;
    QString GetSignatureCertificateId(const QString& id) const;
    bool HasSignatureCertificateId(const QString& id) const;
    QString GetSignature(const QString& id) const;

    QStringList GetAllIds() const;
    QMap<QString, QString> GetCertificates() const;
    QString GetEntryCommand() const;

    static QStringList GetIdsToUpdate(const UpdateRegistry& local, const UpdateRegistry& index);
    static void Merge(UpdateRegistry& target, const UpdateRegistry& source, const QStringList& ids,
        QStringList* added = nullptr, QStringList* changed = nullptr);

    // Called once at service start, before any document is read; replaces the whole map.
    static void SetConstantConstraints(
        const System::Version& osVersion, const System::Version& packageVersion, int bitness, const QString& osType);
    static ConstraintMap GetConstantConstraints();
    void SetConstraintSets(const QList<ConstraintMap>& sets);
    bool CheckConstraints(const QMap<QString, QString>& constraints) const;

    // Ids are [A-Za-z0-9._-]+ other than "." and "..".
    static bool IsValidId(const QString& id);
    // The local part is relative, without ":" and without a ".." segment; the download location is
    // an http or https URL or such a relative path.
    static bool IsValidItemPath(const QString& path);

private:
    bool ParseXml(const QString& text);
    bool ParseDocument(const QDomDocument& document);
    bool ParseEntryAction(const QDomElement& element);
    bool ParseItem(const QDomElement& element);
    bool ParseCertificate(const QDomElement& element);
    static QMap<QString, QString> ParseConstraints(const QDomElement& element);
    void LogConstraints() const;
    const UpdateItem* Find(const QString& id) const;

    static ConstraintMap constantConstraints;

    QString entryCommand;
    QMap<QString, UpdateItem> items;
    QMap<QString, QString> certificates;
    QList<ConstraintMap> constraintSets;
};

}
}
}
