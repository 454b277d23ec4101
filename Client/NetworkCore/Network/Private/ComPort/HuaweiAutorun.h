#pragma once

#include <QString>
#include <QStringList>

namespace Tovik {
namespace Network {
namespace Private {

// Keeps the vendor data-card software's autorun programs from starting while the modem is ours:
// each non-empty program is moved to a backup folder and replaced by an empty read-only file;
// Enable puts them back. Log lines start with the owner's name.
class HuaweiAutorun
{
public:
    HuaweiAutorun(const QString& serviceDir, const QString& logName);

    static QStringList GetAutorunFileNames();
    QString GetBackupDir() const;

    // False when a running data-card program could not be stopped (nothing is touched then).
    bool Disable();
    void Enable();

private:
    QString File(const QString& name) const;
    QString Backup(const QString& name) const;
    // The restored file has the backup's length and bytes.
    static bool IsSameContent(const QString& first, const QString& second);

    QString serviceDir_;
    QString logName_;
};

}
}
}
